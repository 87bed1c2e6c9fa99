// A file placed beside the window while the user edits the document: the
// place lands on the edited document, from what the worker read, as one undo
// step after the edit; a frame it was aimed at that went meanwhile gives way
// to a new frame, and the answer says so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/cmd/tests/helpers.hpp"
#include "engine/file_access.hpp"
#include "engine/session.hpp"
#include "ui/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using ui_test::compact;
using ui_test::Object;
using ui_test::Value;
using ui_test::Wire;

constexpr auto kPlacePatience = std::chrono::seconds(60);

// The real commands over a one-page document holding a text frame ("Hello
// world") and an empty graphic frame, the files to place in a folder of
// their own, which the control port may read, and the hold of
// VELMORA_TEST_HOLD_TASKS: while its file exists, a task's worker waits at
// its start.
struct HeldPlace {
    fs::path dir = fs::path(testing::TempDir()) / ("velmora-place-beside-" + std::to_string(::getpid()));
    fs::path hold = dir / "tasks.hold";
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    ui_test::TestFrame frame;
    Wire wire{app};
    std::uint64_t text_frame = 0;
    std::uint64_t story = 0;
    std::uint64_t empty_frame = 0;
    std::shared_ptr<const velmora_engine::file_access::AutomationRoots> earlier_roots =
        velmora_engine::file_access::configured();

    HeldPlace() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto roots = velmora_engine::file_access::AutomationRoots::from_folders(dir, dir);
        EXPECT_TRUE(roots);
        if (roots) velmora_engine::file_access::configure(std::make_shared<const velmora_engine::file_access::AutomationRoots>(*roots));
        std::ofstream(dir / "logo.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80" fill="#c33"/></svg>)";
        const auto docx = engine_cmd_test::docx_bytes("<w:p><w:r><w:t>Placed words</w:t></w:r></w:p>", "");
        std::ofstream(dir / "notes.docx", std::ios::binary)
            .write(reinterpret_cast<const char*>(docx.data()), static_cast<std::streamsize>(docx.size()));
        app.session.add_document(velmora_engine::DocState(engine_cmd_test::one_page_document()));
        app.session.set_active(0);
        text_frame = made(R"({"rect": [36, 36, 300, 200], "content": "text", "text": "Hello world"})");
        const auto* item = doc().item(text_frame);
        const auto* text = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
        EXPECT_TRUE(text);
        story = text ? text->story : 0;
        empty_frame = made(R"({"rect": [36, 300, 200, 400], "content": "graphic"})");
        std::ofstream{hold};
        ::setenv("VELMORA_TEST_HOLD_TASKS", hold.c_str(), 1);
    }
    ~HeldPlace() {
        fs::remove(hold);
        app.tasks.wait_all(app);
        ::unsetenv("VELMORA_TEST_HOLD_TASKS");
        velmora_engine::file_access::configure(earlier_roots);
        fs::remove_all(dir);
    }
    HeldPlace(const HeldPlace&) = delete;
    HeldPlace& operator=(const HeldPlace&) = delete;

    std::uint64_t made(std::string_view params) {
        auto done = app.run("frame.create", ui_test::json(params));
        EXPECT_TRUE(done) << (done ? "" : done.error());
        const Value* id = done ? done->find("id") : nullptr;
        return id != nullptr ? id->as_u64() : 0;
    }
    [[nodiscard]] const velmora_engine::Document& doc() const { return *app.session.active_doc()->doc; }
    velmora_engine::Selection& selection() { return app.session.docs.front().selection; }
    void caret_at(std::uint64_t offset) {
        selection() = velmora_engine::Selection{};
        selection().text = velmora_engine::TextSel{story, offset, offset, text_frame, std::nullopt};
    }
    void type(std::string_view text) {
        auto typed = app.run("text.insert", Value(Object{{"text", std::string(text)}}));
        EXPECT_TRUE(typed) << (typed ? "" : typed.error());
    }
    [[nodiscard]] std::string story_text() const {
        const auto* found = doc().story(story);
        return found ? found->text.str() : std::string("(no story)");
    }
    // Whether a story of the document holds `words`.
    [[nodiscard]] bool holds(std::string_view words) const {
        for (const auto& entry : doc().stories)
            if (entry.value->text.str().find(words) != std::string::npos) return true;
        return false;
    }
    // The frames that show the placed SVG.
    [[nodiscard]] std::size_t logos() const {
        std::size_t count = 0;
        for (const auto& spread : doc().spreads) {
            for (const auto& item : spread->items) {
                const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item->content);
                const auto* asset = graphic ? doc().assets.find(graphic->asset) : nullptr;
                if (asset != nullptr && (*asset)->name == "logo.svg") ++count;
            }
        }
        return count;
    }
};

struct EditDuringPlace {
    const char* name;
    const char* file;
    // Where the place is aimed when it starts, and the user's edit while its worker is held.
    std::function<void(HeldPlace&)> aim;
    std::function<void(HeldPlace&)> edit;
    // The document with the place and the edit (given the answer), then after one undo.
    std::function<void(HeldPlace&, const Value&)> placed;
    std::function<void(HeldPlace&)> undone;
};

bool warns_of_new_frame(const Value& answer) {
    return compact(answer).find("it was placed in a new frame instead") != std::string::npos;
}

const EditDuringPlace kEditsDuringPlace[] = {
    {"an SVG in a new frame while the user types", "logo.svg",
     [](HeldPlace& h) { h.selection() = velmora_engine::Selection{}; },
     [](HeldPlace& h) {
         h.caret_at(11);
         h.type(" typed");
     },
     [](HeldPlace& h, const Value& answer) {
         EXPECT_EQ(h.logos(), 1U);
         EXPECT_EQ(h.story_text(), "Hello world typed");
         EXPECT_FALSE(warns_of_new_frame(answer)) << compact(answer);
     },
     [](HeldPlace& h) {
         EXPECT_EQ(h.logos(), 0U);
         EXPECT_EQ(h.story_text(), "Hello world typed");
     }},
    {"an SVG aimed at an empty frame the user deletes", "logo.svg",
     [](HeldPlace& h) {
         h.selection() = velmora_engine::Selection{};
         h.selection().items = {h.empty_frame};
     },
     [](HeldPlace& h) { ASSERT_TRUE(h.app.run("edit.clear", Value(Object{{"ids", base::json::Array{Value(h.empty_frame)}}}))); },
     [](HeldPlace& h, const Value& answer) {
         EXPECT_EQ(h.logos(), 1U) << "placed in a new frame";
         EXPECT_EQ(h.doc().item(h.empty_frame), nullptr);
         EXPECT_TRUE(warns_of_new_frame(answer)) << compact(answer);
     },
     [](HeldPlace& h) {
         EXPECT_EQ(h.logos(), 0U);
         EXPECT_EQ(h.doc().item(h.empty_frame), nullptr) << "the deletion stays";
     }},
    {"a Word file at the insertion point while the user types before it", "notes.docx",
     [](HeldPlace& h) { h.caret_at(11); },
     [](HeldPlace& h) {
         h.caret_at(0);
         h.type("Typed ");
     },
     [](HeldPlace& h, const Value& answer) {
         const std::string text = h.story_text();
         EXPECT_EQ(text.rfind("Typed Hello world", 0), 0U) << text;
         EXPECT_NE(text.find("Placed words", 17), std::string::npos) << "after the words it was aimed after: " << text;
         EXPECT_FALSE(warns_of_new_frame(answer)) << compact(answer);
     },
     [](HeldPlace& h) { EXPECT_EQ(h.story_text(), "Typed Hello world"); }},
    {"a Word file at the insertion point of a frame the user deletes", "notes.docx",
     [](HeldPlace& h) { h.caret_at(5); },
     [](HeldPlace& h) { ASSERT_TRUE(h.app.run("edit.clear", Value(Object{{"ids", base::json::Array{Value(h.text_frame)}}}))); },
     [](HeldPlace& h, const Value& answer) {
         EXPECT_TRUE(h.holds("Placed words")) << "placed in a new frame";
         EXPECT_FALSE(h.holds("Hello world"));
         EXPECT_TRUE(warns_of_new_frame(answer)) << compact(answer);
     },
     [](HeldPlace& h) {
         EXPECT_FALSE(h.holds("Placed words"));
         EXPECT_EQ(h.doc().item(h.text_frame), nullptr) << "the deletion stays";
     }},
};

}  // namespace

TEST(PlaceBeside, AnEditMadeWhileAFileIsPlacedStaysAndThePlaceLandsOnIt) {
    for (const EditDuringPlace& each : kEditsDuringPlace) {
        SCOPED_TRACE(each.name);
        HeldPlace h;
        each.aim(h);
        const fs::path file = h.dir / each.file;
        const std::size_t placing = h.wire.send(
            "engine.execute", Object{{"command", "file.place"}, {"params", Object{{"path", file.string()}}}});
        h.app.logic(h.frame);
        ASSERT_EQ(h.app.tasks.tasks().size(), 1U) << "the place runs beside the window, held";
        each.edit(h);
        // The worker reads, decodes and places the file into its snapshot; the file then goes, so the
        // place can land only from what the worker made of it.
        fs::remove(h.hold);
        const auto until = std::chrono::steady_clock::now() + kPlacePatience;
        while (!h.app.tasks.tasks().front().work->finished() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fs::remove(file);
        while (h.app.tasks.busy() && std::chrono::steady_clock::now() < until) h.app.logic(h.frame);
        const auto answered = h.wire.answer(placing);
        ASSERT_TRUE(answered);
        const Value* result = answered->find("result");
        ASSERT_TRUE(result != nullptr) << compact(*answered);
        each.placed(h, *result);
        ASSERT_TRUE(h.app.run("edit.undo", Value(Object{})));
        each.undone(h);
    }
}

// The user goes on editing while the place runs again: each round on a worker
// starts from the document as the edits left it, the third overtaken round
// lands on the window's thread, and the control request is answered once.
TEST(PlaceBeside, APlaceOvertakenRoundAfterRoundLandsAtLast) {
    HeldPlace h;
    h.selection() = velmora_engine::Selection{};
    const std::size_t placing = h.wire.send(
        "engine.execute",
        Object{{"command", "file.place"}, {"params", Object{{"path", (h.dir / "logo.svg").string()}}}});
    h.app.logic(h.frame);
    const auto until = std::chrono::steady_clock::now() + kPlacePatience;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(h.app.tasks.tasks().size(), 1U) << "the place runs beside the window, held";
        EXPECT_FALSE(h.wire.answer(placing));
        h.caret_at(h.story_text().size());
        h.type("+");
        fs::remove(h.hold);
        while (!h.app.tasks.tasks().front().work->finished() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ofstream{h.hold};
        h.app.logic(h.frame);
    }
    EXPECT_FALSE(h.app.tasks.busy()) << "the third overtaken round lands on the window's thread";
    const auto answered = h.wire.answer(placing);
    ASSERT_TRUE(answered);
    EXPECT_NE(answered->find("result"), nullptr) << compact(*answered);
    EXPECT_FALSE(h.wire.answer(placing)) << "answered once";
    EXPECT_EQ(h.logos(), 1U);
    EXPECT_EQ(h.story_text(), "Hello world+++");
    ASSERT_TRUE(h.app.run("edit.undo", Value(Object{})));
    EXPECT_EQ(h.logos(), 0U);
    EXPECT_EQ(h.story_text(), "Hello world+++");
}
