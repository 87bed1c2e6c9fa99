// Shared pieces of the session's tests: a small document and a registry of
// test commands that edit, fail, throw and open documents.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "base/testing/log_capture.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace engine_test {

using base::json::Value;
using velmora_engine::Document;
using velmora_engine::DocState;
using velmora_engine::EngineError;
using velmora_engine::Selection;
using velmora_engine::Session;
namespace cmd = velmora_engine::cmd;

inline Value json(std::string_view text) {
    auto v = base::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    // A parse failure is recorded as a test failure, but the caller still gets an empty Value and
    // runs on.
    return v ? *v : Value();
}

// One spread of two pages (spread 6, pages 7 and 8) with a text frame (1,
// story 2 "hello"), a graphic frame (3) and a group (4) holding a text frame
// (5, story 9); one layer (10). Styles, swatches and sections are those of a
// new document.
inline velmora_doc::item::Item test_item(velmora_doc::ids::ItemId id, velmora_doc::item::Content content) {
    // Every item gets the same rectangle and sits on layer 10, the one layer that sample_document
    // creates.
    auto made = velmora_doc::item::Item::make(id, 10, velmora_doc::item::Shape::Rectangle,
                                              velmora_geom::shapes::rectangle(velmora_geom::Rect{36, 36, 300, 200}));
    EXPECT_TRUE(made.has_value());
    made->content = std::move(content);
    return std::move(*made);
}

// Starts from a new document and swaps its parents, layers, spreads and stories for ones with
// fixed ids, so tests can name items by number. Settings and the rest stay as Document::make left
// them.
inline Document sample_document(std::string title = "Sample") {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = title, .pages = 2, .facing_pages = false});
    EXPECT_TRUE(made.has_value());
    Document doc = std::move(*made);
    doc.parents = velmora_doc::SpreadList();
    // The id must stay equal to the layer that test_item gives its items.
    doc.layers = velmora_doc::SharedVec<velmora_doc::Layer>(
        std::vector<velmora_doc::Layer>{velmora_doc::Layer{.id = 10, .name = "Layer 1"}});
    velmora_doc::page::Spread spread;
    spread.id = 6;
    for (velmora_doc::ids::PageId id : {7, 8}) {
        velmora_doc::page::Page page;
        page.id = id;
        page.width = doc.settings->page_width;
        page.height = doc.settings->page_height;
        spread.pages.push_back(page);
    }
    // Runs once both pages are in the spread, since it arranges the pages that are there.
    spread.arrange_pages();
    using velmora_doc::item::TextFrame;
    spread.items.push_back(base::Shared<velmora_doc::item::Item>(test_item(1, TextFrame{.story = 2})));
    spread.items.push_back(base::Shared<velmora_doc::item::Item>(test_item(3, velmora_doc::item::Unassigned{})));
    // The item is made as a rectangle like the others and becomes a group through its shape and
    // its children. Item 5 is reachable only through this group and is not in spread.items.
    velmora_doc::item::Item group = test_item(4, velmora_doc::item::Unassigned{});
    group.shape = velmora_doc::item::Shape::Group;
    EXPECT_TRUE(group.set_group({base::Shared<velmora_doc::item::Item>(test_item(5, TextFrame{.story = 9}))}));
    spread.items.push_back(base::Shared<velmora_doc::item::Item>(std::move(group)));
    doc.spreads = velmora_doc::SpreadList{base::Shared<velmora_doc::page::Spread>(std::move(spread))};
    doc.stories = velmora_doc::StoryMap();
    // Each tuple is story id, text and frame id. The link between frame and story is held at both
    // ends: item 1 names story 2 and story 2 lists frame 1, and likewise item 5 and story 9.
    // Change both ends together.
    for (auto [id, text, frame] : {std::tuple{2u, "hello", 1u}, std::tuple{9u, "", 5u}}) {
        auto story = velmora_doc::story::Story::with_text(id, text, velmora_doc::story::ParaFormat{});
        EXPECT_TRUE(story.has_value());
        story->frames = {frame};
        doc.stories.insert_or_assign(id, base::Shared<velmora_doc::story::Story>(std::move(*story)));
    }
    // Tests count edits from this value: one run of bump_next_id makes it 11, two make it 12.
    doc.next_id = 10;
    return doc;
}

// Test commands -------------------------------------------------------------

inline cmd::Result bump_next_id(Session& s, const Value&) {
    // The smallest edit that can be seen from outside: the counter rises by one per successful
    // run, so its value tells how many edits a snapshot has behind it.
    auto r = s.edit([](Document& d, Selection&) -> std::expected<void, EngineError> {
        ++d.next_id;
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return Value();
}

inline cmd::Result answer_null(Session&, const Value&) { return Value(); }

// The edit itself succeeds and only then does the command report failure, so the dispatcher is
// left with a changed document and a cleared selection behind an error.
inline cmd::Result edit_then_fail(Session& s, const Value&) {
    auto r = s.edit([](Document& d, Selection& sel) -> std::expected<void, EngineError> {
        ++d.next_id;
        sel.items.clear();
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return std::unexpected(cmd::bad("test.fail", "refused"));
}

inline cmd::Result set_selection(Session& s, const Value& p) {
    DocState* state = s.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Value* ids = p.find("ids");
    // Missing `ids`, or a value that isn't an array, selects nothing and is not an error.
    state->selection.items = ids && ids->is_array() ? cmd::collect_ids(ids->as_array()) : std::vector<std::uint64_t>{};
    state->selection.text.reset();
    // The selection is written straight into the state and not through Session::edit, so the
    // revision has to be raised by hand.
    state->bump_revision();
    return Value();
}

// Moves the targets: records their ids and the offset in the document title.
inline cmd::Result move_targets(Session& s, const Value& p) {
    auto ids = cmd::targets(s, p);
    if (!ids) return std::unexpected(ids.error());
    double dx = cmd::f64_or(p, "dx", 0);
    // Refused before the edit starts, so the document keeps its snapshot.
    if (dx < 0) return std::unexpected(cmd::bad("transform.move", "negative"));
    auto r = s.edit([&](Document& d, Selection&) -> std::expected<void, EngineError> {
        // The cast drops the fraction: two targets and a dx of 12.7 give `moved 2 by 12`. The
        // rotate command shares this function, and with only an angle passed its dx falls back to
        // 0, giving `moved 1 by 0` for one target.
        d.title = "moved " + std::to_string(ids->size()) + " by " + std::to_string(static_cast<int>(dx));
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return Value();
}

// Inserts `text` at the caret of the story.
inline cmd::Result insert_text(Session& s, const Value& p) {
    std::string text = cmd::text_param(p, "text");
    // The text `fail` gives tests a refusal on demand, also through compose_text, which previews
    // this command.
    if (text == "fail") return std::unexpected(cmd::bad("text.insert", "refused"));
    auto r = s.edit([&](Document& d, Selection& sel) -> std::expected<void, EngineError> {
        // Reads sel.text without a test, so a text selection must exist; the command table pairs
        // this function with cmd::has_text.
        velmora_doc::story::Story* story = d.story_mut(sel.text->story);
        if (!story) return std::unexpected(EngineError::doc("no such story"));
        // Offsets are bytes. A focus of 9 in `hello` is brought back to 5, and the text goes in at
        // the end.
        if (!story->insert(std::min<std::size_t>(sel.text->focus, story->text.size()), text)) {
            return std::unexpected(EngineError::doc("refused"));
        }
        sel.text->focus += text.size();
        // Anchor and focus meet, so what is left is a caret behind the inserted text and not a
        // range.
        sel.text->anchor = sel.text->focus;
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return Value();
}

// The input method's pre-edit text, as the text module builds it on an interaction.
inline cmd::Result compose_text(Session& s, const Value& p) {
    // Ends the earlier composition before a new interaction begins. With empty text that is all
    // the call does.
    s.end_composition();
    std::string text = cmd::text_param(p, "text");
    if (text.empty()) return Value();
    if (auto begun = s.begin_interaction("Type"); !begun) return std::unexpected(begun.error());
    base::json::Object params{{"text", text}, {"raw", true}};
    if (auto previewed = s.preview("text.insert", Value(params)); !previewed) {
        // The interaction is already open at this point; returning without the cancel would leave
        // it open after a refused preview.
        s.cancel_interaction();
        return std::unexpected(previewed.error());
    }
    // Stored only after the preview succeeded: the serial of the document composed in, and the
    // length of the text in bytes.
    s.composition = std::pair{s.active_doc()->serial, static_cast<std::uint64_t>(text.size())};
    return Value();
}

// Opens a document and edits the active one, then faults as `kind` says.
inline cmd::Result open_edit_and_throw(Session& s, const Value& p) {
    (void)bump_next_id(s, p);
    s.add_document(DocState(sample_document("Opened")));
    (void)bump_next_id(s, p);
    // Leaves a record in the action log from inside the command, before the fault, on top of the
    // two edits and the opened document.
    s.action_log.append("inner", Value());
    std::string kind = std::string(cmd::str_param(p, "kind").value_or("runtime"));
    if (kind == "runtime") throw std::runtime_error("boom");
    if (kind == "bad_alloc") throw std::bad_alloc();
    if (kind == "out_of_range") throw std::out_of_range("no element 3");
    // Reached for a kind other than the three above. An int doesn't derive from std::exception, so
    // a handler for that type alone would miss it.
    throw 42;
}

inline cmd::Result open_document(Session& s, const Value&) {
    (void)bump_next_id(s, Value());
    // The edit before this went to the document that was active then, so one command touches the
    // old document and adds a new one. The edit's result is dropped: the document is added even if
    // the edit failed.
    s.add_document(DocState(sample_document("Second")));
    return Value();
}

inline cmd::Result echo_params(Session&, const Value& p) { return p; }

// Runs itself again until the dispatcher refuses to nest deeper; counts the calls.
inline std::size_t g_recursions = 0;
inline cmd::Result recurse(Session& s, const Value& p) {
    // Counted on entry, so a call that the dispatcher refuses adds nothing. The counter is not
    // reset here; a test that reads it has to set it to zero first.
    ++g_recursions;
    return s.execute("test.recurse", p);
}

// Tests lean on the flags as much as on the functions. `selection.set` records but has no undo
// flag, so it leaves the redo list alone; `test.pending` has no run function; `text.compose` and
// `test.recurse` set neither record nor undo. A field left out keeps its default.
inline constexpr cmd::CommandSpec kTestSpecs[] = {
    {.name = "test.edit", .label = "Test Edit", .params = "{}", .enabled = &cmd::has_doc, .run = &bump_next_id,
     .record = true, .undo = true},
    {.name = "test.noop", .label = "Nothing", .params = "{}", .enabled = &cmd::has_doc, .run = &answer_null,
     .record = true, .undo = true},
    {.name = "test.fail", .label = "Fail", .params = "{}", .enabled = &cmd::has_doc, .run = &edit_then_fail,
     .record = true, .undo = true},
    {.name = "test.throw", .label = "Throw", .params = "{kind}", .enabled = &cmd::always,
     .run = &open_edit_and_throw, .record = true, .undo = true},
    {.name = "test.open", .label = "Open", .params = "{}", .enabled = &cmd::always, .run = &open_document,
     .record = true, .undo = true},
    {.name = "test.pending", .label = "Pending", .params = "{}", .enabled = &cmd::always, .record = true},
    {.name = "selection.set", .label = "Select", .params = "{ids: [id]}", .enabled = &cmd::has_doc,
     .run = &set_selection, .record = true},
    {.name = "transform.move", .label = "Move", .params = "{dx, ids?}", .enabled = &cmd::has_selection,
     .run = &move_targets, .record = true, .undo = true},
    {.name = "transform.rotate", .label = "Rotate", .params = "{angle, ids?}", .enabled = &cmd::has_selection,
     .run = &move_targets, .record = true, .undo = true},
    {.name = "object.guides", .label = "Guides", .params = "{guides}", .enabled = &cmd::has_selection,
     .run = &answer_null, .record = true, .undo = true},
    {.name = "text.insert", .label = "Type", .params = "{text, raw?}", .enabled = &cmd::has_text,
     .run = &insert_text, .record = true, .undo = true},
    {.name = "text.compose", .label = "Compose", .params = "{text}", .enabled = &cmd::has_doc,
     .run = &compose_text},
    {.name = "edit.undo", .label = "Undo", .params = "{}", .enabled = &cmd::edit::can_undo,
     .run = &cmd::edit::undo, .record = true},
    {.name = "edit.redo", .label = "Redo", .params = "{}", .enabled = &cmd::edit::can_redo,
     .run = &cmd::edit::redo, .record = true},
    {.name = "test.echo", .label = "Echo", .params = "{any}", .enabled = &cmd::always, .run = &echo_params,
     .record = true},
    {.name = "test.recurse", .label = "Recurse", .params = "{}", .enabled = &cmd::always, .run = &recurse},
    {.name = "script.run", .label = "Run Script", .params = "{text}", .enabled = &cmd::always,
     .run = &cmd::scripts::run, .record = true, .undo = true},
};

// A session over the test commands with one open document.
inline Session session_with_document() {
    Session s(kTestSpecs);
    s.add_document(DocState(sample_document()));
    return s;
}

// A success gives a fixed text instead of reading an absent error, so a comparison with an
// expected message fails readably.
inline std::string error_text(const cmd::Result& r) { return r ? std::string("(success)") : r.error().text(); }

// Files ----------------------------------------------------------------------

// A new empty folder under /tmp, by its canonical path.
inline std::filesystem::path make_scratch_dir(std::string_view stem) {
    // mkdtemp needs the six X at the end and overwrites them in place, hence a string of its own
    // that can be changed.
    std::string pattern = "/tmp/" + std::string(stem) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Tests compare whole paths with resolved ones. If /tmp were itself a link, the uncanonical
    // name would not match.
    return std::filesystem::canonical(pattern);
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The stream is flushed and closed as it goes out of scope, so the bytes can be read back by
    // path once the function returns.
    out << text;
}

// A file that can't be opened reads as an empty string, so an empty result doesn't prove that the
// file exists.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Collects the engine's log records while alive, each as "{target}: {message}".
class LogCapture {
public:
    [[nodiscard]] std::vector<std::string> lines() const { return capture_.lines(); }

private:
    base::testing::LogCapture capture_;
};

}  // namespace engine_test
