// What the window tells a person about a command that failed: what happened and
// what to do, in the interface's language, with no command, parameter or
// library names; the command surface keeps its own texts.
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/chrome.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/messages.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::json;
using velmora_engine::EngineError;
using velmora_ui::FailureContext;
using velmora_ui::window_text;

bool has_arabic_letter(std::string_view text) {
    // U+0600 … U+06FF are encoded with the lead bytes D8 … DB.
    return std::ranges::any_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xD8 && byte <= 0xDB;
    });
}

// A text for people: no backticks, and none of the names a script uses.
void expect_for_people(std::string_view text, std::initializer_list<std::string_view> names) {
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('`'), std::string_view::npos) << text;
    for (std::string_view name : names) EXPECT_EQ(text.find(name), std::string_view::npos) << name << " in: " << text;
}

TEST(WindowTexts, SayWhatHappenedAndWhatToDoForEachKindOfError) {
    const auto registry = velmora_engine::cmd::command_specs();
    struct Case {
        EngineError error;
        FailureContext context;
        std::string_view english;
    };
    const Case cases[] = {
        {EngineError::invalid_params("file.place",
                                     "can't read the file: invalid Zip archive: no end of central directory record"),
         {"Place", "report.docx"},
         "\u201Creport.docx\u201D is damaged and can't be read. Try opening it in its own program and saving it "
         "again."},
        {EngineError::invalid_params("file.place", "No such file or directory"), {"Place", "gone.png"},
         "\u201Cgone.png\u201D wasn't found. It may have been moved or renamed; choose it again."},
        {EngineError::invalid_params("file.new", "page size out of range (0 < size \u2264 216 in)"), {"Document", ""},
         "A value is out of range: it must be 0 < size \u2264 216 in. Change it and try again."},
        {EngineError::invalid_params("zavedu.createAlternate", "`width` required"), {"Create Alternate Zavedu", ""},
         "Width is needed. Fill it in and try again."},
        {EngineError::invalid_params("layer.new", "missing name"), {}, "Name is needed. Fill it in and try again."},
        {EngineError::unavailable("style.paragraph.apply", "select text or a text frame"),
         {"Apply Paragraph Style", ""}, "Apply Paragraph Style can't be used now. Select text or a text frame first."},
        {EngineError::unavailable("edit.undo", "the history is busy"), {"Undo", ""},
         "Undo can't be used now. The history is busy."},
        {EngineError::no_document(), {}, "There is no document open. Open or create a document first."},
        {EngineError::unknown_command("frobnicate"), {},
         "This action isn't available in this version of Ambrel Zavedu."},
        {EngineError::internal("file.save", "std::bad_alloc"), {"Save", ""},
         "Something went wrong in Save; the document was kept as it was. Try again, and if it happens again, save "
         "your work and restart Ambrel Zavedu."},
        // A message naming a parameter and a value: the parameter by its field's label, the value quoted.
        {EngineError::invalid_params("style.paragraph.apply", "no style `Nope`; give `basedOn`"), {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.text());
        const std::string english = window_text("", registry, c.error, c.context);
        if (!c.english.empty()) {
            EXPECT_EQ(english, c.english);
        }
        expect_for_people(english, {"file.", "zavedu.", "style.", "`width`", "Zip", "std::"});
        const std::string arabic = window_text("ar", registry, c.error, c.context);
        const std::string german = window_text("de", registry, c.error, c.context);
        expect_for_people(arabic, {"file.", "zavedu.", "style.", "width", "Zip", "std::"});
        expect_for_people(german, {"file.", "zavedu.", "style.", "width", "Zip", "std::"});
        EXPECT_TRUE(has_arabic_letter(arabic)) << arabic;
        EXPECT_NE(german, english);
    }
    EXPECT_EQ(window_text("", registry, EngineError::invalid_params("x.y", "no style `Nope`; give `basedOn`")),
              "This couldn't be done: no style \u201CNope\u201D; give Based on. Check what you entered and try again.");
}

TEST(WindowTexts, ReadEachKindBackFromItsSurfaceText) {
    const EngineError errors[] = {
        EngineError::unknown_command("a.b"),
        EngineError::unavailable("style.paragraph.apply", "select text or a text frame"),
        EngineError::invalid_params("file.new", "page size out of range (0 < size \u2264 216 in): see `width`"),
        EngineError::no_document(),
        EngineError::doc("no such item 5"),
        EngineError::internal("file.save", "a: b"),
    };
    for (const EngineError& error : errors) EXPECT_EQ(velmora_ui::error_of_text(error.text()), error) << error.text();
    // A prefix another part of the window put before the command's text stays; the rest is the window's.
    const std::string shown = velmora_ui::shown_text(
        "", velmora_engine::cmd::command_specs(),
        "Notes: command `style.paragraph.apply` is not available right now: nothing selected");
    EXPECT_EQ(shown, "Notes: Apply Paragraph Style can't be used now. Select an object first.");
    EXPECT_EQ(velmora_ui::shown_text("", velmora_engine::cmd::command_specs(), "Saved report.velmora"),
              "Saved report.velmora");
}

// The failures a person meets in the window, in English, Arabic and German: the status bar and the alert or
// dialog that shows them speak to people, and the command surface keeps its text.
TEST(WindowTexts, FailuresMetInTheWindowReadAsTheWindowWordsThem) {
    for (const std::string_view language : {"", "ar", "de"}) {
        SCOPED_TRACE(language);
        ui_test::PanelHarness h;
        h.app.ui.language = std::string(language);
        h.open_document();
        auto shown_reads = [&](const std::string& text) {

            expect_for_people(text, {"file.", "zavedu.", "style.", "Zip", "preset", "central directory"});
            if (language == "ar") {
                EXPECT_TRUE(has_arabic_letter(text)) << text;
            }
            if (!language.empty()) {
                EXPECT_EQ(text.find("width"), std::string::npos) << text;
            }
        };

        // A damaged Word file placed: the status bar and the alert.
        const std::vector<std::uint8_t> zip_start{'P', 'K', 3, 4, 20, 0, 0, 0};
        (void)h.app.place_file(
            json(R"({"name": "report.docx", "base64": ")" + base::base64_encode(zip_start) + "\"}"));
        h.app.tasks.wait_all(h.app);
        shown_reads(h.app.ui.status);
        EXPECT_NE(h.app.ui.status.find("report.docx"), std::string::npos);
        ASSERT_TRUE(h.app.dialog.has_value());
        EXPECT_EQ(h.app.dialog->id, "alert");
        shown_reads(h.app.dialog->s("message"));
        shown_reads(h.app.dialog->s("title"));
        if (language.empty()) {
            EXPECT_EQ(h.app.dialog->s("message"),
                      "\u201Creport.docx\u201D is damaged and can't be read. Try opening it in its own program and "
                      "saving it again.");
        }
        h.app.dialog.reset();

        // A new document with a width of -5.
        ASSERT_FALSE(h.app.run("file.new", json(R"({"width": -5, "height": 792})")));
        shown_reads(h.app.ui.status);

        // Create Alternate Zavedu's form confirmed without a width: the form says what is missing.
        h.app.dialog = velmora_ui::dialogs::Dialog::create("cmd:zavedu.createAlternate",
                                                           json(R"({"name": "Tablet", "height": "600"})"));
        ASSERT_FALSE(velmora_ui::dialogs::confirm(h.app).has_value());
        ASSERT_TRUE(h.app.dialog.has_value());
        shown_reads(h.app.dialog->s("status"));
        if (language.empty()) {
            EXPECT_EQ(h.app.dialog->s("status"), "Width is needed. Fill it in and try again.");
        }
        h.app.dialog.reset();

        // A paragraph style applied with a rectangle selected.
        const auto drawn = h.app.run("frame.create", json(R"({"spread": 0, "rect": [72, 72, 144, 144], "content": "unassigned"})"));
        ASSERT_TRUE(drawn) << drawn.error();
        const auto applied = h.app.run("style.paragraph.apply", json(R"({"name": "[Basic Paragraph]"})"));
        ASSERT_FALSE(applied.has_value());
        EXPECT_NE(applied.error().find("`style.paragraph.apply`"), std::string::npos);
        shown_reads(h.app.ui.status);
        // What the status bar draws (and the control port's inspection reads) is the same text.
        h.step();
        shown_reads(h.item("status").text);
    }
}

}  // namespace

namespace {

// A failure stays in the status bar until the next action, however long that takes; a notice leaves after a few
// seconds.
TEST(StatusMessages, AFailureStaysUntilTheNextActionANoticeForAFewSeconds) {
    ui_test::PanelHarness h;
    h.open_document();
    ASSERT_FALSE(h.app.run("style.paragraph.apply", json(R"({"name": "[Basic Paragraph]"})")));
    const std::string failure = h.app.ui.status;
    ASSERT_FALSE(failure.empty());
    h.step();
    h.clock_ms += 10 * velmora_ui::chrome::kNoticeLifetimeMs;
    h.steps(2);
    EXPECT_EQ(h.app.ui.status, failure) << "a failure waits for the person";
    // What only reads the document is no action.
    ASSERT_TRUE(h.app.run("document.inspect", json("{}")));
    EXPECT_EQ(h.app.ui.status, failure);
    // The next action, even one that leaves the document as it is, takes it down.
    ASSERT_TRUE(h.app.run("selection.set", json(R"({"ids": []})")));
    EXPECT_EQ(h.app.ui.status, "");

    h.app.ui.status = "Saved report.velmora";
    h.step();
    h.clock_ms += velmora_ui::chrome::kNoticeLifetimeMs - 200;
    h.step();
    EXPECT_EQ(h.app.ui.status, "Saved report.velmora") << "a notice stays a few seconds";
    h.clock_ms += 300;
    h.step();
    EXPECT_EQ(h.app.ui.status, "") << "and then leaves";
}

}  // namespace
