// Pasting: text at the insertion point, objects on the first spread, text
// as a new frame, objects into a frame, and duplicating.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/assets.hpp"
#include "doc/document/errors.hpp"
#include "doc/document/link_follow.hpp"
#include "engine/cmd/object/anchored.hpp"
#include "engine/cmd/object/edit.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace velmora_engine::cmd::edit {

// Puts the clipboard's text or objects into the active document and reports what came along. An
// insertion point sends a paste to the text path, which chooses between anchoring objects,
// inserting the copied story and inserting plain text; without one, given text becomes a new frame
// and otherwise the copied objects go on the first spread. The edits share one pattern: adopt
// missing styles and swatches, make copies under fresh ids, then re-create the hyperlinks on them.
// Links come last because they need the new ids or the final text offsets. Kept style names, new
// links and dropped links are added to the result as extra fields.
Result paste_plain(Session& session, const base::json::Value& params);
Result paste(Session& session, const base::json::Value& params);
Result paste_in_place(Session& session, const base::json::Value& params);
Result duplicate(Session& session, const base::json::Value& params);

namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;

// Runs a command through the dispatcher as part of this one; its own undo
// entry goes (it holds the same earlier snapshot as this command's).
Result paste_run_nested(Session& session, std::string_view name, const Value& params) {
    const DocState* state = session.active_doc();
    // Serial and history are noted before the command runs, because running it may change the
    // history or make another document active.
    std::optional<std::pair<std::uint64_t, base::Shared<History>>> before;
    if (state) before.emplace(state->serial, state->history);
    auto result = session.execute(name, params);
    if (!result) return result;
    DocState* after = session.active_doc();
    // The history is put back when the same document is still active and its history was really
    // replaced. If the command switched documents, the new one keeps its own history.
    if (before && after && after->serial == before->first && !after->history.ptr_eq(before->second)) {
        after->history = before->second;
    }
    return result;
}

// Gives a story slice about to go into `doc` assets of `doc` and anchored
// objects with fresh ids, taken from the document it was copied from.
void paste_fresh_slice(Document& doc, const Document* source, Story& slice) {
    if (!source) return;
    velmora_doc::AssetRemap map;
    (void)velmora_doc::assets::story_refs(slice, [&](velmora_doc::ids::AssetId id) {
        // An asset used several times in the slice is adopted once, and every use is then pointed
        // at that one new id.
        if (map.contains(id)) return;
        // An asset that cannot be adopted gets no entry in the map, so the remapping has no new id
        // for it.
        auto adopted = doc.adopt_asset(*source, id);
        if (adopted && *adopted) map.emplace(id, **adopted);
    });
    if (!map.empty()) velmora_doc::assets::remap_story(slice, map);
    if (slice.objects.empty()) return;
    // The copy is taken after the assets were adopted and the slice remapped, so the ids in the
    // anchored objects can be found in it. It also gives the renumbering a fixed document to read
    // from while `doc` changes.
    const Document adopted_source = doc;  // the assets now live in `doc` under their new ids
    // One story map serves the whole slice, so what is recorded for one anchored object is known
    // when the next is renumbered.
    object::StoryRemap stories;
    for (std::size_t i = 0; i < slice.objects.size(); ++i) {
        velmora_doc::anchored::AnchoredObject record = *slice.objects[i];
        object::renumber(doc, adopted_source, record.item, stories);
        slice.objects.mut(i) = base::Shared<velmora_doc::anchored::AnchoredObject>(std::move(record));
    }
}

std::pair<std::size_t, std::size_t> paste_range(const Story& story, const TextSel& sel) {
    // The range is ordered and clamped to the text: anchor 9 and focus 4 in a text of length 7
    // give 4 to 7. A caret gives an empty range, for which the erase takes nothing out.
    const std::size_t length = story.text.size();
    return {std::min<std::size_t>(std::min(sel.anchor, sel.focus), length),
            std::min<std::size_t>(std::max(sel.anchor, sel.focus), length)};
}

Value paste_caret_result(std::size_t pos, std::string_view key, Value value) {
    Object out;
    out.insert_or_assign("pos", Value(static_cast<std::uint64_t>(pos)));
    out.insert_or_assign(std::string(key), std::move(value));
    return Value(std::move(out));
}

// The names a document kept its own definitions of, as {kind, name} objects.
base::json::Array paste_kept_list(std::vector<std::pair<std::string, std::string>> names) {
    base::json::Array kept;
    for (auto& [kind, name] : names) {
        kept.push_back(Value(Object{{"kind", Value(std::move(kind))}, {"name", Value(std::move(name))}}));
    }
    return kept;
}

// Brings into `doc` what the clipboard's objects and their texts name and
// `doc` lacks (swatches and styles); answers the names `doc` kept its own
// definitions of, as {kind, name} objects.
base::json::Array paste_adopt_clip(Document& doc, const Document& clip) {
    // The lists hold pointers into the clipboard document, which has to outlive the call.
    // Top-level items suffice as entries here; the stories are passed separately.
    std::vector<const Item*> items;
    if (clip.spreads.size() > 0) {
        for (const auto& item : clip.spreads[0]->items) items.push_back(&*item);
    }
    std::vector<const Story*> stories;
    for (const auto& entry : clip.stories) stories.push_back(&*entry.value);
    return paste_kept_list(style::adopt_named(doc, clip, items, stories));
}

// Brings into `doc` what one copied text names (from the document it was copied from).
base::json::Array paste_adopt_text(Document& doc, const Document& source, const Story& text) {
    const Story* const texts[] = {&text};
    return paste_kept_list(style::adopt_named(doc, source, {}, texts));
}

// A paste's result with the names whose definitions the document kept.
Value paste_with_kept(Value result, base::json::Array kept) {
    // With nothing kept the field is left out entirely, so a caller must treat a missing "kept" as
    // an empty list.
    if (!kept.empty() && result.if_object()) result.if_object()->insert_or_assign("kept", Value(std::move(kept)));
    return result;
}

// The hyperlinks a paste brought: the new ids, and those it left behind.
struct PastedLinks {
    base::json::Array made;
    base::json::Array dropped;
};

// Adds to `doc` a copy of each of `links` under a fresh id, its source the
// one `place` gives it (none: the link stays behind with the copy it was
// on). A link to a page leads to a page of the document it was made in, so
// it comes along only into that document; elsewhere it is named as dropped.
void paste_links(Document& doc, std::span<const velmora_doc::Hyperlink> links, bool same_document,
                 const std::function<std::optional<velmora_doc::HyperlinkSource>(const velmora_doc::HyperlinkSource&)>& place,
                 PastedLinks& out) {
    for (const velmora_doc::Hyperlink& link : links) {
        auto source = place(link.source);
        // This test comes before the one for page links, so a link whose source was not pasted is
        // skipped without being named as dropped.
        if (!source) continue;
        if (!same_document && std::holds_alternative<velmora_doc::hyperlink::Page>(link.dest)) {
            out.dropped.push_back(Value(Object{{"name", Value(link.name)},
                                               {"reason", Value("it leads to a page of the document it was copied from")}}));
            continue;
        }
        velmora_doc::Hyperlink made = link;
        // The copy needs its own id, since the original may still be in the same document when
        // pasting back into it.
        made.id = doc.take_id();
        made.source = std::move(*source);
        out.made.push_back(Value(made.id));
        // The links passed in come from the clipboard and not from the list that grows here, so
        // appending does not disturb the loop.
        doc.hyperlinks.make_mut().push_back(std::move(made));
    }
}

// A paste's result with the hyperlinks it brought ("hyperlinks": new ids)
// and left behind ("droppedHyperlinks").
Value paste_with_links(Value result, PastedLinks links) {
    Object* out = result.if_object();
    if (out == nullptr) return result;
    if (!links.made.empty()) out->insert_or_assign("hyperlinks", Value(std::move(links.made)));
    if (!links.dropped.empty()) out->insert_or_assign("droppedHyperlinks", Value(std::move(links.dropped)));
    return result;
}

// The copied text's hyperlinks over the copy of it put in at [from, to) of
// the text `steps` lead to in `story`.
void paste_text_links(Session& session, Document& doc, StoryId story,
                      const std::vector<velmora_doc::hyperlink::StoryStep>& steps, std::size_t from, std::size_t to,
                      const std::function<std::size_t(std::size_t)>& moved, PastedLinks& out) {
    const DocState* state = session.active_doc();
    // The serial names the document and not its state, so a paste back after further edits still
    // counts as the same document and keeps its page links.
    const bool same = state != nullptr && state->serial == session.clipboard_text_serial;
    paste_links(doc, session.clipboard_text_links, same,
                [&](const velmora_doc::HyperlinkSource& source) -> std::optional<velmora_doc::HyperlinkSource> {
                    // Links stored with the copied text are built by `links_in_text`, which gives
                    // each of them a text source, so the variant can be read directly.
                    return placed_source(doc, story, steps, from, to, moved,
                                         std::get<velmora_doc::hyperlink::TextSource>(source));
                },
                out);
}

// The ids of the items and stories copies were given, read by walking each
// original beside its copy (a copy keeps the shape of what it was made from).
struct CopiedIds {
    std::map<ItemId, ItemId> items;
    std::map<StoryId, StoryId> stories;

    void note(const Item& original, const Item& copy) {
        std::vector<const Item*> was;
        std::vector<const Item*> now;
        original.walk([&](const Item& it) { was.push_back(&it); });
        copy.walk([&](const Item& it) { now.push_back(&it); });
        // The two walks are matched by position, so a different number of items would pair the
        // wrong ids. In that case nothing is noted, and links on these items stay behind.
        if (was.size() != now.size()) return;
        for (std::size_t i = 0; i < was.size(); ++i) {
            items.emplace(was[i]->id, now[i]->id);
            const auto* a = std::get_if<velmora_doc::item::TextFrame>(&was[i]->content);
            const auto* b = std::get_if<velmora_doc::item::TextFrame>(&now[i]->content);
            // Several frames of one thread name the same story; the first pair is recorded and the
            // later ones leave it unchanged.
            if (a && b) stories.emplace(a->story, b->story);
        }
    }
};

// The clipboard document's hyperlinks onto the copies of its items.
void paste_clip_links(const Session& session, Document& doc, const Document& clip, const CopiedIds& copied,
                      PastedLinks& out) {
    if (clip.hyperlinks->empty()) return;
    const DocState* state = session.active_doc();
    const bool same = state != nullptr && state->serial == session.clipboard_serial;
    paste_links(doc, *clip.hyperlinks, same,
                [&](const velmora_doc::HyperlinkSource& source) -> std::optional<velmora_doc::HyperlinkSource> {
                    if (const auto* item = std::get_if<velmora_doc::hyperlink::ItemSource>(&source)) {
                        const auto to = copied.items.find(item->id);
                        if (to == copied.items.end()) return std::nullopt;
                        return velmora_doc::hyperlink::ItemSource{to->second};
                    }
                    // The story was copied whole, so offsets and nested steps still fit and just
                    // the story id is exchanged.
                    velmora_doc::hyperlink::TextSource text = std::get<velmora_doc::hyperlink::TextSource>(source);
                    const auto to = copied.stories.find(text.story);
                    if (to == copied.stories.end()) return std::nullopt;
                    text.story = to->second;
                    return text;
                },
                out);
}

// The clipboard document's top-level item of an id, or null.
const Item* paste_clip_item(const Document& clip, ItemId id) {
    // Only the top level of the first spread is searched, which is where `clip_doc` puts the
    // copies; items inside groups are not found by this.
    if (clip.spreads.size() == 0) return nullptr;
    for (const auto& item : clip.spreads[0]->items) {
        if (item->id == id) return &*item;
    }
    return nullptr;
}

// The order of the ids is the order of the items on the spread. Callers rely on it when they match
// the new ids to the originals by index.
std::vector<ItemId> paste_clip_ids(const Document& clip) {
    std::vector<ItemId> ids;
    if (clip.spreads.size() == 0) return ids;
    for (const auto& item : clip.spreads[0]->items) ids.push_back(item->id);
    return ids;
}

// Objects copied into the document, taken off the spread again, in order.
std::expected<std::vector<Item>, EngineError> paste_taken_copies(Document& doc, const Document& clip,
                                                                 std::span<const ItemId> ids,
                                                                 const velmora_doc::edit::SpreadRef& spread,
                                                                 CopiedIds& copied) {
    // The copies are first placed on a spread without an offset, so that ids and stories are set
    // up as for any duplicate, and are then taken off again for the caller to place elsewhere.
    auto made = object::duplicate_from(doc, clip, ids, spread, {0.0, 0.0});
    if (!made) return std::unexpected(made.error());
    std::vector<Item> taken;
    for (std::size_t i = 0; i < made->size(); ++i) {
        // The story is kept when its frame is removed, because the item goes back into the
        // document and must still find its text.
        auto item = object::remove_item_keep_story(doc, (*made)[i]);
        if (!item) return std::unexpected(item.error());
        if (i < ids.size()) {
            // The pairs are noted here, while the copy is at hand, since the callers move the
            // items on afterwards.
            if (const Item* original = paste_clip_item(clip, ids[i])) copied.note(*original, **item);
        }
        taken.push_back(**item);
    }
    return taken;
}

Result paste_anchoring(Session& session, const TextSel& where, const base::Shared<Document>& clip,
                       std::span<const ItemId> ids) {
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        // The story is looked up by id without a cell, so this path is for insertion points
        // outside tables; `paste_text` checks that before calling.
        Story* story = doc.story_mut(where.story);
        if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(where.story)));
        const auto [lo, hi] = paste_range(*story, where);
        // Replacing a selection starts by erasing it. The start offset stays valid for the
        // insertion, while the story pointer is not used again once `doc` begins to change.
        story->erase(lo, hi);
        base::json::Array kept = paste_adopt_clip(doc, *clip);
        CopiedIds copied;
        auto taken = paste_taken_copies(doc, *clip, ids, velmora_doc::edit::SpreadRef::doc(0), copied);
        if (!taken) return std::unexpected(taken.error());
        // The count is read before the items are moved into the anchoring call, which leaves the
        // vector unusable for it.
        const std::size_t count = taken->size();
        auto pos = anchored::anchor_items(doc, where.story, lo, std::move(*taken), velmora_doc::anchored::Inline{});
        if (!pos) return std::unexpected(pos.error());
        // The caret collapses to the position the anchoring returned, so further typing or pasting
        // continues from there.
        if (sel.text) sel.text->anchor = sel.text->focus = *pos;
        PastedLinks links;
        paste_clip_links(session, doc, *clip, copied, links);
        return paste_with_links(
            paste_with_kept(paste_caret_result(*pos, "anchored", Value(static_cast<std::uint64_t>(count))),
                            std::move(kept)),
            std::move(links));
    });
    return done;
}

Result paste_story(Session& session, const TextSel& where, const Story& copied) {
    // The handle is copied out of the session, so the source document stays alive for the whole
    // edit.
    const std::optional<base::Shared<Document>> source = session.clipboard_text_source;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        // Inside a table cell the slice loses its tables, notes and cross-references. Elsewhere
        // the story goes in complete.
        Story slice = where.cell ? strip_objects(copied) : copied;
        // Where each byte of the copy went: back past the marks taken out of it.
        std::vector<std::size_t> stripped;
        if (where.cell) stripped = stripped_marks(copied);
        base::json::Array kept;
        // Styles and swatches are adopted from the stripped slice, so names used by a removed
        // table or note alone are not brought in.
        if (source) kept = paste_adopt_text(doc, **source, slice);
        paste_fresh_slice(doc, source ? &**source : nullptr, slice);
        // The target is fetched after the adoption and renumbering, which write to `doc`; a
        // pointer taken earlier might no longer be good.
        Story* story = text::text_story_mut(doc, where.story, where.cell);
        if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(where.story)));
        const auto [lo, hi] = paste_range(*story, where);
        story->erase(lo, hi);
        auto pos = story->insert_story(lo, slice);
        if (!pos) return std::unexpected(EngineError::doc(pos.error().text()));
        if (sel.text) sel.text->anchor = sel.text->focus = *pos;
        const std::size_t end = *pos;
        PastedLinks links;
        paste_text_links(session, doc, where.story, text::cell_steps(where.cell), lo, end,
                         [&](std::size_t at) {
                             // Each removed mark is three bytes long, and the search counts the
                             // marks lying before the offset. With the paste at 10 and marks at 4
                             // and 12, offset 15 goes to 10 + 15 - 6 = 19. Offset 12 also goes to
                             // 19, so a link covering just the second mark becomes empty and is
                             // left out.
                             const auto before = std::ranges::lower_bound(stripped, at) - stripped.begin();
                             return std::min(lo + at - 3 * static_cast<std::size_t>(before), end);
                         },
                         links);
        return paste_with_links(paste_with_kept(paste_caret_result(*pos, "formatted", Value(true)), std::move(kept)),
                                std::move(links));
    });
    return done;
}

Result paste_objects(Session& session, double offset) {
    const base::Shared<Document> clip = *session.clipboard;
    const std::vector<ItemId> ids = paste_clip_ids(*clip);
    return session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        base::json::Array kept = paste_adopt_clip(doc, *clip);
        auto made = object::duplicate_from(doc, *clip, ids, velmora_doc::edit::SpreadRef::doc(0), {offset, offset});
        if (!made) return std::unexpected(made.error());
        CopiedIds copied;
        // New ids are matched to the copied ones by index, with both lengths checked. The items
        // are already in the document, so they are read from there and need not be taken off
        // first.
        for (std::size_t i = 0; i < made->size() && i < ids.size(); ++i) {
            const Item* original = paste_clip_item(*clip, ids[i]);
            const Item* copy = doc.item((*made)[i]);
            if (original && copy) copied.note(*original, *copy);
        }
        PastedLinks links;
        paste_clip_links(session, doc, *clip, copied, links);
        // The old selection is dropped as a whole, so the pasted items become the selection and a
        // following move acts on them.
        sel = Selection{};
        sel.items = *made;
        base::json::Array list;
        for (ItemId id : *made) list.push_back(Value(id));
        Object out;
        out.insert_or_assign("ids", Value(std::move(list)));
        return paste_with_links(paste_with_kept(Value(std::move(out)), std::move(kept)), std::move(links));
    });
}

std::optional<Point> paste_point(const Value& params) {
    auto at = point_param(params, "at");
    // A missing or non-finite point counts as not given, and the new frame is then centred in the
    // page area. A finite one is clamped: x 250000 becomes 100000.
    if (!at || !std::isfinite(at->x) || !std::isfinite(at->y)) return std::nullopt;
    return Point{std::clamp(at->x, -100000.0, 100000.0), std::clamp(at->y, -100000.0, 100000.0)};
}

Result paste_text_frame(Session& session, const SpreadRef& ref, std::optional<Point> at,
                        std::optional<base::Shared<Story>> kept, LayerId layer, const std::string& text) {
    const std::optional<base::Shared<Document>> source = session.clipboard_text_source;
    return session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        const velmora_doc::edit::SpreadRef where = ref.kind == SpreadRef::Kind::Doc
                                                       ? velmora_doc::edit::SpreadRef::doc(ref.index)
                                                       : velmora_doc::edit::SpreadRef::parent(ref.index);
        const velmora_doc::page::Spread* spread = doc.spread(where);
        if (!spread) return std::unexpected(bad("edit.paste", "no such spread"));
        if (spread->pages.empty()) return std::unexpected(bad("edit.paste", "the spread has no pages"));
        std::size_t index = 0;
        // A point beside the pages falls back to the first page. The page determines the frame's
        // size; its centre still follows the point.
        if (at) index = spread->page_at_x(at->x).value_or(0);
        const velmora_doc::page::Page& page = spread->pages[std::min(index, spread->pages.size() - 1)];
        velmora_geom::Rect area = page.margin_rect();
        // With columns, the frame takes the width of the first one and keeps the height between
        // the margins.
        if (const auto columns = page.column_rects(); !columns.empty()) {
            area.x0 = columns.front().x0;
            area.x1 = columns.front().x1;
        }
        const double cx = at ? at->x : (area.x0 + area.x1) / 2;
        const double cy = at ? at->y : (area.y0 + area.y1) / 2;
        // A column of 36 to 236 and margins of 36 to 756 give a frame of 200 by 720. Centred on
        // 300,400 it covers 200 to 400 across and 40 to 760 down. The lower limit of 12 keeps very
        // narrow areas usable.
        const double w = std::max(12.0, area.x1 - area.x0);
        const double h = std::max(12.0, area.y1 - area.y0);
        const velmora_geom::Rect rect{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
        velmora_doc::story::ParaFormat format;
        // The new frame starts with the format of the copied story's first paragraph, or with the
        // document's default paragraph style when there is no copied story.
        if (kept && (*kept)->paras.size() > 0) {
            format = *(*kept)->paras[0];
        } else {
            format.style = doc.styles->default_paragraph;
        }
        // For a copied story the caller passes an empty text here, because the story itself is
        // inserted below; passing both would put the words in twice.
        auto made = doc.add_text_frame(where, rect, layer, text, format);
        if (!made) return std::unexpected(EngineError::from(made.error()));
        const auto [frame, story_id] = *made;
        base::json::Array adopted;
        if (kept && source) adopted = paste_adopt_text(doc, **source, **kept);
        PastedLinks links;
        if (kept) {
            Story slice = **kept;
            paste_fresh_slice(doc, source ? &**source : nullptr, slice);
            auto put = doc.story_mut(story_id)->insert_story(0, slice);
            if (!put) return std::unexpected(EngineError::doc(put.error().text()));
            const std::size_t end = *put;
            // The slice goes in at the start of a new story with nothing stripped, so an offset
            // maps to itself and just needs the limit at the end.
            paste_text_links(session, doc, story_id, {}, 0, end, [&](std::size_t at) { return std::min(at, end); },
                             links);
        }
        // Fit the height to the text.
        const auto composed = session.cache->get(doc, story_id);
        // The height is fitted when the whole text found room. With text left over, the frame
        // keeps its full height.
        if (composed && !composed->overset_at) {
            const auto entry = std::ranges::find_if(composed->frames, [&](const auto& f) { return f.item == frame; });
            const Item* item = doc.item(frame);
            const auto* content = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
            if (entry != composed->frames.end() && content) {
                const auto& inset = content->options.inset;
                // Insets of 4 and 4 with a text depth of 30 need 38.5, so a frame 720 high shrinks
                // to 38.5 around the same centre. Because the result is clamped to the old height,
                // this step cannot enlarge the frame.
                const double required = inset[0] + inset[2] + entry->text_depth + 0.5;
                const double height = std::clamp(required, 12.0, h);
                if (std::isfinite(height) && height < h) {
                    const velmora_geom::Rect fitted{rect.x0, cy - height / 2, rect.x1, cy + height / 2};
                    (void)doc.item_mut(frame)->set_path(velmora_geom::shapes::rectangle(fitted));
                    // The text is composed again at the new height. If it no longer fits, the
                    // first rectangle is put back, so fitting does not hide any words.
                    const auto again = session.cache->get(doc, story_id);
                    if (again && again->overset_at) {
                        (void)doc.item_mut(frame)->set_path(velmora_geom::shapes::rectangle(rect));
                    }
                }
            }
        }
        sel = Selection{};
        sel.items = {frame};
        Object out;
        out.insert_or_assign("id", Value(frame));
        out.insert_or_assign("story", Value(story_id));
        return paste_with_links(paste_with_kept(Value(std::move(out)), std::move(adopted)), std::move(links));
    });
}

}  // namespace

std::optional<velmora_doc::hyperlink::TextSource> placed_source(
    const Document& doc, StoryId story, const std::vector<velmora_doc::hyperlink::StoryStep>& steps, std::size_t from,
    std::size_t to, const std::function<std::size_t(std::size_t)>& moved, const velmora_doc::hyperlink::TextSource& copied) {
    // A source with steps of its own lies in something nested in the copy, so its offsets need no
    // shift. The first step holds a place among the copy's marks and is resolved within the pasted
    // range; the deeper steps are appended unchanged.
    if (!copied.in.empty()) {
        // In a note or table of the copy: that note's or table's copy, numbered anew where it went.
        const Story* top = doc.story(story);
        const Story* target = top == nullptr ? nullptr : velmora_doc::nested_story(*top, steps);
        const auto into = target == nullptr ? std::nullopt : velmora_doc::step_from_place(*target, from, to, copied.in.front());
        if (!into) return std::nullopt;
        velmora_doc::hyperlink::TextSource placed{story, copied.start, copied.end, steps};
        placed.in.push_back(*into);
        placed.in.insert(placed.in.end(), copied.in.begin() + 1, copied.in.end());
        return placed;
    }
    // Both ends are mapped separately, so a link shortened by removed marks keeps its remaining
    // words, and one that lost everything yields no source.
    const std::size_t start = moved(copied.start);
    const std::size_t end = moved(copied.end);
    if (start >= end) return std::nullopt;
    return velmora_doc::hyperlink::TextSource{story, start, end, steps};
}

std::expected<std::string, EngineError> outside_text(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A pair of carriage return and line feed becomes one line feed, and a lone carriage
        // return becomes one too: "a\r\n\rb" turns into "a\n\nb".
        if (text[i] == '\r') {
            lines.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lines.push_back(text[i]);
        }
    }
    std::string out;
    out.reserve(lines.size());
    std::size_t at = 0;
    while (at < lines.size()) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(lines, at);
        if (at <= start) break;
        // Characters in this range serve as object marks in story text, so they are dropped from
        // outside text, which brings no objects for them. U+2028 passes through here, unlike in
        // `plain`.
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        out.append(std::string_view(lines).substr(start, at - start));
    }
    // The test follows the cleaning, so text made up of nothing but markers fails in the same way
    // as empty text.
    if (out.empty()) return std::unexpected(bad("edit.paste", "the clipboard holds no text"));
    return out;
}

namespace {

// The marks of the objects a table cell cannot hold.
constexpr std::string_view kStrippedMarkers[] = {"\xEE\x80\x89", "\xEE\x80\x8A", "\xEE\x80\x8C", "\xEE\x80\x8F",
                                                 "\xEE\x80\x90"};

}  // namespace

std::vector<std::size_t> stripped_marks(const Story& story) {
    const std::string text = story.text.str();
    std::vector<std::size_t> out;
    for (std::string_view marker : kStrippedMarkers) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) out.push_back(at);
    }
    // The search runs marker by marker, so the offsets come out grouped by kind. `paste_story`
    // does a binary search on them and needs them ascending.
    std::ranges::sort(out);
    return out;
}

Story strip_objects(const Story& story) {
    Story out = story;
    for (;;) {
        // The text is read again after every removal because the later offsets shift: with marks
        // at 4 and 12, the second is found at 9 in the next round.
        const std::string text = out.text.str();
        std::size_t first = std::string::npos;
        // A marker that is not found gives npos, the largest value, so the minimum is the earliest
        // mark present and stays npos when none is left.
        for (std::string_view marker : kStrippedMarkers) first = std::min(first, text.find(marker));
        if (first == std::string::npos) break;
        out.erase(first, first + 3);
    }
    return out;
}

Result paste_text(Session& session, std::optional<std::string> text, bool formatted) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(bad("edit.paste", "no insertion point"));
    // The selection is copied by value, so the paste steps do not depend on the document state
    // that they change.
    const TextSel where = *state->selection.text;
    if (formatted) {
        // Objects are anchored in the text when there is no copied text and the caret is not in a
        // cell. If one of them does not qualify, the paste goes on to the text below.
        if (!session.clipboard_text && !where.cell && session.clipboard) {
            const base::Shared<Document> clip = *session.clipboard;
            const std::vector<ItemId> ids = paste_clip_ids(*clip);
            // A text frame anywhere among the copies makes this a text paste.
            const bool anchorable =
                !ids.empty() && std::ranges::all_of(clip->spreads[0]->items, [](const auto& item) {
                    return anchored::check_item(*item);
                });
            if (anchorable) return paste_anchoring(session, where, clip, ids);
        }
        if (session.clipboard_text) {
            const auto& [story, copied] = *session.clipboard_text;
            // Given text must equal the plain form stored by `copy_text` once its line ends are
            // unified. If it differs, it came from elsewhere and is pasted as plain text, not
            // replaced by the older copied story.
            if (!text || base::utf8::crlf_to_lf(*text) == copied) {
                // The handle keeps the story alive during the edit, independently of the session's
                // clipboard slot that the binding refers to.
                const base::Shared<Story> held = story;
                return paste_story(session, where, *held);
            }
        }
    }
    std::optional<std::string> pasted = text;
    // Given text takes precedence over the copied text, and the latter is used when the caller
    // passed none.
    if (!pasted && session.clipboard_text) pasted = session.clipboard_text->second;
    if (!pasted) return std::unexpected(bad("edit.paste", "clipboard is empty"));
    auto cleaned = outside_text(*pasted);
    if (!cleaned) return std::unexpected(cleaned.error());
    // The cleaned text goes through the regular insert command, with its separate undo entry
    // removed, so the paste remains one step for the user.
    return paste_run_nested(session, "text.insert", Value(Object{{"text", Value(*cleaned)}, {"raw", Value(true)}}));
}

Result paste(Session& session, const Value& params) {
    std::optional<std::string> text;
    // An empty text counts as none, so the paste falls back to what the session's own clipboard
    // holds.
    if (auto given = str_param(params, "text"); given && !given->empty()) text = std::string(*given);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (state->selection.text) return paste_text(session, std::move(text), true);
    if (!text) {
        if (!session.clipboard) return std::unexpected(bad("edit.paste", "clipboard is empty"));
        // Without an offset the copies lie exactly over the originals' positions; the normal 12 by
        // 12 shift keeps them apart visibly.
        return paste_objects(session, true_param(params, "inPlace") ? 0.0 : 12.0);
    }
    std::optional<base::Shared<Story>> kept;
    // A match with the stored plain form means the words come from this session's copy, so the new
    // frame receives the formatted story.
    if (session.clipboard_text && base::utf8::crlf_to_lf(*text) == session.clipboard_text->second) {
        kept = session.clipboard_text->first;
    }
    auto spread = spread_param(params, "edit.paste");
    if (!spread) return std::unexpected(spread.error());
    const std::optional<Point> at = paste_point(params);
    std::string body;
    // The body is filled for outside text alone. It stays empty beside a kept story, which
    // `paste_text_frame` inserts itself.
    if (!kept) {
        auto cleaned = outside_text(*text);
        if (!cleaned) return std::unexpected(cleaned.error());
        body = std::move(*cleaned);
    }
    return paste_text_frame(session, *spread, at, std::move(kept), state->active_layer, body);
}

Result paste_plain(Session& session, const Value& params) {
    std::optional<std::string> text;
    // Unlike in `paste`, an empty text is passed on as given, so it ends in the "holds no text"
    // failure and does not fall back to the copied text.
    if (auto given = str_param(params, "text")) text = std::string(*given);
    return paste_text(session, std::move(text), false);
}

Result paste_in_place(Session& session, const Value&) {
    // No text is passed along, so without an insertion point the copied objects are placed with a
    // zero offset. With one, the paste still goes into the text.
    return paste_run_nested(session, "edit.paste", Value(Object{{"inPlace", Value(true)}}));
}

Result duplicate(Session& session, const Value&) {
    // Duplicating is a move by 12 and 12 that leaves the original in place. It does not go through
    // the clipboard, so the copied content survives.
    return paste_run_nested(session, "transform.move",
                            Value(Object{{"dx", Value(12.0)}, {"dy", Value(12.0)}, {"copy", Value(true)}}));
}

Result paste_into(Session& session, const Value& params) {
    if (!session.clipboard) return std::unexpected(bad("edit.pasteInto", "the clipboard holds no objects"));
    // An explicit id takes precedence over the selection, which is consulted when no id is given
    // and must then hold exactly one item.
    std::optional<ItemId> target = id_param(params, "id");
    if (!target) {
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        if (state->selection.items.size() != 1) {
            return std::unexpected(bad("edit.pasteInto", "select one frame to paste into"));
        }
        target = state->selection.items.front();
    }
    const base::Shared<Document> clip = *session.clipboard;
    const std::vector<ItemId> ids = paste_clip_ids(*clip);
    if (ids.empty()) return std::unexpected(bad("edit.pasteInto", "the clipboard holds no objects"));
    return session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        const auto loc = doc.find(*target);
        const Item* frame = doc.item(*target);
        if (!loc || !frame) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_item(*target)));
        if (std::holds_alternative<velmora_doc::item::TextFrame>(frame->content) || frame->is_group()) {
            return std::unexpected(
                bad("edit.pasteInto", "paste into a graphic or empty frame (not a group or text frame)"));
        }
        // This transform leads from the frame's own space to the spread, through the groups around
        // it. Its inverse is needed to place the items inside, so a frame whose transform cannot
        // be inverted is refused before anything is copied.
        const velmora_geom::Affine full = doc.parent_xf(*loc) * frame->xf;
        const auto inverse = full.inverse();
        if (!inverse) return std::unexpected(object::singular_transform("edit.pasteInto"));
        // The bounds are read before the adoption and copying change `doc`, since the frame
        // pointer is not to be relied on after that.
        const velmora_geom::Rect bounds = frame->bounds();
        base::json::Array kept = paste_adopt_clip(doc, *clip);
        CopiedIds copied;
        auto taken = paste_taken_copies(doc, *clip, ids, loc->spread, copied);
        if (!taken) return std::unexpected(taken.error());
        PastedLinks links;
        paste_clip_links(session, doc, *clip, copied, links);
        std::optional<velmora_geom::Rect> united;
        for (const Item& item : *taken) {
            const velmora_geom::Rect b = item.bounds();
            // An item with non-finite bounds is left out of the union, where it would spoil the
            // offset for the others; it is still pasted.
            if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) continue;
            united = united ? velmora_geom::Rect{std::min(united->x0, b.x0), std::min(united->y0, b.y0),
                                                  std::max(united->x1, b.x1), std::max(united->y1, b.y1)}
                            : b;
        }
        velmora_geom::Point offset{0.0, 0.0};
        if (united) {
            const double w = std::min(united->x1, bounds.x1) - std::max(united->x0, bounds.x0);
            const double h = std::min(united->y1, bounds.y1) - std::max(united->y0, bounds.y0);
            // Items that overlap the frame stay where they are; those that miss it are centred in
            // it. With a frame over 0 to 100 and items over 300 to 340, the overlap is -200, the
            // offset is 50 - 320 = -270, and the items land on 30 to 70. Merely touching edges
            // count as a miss, and both axes are then moved.
            if (!(w > 0 && h > 0)) {
                offset = {(bounds.x0 + bounds.x1) / 2 - (united->x0 + united->x1) / 2,
                          (bounds.y0 + bounds.y1) / 2 - (united->y0 + united->y1) / 2};
            }
        }
        std::vector<base::Shared<Item>> members;
        for (Item& item : *taken) {
            // The factors act from right to left: the item's own placement, then the shift, then
            // the way into the frame's space. In a frame moved by 100,50, an item at 120,60 gets
            // 20,10 and so looks unmoved on the spread.
            item.xf = *inverse * velmora_geom::Affine::translate(offset) * item.xf;
            members.emplace_back(std::move(item));
        }
        // The frame is looked up again for writing, because copying and removing items has changed
        // the document since the first look. The path length passed on is the depth at which the
        // frame lies.
        Item* target_item = doc.item_mut(*target);
        if (auto set = target_item->set_group(std::move(members), loc->path.size()); !set) {
            return std::unexpected(EngineError::doc(set.error().text()));
        }
        sel = Selection{};
        sel.items = {*target};
        Object out;
        out.insert_or_assign("id", Value(*target));
        // The number reported is that of the top-level clipboard items, so a pasted group counts
        // as one.
        out.insert_or_assign("items", Value(static_cast<std::uint64_t>(ids.size())));
        return paste_with_links(paste_with_kept(Value(std::move(out)), std::move(kept)), std::move(links));
    });
}

}  // namespace velmora_engine::cmd::edit
