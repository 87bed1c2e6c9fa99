// The command form over the real command registry: the entry each parameter gets, the numbers and page
// ranges checked as typed, what OK refuses, and the form drawn in the modal host (its keyboard stops, a
// check box's default, the Browse button, the spin buttons of numbers).
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/cmd/registry.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/dialogs/form_prefill.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/tests/helpers.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/menus/menus.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::json;
using velmora_ui::dialogs::CommandField;
using velmora_ui::dialogs::Dialog;
using velmora_ui::dialogs::FieldEntry;
namespace dialogs = velmora_ui::dialogs;

// "name:entry" for each field: check+ for a check box shown ticked, the choices of a combo box, a number's
// whole-number flag and bounds.
// A names entry shows its names, and a field the selection gives is "given".
std::string cmdform_describe(const std::vector<CommandField>& fields) {
    std::string out;
    for (const CommandField& f : fields) {
        // Puts a space before each field but the first. Testing for an empty string is enough, as
        // a field adds at least its colon.
        out += out.empty() ? "" : " ";
        out += f.name + ":";
        // Checked before the entry, so a field the selection supplies prints "given" whatever kind
        // of entry it would have had.
        if (f.given) {
            out += "given";
            continue;
        }
        switch (f.entry) {
            case FieldEntry::text: out += "text"; break;
            case FieldEntry::check: out += f.ticked ? "check+" : "check"; break;
            case FieldEntry::choice: {
                out += "choice(";
                for (std::size_t i = 0; i < f.choices.size(); ++i) out += (i ? " " : "") + f.choices[i];
                out += ")";
                break;
            }
            case FieldEntry::number: {
                out += f.integer ? "int" : "number";
                // A missing bound leaves its side blank: 0..10 prints [0,10] and 1-based prints
                // [1,]. With neither bound there are no brackets.
                if (f.least || f.most)
                    out += "[" + (f.least ? fmt::format("{}", *f.least) : "") + "," +
                           (f.most ? fmt::format("{}", *f.most) : "") + "]";
                break;
            }
            case FieldEntry::page_range: out += "pages"; break;
            case FieldEntry::path: out += "path"; break;
            case FieldEntry::names: {
                out += "names(";
                for (std::size_t i = 0; i < f.choices.size(); ++i) out += (i ? " " : "") + f.choices[i];
                out += ")";
                break;
            }
        }
    }
    return out;
}

// Works from the parameter text alone, with no document or selection. The prefill tests hand
// cmdform_describe the result of form_fields instead, which adds the names and given fields.
std::string cmdform_entries(std::string_view params) { return cmdform_describe(dialogs::command_fields(params)); }

// An unknown command yields a text that matches no expected form, so the comparison fails readably
// instead of dereferencing null.
std::string cmdform_of(std::string_view command) {
    const auto* spec = velmora_engine::cmd::find_command(command);
    return spec != nullptr ? cmdform_entries(spec->params) : "(no such command)";
}

// Returns a copy, so the field outlives the list it was found in. A name that is not there records
// a failure and gives a default field, and the test continues.
CommandField cmdform_field(std::string_view params, std::string_view name) {
    for (CommandField& f : dialogs::command_fields(params))
        if (f.name == name) return f;
    ADD_FAILURE() << "no field " << name << " in " << params;
    return {};
}

// The expected strings hold the whole form in order, so adding, renaming or moving a parameter in
// the registry's description changes them too.
TEST(CommandFormEntries, TheExportAndPackageFormsShowNoParameterText) {
    EXPECT_EQ(cmdform_of("file.exportPdf"),
              "path:path pages:pages flatten:choice(high medium low ppi) spreads:check fullScreen:check "
              "bookmarksPanel:check pageZavedu:choice(single continuous twoUp twoUpCover twoUpContinuous) "
              "view:choice(fitPage fitWidth actual) advanceSeconds:number bleed:check marks:check "
              "standard:choice(none x4 a2b) compressImages:check tagged:check media:check title:text author:text");
    EXPECT_EQ(cmdform_of("file.printBooklet"), "path:path type:choice(saddleStitch twoUpConsecutive) spaceBetween:number");
    // The package writes its IDML copy unless told not to: that box starts ticked.
    EXPECT_EQ(cmdform_of("file.package"), "dir:path idml:check+ pdf:check instructions:text");
}

TEST(CommandFormEntries, EntriesReadFromTheDescriptions) {
    // Pairs of a description and the entries it should give. Small differences decide: h?: true
    // starts ticked but g?: true (Do It) does not, dir: folder is a path but id: path is a text,
    // and 1-based becomes a whole number with a least value of 1 and no most.
    const std::pair<const char*, const char*> cases[] = {
        // Quoted alternatives are choices; bare words beside quoted values name kinds of value.
        {R"({a: index|"first"|"last", b: left|center|right|"", c?: "txt"|"rtf"|"tagged" (Tagged Text)})",
         "a:text b:choice(left center right) c:choice(txt rtf tagged)"},
        // Numbers: a unit, a range, whole numbers; a word before the range or alternatives make a text.
        {"{x?: (0\u20131), y?: 0..8 (point), z?: int, w?: 1-based, v?: number (interactive PDF), u?: pt (default 4), "
         "t?: opacity 0\u2013100, s?: number|{top,bottom}, r?: 12}",
         "x:number[0,1] y:number[0,8] z:int w:int[1,] v:number u:number t:text s:text r:number"},
        // Switches, and their state while untouched.
        {"{on?: bool (default true), off?: bool (default true with `dir`), f?: false, g?: true (Do It), h?: true}",
         "on:check+ off:check f:check g:check h:check+"},
        {R"({pages?: "1-3,5" | [1,3] (1-based), path?, coverImage?: path (a PNG), id: path, dir: folder})",
         "pages:pages path:path coverImage:path id:text dir:path"},
        // Commas and brackets inside quotes are text; a lone quote mark is an ordinary character.
        {R"({q?: "a,b}" (quoted), r, s: 5", t})", "q:text r:text s:text t:text"},
    };
    for (const auto& [params, expected] : cases) EXPECT_EQ(cmdform_entries(params), expected) << params;
}

TEST(CommandFormChecks, NumbersAndPageRangesAsTheyAreTyped) {
    // One field of each kind that is checked: pages with choices of range, n bounded but not
    // whole, k whole but unbounded, and free with no description, which takes anything.
    constexpr const char* kParams = R"({pages?: "1-3,5" | [1,3], n?: 0..10, k?: int, free?})";
    const CommandField pages = cmdform_field(kParams, "pages");
    const CommandField n = cmdform_field(kParams, "n");
    const CommandField k = cmdform_field(kParams, "k");
    const std::string not_range = "is not a page range; write all, or pages and ranges such as 1-3, 5";
    struct Case {
        const CommandField* field;
        const char* typed;
        // The document's page count. Without one, a page number cannot be compared with anything,
        // so "7" passes, while the same text is refused for five pages.
        std::optional<std::uint64_t> count;
        std::string problem;
    };
    // An empty problem means the text is accepted. In "3-, -2" the open ends run to the last and
    // from the first page, so with five pages it means 3 to 5 and 1 to 2. Pages count from 1,
    // which makes "0" a malformed range, not a missing page. In "1, 1-9" the message names 9, the
    // page that is not there, and says "1 page" in the singular.
    const Case cases[] = {
        {&pages, "1-3, 5", 5, ""},
        {&pages, "ALL", 5, ""},
        {&pages, "3-, -2", 5, ""},
        {&pages, "  ", 5, ""},
        {&pages, "[1,3]", 5, ""},
        {&pages, "7", std::nullopt, ""},
        {&pages, "1-3,x", 5, "Pages: \u201c1-3,x\u201d " + not_range},
        {&pages, "0", 5, "Pages: \u201c0\u201d " + not_range},
        {&pages, "[0]", 5, "Pages: \u201c[0]\u201d " + not_range},
        {&pages, "5-3", 5, "Pages: the range \u201c5-3\u201d runs backwards; write the first page first"},
        {&pages, "7", 5, "Pages: there is no page 7 (the document has 5 pages)"},
        {&pages, "1, 1-9", 1, "Pages: there is no page 9 (the document has 1 page)"},
        {&pages, "[2]", 1, "Pages: there is no page 2 (the document has 1 page)"},
        {&n, "5", 5, ""},
        {&n, " 10 ", 5, ""},
        {&n, "10.5", 5, "N: give a number from 0 to 10"},
        {&n, "-1", 5, "N: give a number from 0 to 10"},
        {&n, "x", 5, "N: \u201cx\u201d is not a number"},
        {&k, "2.5", 5, "K: give a whole number"},
        {&k, "3", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::field_problem(*c.field, c.typed, c.count), c.problem) << c.field->name << " " << c.typed;
    EXPECT_EQ(dialogs::field_problem(cmdform_field(kParams, "free"), "anything at all", 5), "");
}

TEST(CommandFormChecks, MessagesInTheInterfaceLanguage) {
    constexpr const char* kParams = R"({pages?: "1-3,5" | [1,3], n?: 0..10, k?: int, w?: 1-based})";
    const CommandField pages = cmdform_field(kParams, "pages");
    // The last argument picks the language; the calls without it in these tests get English.
    EXPECT_EQ(dialogs::field_problem(pages, "7", 5, "ar"),
              "\u0627\u0644\u0635\u0641\u062d\u0627\u062a: \u0644\u0627 \u062a\u0648\u062c\u062f "
              "\u0635\u0641\u062d\u0629 7 (\u0639\u062f\u062f \u0635\u0641\u062d\u0627\u062a "
              "\u0627\u0644\u0645\u0633\u062a\u0646\u062f: 5)");
    EXPECT_EQ(dialogs::field_problem(cmdform_field(kParams, "n"), "11", 5, "de"),
              "N: Geben Sie eine Zahl von 0 bis 10 ein");
    // Every shipped language has each message, with what was typed and the bounds put in.
    struct Case {
        const CommandField field;
        const char* typed;
        std::uint64_t count;
        std::vector<std::string> shown;
    };
    // The rows reach the different messages: malformed, backwards, missing page, not a number,
    // outside two bounds, not whole, and below a lone least value. The missing page comes twice
    // because one page and several have their own wording; for a single page the count itself need
    // not appear as a digit.
    const Case cases[] = {
        {pages, "1-3,x", 5, {"1-3,x"}},          {pages, "5-3", 5, {"5-3"}},
        {pages, "9", 5, {"9", "5"}},             {pages, "9", 1, {"9"}},
        {cmdform_field(kParams, "n"), "x", 5, {"x"}}, {cmdform_field(kParams, "n"), "12", 5, {"0", "10"}},
        {cmdform_field(kParams, "k"), "1.5", 5, {}}, {cmdform_field(kParams, "w"), "0", 5, {"1"}},
    };
    // English is left out because the loop requires the translated message to differ from the
    // English one.
    for (std::string_view language : {"de", "fr", "es", "ja", "zh", "ar", "pt-br", "it", "uk", "ka"}) {
        for (const Case& c : cases) {
            const std::string english = dialogs::field_problem(c.field, c.typed, c.count);
            const std::string said = dialogs::field_problem(c.field, c.typed, c.count, language);
            EXPECT_NE(said, english) << language << " " << english;
            // None of the typed texts holds a brace, so one found here is a placeholder that was
            // never filled in.
            EXPECT_EQ(said.find('{'), std::string::npos) << language << " " << said;
            for (const std::string& value : c.shown) EXPECT_NE(said.find(value), std::string::npos) << said;
        }
    }
}

TEST(CommandFormPaths, SaveOrOpenAndThePickerKind) {
    const auto path_of = [](std::string_view command, std::string_view name) {
        const auto* spec = velmora_engine::cmd::find_command(command);
        EXPECT_NE(spec, nullptr) << command;
        // The EXPECT above does not stop the lambda, so an unknown command falls through to a
        // default field and the checks below go on without a null dereference.
        return spec != nullptr ? cmdform_field(spec->params, name) : CommandField{};
    };
    struct Case {
        const char* command;
        const char* field;
        bool writes;
        const char* kind;
    };
    // The command matters as well as the field: dir is a folder to write for file.package but one
    // to read for links.relinkFolder. The kind is compared only in the rows that read, so "any"
    // and "folder" in the writing rows are not tested.
    const Case cases[] = {
        {"file.exportPdf", "path", true, "any"},       {"file.printBooklet", "path", true, "any"},
        {"file.package", "dir", true, "folder"},       {"links.relinkFolder", "dir", false, "folder"},
        {"file.exportEpub", "coverImage", false, "place"}, {"color.loadProfile", "path", false, "icc"},
        {"xml.loadDtd", "path", false, "any"},
    };
    for (const Case& c : cases) {
        const CommandField field = path_of(c.command, c.field);
        EXPECT_EQ(field.entry, FieldEntry::path) << c.command;
        EXPECT_EQ(dialogs::writes_path(c.command, field), c.writes) << c.command;
        if (!c.writes) {
            EXPECT_EQ(dialogs::picked_kind(c.command, field), c.kind) << c.command;
        }
    }
}

// The modal host over the real registry, with a document of three pages.
struct CmdformHost : ::testing::Test {
    // Slots in io.KeysDown. SetUp maps ImGui's Tab and Space to them, and press takes the same
    // numbers.
    static constexpr int kTab = 3;
    static constexpr int kSpace = 4;
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    // Built before SetUp runs, which matters because ImGui::GetIO needs a current context.
    kit_test::GuiContext gui;

    void SetUp() override {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Tab] = kTab;
        io.KeyMap[ImGuiKey_Space] = kSpace;
        // Parks the pointer in the corner, so that it does not rest on a control until a test
        // moves it.
        io.MousePos = ImVec2(1, 1);
        ASSERT_TRUE(app.run("file.new", Value(Object{{"pages", Value(3)}})).has_value());
    }
    // Draws one frame of the dialog host. Keys and the mouse button are released first and the
    // callback then sets what is down for this frame alone; the pointer stays where it was last
    // put. Input has to be in place before begin_frame, since ImGui reads it when a frame starts.
    dialogs::HostFrame frame(const std::function<void(ImGuiIO&)>& input = {}) {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& key : io.KeysDown) key = false;
        io.MouseDown[0] = false;
        if (input) input(io);
        gui.begin_frame();
        dialogs::HostFrame done = dialogs::show(app, gui.get());
        gui.end_frame();
        return done;
    }
    // Replaces any open dialog and draws three frames, so that the host has recorded its stops and
    // their boxes before a test reads them.
    void open(std::string_view kind, const char* fields = "{}") {
        app.dialog = Dialog::create(kind, json(fields));
        for (int i = 0; i < 3; ++i) frame();
    }
    // One frame with the key down and one with it up. Without the release, a second press of the
    // same key would look like a key still held.
    void press(int key) {
        frame([&](ImGuiIO& io) { io.KeysDown[key] = true; });
        frame();
    }
    // Clicks the middle of a stop's last drawn box, kept as left, top, width and height: 10, 20,
    // 40, 10 gives the point 30, 25. The pointer arrives one frame before the button goes down,
    // and the button is up again in the third, because ImGui's buttons act by default on release
    // while hovered.
    void click(std::string_view stop) {
        ASSERT_TRUE(app.dialog.has_value());
        std::optional<std::array<float, 4>> box;
        for (const auto& [key, drawn] : app.dialog->focus.boxes)
            if (key == stop) box = drawn;
        ASSERT_TRUE(box.has_value()) << stop;
        const ImVec2 at((*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2);
        frame([&](ImGuiIO& io) { io.MousePos = at; });
        frame([&](ImGuiIO& io) {
            io.MousePos = at;
            io.MouseDown[0] = true;
        });
        frame([&](ImGuiIO& io) { io.MousePos = at; });
    }
    // The form's stops, without the bottom row's buttons that follow them.
    std::vector<std::string> stops() const {
        // With no dialog open the list is empty, so a comparison fails instead of reading a
        // missing value.
        std::vector<std::string> order = app.dialog ? app.dialog->focus.order : std::vector<std::string>{};
        std::erase_if(order, [](const std::string& key) { return key.starts_with("button."); });
        return order;
    }
};

TEST_F(CmdformHost, OkRefusesAPageRangeTheDocumentDoesNotHave) {
    // The dialog is set directly and never drawn: confirm works from its fields alone. The range
    // starts inside the three pages and ends beyond them.
    app.dialog = Dialog::create("cmd:file.exportPdf", json(R"({"pages": "2-9"})"));
    const auto refused = dialogs::confirm(app);
    ASSERT_FALSE(refused.has_value());
    const std::string said = "Pages: there is no page 9 (the document has 3 pages)";
    EXPECT_EQ(refused.error(), said);
    // A refusal leaves the dialog open and puts the same text in its status field as in the
    // returned error.
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->s("status"), said);
    // A range it has goes on to the command, whatever the command then answers.
    app.dialog->set_field("pages", Value("2-3"));
    // No path was given, so the command may still refuse. The test asks only that the page check
    // no longer does.
    const auto sent = dialogs::confirm(app);
    if (!sent) {
        EXPECT_EQ(sent.error().find("Pages:"), std::string::npos) << sent.error();
    }
}

// An export the form started on a worker that is refused there brings the form back as it was confirmed,
// with the reason in a person's words.
TEST_F(CmdformHost, AnExportRefusedOnItsWorkerOpensTheFormAgain) {
    const char* kPath = "/nonexistent-velmora-folder/out.idml";
    app.dialog = Dialog::create("cmd:file.exportIdml", json(fmt::format(R"({{"path": "{}"}})", kPath)));
    // Success here means the export was started. The folder in the path does not exist, which
    // comes to light only when the worker tries to write.
    const auto started = dialogs::confirm(app);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_FALSE(app.dialog.has_value()) << "the form closes while the export runs";
    // Waits for the worker and lets its outcome reach the app; the form must not be looked for
    // before that.
    app.tasks.wait_all(app);
    ASSERT_TRUE(app.dialog.has_value()) << app.ui.status;
    EXPECT_EQ(app.dialog->id, "cmd:file.exportIdml");
    EXPECT_EQ(app.dialog->s("path"), kPath);
    const std::string said = app.dialog->s("status");
    EXPECT_FALSE(said.empty());
    for (std::string_view technical : {"`", "file.exportIdml"}) EXPECT_EQ(said.find(technical), std::string::npos) << said;
}

TEST_F(CmdformHost, TheBoxesBrowseButtonsAndStopsOfThePackageForm) {
    std::vector<std::string> suggested;
    // Set before the form opens, because the Browse button is a stop only when there is a picker
    // to call. The names it is offered are collected for the checks below.
    app.services.pick_save_path = [&](std::string_view name) -> std::optional<std::string> {
        suggested.emplace_back(name);
        return std::string("/work/out/Package Folder");
    };
    open("cmd:file.package");
    EXPECT_EQ(stops(), (std::vector<std::string>{"dir", "dir.browse", "idml", "pdf", "instructions"}));
    click("dir.browse");
    ASSERT_TRUE(app.dialog.has_value());
    // A package is a folder, so the suggestion is the bare title, whereas the PDF form adds .pdf.
    EXPECT_EQ(suggested, std::vector<std::string>{app.session.active_doc()->title()});
    EXPECT_EQ(app.dialog->s("dir"), "/work/out/Package Folder");
    // The IDML box shows ticked while untouched: Space on it sends false; PDF's starts clear.
    press(kTab);
    ASSERT_EQ(app.dialog->focus.held, "idml");
    press(kSpace);
    // The field has to be there as a false value. An absent one also is not true, but it would
    // stand for the default, which for this box is ticked.
    EXPECT_EQ(app.dialog->fields.find("idml")->is_bool() && !app.dialog->b("idml"), true);
    press(kTab);
    press(kSpace);
    EXPECT_TRUE(app.dialog->b("pdf"));
    // Space on the focused Browse button opens the picker again, suggesting what the field holds (Tab goes
    // round past the bottom row's Cancel and OK).
    for (int i = 0; i < 5; ++i) press(kTab);
    ASSERT_EQ(app.dialog->focus.held, "dir.browse");
    press(kSpace);
    EXPECT_EQ(suggested.back(), "/work/out/Package Folder");
}

TEST_F(CmdformHost, BrowseSuggestsTheDocumentsNameAndIsLeftOutWithoutAPicker) {
    open("cmd:file.exportPdf");
    EXPECT_EQ(stops().front(), "path");
    EXPECT_NE(stops().at(1), "path.browse");  // no save picker on this platform

    std::vector<std::string> suggested;
    // Installed after the first open, so the form is opened a second time to get its Browse
    // button.
    app.services.pick_save_path = [&](std::string_view name) -> std::optional<std::string> {
        suggested.emplace_back(name);
        return std::nullopt;  // cancelled: the field stays as it was
    };
    open("cmd:file.exportPdf", R"({"path": ""})");
    EXPECT_EQ(stops().at(1), "path.browse");
    click("path.browse");
    // The path field is empty, so the suggestion comes from the document. In the package form a
    // filled field is suggested in its place.
    EXPECT_EQ(suggested, std::vector<std::string>{app.session.active_doc()->title() + ".pdf"});
    EXPECT_EQ(app.dialog->s("path"), "");
}

TEST_F(CmdformHost, SpinButtonsStepANumberWithinItsRangeByClickAndSpace) {
    open("cmd:object.opacity");  // opacity: 0..1
    EXPECT_EQ(stops(), (std::vector<std::string>{"opacity", "opacity.less", "opacity.more", "blend", "ids"}));
    click("opacity.more");
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->s("opacity"), "0") << "an empty field starts at its least value";
    // The first click put in 0, so three more give 0.1, 0.2 and 0.3. Adding 0.1 three times in
    // binary would leave 0.30000000000000004, which must not reach the field.
    for (int i = 0; i < 3; ++i) click("opacity.more");
    EXPECT_EQ(app.dialog->s("opacity"), "0.3") << "a fraction's range steps by tenths, without binary remainders";
    // A value off the tenths: 0.95 + 0.1 is 1.05, which is held at the upper bound of 1.
    app.dialog->set_field("opacity", Value("0.95"));
    click("opacity.more");
    EXPECT_EQ(app.dialog->s("opacity"), "1");
    click("opacity.more");
    EXPECT_EQ(app.dialog->s("opacity"), "1") << "never past the range";
    // The − button is the stop after the field; Space presses it.
    app.dialog->focus.held = "opacity";
    press(kTab);
    ASSERT_EQ(app.dialog->focus.held, "opacity.less");
    press(kSpace);
    EXPECT_EQ(app.dialog->s("opacity"), "0.9");

    // Without a range the step is 1, so 12 goes to 11.
    open("cmd:file.printBooklet", R"({"spaceBetween": "12"})");  // spaceBetween (pt): no range
    click("spaceBetween.less");
    EXPECT_EQ(app.dialog->s("spaceBetween"), "11");
}

TEST(CommandFormChecks, SteppedNumbers) {
    constexpr const char* kParams = "{n?: 0..10, k?: int, w?: 1-based, free?: number}";
    struct Case {
        const char* name;
        const char* typed;
        int direction;
        const char* stepped;
    };
    // A step is taken first and then held to the range: 12 down is 11, which becomes 10. Text that
    // is not a number, or none, starts at the least value, so w gives 1, and k, which has no
    // bounds, gives 0. For whole numbers 2.4 steps up to 3. A range of 0..10 moves by ones, unlike
    // the tenths of 0..1.
    const Case cases[] = {
        {"n", "4", 1, "5"},     {"n", "4", -1, "3"},   {"n", "0", -1, "0"},     {"n", "12", -1, "10"},
        {"n", "x", 1, "0"},     {"k", " 2.4 ", 1, "3"}, {"k", "", -1, "0"},      {"w", "", -1, "1"},
        {"w", "1", -1, "1"},    {"free", "-0.5", -1, "-1.5"}, {"free", "1e3", 1, "1001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::stepped_number(cmdform_field(kParams, c.name), c.typed, c.direction), c.stepped)
            << c.name << " " << c.typed << " " << c.direction;
}

}  // namespace

namespace {

// A command's form opened from its menu item starts from the page in view.
TEST(CommandFormPrefill, ThePageInViewFillsThePageField) {
    ui_test::PanelHarness h;
    ASSERT_TRUE(h.app.run("file.new", ui_test::json(R"({"pages": 3})")));
    h.steps(2);
    // Pages are counted from 0 here, so 1 is the second page, and the form below shows it as 2.
    velmora_ui::canvas::go_to_page(h.app, 1);
    h.steps(2);
    velmora_ui::menus::activate(h.app, "zavedu.section", base::json::Value());
    ASSERT_TRUE(h.app.dialog.has_value());
    EXPECT_EQ(h.app.dialog->id, "cmd:zavedu.section");
    EXPECT_EQ(h.app.dialog->s("page"), "2");
    ASSERT_TRUE(velmora_ui::dialogs::confirm(h.app).has_value()) << "the prefilled form runs as it stands";

    // Create Alternate asks only for the new section's name: the size is the page's.
    velmora_ui::menus::activate(h.app, "zavedu.createAlternate", base::json::Value());
    ASSERT_TRUE(h.app.dialog.has_value());
    // The same index as the page in view; the form's width and height must be this page's numbers
    // printed the same way.
    const auto* page = h.app.session.active_doc()->doc->page_at(1);
    EXPECT_EQ(h.app.dialog->s("width"), fmt::format("{}", page->width));
    EXPECT_EQ(h.app.dialog->s("height"), fmt::format("{}", page->height));
    h.app.dialog->set_field("name", base::json::Value("Tablet"));
    const auto made = velmora_ui::dialogs::confirm(h.app);
    ASSERT_TRUE(made.has_value()) << made.error();
    // Three pages at the start and one alternate for each of them.
    EXPECT_EQ(h.app.session.active_doc()->doc->page_count(), 6U);
}

}  // namespace

namespace {

using velmora_ui::dialogs::FormSubject;
using velmora_ui::dialogs::NameList;

// Two selected items on the second page, which starts a section, and a few of the document's names.
FormSubject cmdform_subject() {
    // The shared sample for the prefill tests. Page and section start are both index 1, which is
    // what section_starts_here states; tests that need another state change a copy. Lists of names
    // not filled in here, such as the character styles, stay empty.
    FormSubject s;
    s.items = {11, 12};
    s.story = 5;
    s.page = 1;
    s.spread = 1;
    s.page_size = std::array{612.0, 792.0};
    velmora_doc::page::Section section;
    section.start = 1;
    section.start_number = 5;
    section.style = velmora_doc::attrs::NumberStyle::UpperRoman;
    section.prefix = "A-";
    section.include_prefix = true;
    s.section = section;
    s.section_starts_here = true;
    velmora_ui::panels::SelInfo selected;
    selected.corner_shape = velmora_geom::corners::CornerShape::rounded;
    selected.corner_size = 9;
    selected.wrap_mode = "boundingBox";
    // Four equal offsets, so the single offset field of object.textWrap can show 6 for them.
    selected.wrap_offsets = {6, 6, 6, 6};
    s.selected = selected;
    // The names array is indexed by the NameList value, hence the casts.
    s.names[static_cast<std::size_t>(NameList::paragraph_styles)] = {"Body", "Heading"};
    s.names[static_cast<std::size_t>(NameList::layers)] = {"Layer 1"};
    s.names[static_cast<std::size_t>(NameList::swatches)] = {"[Black]", "Red"};
    s.names[static_cast<std::size_t>(NameList::parents)] = {"A"};
    return s;
}

// Names become lists of the document's names, bare on/off names check boxes, and what the selection says
// leaves the form.
TEST(CommandFormPrefill, EntriesByTheParametersNameAndKind) {
    // Covers names that match a list, names that only look alike, and lists that are empty.
    // charStyle falls back to text because the subject has no character styles, and hidden stays
    // text because it takes a list of layer names, not one. A required story is given by the
    // selection, while frame is still asked for.
    constexpr const char* kParams =
        "{paraStyle?, charStyle?, layer?, color?: swatch name, tint?: [r, g, b], parent?: \"A\"|null, toStyle?, "
        "includePrefix?, ignoreWrap?, autoSize?, visible?, issue?, hidden?: [layer name], ids?, story, frame?}";
    EXPECT_EQ(cmdform_describe(dialogs::form_fields(kParams, cmdform_subject())),
              "paraStyle:names(Body Heading) charStyle:text layer:names(Layer 1) color:names([Black] Red) tint:text "
              "parent:names(A) toStyle:text includePrefix:check ignoreWrap:check autoSize:text visible:check "
              "issue:text hidden:text ids:given story:given frame:text");
    // Without a selection the items and the story are asked for.
    EXPECT_EQ(cmdform_describe(dialogs::form_fields("{ids?, story}", FormSubject{})), "ids:text story:text");
    EXPECT_EQ(cmdform_describe(dialogs::form_fields("{story?}", cmdform_subject())), "story:text")
        << "an optional story already defaults to the text selection's";
}

// What the form opens with: a table of parameter × subject → the field's value ("-" for none).
TEST(CommandFormPrefill, ValuesFromTheSelectionThePageAndTheSection) {
    // The page lies within the section but does not start it. The prefix is still offered, but not
    // the start number, which belongs to the section's first page.
    FormSubject inside = cmdform_subject();
    inside.section_starts_here = false;
    // Nothing selected and no section, on the first page: the page field is still filled, with 1.
    FormSubject nothing;
    nothing.page = 0;
    // Something is selected but has default corners. That shows the shape as "none", unlike the
    // case with no selection, where the field has no value.
    FormSubject square = cmdform_subject();
    square.selected = velmora_ui::panels::SelInfo{};
    struct Case {
        const char* command;
        const char* field;
        const FormSubject* subject;
        const char* value;
    };
    const FormSubject full = cmdform_subject();
    // Values are compact JSON, so quotes show which fields open as text and which as a list,
    // number or boolean. The sample page is index 1: zavedu.section counts from 1 and gets "2",
    // while zavedu.removeOverrides counts from 0 and gets "1", and zavedu.pages.delete gets the
    // list "[1]". Taking one for the other would act on the neighbouring page.
    const Case cases[] = {
        {"object.cornerOptions", "ids", &full, "[11,12]"},
        {"object.cornerOptions", "shape", &full, R"("rounded")"},
        {"object.cornerOptions", "size", &full, R"("9")"},
        {"object.cornerOptions", "ids", &nothing, "-"},
        {"zavedu.overrideParentItems", "ids", &full, "-"},
        {"object.cornerOptions", "shape", &nothing, "-"},
        {"object.cornerOptions", "shape", &square, R"("none")"},
        {"object.cornerOptions", "size", &square, "-"},
        {"object.textWrap", "mode", &full, R"("boundingBox")"},
        {"object.textWrap", "offset", &full, R"("6")"},
        {"object.textWrap", "invert", &full, "false"},
        {"zavedu.section", "page", &full, R"("2")"},
        {"zavedu.section", "startNumber", &full, R"("5")"},
        {"zavedu.section", "style", &full, R"("upperRoman")"},
        {"zavedu.section", "prefix", &full, R"("A-")"},
        {"zavedu.section", "includePrefix", &full, "true"},
        {"zavedu.section", "startNumber", &inside, "-"},
        {"zavedu.section", "prefix", &inside, R"("A-")"},
        {"zavedu.section", "page", &nothing, R"("1")"},
        {"zavedu.section", "style", &nothing, "-"},
        {"zavedu.createAlternate", "width", &full, R"("612")"},
        {"zavedu.createAlternate", "height", &full, R"("792")"},
        {"zavedu.createAlternate", "name", &full, "-"},
        {"zavedu.pages.toSpread", "page", &full, R"("2")"},
        {"zavedu.removeOverrides", "page", &full, R"("1")"},
        {"zavedu.pages.duplicateSpread", "spread", &full, R"("1")"},
        {"zavedu.pages.delete", "pages", &full, R"("[1]")"},
        {"note.delete", "story", &full, "5"},
        {"button.set", "page", &full, R"("2")"},
        {"file.place", "spread", &full, "-"},
    };
    for (const Case& c : cases) {
        const auto* spec = velmora_engine::cmd::find_command(c.command);
        // Stops the test, because the next line reads the command's parameters through this
        // pointer.
        ASSERT_NE(spec, nullptr) << c.command;
        const Object fields = dialogs::form_prefill(c.command, spec->params, *c.subject);
        // A field left out of the prefill has no key, which prints as "-" and so differs from a
        // JSON null.
        const Value* value = fields.find(c.field);
        EXPECT_EQ(value != nullptr ? ui_test::compact(*value) : std::string("-"), c.value) << c.command << " " << c.field;
    }
}

// From the menu: a rounded rectangle's Corner Options show its corners and send the selection without a field
// for it; a refused size keeps the form with the reason in a person's words; a picked name goes as a name.
TEST(CommandFormPrefill, CornerOptionsFromTheMenuShowTheSelectedCorners) {
    ui_test::PanelHarness h;
    h.open_document();
    auto made = h.app.run("frame.create", json(R"({"rect": [10, 10, 110, 60]})"));
    ASSERT_TRUE(made.has_value()) << made.error();
    // No ids are passed: the command works on the frame just made, which is the selection.
    ASSERT_TRUE(h.app.run("object.cornerOptions", json(R"({"shape": "bevel", "size": 7})")).has_value());
    h.steps(2);
    velmora_ui::menus::activate(h.app, "object.cornerOptions", Value());
    h.steps(2);
    ASSERT_TRUE(h.app.dialog.has_value());
    EXPECT_EQ(h.app.dialog->s("shape"), "bevel");
    EXPECT_EQ(h.app.dialog->s("size"), "7");
    // The same filtering as CmdformHost::stops, on the harness's own dialog. The ids are absent
    // although the confirm below sends them.
    std::vector<std::string> stops = h.app.dialog->focus.order;
    std::erase_if(stops, [](const std::string& key) { return key.starts_with("button."); });
    EXPECT_EQ(stops, (std::vector<std::string>{"shape", "size"})) << "the selected items are no field to fill";

    h.app.dialog->set_field("size", Value("20000"));
    // Forgets the calls made so far, so that the count below covers confirm alone.
    h.calls.clear();
    ASSERT_FALSE(dialogs::confirm(h.app).has_value());
    ASSERT_TRUE(h.app.dialog.has_value()) << "a refused value keeps the form";
    EXPECT_EQ(h.app.dialog->s("size"), "20000") << "as it was typed";
    const std::string said = h.app.dialog->s("status");
    // The message has to name the limit that 20000 exceeds. The search for "size" below is
    // case-sensitive, so a label written "Size" is allowed while the bare parameter name is not.
    EXPECT_NE(said.find("10000"), std::string::npos) << said;
    for (std::string_view technical : {"`", "object.cornerOptions", "size", "invalid parameters"})
        EXPECT_EQ(said.find(technical), std::string::npos) << said;
    // One recorded call shows that the form let the value through and the command refused it.
    ASSERT_EQ(h.calls.size(), 1U);
    // Compared as parsed JSON, so spacing does not count. The size field holds text, but the
    // command gets the number 20000, along with the id of the selected frame.
    EXPECT_EQ(json(h.calls[0].params), json(fmt::format(R"({{"shape": "bevel", "size": 20000, "ids": [{}]}})",
                                                        made->find("id")->as_u64())));

    // The kept form can be corrected and confirmed again; this time it closes and the frame's
    // corners change.
    h.app.dialog->set_field("size", Value("12"));
    ASSERT_TRUE(dialogs::confirm(h.app).has_value());
    EXPECT_FALSE(h.app.dialog.has_value());
    const auto* item = h.app.session.active_doc()->doc->item(made->find("id")->as_u64());
    EXPECT_EQ(item->corners.corners[0].size, 12);

    // A page's parent is picked among the document's, or none.
    const auto parents = dialogs::form_subject(h.app).names[static_cast<std::size_t>(NameList::parents)];
    // Stops the test before parents[1] is read from a shorter list.
    ASSERT_GE(parents.size(), 2U);
    EXPECT_EQ(parents.front(), "[None]");
    EXPECT_EQ(parents[1], "A");

    // A paragraph style whose name reads as a number is sent as the name.
    ASSERT_TRUE(h.app.run("style.paragraph.create", json(R"({"name": "2019"})")).has_value());
    // Text that looks like a number is sent as one for a field such as size, but paraStyle holds a
    // name, so 2019 has to stay a string.
    h.app.dialog = Dialog::create("cmd:endnote.options", json(R"({"paraStyle": "2019"})"));
    h.steps(2);
    h.calls.clear();
    (void)dialogs::confirm(h.app);
    // The result of confirm is ignored because only the parameters sent matter; without a call
    // there would be no first entry to read.
    ASSERT_FALSE(h.calls.empty());
    EXPECT_EQ(json(h.calls[0].params), json(R"({"paraStyle": "2019"})"));
}

}  // namespace
