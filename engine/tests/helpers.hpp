// Shared pieces of the session's tests: a small document and a registry of
// test commands that edit, fail, throw and open documents.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/json/text.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/log.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace engine_test {

using base::json::Value;
using velmora_engine::Document;
using velmora_engine::DocState;
using velmora_engine::EngineError;
using velmora_engine::Selection;
using velmora_engine::Session;
namespace cmd = velmora_engine::cmd;
namespace standin = velmora_engine::standin;

inline Value json(std::string_view text) {
    auto v = base::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

// One spread of two pages with a text frame (1, story 2), a graphic frame (3)
// and a group (4) holding a text frame (5); one layer (10).
inline Document sample_document(std::string title = "Sample") {
    Document doc;
    doc.title = std::move(title);
    standin::Spread spread;
    spread.pages = {"1", "2"};
    spread.items.push_back({.id = 1, .text_frame = true});
    spread.items.push_back({.id = 3});
    spread.items.push_back({.id = 4, .group = true, .children = {{.id = 5, .text_frame = true}}});
    doc.spreads = base::Shared<std::vector<standin::Spread>>(std::vector{spread});
    doc.layers = base::Shared<std::vector<standin::Layer>>(std::vector<standin::Layer>{{10, "Layer 1"}});
    doc.stories = base::Shared<std::vector<standin::Story>>(
        std::vector<standin::Story>{{.id = 2, .text = "hello", .frames = {1}}});
    doc.next_id = 10;
    return doc;
}

// Test commands -------------------------------------------------------------

inline cmd::Result bump_next_id(Session& s, const Value&) {
    auto r = s.edit([](Document& d, Selection&) -> std::expected<void, EngineError> {
        ++d.next_id;
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return Value();
}

inline cmd::Result answer_null(Session&, const Value&) { return Value(); }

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
    state->selection.items = ids && ids->is_array() ? cmd::collect_ids(ids->as_array()) : std::vector<std::uint64_t>{};
    state->selection.text.reset();
    state->bump_revision();
    return Value();
}

// Moves the targets: records their ids and the offset in the document title.
inline cmd::Result move_targets(Session& s, const Value& p) {
    auto ids = cmd::targets(s, p);
    if (!ids) return std::unexpected(ids.error());
    double dx = cmd::f64_or(p, "dx", 0);
    if (dx < 0) return std::unexpected(cmd::bad("transform.move", "negative"));
    auto r = s.edit([&](Document& d, Selection&) -> std::expected<void, EngineError> {
        d.title = "moved " + std::to_string(ids->size()) + " by " + std::to_string(static_cast<int>(dx));
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return Value();
}

// Inserts `text` at the caret of the story.
inline cmd::Result insert_text(Session& s, const Value& p) {
    std::string text = cmd::text_param(p, "text");
    if (text == "fail") return std::unexpected(cmd::bad("text.insert", "refused"));
    auto r = s.edit([&](Document& d, Selection& sel) -> std::expected<void, EngineError> {
        auto& stories = d.stories.make_mut();
        for (auto& story : stories) {
            if (story.id != sel.text->story) continue;
            story.text.insert(std::min<std::size_t>(sel.text->focus, story.text.size()), text);
            sel.text->focus += text.size();
            sel.text->anchor = sel.text->focus;
            return {};
        }
        return std::unexpected(EngineError::doc("no such story"));
    });
    if (!r) return std::unexpected(r.error());
    return Value();
}

// The input method's pre-edit text, as the text module builds it on an interaction.
inline cmd::Result compose_text(Session& s, const Value& p) {
    s.end_composition();
    std::string text = cmd::text_param(p, "text");
    if (text.empty()) return Value();
    if (auto begun = s.begin_interaction("Type"); !begun) return std::unexpected(begun.error());
    base::json::Object params{{"text", text}, {"raw", true}};
    if (auto previewed = s.preview("text.insert", Value(params)); !previewed) {
        s.cancel_interaction();
        return std::unexpected(previewed.error());
    }
    s.composition = std::pair{s.active_doc()->serial, static_cast<std::uint64_t>(text.size())};
    return Value();
}

// Opens a document and edits the active one, then faults as `kind` says.
inline cmd::Result open_edit_and_throw(Session& s, const Value& p) {
    (void)bump_next_id(s, p);
    s.add_document(DocState(sample_document("Opened")));
    (void)bump_next_id(s, p);
    s.action_log.append("inner", Value());
    std::string kind = std::string(cmd::str_param(p, "kind").value_or("runtime"));
    if (kind == "runtime") throw std::runtime_error("boom");
    if (kind == "bad_alloc") throw std::bad_alloc();
    if (kind == "out_of_range") throw std::out_of_range("no element 3");
    throw 42;
}

inline cmd::Result open_document(Session& s, const Value&) {
    (void)bump_next_id(s, Value());
    s.add_document(DocState(sample_document("Second")));
    return Value();
}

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
};

// A session over the test commands with one open document.
inline Session session_with_document() {
    Session s(kTestSpecs);
    s.add_document(DocState(sample_document()));
    return s;
}

inline std::string error_text(const cmd::Result& r) { return r ? std::string("(success)") : r.error().text(); }

// Collects the engine's log lines while alive.
class LogCapture {
public:
    LogCapture() {
        velmora_engine::log::set_sink([this](velmora_engine::log::Level, std::string_view target, std::string_view m) {
            lines.push_back(std::string(target) + ": " + std::string(m));
        });
    }
    ~LogCapture() { velmora_engine::log::set_sink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines;
};

}  // namespace engine_test
