// The linked-story commands: placing a linked copy of a story, listing the
// linked stories, updating and unlinking them.
#include "engine/cmd/place/linked.hpp"

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::linked {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::story::Story;

namespace {

// The name copy failures are reported under.
constexpr std::string_view kCopyName = "story.link";

// A link is a pair of the parent's id and the parent's `rev` at the time of copying. If the copy
// was taken at rev 4 and the parent is now at 5, the child is out of date. A parent that no longer
// exists counts as out of date too, while a story without a link does not.
bool linked_out_of_date(const Document& doc, const Story& story) {
    if (!story.link) return false;
    const Story* parent = doc.story(story.link->first);
    return parent == nullptr || parent->rev != story.link->second;
}

// Makes an empty text frame, fills its new story through `copy_into`, which also records the link,
// and selects the frame. The parameters are checked before the edit begins, so a malformed call
// never opens one.
Result linked_place(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "story.placeAndLink";
    const auto parent = id_param(params, "story");
    if (!parent) return std::unexpected(bad(kCommand, "missing story"));
    const auto rect = rect_param(params, "rect");
    if (!rect) return std::unexpected(bad(kCommand, "missing rect"));
    const auto spread = spread_param(params, kCommand);
    if (!spread) return std::unexpected(spread.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Taken before the edit, since the callback is handed the document and the selection but not
    // the state that knows the active layer.
    const LayerId layer = state->active_layer;
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        // The parent is looked up before the frame is added, so an unknown id fails with the
        // document untouched.
        if (!doc.story(*parent)) return std::unexpected(bad(kCommand, fmt::format("no story {}", *parent)));
        const velmora_geom::Rect area{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
        auto made = doc.add_text_frame(spread->doc_ref(), area, layer, "", velmora_doc::story::ParaFormat{});
        if (!made) return std::unexpected(EngineError::from(made.error()));
        // `made` holds the frame's item id first and the id of its story second; the copy goes
        // into the story.
        if (auto copied = copy_into(doc, *parent, made->second); !copied) return std::unexpected(copied.error());
        sel = Selection{};
        sel.items = {made->first};
        return Value(Object{{"id", Value(made->first)}, {"story", Value(made->second)}});
    });
}

Result linked_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    Array out;
    for (const auto& entry : doc.stories) {
        const Story& story = *entry.value;
        if (!story.link) continue;
        out.emplace_back(Object{{"story", Value(entry.id)},
                                {"parent", Value(story.link->first)},
                                {"outOfDate", Value(linked_out_of_date(doc, story))}});
    }
    return Value(std::move(out));
}

// With a story named, that one is updated even if it is current, which replaces edits made in the
// child. Without one, the out-of-date stories whose parent still exists are updated. A named story
// without a link gives a count of 0, not an error.
Result linked_update(Session& session, const Value& params) {
    const auto named = id_param(params, "story");
    return session.edit([&](Document& doc, Selection&) -> Result {
        // The pairs are collected before anything is copied, because `copy_into` changes stories
        // in the very list being walked. It also fixes the choice to the revs as they were at the
        // start.
        std::vector<std::pair<StoryId, StoryId>> pairs;
        for (const auto& entry : doc.stories) {
            const Story& story = *entry.value;
            if (!story.link) continue;
            // Orphans are skipped in the general case so that one lost parent doesn't stop the
            // other updates. A named orphan is let through, and `copy_into` then reports the
            // missing parent.
            if (named ? entry.id == *named
                      : doc.story(story.link->first) != nullptr && linked_out_of_date(doc, story)) {
                pairs.emplace_back(entry.id, story.link->first);
            }
        }
        for (const auto& [child, parent] : pairs) {
            if (auto copied = copy_into(doc, parent, child); !copied) return std::unexpected(copied.error());
        }
        return Value(Object{{"updated", Value(std::uint64_t{pairs.size()})}});
    });
}

// Drops the link and keeps the content, so the story becomes independent with the text it has now.
// Unlinking a story that has no link succeeds and changes nothing in it.
Result linked_unlink(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "story.unlink";
    const auto id = id_param(params, "story");
    if (!id) return std::unexpected(bad(kCommand, "missing story"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        Story* story = doc.story_mut(*id);
        if (!story) return std::unexpected(bad(kCommand, "no such story"));
        story->link.reset();
        return Value();
    });
}

// The commands that change the document are marked for recording and undo. The listing only reads,
// so it carries neither flag.
constexpr CommandSpec kLinkedSpecs[] = {
    {.name = "story.placeAndLink",
     .label = "Place and Link",
     .menu = menus::kMenuEdit,
     .params = "{story (parent), rect, spread?} — a new frame whose story copies the parent and stays linked → {id, story}",
     .enabled = &cmd::has_doc,
     .run = &linked_place,
     .record = true,
     .undo = true},
    {.name = "story.links",
     .label = "Linked Stories",
     .params = "{} → [{story, parent, outOfDate}]",
     .enabled = &cmd::has_doc,
     .run = &linked_list},
    {.name = "story.updateLink",
     .label = "Update Link",
     .params = "{story? (default: every out-of-date linked story)} — the child takes the parent's current content (its own edits are replaced)",
     .enabled = &cmd::has_doc,
     .run = &linked_update,
     .record = true,
     .undo = true},
    {.name = "story.unlink",
     .label = "Unlink",
     .params = "{story}",
     .enabled = &cmd::has_doc,
     .run = &linked_unlink,
     .record = true,
     .undo = true},
};

}  // namespace

// Replaces the child's content with the parent's and records which rev was copied. Used both for a
// newly placed frame and for updates. Both stories are looked up before the first assignment, so a
// missing one leaves the child as it was.
std::expected<void, EngineError> copy_into(Document& doc, StoryId parent_id, StoryId child_id) {
    const Story* parent = doc.story(parent_id);
    if (!parent) return std::unexpected(bad(kCopyName, fmt::format("no story {}", parent_id)));
    // A full copy is taken before `story_mut` asks for write access, so nothing below depends on
    // the parent pointer staying valid while the document changes.
    const Story copy = *parent;
    Story* child = doc.story_mut(child_id);
    if (!child) return std::unexpected(bad(kCopyName, fmt::format("no story {}", child_id)));
    // Fields are copied one by one, not the whole story, since the child must keep its own
    // `frames`. `file_link` isn't taken over either. A content field added to the story type has
    // to be added here too, or linked copies will lack it.
    child->text = copy.text;
    child->paras = copy.paras;
    child->chars = copy.chars;
    child->tables = copy.tables;
    child->notes = copy.notes;
    child->endnotes = copy.endnotes;
    child->anchors = copy.anchors;
    child->xrefs = copy.xrefs;
    child->index_refs = copy.index_refs;
    child->objects = copy.objects;
    child->editorial = copy.editorial;
    child->direction = copy.direction;
    child->vertical = copy.vertical;
    // Marks the child itself as changed, so stories linked to the child become out of date in
    // turn.
    child->rev += 1;
    // Stores the parent's rev from the copy, not the child's. That is the number
    // `linked_out_of_date` compares, so the child counts as current until the parent's rev moves
    // on.
    child->link = std::pair{parent_id, copy.rev};
    return {};
}

// The span refers to a constant with static lifetime, so callers may keep it.
std::span<const CommandSpec> specs() { return kLinkedSpecs; }

}  // namespace velmora_engine::cmd::linked
