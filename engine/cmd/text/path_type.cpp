// Type on a path: a new story set along an empty path, line or shape, and
// the options of the text on it (brackets, side, alignment, removal).
#include <fmt/format.h>

#include <algorithm>

#include "base/json/record.hpp"
#include "doc/document/errors.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/warp.hpp"

namespace velmora_engine::cmd::path_type {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::PathAlign;
using velmora_doc::item::PathType;

// `align`, when given: one of the four names, else "align: {}" with the reader's fault.
std::expected<std::optional<PathAlign>, EngineError> align_param(const Value& params) {
    // An absent key gives an empty optional, which callers read as "not asked for". A key that is
    // present, null included, goes to the reader and may fail there.
    const Value* given = params.is_object() ? params.find("align") : nullptr;
    if (!given) return std::nullopt;
    auto read = base::json::read<PathAlign>(*given);
    if (!read) return std::unexpected(bad("type.onPath", fmt::format("align: {}", read.error().text())));
    return *read;
}

// A value that is not a number counts as absent here and raises no error; the callers then use
// their default or keep the stored value.
std::optional<double> path_type_number(const Value& params, std::string_view key) {
    const Value* v = params.is_object() ? params.find(key) : nullptr;
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_f64();
}

// The length of an item's own path, through its sub-paths in order.
double path_type_length(const velmora_doc::item::Item& item) {
    // The sub-paths are joined into one path before it is measured. `path_options` uses the result
    // as the upper limit of both brackets.
    velmora_geom::BezierPath path;
    for (const auto& sub : item.path.subpaths) sub.to_bezpath_into(path);
    return velmora_geom::warp::PathWarp(path, false).total();
}

// Parameters are read before the edit starts, so a bad `align` is refused without touching the
// document. Inside the edit the item is checked first; then the story is made, the frame that
// shows it is put on the item, and the cursor is set.
Result on_path(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "type.onPath";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kCommand, "missing id"));
    const std::string text = text_param(params, "text");
    // A negative distance becomes 0, the beginning of the path: -5 gives 0.
    const double start = std::max(0.0, path_type_number(params, "start").value_or(0.0));
    const bool flip = bool_param(params, "flip").value_or(false);
    const auto align = align_param(params);
    if (!align) return std::unexpected(align.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto* item = doc.item(*id);
        if (!item) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(*id)));
        // The next test would refuse a text frame too; this one comes first to give the more exact
        // message.
        if (std::holds_alternative<velmora_doc::item::TextFrame>(item->content)) {
            return std::unexpected(bad(kCommand, "the object already holds text"));
        }
        if (!std::holds_alternative<velmora_doc::item::Unassigned>(item->content)) {
            return std::unexpected(bad(kCommand, "type goes on empty paths, lines and shapes"));
        }
        const StoryId story_id = doc.take_id();
        auto story = velmora_doc::story::Story::with_text(story_id, text, velmora_doc::story::ParaFormat{});
        if (!story) return std::unexpected(bad(kCommand, story.error().text()));
        story->direction = doc.settings->right_to_left_binding ? velmora_doc::attrs::TextDirection::RightToLeft
                                                              : velmora_doc::attrs::TextDirection::LeftToRight;
        // Story and frame refer to each other: the story lists the item here, and the item's
        // content names the story below. Both links must be kept in step, since `path_options`
        // finds the item through this list and removes the item from it.
        story->frames = {*id};
        // Taken before the story is moved into the map, after which `story` no longer holds the
        // text.
        const std::uint64_t length = story->text.size();
        doc.stories.insert_or_assign(story_id, base::Shared<velmora_doc::story::Story>(std::move(*story)));
        velmora_doc::item::TextFrame frame{story_id, velmora_doc::item::TextFrameOptions{}};
        frame.options.path = PathType{start, std::nullopt, flip, align->value_or(PathAlign::Baseline)};
        doc.item_mut(*id)->content = std::move(frame);
        // Starting from an empty selection drops any selected items. The cursor then stands after
        // the given text: "abc" puts both of its ends at 3, no text at 0.
        sel = Selection{};
        sel.text = TextSel{story_id, length, length, *id, std::nullopt};
        return Value(Object{{"story", story_id}});
    });
}

// Changes the brackets, side and alignment of type already on a path, or takes the type off again.
// Options that are not given keep their stored values, and the answer reports the values in force
// afterwards.
Result path_options(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "type.pathOptions";
    std::optional<ItemId> id = id_param(params, "id");
    if (!id) {
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        // Without an id, the first selected item is used. Only when no item is selected does the
        // text cursor decide, through the first frame of its story.
        if (!state->selection.items.empty()) {
            id = state->selection.items.front();
        } else if (state->selection.text) {
            const auto* story = state->doc->story(state->selection.text->story);
            if (story && !story->frames.empty()) id = story->frames.front();
        }
    }
    if (!id) return std::unexpected(bad(kCommand, "select type on a path"));
    const auto align = align_param(params);
    if (!align) return std::unexpected(align.error());
    const bool remove = bool_param(params, "delete").value_or(false);
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto* item = doc.item(*id);
        if (!item) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(*id)));
        const double length = path_type_length(*item);
        const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content);
        // An ordinary text frame is refused as well: the frame must carry path options.
        if (!frame || !frame->options.path) return std::unexpected(bad(kCommand, "not type on a path"));
        if (remove) {
            // The item is an empty path again. Its story goes only with its
            // last frame: other frames threaded to it keep showing it.
            const StoryId story_id = frame->story;
            // The story id had to be copied before this assignment, which replaces the content
            // that `frame` points into. `frame` must not be used from here on.
            doc.item_mut(*id)->content = velmora_doc::item::Unassigned{};
            if (auto* story = doc.story_mut(story_id)) {
                story->frames.remove(*id);
                if (story->frames.empty()) doc.stories.erase(story_id);
            }
            // The cursor may stand in the story that was just erased, so the text selection is
            // cleared.
            sel.text.reset();
            return Value(Object{{"deleted", true}});
        }
        // The changes are made on a copy that is written back in one step below, so a bad `end`
        // returns with the item's options untouched.
        PathType options = *frame->options.path;
        // Kept on the path: with a length of 200, a start of 250 becomes 200 and -3 becomes 0.
        if (auto start = path_type_number(params, "start")) options.start = std::clamp(*start, 0.0, length);
        // Looked up by hand because three cases differ: no key keeps the stored end, null removes
        // it, and a number sets it.
        const Value* end = params.find("end");
        if (end) {
            if (end->is_null()) {
                options.end.reset();
            } else if (end->is_number()) {
                const double v = std::max(0.0, end->as_f64());
                // An end at or within about 0.01 of the path's end is stored as no end at all. On
                // a path of 100, 99.5 is kept, while 99.995 and 140 are both stored as none.
                options.end = v < length - 0.01 ? std::optional<double>(v) : std::nullopt;
            } else {
                return std::unexpected(bad(kCommand, "end: a distance or null"));
            }
        }
        // Keeps start ≤ end. If the call gave an end, that end moves: start 80 with a new end of
        // 50 gives 80 and 80. If it did not, the start moves: a new start of 80 against a stored
        // end of 50 gives 50 and 50.
        if (options.end && options.start > *options.end) {
            if (end) options.end = options.start;
            else options.start = *options.end;
        }
        if (auto flip = bool_param(params, "flip")) options.flip = *flip;
        // The outer layer was checked for an error above; the inner one is empty when no alignment
        // was given, and then the stored one stays.
        if (*align) options.align = **align;
        std::get<velmora_doc::item::TextFrame>(doc.item_mut(*id)->content).options.path = options;
        auto align_json = base::json::to_value(options.align);
        // The values after clamping are returned, which may differ from those asked for; a null
        // `end` means the path's own end.
        return Value(Object{{"align", align_json ? std::move(*align_json) : Value()},
                            {"end", options.end ? Value(*options.end) : Value()},
                            {"flip", options.flip},
                            {"start", options.start}});
    });
}

constexpr CommandSpec kPathTypeSpecs[] = {
    {.name = "type.onPath",
     .label = "Type on a Path",
     .params = "{id: path, text?, start?: distance along the path, flip?, align?: baseline|ascender|descender|center} → {story} — the text cursor goes into it",
     .enabled = &cmd::has_doc,
     .run = &on_path,
     .record = true,
     .undo = true},
    {.name = "type.pathOptions",
     .label = "Type on a Path Options…",
     .menu = menus::kMenuTypeTypeOnAPath,
     .params = "{id?, start?, end?: distance along the path or null (the path's end), flip?, align?: baseline|ascender|descender|center, delete?: true (Delete Type from Path)} — start and end are the brackets: start ≤ end, both on the path",
     .enabled = &cmd::has_doc,
     .run = &path_options,
     .record = true,
     .undo = true},
};

}  // namespace

// The span views a constant table that lasts as long as the program, so callers may keep it.
std::span<const CommandSpec> specs() { return kPathTypeSpecs; }

}  // namespace velmora_engine::cmd::path_type
