/*
 * Runs the commands that move page items into story text, change how they are placed there, put
 * them back on a page and list them. In the text an anchored object is a mark, and the n-th mark
 * of a story belongs to the n-th entry of its `objects`, so offsets become indexes, and indexes
 * offsets, by counting marks. Parameters and targets are checked against the current snapshot
 * first, and the document is changed inside session.edit. position_param and object_ref read the
 * request for the commands, and anchor_items does the inserting.
 */
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/errors.hpp"
#include "doc/story/story.hpp"
#include "engine/cmd/object/anchored.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/reach.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::anchored {

using base::json::Object;
using base::json::Value;
using velmora_doc::anchored::AboveLine;
using velmora_doc::anchored::AnchorAlign;
using velmora_doc::anchored::AnchorPosition;
using velmora_doc::anchored::AnchorRelative;
using velmora_doc::anchored::Custom;
using velmora_doc::anchored::Inline;
using velmora_doc::story::marks::kObject;

namespace {

// Text offsets count bytes, so stepping over or erasing a mark takes exactly this many.
// anchor_items moves on by the same number and has to agree with it.
constexpr std::size_t kAnchorMarkLen = 3;  // UTF-8 length of the object mark

// Parameters that aren't an object count as having no keys, so the readers built on this leave
// their values as they were.
const Value* anchored_member(const Value& params, std::string_view key) {
    return params.is_object() ? params.find(key) : nullptr;
}

// A length of the position: one past the coordinates' reach would place the
// object where no page can be drawn or exported.
std::expected<void, EngineError> anchored_read_number(const Value& params, std::string_view key, double& out) {
    const Value* v = anchored_member(params, key);
    // A missing key or a value of another type leaves `out` alone, which is how a partly filled
    // request keeps the current setting. A number out of reach is refused, and `out` is untouched
    // then too.
    if (!v || !v->is_number()) return {};
    const double value = v->as_f64();
    if (!reach::within(value)) {
        return std::unexpected(bad("anchored", fmt::format("`{}` {}", key, reach::kCoordinateOutOfRange)));
    }
    out = value;
    return {};
}

std::expected<void, EngineError> anchored_read_relative(const Value& params, std::string_view key,
                                                        AnchorRelative& out) {
    const Value* v = anchored_member(params, key);
    // Unlike with the numbers, a key that is present has to hold one of the names: any other
    // value, of whatever type, is an error. A missing key keeps `out`.
    if (!v) return {};
    // The error message at the end repeats these names by hand, so a name added here has to be
    // added there as well.
    static constexpr std::pair<std::string_view, AnchorRelative> kNames[] = {
        {"anchor", AnchorRelative::Anchor},         {"textFrame", AnchorRelative::TextFrame},
        {"columnEdge", AnchorRelative::ColumnEdge}, {"pageMargin", AnchorRelative::PageMargin},
        {"pageEdge", AnchorRelative::PageEdge}};
    if (const auto* s = v->if_string()) {
        for (const auto& [name, value] : kNames) {
            if (*s == name) {
                out = value;
                return {};
            }
        }
    }
    return std::unexpected(bad("anchored", fmt::format("`{}`: anchor|textFrame|columnEdge|pageMargin|pageEdge", key)));
}

// Reads a point number from 0 to 8. A larger number is cut to 8 rather than refused, and a value
// of another kind, such as a string or 2.5, changes nothing. The limit is applied before the
// narrowing cast, since 256 cast to eight bits first would come out as 0.
void anchored_read_point(const Value& params, std::string_view key, std::uint8_t& out) {
    const Value* v = anchored_member(params, key);
    if (v && v->kind() == base::json::Kind::U64) out = static_cast<std::uint8_t>(std::min<std::uint64_t>(v->as_u64(), 8));
}

// A position that can't be written comes out as an empty value, so the command still answers.
Value anchored_position_json(const AnchorPosition& position) {
    auto written = base::json::to_value(position);
    return written ? std::move(*written) : Value();
}

// The story with that id among the document's own stories, or null.
const velmora_doc::story::Story* anchored_story(const Document& doc, StoryId id) {
    // The entry wraps the story, hence the double dereference. The pointer borrows from `doc` and
    // is good only as long as that document is.
    const auto* entry = doc.stories.find(id);
    return entry ? &**entry : nullptr;
}

// The offset of the marker before which `index` markers stand, or npos.
std::size_t anchored_mark_at(const velmora_doc::story::Story& story, std::size_t index) {
    // Indexes start at 0: in a text of one letter, a mark, one letter and a mark, the marks stand
    // at 1 and 5, so index 1 gives 5.
    return story.text.nth(kObject, index);
}


// Checks the request and copies the items from the current snapshot, then in one edit takes the
// originals off the page, hands the copies to anchor_items and sets the caret. The items keep
// their ids, so removing them first means no id stands in the document twice, even in between.
Result anchored_insert(Session& session, const Value& params) {
    constexpr std::string_view kName = "anchored.insert";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Value* listed = anchored_member(params, "ids");
    if (!listed || !listed->is_array()) return std::unexpected(bad(kName, "missing ids"));
    const std::vector<std::uint64_t> ids = collect_ids(listed->as_array());
    // With no position given the items go inline; keys such as yOffset are read over that start.
    auto position = position_param(params, Inline{});
    if (!position) return std::unexpected(position.error());

    StoryId story_id = 0;
    std::size_t pos = 0;
    if (const auto given = id_param(params, "story")) {
        story_id = *given;
        // A missing `pos` means the end of the story: it starts as the largest number, and
        // anchor_items cuts any offset down to the size of the text.
        pos = static_cast<std::size_t>(id_param(params, "pos").value_or(std::numeric_limits<std::uint64_t>::max()));
    } else {
        const auto& text = state->selection.text;
        if (!text || text->cell) {
            return std::unexpected(bad(kName, "give `story` or place the insertion point in story text"));
        }
        story_id = text->story;
        // A selection can run backwards: anchor 9 and focus 4 insert at 4. The selected text
        // itself isn't replaced.
        pos = static_cast<std::size_t>(std::min(text->anchor, text->focus));
    }

    const Document& current = *state->doc;
    // A given offset may fall inside a character: the marker goes before it.
    if (const auto* target = anchored_story(current, story_id)) pos = target->adjust(pos);
    std::vector<velmora_doc::item::Item> copies;
    copies.reserve(ids.size());
    for (const std::uint64_t id : ids) {
        const auto loc = current.find(id);
        const velmora_doc::item::Item* item = current.item(id);
        // One bad id stops the whole command here, before any item has been moved.
        if (!loc || !item) return std::unexpected(bad(kName, fmt::format("no item {}", id)));
        if (!check_item(*item)) return std::unexpected(bad(kName, "text frames can't be anchored yet"));
        velmora_doc::item::Item copy = *item;
        // An item inside a group has a transform relative to that group. Multiplying by the
        // parents' transform keeps the scale and rotation it shows on the spread; anchor_items
        // later takes away only the offset.
        copy.xf = current.parent_xf(*loc) * item->xf;
        copies.push_back(std::move(copy));
    }

    return session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        for (const std::uint64_t id : ids) {
            auto removed = doc.remove_item(id);
            if (!removed) return std::unexpected(EngineError::from(removed.error()));
        }
        // `copies` is moved out here, so the function given to edit can do its work only once. The
        // caret and the answer use the returned offset, because `pos` may still lie past the end
        // of the text.
        auto end = anchor_items(doc, story_id, pos, std::move(copies), *position);
        if (!end) return std::unexpected(end.error());
        // The items have left the page, so the selection becomes a caret behind the last mark.
        sel = Selection{};
        sel.text = TextSel{.story = story_id, .anchor = *end, .focus = *end};
        Object out;
        out.insert_or_assign("story", Value(story_id));
        out.insert_or_assign("pos", Value(static_cast<std::uint64_t>(*end)));
        return Value(std::move(out));
    });
}

// Reads the given keys over the object's present position, so a request with just yOffset leaves
// the other settings alone. The answer is the whole resulting position, not only the keys that
// were sent.
Result anchored_options(Session& session, const Value& params) {
    constexpr std::string_view kName = "anchored.options";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    auto ref = object_ref(session, params, kName);
    if (!ref) return std::unexpected(ref.error());
    const auto [story_id, index] = *ref;
    const velmora_doc::story::Story* story = anchored_story(*state->doc, story_id);
    // object_ref passes an explicit index on unchecked, so the range has to be tested before
    // `objects` is indexed.
    if (!story || index >= story->objects.size()) return std::unexpected(bad(kName, "no such anchored object"));
    auto position = position_param(params, story->objects[index]->position);
    if (!position) return std::unexpected(position.error());
    return session.edit([&](Document& doc, Selection&) -> std::expected<Value, EngineError> {
        velmora_doc::story::Story* edited = doc.story_mut(story_id);
        if (!edited) return std::unexpected(bad(kName, "no such anchored object"));
        // The record is changed as a copy and put back in a new Shared; the old record, which
        // another snapshot may still hold, isn't written to.
        velmora_doc::anchored::AnchoredObject record = *edited->objects[index];
        record.position = *position;
        edited->objects.mut(index) = base::Shared<velmora_doc::anchored::AnchoredObject>(std::move(record));
        // The text stays the same and only a record is swapped, so the story's revision is raised
        // by hand.
        edited->rev += 1;
        Object out;
        out.insert_or_assign("position", anchored_position_json(*position));
        return Value(std::move(out));
    });
}

// Works out from the composed layout where the object is shown, then in one edit puts the item
// there and erases its mark. The place is found on the snapshot before the edit, while the mark is
// still in the text.
Result anchored_release(Session& session, const Value& params) {
    constexpr std::string_view kName = "anchored.release";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    auto ref = object_ref(session, params, kName);
    if (!ref) return std::unexpected(ref.error());
    const auto [story_id, index] = *ref;
    const Document& current = *state->doc;
    const velmora_doc::story::Story* story = anchored_story(current, story_id);
    if (!story) return std::unexpected(bad(kName, "no such story"));
    if (index >= story->objects.size()) return std::unexpected(bad(kName, "no such anchored object"));
    const std::size_t mark = anchored_mark_at(*story, index);
    if (mark == velmora_doc::story::ChunkedText::npos) return std::unexpected(bad(kName, "no mark"));

    // Where the composer shows the object: its frame's text coordinates moved
    // by the placement point, else (overset) the first spread as it stands.
    velmora_geom::Affine placing = velmora_geom::Affine::identity();
    velmora_doc::edit::SpreadRef target = velmora_doc::edit::SpreadRef::doc(0);
    const auto composed = session.cache->get(current, story_id);
    bool found = false;
    for (const auto& frame : composed->frames) {
        for (const auto& placed : frame.objects) {
            // The composer names objects by their index in the story. If no frame shows this
            // index, the defaults set above stay in force.
            if (placed.object != index) continue;
            const auto loc = current.find(frame.item);
            if (!loc) return std::unexpected(bad(kName, "frame not found"));
            const velmora_doc::item::Item* shown_in = current.item(frame.item);
            const velmora_geom::Affine text = shown_in ? current.text_xf(*shown_in) : velmora_geom::Affine::identity();
            // Read from right to left: from the object's origin to its place in the text, from
            // there through the frame's text transform, then through the frame's parents to the
            // spread. With the last two at identity, a place of (50, 200) and a stored shift of
            // (10, 0) put the item at (60, 200).
            placing = current.parent_xf(*loc) * text * velmora_geom::Affine::translate(placed.pos);
            target = loc->spread;
            found = true;
            break;
        }
        // Leaves the outer loop too: the first frame that shows the object decides.
        if (found) break;
    }

    // A copy of its own, so the edit doesn't depend on a story record that goes away with the
    // mark.
    const velmora_doc::item::Item stored = story->objects[index]->item;
    return session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        velmora_doc::item::Item item = stored;
        // The item doesn't get back the id it had before it was anchored; the answer carries the
        // new one.
        item.id = doc.take_id();
        item.xf = placing * stored.xf;
        const auto& layers = *doc.layers;
        // The item's layer may have been deleted while it sat in the text. The first layer in the
        // list then takes it, or layer 0 if the list is empty.
        const bool layer_kept = std::ranges::any_of(layers, [&](const auto& layer) { return layer.id == item.layer; });
        if (!layer_kept) item.layer = layers.empty() ? 0 : layers.front().id;
        // Kept before the item is moved into insert_item, for the selection and the answer.
        const ItemId id = item.id;
        auto placed = doc.insert_item(target, std::move(item), std::nullopt);
        if (!placed) return std::unexpected(EngineError::from(placed.error()));
        velmora_doc::story::Story* edited = doc.story_mut(story_id);
        if (!edited) return std::unexpected(bad(kName, "no such story"));
        // `mark` was found on the snapshot and still fits, because nothing earlier in this edit
        // changes the story's text.
        edited->erase(mark, mark + kAnchorMarkLen);
        sel = Selection{};
        sel.items = {id};
        Object out;
        out.insert_or_assign("id", Value(id));
        return Value(std::move(out));
    });
}

Result anchored_list(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    base::json::Array out;
    // Walks records and marks in step, so the k-th record gets the offset of the k-th mark without
    // counting from the start each time. It stops when the text has no further mark.
    const auto list_story = [&](StoryId id, const velmora_doc::story::Story& story) {
        std::size_t from = 0;
        for (std::size_t k = 0; k < story.objects.size(); ++k) {
            const std::size_t at = story.text.find(kObject, from);
            if (at == velmora_doc::story::ChunkedText::npos) break;
            const auto& record = *story.objects[k];
            const velmora_geom::Rect box = record.item.bounds();
            base::json::Array size;
            size.push_back(Value(box.x1 - box.x0));
            size.push_back(Value(box.y1 - box.y0));
            Object row;
            row.insert_or_assign("story", Value(id));
            row.insert_or_assign("index", Value(static_cast<std::uint64_t>(k)));
            row.insert_or_assign("pos", Value(static_cast<std::uint64_t>(at)));
            row.insert_or_assign("position", anchored_position_json(record.position));
            row.insert_or_assign("size", Value(std::move(size)));
            out.push_back(Value(std::move(row)));
            // Continues behind this mark; searching from `at` would find the same one again.
            from = at + kAnchorMarkLen;
        }
    };
    if (const auto only = id_param(params, "story")) {
        // An id that names no story gives an empty list, not an error.
        if (const auto* story = anchored_story(doc, *only)) list_story(*only, *story);
    } else {
        for (const auto& entry : doc.stories) list_story(entry.id, *entry.value);
    }
    return Value(std::move(out));
}

// The three commands that change the document are marked for undo; the list only reads and sets
// neither flag.
constexpr CommandSpec kAnchoredSpecs[] = {
    {.name = "anchored.insert",
     .label = "Insert Anchored Object…",
     .menu = menus::kMenuObjectAnchoredObject,
     .params = "{ids, story?, pos? (default: the text insertion point), position?: inline|aboveLine|custom, yOffset?, align?: left|center|right, spaceBefore?, spaceAfter?, xRelative?/yRelative?: anchor|textFrame|columnEdge|pageMargin|pageEdge, xOffset?, objectPoint?/refPoint?: 0..8, keepWithinColumn?} — moves the items into the text",
     .enabled = &cmd::has_doc,
     .run = &anchored_insert,
     .record = true,
     .undo = true},
    {.name = "anchored.options",
     .label = "Anchored Object Options…",
     .menu = menus::kMenuObjectAnchoredObject,
     .params = "{story?, index? (default: the object at the insertion point), position?: inline|aboveLine|custom, yOffset?, align?: left|center|right, spaceBefore?, spaceAfter?, xRelative?/yRelative?: anchor|textFrame|columnEdge|pageMargin|pageEdge, xOffset?, objectPoint?/refPoint?: 0..8, keepWithinColumn?}",
     .enabled = &cmd::has_doc,
     .run = &anchored_options,
     .record = true,
     .undo = true},
    {.name = "anchored.release",
     .label = "Release",
     .menu = menus::kMenuObjectAnchoredObject,
     .params = "{story?, index? (default: the object at the insertion point)} — puts the object back on the page where it is now and removes it from the text",
     .enabled = &cmd::has_doc,
     .run = &anchored_release,
     .record = true,
     .undo = true},
    {.name = "anchored.list",
     .label = "Anchored Objects",
     .params = "{story?} → [{story, index, pos, position, size}]",
     .enabled = &cmd::has_doc,
     .run = &anchored_list},
};

}  // namespace

// Picks the kind first, then fills a copy from the keys that belong to it; keys of another kind
// are passed over, such as `align` for an inline object. Keeping the kind starts from its current
// values, changing it starts afresh: `inline` with yOffset 4, asked of an object above the line,
// gives a new Inline whose y_offset is 4. An error returns no position at all, so a half-read one
// can't get out.
std::expected<AnchorPosition, EngineError> position_param(const Value& params, const AnchorPosition& current) {
    // The numbers are the variant's indexes: 0 Inline, 1 AboveLine, 2 Custom. The std::get calls
    // below rest on that order and would throw if the alternatives were rearranged without these
    // numbers.
    std::size_t kind = current.index();
    // A `position` that isn't a string is ignored and the current kind stays; an unknown name is
    // an error.
    if (const Value* named = anchored_member(params, "position"); named && named->is_string()) {
        const std::string& text = named->as_string();
        if (text == "inline") {
            kind = 0;
        } else if (text == "aboveLine") {
            kind = 1;
        } else if (text == "custom") {
            kind = 2;
        } else {
            return std::unexpected(bad("anchored", fmt::format("unknown position `{}`", text)));
        }
    }
    if (kind == 0) {
        Inline out = current.index() == 0 ? std::get<Inline>(current) : Inline{};
        if (auto read = anchored_read_number(params, "yOffset", out.y_offset); !read) {
            return std::unexpected(read.error());
        }
        return out;
    }
    if (kind == 1) {
        AboveLine out = current.index() == 1 ? std::get<AboveLine>(current) : AboveLine{};
        if (const Value* align = anchored_member(params, "align"); align && align->is_string()) {
            const std::string& text = align->as_string();
            if (text == "left") {
                out.align = AnchorAlign::Left;
            } else if (text == "center") {
                out.align = AnchorAlign::Center;
            } else if (text == "right") {
                out.align = AnchorAlign::Right;
            } else {
                return std::unexpected(bad("anchored", fmt::format("unknown align `{}`", text)));
            }
        }
        if (auto read = anchored_read_number(params, "spaceBefore", out.space_before); !read) {
            return std::unexpected(read.error());
        }
        if (auto read = anchored_read_number(params, "spaceAfter", out.space_after); !read) {
            return std::unexpected(read.error());
        }
        return out;
    }
    // A newly chosen custom position is measured from the text frame across
    // and from the anchor down.
    Custom out = current.index() == 2
                     ? std::get<Custom>(current)
                     : Custom{.x_relative = AnchorRelative::TextFrame, .y_relative = AnchorRelative::Anchor};
    if (auto read = anchored_read_relative(params, "xRelative", out.x_relative); !read) {
        return std::unexpected(read.error());
    }
    if (auto read = anchored_read_relative(params, "yRelative", out.y_relative); !read) {
        return std::unexpected(read.error());
    }
    if (auto read = anchored_read_number(params, "xOffset", out.x_offset); !read) {
        return std::unexpected(read.error());
    }
    if (auto read = anchored_read_number(params, "yOffset", out.y_offset); !read) {
        return std::unexpected(read.error());
    }
    anchored_read_point(params, "objectPoint", out.object_point);
    anchored_read_point(params, "refPoint", out.ref_point);
    if (const auto keep = bool_param(params, "keepWithinColumn")) out.keep_within_column = *keep;
    return out;
}

std::expected<std::pair<StoryId, std::size_t>, EngineError> object_ref(const Session& session, const Value& params,
                                                                       std::string_view command) {
    const auto story_id = id_param(params, "story");
    const auto index = id_param(params, "index");
    // Both keys are needed: with just one of them the selection decides. Neither is looked up in
    // the document here, so callers have to check the story and the index themselves.
    if (story_id && index) return std::pair{*story_id, static_cast<std::size_t>(*index)};
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& text = state->selection.text;
    if (!text || text->cell) {
        return std::unexpected(
            bad(command, "give `story` and `index`, or put the insertion point next to an anchored object"));
    }
    const velmora_doc::story::Story* story = anchored_story(*state->doc, text->story);
    if (!story) return std::unexpected(bad(command, "no such story"));
    const std::size_t length = story->text.size();
    // Both ends are cut to the text size before the text is asked about them, and sorted so that s
    // is never behind e.
    const auto s = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(text->anchor, text->focus), length));
    const auto e = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(text->anchor, text->focus), length));
    constexpr std::size_t npos = velmora_doc::story::ChunkedText::npos;
    std::size_t mark = npos;
    // A mark that ends at the caret starts three bytes before it. Below 3 the result stays at 0,
    // since an unsigned subtraction would wrap to a huge offset.
    const std::size_t before = s < kAnchorMarkLen ? 0 : s - kAnchorMarkLen;
    // The mark right after the start wins, then the one right before it, then the first inside the
    // selection. With marks at 2 and 5 and the caret at 5, the one at 5 is taken.
    if (s < length && story->text.has_at(s, kObject)) {
        mark = s;
    } else if (before < length && story->text.has_at(before, kObject)) {
        mark = before;
    } else if (e > s) {
        mark = story->text.find(kObject, s, e);
    }
    if (mark == npos) return std::unexpected(bad(command, "no anchored object at the insertion point"));
    // The number of marks before this one is its index: with marks at 1 and 5, the mark at 5 has
    // one before it and gets index 1.
    return std::pair{story->id, story->text.count(kObject, 0, mark)};
}

std::span<const CommandSpec> specs() { return kAnchoredSpecs; }

}  // namespace velmora_engine::cmd::anchored
