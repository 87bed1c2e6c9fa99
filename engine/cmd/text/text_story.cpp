// The commands that address whole stories: "story.get", "story.setText",
// "story.replaceRange", "story.setDirection" and "type.storyDirection".
#include <fmt/format.h>

#include "base/json/record.hpp"
#include "compose/view/cache.hpp"
#include "doc/attrs/char_enums.hpp"
#include "doc/document/errors.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::text {
namespace {

using base::json::Object;
using base::json::Value;

// An unknown item and an item that is not a text frame both give no story.
std::optional<StoryId> story_of_item(const Document& doc, ItemId id) {
    const auto* item = doc.item(id);
    const auto* frame = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
    if (!frame) return std::nullopt;
    return frame->story;
}

EngineError no_such_story_error(StoryId id) { return EngineError::from(velmora_doc::DocError::no_such_story(id)); }

// After a story's text changed, a text selection in it stays within the text
// and on character starts.
void keep_selection_in(const Story& story, Selection& sel, StoryId id) {
    // Offsets of a selection in a cell or note count in that text, not in the story's own, so they
    // are left alone.
    if (!sel.text || sel.text->story != id || sel.text->cell) return;
    auto clamp = [&](std::uint64_t offset) {
        return story.adjust(static_cast<std::size_t>(std::min<std::uint64_t>(offset, story.text.size())));
    };
    sel.text->anchor = clamp(sel.text->anchor);
    sel.text->focus = clamp(sel.text->focus);
}

}  // namespace

// The first source present decides: the story parameter, the frame parameter, the first selected
// item, then the text selection. A later one is not tried when an earlier one leads to no story.
// An id given as a parameter is returned unchecked, so callers must cope with a story that does
// not exist.
std::optional<StoryId> story_of(const Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::nullopt;
    if (auto story = id_param(params, "story")) return *story;
    if (auto frame = id_param(params, "frame")) return story_of_item(*state->doc, *frame);
    if (!state->selection.items.empty()) return story_of_item(*state->doc, state->selection.items.front());
    if (state->selection.text) return state->selection.text->story;
    return std::nullopt;
}

void set_story_direction(Document& doc, std::span<const StoryId> stories, bool vertical) {
    for (StoryId id : stories) {
        // Unknown stories and those already set this way are passed over before story_mut is
        // called, so their rev stays the same. A story listed twice is changed once.
        if (!doc.story(id) || doc.story(id)->vertical == vertical) continue;
        Story* story = doc.story_mut(id);
        story->vertical = vertical;
        // The field is written directly, so the revision is raised by hand.
        ++story->rev;
    }
}

Result story_get(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto id = story_of(session, params);
    if (!id) return std::unexpected(bad("story.get", "no story"));
    auto summary = state->doc->story_summary(*id);
    if (!summary || !summary->is_object()) return std::unexpected(no_such_story_error(*id));
    const auto composed = session.cache->get(*state->doc, *id);
    std::size_t lines = 0;
    // Lines are counted over all frames the story runs through.
    for (const auto& frame : composed->frames) lines += frame.lines.size();
    // out refers into summary, so both entries land in the value that is returned.
    Object& out = summary->as_object();
    out.insert_or_assign("overset", composed->overset_at ? Value(*composed->overset_at) : Value());
    out.insert_or_assign("lines", Value(lines));
    return std::move(*summary);
}

Result story_set_text(Session& session, const Value& params) {
    // The story must be named here; unlike story_of, nothing falls back to a frame or the
    // selection.
    const auto id = id_param(params, "story");
    if (!id) return std::unexpected(bad("story.setText", "missing story"));
    const std::string text = text_param(params, "text");
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        if (auto set = doc.set_story_text(*id, text); !set) return std::unexpected(EngineError::from(set.error()));
        // The selection is fitted only after the text was set, since its offsets must be measured
        // against the new text.
        keep_selection_in(*doc.story(*id), sel, *id);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result story_replace_range(Session& session, const Value& params) {
    const auto id = id_param(params, "story");
    if (!id) return std::unexpected(bad("story.replaceRange", "missing story"));
    const std::uint64_t start = id_param(params, "start").value_or(0);
    // A missing end equals the start, which makes the call an insertion.
    const std::uint64_t end = id_param(params, "end").value_or(start);
    const std::string text = text_param(params, "text");
    auto length = session.edit([&](Document& doc, Selection& sel) -> std::expected<std::size_t, EngineError> {
        if (!doc.story(*id)) return std::unexpected(no_such_story_error(*id));
        Story* story = doc.story_mut(*id);
        const std::size_t size = story->text.size();
        // Both ends are held to the text, and the end is never before the start. In a text of 10
        // bytes, 12 to 4 becomes an insertion at 10, and 6 to 2 an insertion at 6.
        const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(start, size));
        const std::size_t to = std::max(from, static_cast<std::size_t>(std::min<std::uint64_t>(end, size)));
        if (auto put = story->replace(from, to, text); !put) return std::unexpected(EngineError::from(put.error()));
        keep_selection_in(*story, sel, *id);
        // The reported length is that of the whole story in bytes after the change, not of the
        // inserted text.
        return story->text.size();
    });
    if (!length) return std::unexpected(length.error());
    return Value(Object{{"length", *length}});
}

Result story_set_direction(Session& session, const Value& params) {
    const auto id = story_of(session, params);
    if (!id) return std::unexpected(bad("story.setDirection", "no story"));
    const Value* given = params.find("direction");
    if (!given) return std::unexpected(bad("story.setDirection", "missing direction"));
    // The value is parsed before the edit begins, so a bad direction leaves the document
    // untouched.
    auto direction = base::json::read<velmora_doc::attrs::TextDirection>(*given);
    if (!direction) return std::unexpected(bad("story.setDirection", std::string(direction.error().text())));
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        if (!doc.story(*id)) return std::unexpected(no_such_story_error(*id));
        Story* story = doc.story_mut(*id);
        // This is a separate field from vertical, which story_direction sets.
        story->direction = *direction;
        ++story->rev;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result story_direction(Session& session, const Value& params) {
    const auto vertical = bool_param(params, "vertical");
    if (!vertical) return std::unexpected(bad("type.storyDirection", "missing vertical"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // The stories are gathered from the selection before the edit starts. With nothing selected
    // the list stays empty, and the command succeeds with a count of 0.
    std::vector<StoryId> stories;
    const Selection& sel = state->selection;
    if (sel.text) stories.push_back(sel.text->story);
    if (sel.cells) stories.push_back(sel.cells->story);
    for (ItemId id : sel.items) {
        auto story = story_of_item(*state->doc, id);
        // Several selected frames can belong to one story, so a story already in the list is not
        // added again.
        if (story && std::find(stories.begin(), stories.end(), *story) == stories.end()) stories.push_back(*story);
    }
    const bool on = *vertical;
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        set_story_direction(doc, stories, on);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // The count is of the stories addressed, including those that already ran in the wanted
    // direction.
    return Value(Object{{"stories", stories.size()}});
}

}  // namespace velmora_engine::cmd::text
