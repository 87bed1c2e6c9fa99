// The whole-path operations: making and releasing compound paths, the
// pathfinder, turning text into outlines, gradient feathering and cutting
// paths with the scissors; and where an item lies and how it maps to its
// spread, which the path commands share.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "compose/flow/compose.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/path_edit.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "geom/pathfinder.hpp"

namespace velmora_engine::cmd::paths {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::path::Anchor;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;

// Declared ahead of the command table, which takes their addresses. Five of the six ask targets()
// which items to work on. split_path instead needs an explicit `id` and `at`, and is the one that
// calls path_editable itself.
Result make_compound(Session& session, const Value& params);
Result release_compound(Session& session, const Value& params);
Result create_outlines(Session& session, const Value& params);
Result pathfinder(Session& session, const Value& params);
Result gradient_feather(Session& session, const Value& params);
Result split_path(Session& session, const Value& params);

// The entries handed out by specs(). Each is marked `.record` and `.undo`, and each handler makes
// its changes inside one session.edit call, so a new entry that edits the document should keep to
// the same pattern.
constexpr CommandSpec kPathsSpecs[] = {
    {.shortcut = "Cmd+8",
     .name = "object.makeCompoundPath",
     .label = "Make Compound Path",
     .menu = menus::kMenuObjectPaths,
     .params = "{ids?} — one path from the selected paths (the backmost object's look); paths inside others become holes → {id}",
     .enabled = &cmd::has_selection,
     .run = &make_compound,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+Shift+8",
     .name = "object.releaseCompoundPath",
     .label = "Release Compound Path",
     .menu = menus::kMenuObjectPaths,
     .params = "{ids?} — each subpath becomes its own object → {ids}",
     .enabled = &cmd::has_selection,
     .run = &release_compound,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Shift+O",
     .name = "type.createOutlines",
     .label = "Create Outlines",
     .menu = menus::kMenuType,
     .params = "{ids?} — text frames become compound paths of their glyphs (one per line and text colour, grouped when several, so Ungroup separates the lines) → {ids}",
     .enabled = &cmd::has_selection,
     .run = &create_outlines,
     .record = true,
     .undo = true},
    {.name = "object.pathfinder",
     .label = "Pathfinder",
     .menu = menus::kMenuObjectPathfinder,
     .params = "{op: add|subtract|intersect|exclude|minusBack, ids?} — combine the selected shapes into one, which keeps the frontmost object's look and content (a placed graphic stays in it); Subtract keeps the backmost → {id}",
     .enabled = &cmd::has_selection,
     .run = &pathfinder,
     .record = true,
     .undo = true},
    {.name = "object.gradientFeather",
     .label = "Gradient Feather",
     .menu = menus::kMenuObjectEffects,
     .params = "{on?: true, radial?, angle?, start?: opacity 0–100 (100), end?: (0), from?: [x,y], to?: [x,y] (spread coords: the Gradient Feather tool's drag), ids?}",
     .enabled = &cmd::has_selection,
     .run = &gradient_feather,
     .record = true,
     .undo = true},
    {.name = "path.split",
     .label = "Split Path",
     .params = "{id, at: [x,y] (spread coords; the nearest point on the path)} — Scissors: an open path becomes two, a closed one opens there → {ids}",
     .enabled = &cmd::has_selection,
     .run = &split_path,
     .record = true,
     .undo = true},
};

// The document's own error for an id that cannot be found. Errors about the command's parameters
// are built with bad() instead, which also names the command.
EngineError missing_item_error(ItemId id) { return EngineError::from(velmora_doc::DocError::no_such_item(id)); }

// Starts from a fresh Selection, so whatever else was selected before the command is dropped, not
// merged with the new ids.
Selection only_items(std::vector<ItemId> ids) {
    Selection sel;
    sel.items = std::move(ids);
    return sel;
}

// A copy of an item under a new id from the document's counter.
std::expected<Item, EngineError> copy_with_new_id(Document& doc, const Item& original, PathData path) {
    // Everything but the id and the outline comes from the original: transform, layer, look and
    // content. The caller has to insert the copy into a spread, and has to reset the content first
    // if two items must not share it.
    Item copy = original;
    copy.id = doc.take_id();
    if (auto stored = object::store_path(copy, std::move(path)); !stored) return std::unexpected(stored.error());
    return copy;
}

// --- compound paths ----------------------------------------------------------------

Result make_compound(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "object.makeCompoundPath";
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    if (ids->size() < 2) return std::unexpected(bad(kCommand, "select two or more paths"));
    // The result lives in the backmost item: the outlines of the others are mapped into its own
    // coordinates, appended to its path, and those items are removed. The base keeps its id,
    // transform and look.
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto first = spread_xf(doc, ids->front());
        if (!first) return std::unexpected(missing_item_error(ids->front()));
        // The spread of the first target decides. Targets on other spreads or inside groups are
        // not returned here and stay as they are.
        const auto members = members_in_order(*doc.spread(first->spread), *ids);
        if (members.empty()) return std::unexpected(bad(kCommand, "the paths must be on one spread"));
        const ItemId base = members.front();
        const auto base_place = spread_xf(doc, base);
        if (!base_place) return std::unexpected(missing_item_error(base));
        PathData collected = doc.item(base)->path;
        // Inverted at the first member that needs mapping, then reused for the rest, because the
        // base does not move during the loop.
        std::optional<Affine> into_base;
        for (std::size_t k = 1; k < members.size(); ++k) {
            const auto place = spread_xf(doc, members[k]);
            const Item* member = doc.item(members[k]);
            // Groups are passed over and stay in the document, since their members' outlines are
            // not collected.
            if (!place || !member || member->group()) continue;
            if (!into_base) {
                into_base = base_place->xf.inverse();
                if (!into_base) return std::unexpected(bad(kCommand, std::string(object::kNotInvertible)));
            }
            // Read right to left: the member's own coordinates go to the spread, then into the
            // base. With a base scaled by 2 at the origin, a member's point lying at spread (10,
            // 0) is stored as (5, 0), which the base's transform draws at (10, 0) again. This has
            // to come before remove_item, after which the member can no longer be looked up.
            const PathData mapped = member->path.transformed(*into_base * place->xf);
            collected.subpaths.insert(collected.subpaths.end(), mapped.subpaths.begin(), mapped.subpaths.end());
            if (auto removed = doc.remove_item(members[k]); !removed) {
                return std::unexpected(EngineError::from(removed.error()));
            }
        }
        Item* item = doc.item_mut(base);
        if (!item) return std::unexpected(missing_item_error(base));
        // Runs once over the full set, because whether a subpath is a hole depends on which other
        // subpaths surround it.
        velmora_geom::path::orient_holes(collected);
        if (auto stored = object::store_path(*item, std::move(collected)); !stored) return std::unexpected(stored.error());
        item->shape = Shape::Path;
        sel = only_items({base});
        return Value(Object{{"id", Value(std::uint64_t{base})}});
    });
}

// The original item keeps its id and the first subpath, and each further subpath becomes a new
// item with the same transform and look. Existing targets with a single subpath, and groups, are
// left alone but still returned and selected; ids that don't exist are dropped.
Result release_compound(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        std::vector<ItemId> listed;
        for (const ItemId id : *ids) {
            const Item* found = doc.item(id);
            if (!found) continue;
            listed.push_back(id);
            if (found->path.subpaths.size() < 2 || found->group()) continue;
            // Looked up anew for each target, since pieces inserted for an earlier one can shift
            // the indices of the items in front of it.
            const auto place = spread_xf(doc, id);
            if (!place) return std::unexpected(missing_item_error(id));
            // A full copy, because store_path below cuts the item down to its first subpath while
            // the loop still needs the others.
            const Item before = *found;
            Item* item = doc.item_mut(id);
            if (auto stored = object::store_path(*item, PathData{{before.path.subpaths[0]}}); !stored) {
                return std::unexpected(stored.error());
            }
            for (std::size_t j = 1; j < before.path.subpaths.size(); ++j) {
                auto piece = copy_with_new_id(doc, before, PathData{{before.path.subpaths[j]}});
                if (!piece) return std::unexpected(piece.error());
                // The content stays with the original item. Without this reset each piece would
                // carry its own copy of what the frame held.
                piece->content = velmora_doc::item::Unassigned{};
                const ItemId piece_id = piece->id;
                // Puts the pieces directly in front of the original in subpath order: an original
                // at index 4 with three subpaths gives pieces at 5 and 6, and whatever was at 5
                // moves to 7.
                const auto at = place->top_index ? std::optional<std::size_t>(*place->top_index + j) : std::nullopt;
                if (auto inserted = doc.insert_item(place->spread, std::move(*piece), at); !inserted) {
                    return std::unexpected(EngineError::from(inserted.error()));
                }
                listed.push_back(piece_id);
            }
        }
        base::json::Array out;
        for (const ItemId id : listed) out.push_back(Value(std::uint64_t{id}));
        sel = only_items(std::move(listed));
        return Value(Object{{"ids", Value(std::move(out))}});
    });
}

// --- pathfinder ------------------------------------------------------------------

Result pathfinder(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "object.pathfinder";
    using velmora_geom::pathfinder::PathfinderOp;
    // A missing `op` means add. An unknown name fails before the edit starts.
    PathfinderOp op = PathfinderOp::add;
    if (const auto name = str_param(params, "op")) {
        if (*name == "add") {
            op = PathfinderOp::add;
        } else if (*name == "subtract") {
            op = PathfinderOp::subtract;
        } else if (*name == "intersect") {
            op = PathfinderOp::intersect;
        } else if (*name == "exclude") {
            op = PathfinderOp::exclude;
        } else if (*name == "minusBack") {
            op = PathfinderOp::minusBack;
        } else {
            return std::unexpected(bad(kCommand, "unknown op `" + std::string(*name) + "`"));
        }
    }
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    if (ids->size() < 2) return std::unexpected(bad(kCommand, "select two or more shapes"));
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const auto first = spread_xf(doc, ids->front());
        if (!first) return std::unexpected(missing_item_error(ids->front()));
        std::vector<ItemId> operands;
        // Operands are gathered back to front, whatever order the ids were given in, because
        // subtract and minusBack depend on the stacking. Text frames and groups are left out and
        // stay in the document.
        for (const ItemId id : members_in_order(*doc.spread(first->spread), *ids)) {
            const Item* item = doc.item(id);
            if (std::holds_alternative<velmora_doc::item::TextFrame>(item->content) || item->group()) continue;
            operands.push_back(id);
        }
        // Counted again, since the earlier check saw the raw ids: two targets of which one is a
        // text frame pass that check and stop here.
        if (operands.size() < 2) {
            return std::unexpected(bad(kCommand, "select two or more shapes on one spread (not text frames or groups)"));
        }
        // Decides whose id, look, content and transform the result keeps. For operands A, B, C
        // from back to front, subtract keeps A and the other four operations keep C.
        const ItemId survivor = op == PathfinderOp::subtract ? operands.front() : operands.back();
        std::vector<PathData> shapes;
        for (const ItemId id : operands) {
            const auto place = spread_xf(doc, id);
            const Item* item = doc.item(id);
            // The operands may have different transforms, so they are compared in spread
            // coordinates, where they are seen to overlap. Pushing in operand order keeps the
            // shapes back to front for combine.
            if (place && item) shapes.push_back(item->path.transformed(place->xf));
        }
        const auto combined = velmora_geom::pathfinder::combine(op, shapes);
        // An empty result ends the command here, before an operand has been removed. An intersect
        // of two shapes that lie apart is one such case.
        if (!combined) return std::unexpected(bad(kCommand, "the shapes don't overlap: nothing is left"));
        // Taken before the removals, so a survivor that cannot be inverted fails while all
        // operands are still in place.
        const auto back = inverse_of(doc, survivor, kCommand);
        if (!back) return std::unexpected(back.error());
        for (const ItemId id : operands) {
            if (id == survivor) continue;
            if (auto removed = doc.remove_item(id); !removed) return std::unexpected(EngineError::from(removed.error()));
        }
        Item* item = doc.item_mut(survivor);
        if (!item) return std::unexpected(missing_item_error(survivor));
        // The combined outline is in spread coordinates, and the survivor keeps its transform.
        // Storing it without the inverse would apply that transform a second time when the item is
        // drawn.
        PathData outline = combined->transformed(*back);
        velmora_geom::path::orient_holes(outline);
        if (auto stored = object::store_path(*item, std::move(outline)); !stored) return std::unexpected(stored.error());
        item->shape = Shape::Path;
        // The corner settings belonged to the survivor's former shape, so they go back to their
        // defaults and are not applied to the combined outline.
        item->corners = {};
        sel = only_items({survivor});
        return Value(Object{{"id", Value(std::uint64_t{survivor})}});
    });
}

// --- text outlines -------------------------------------------------------------------

// Which glyphs share one outline item: the line, then the paint.
struct OutlineKey {
    // The index of the line within its frame. As part of the key it keeps lines apart even when
    // their paint is the same, which lets Ungroup separate them.
    std::size_t line = 0;
    std::string fill;
    float fill_tint = 1.0f;
    std::string stroke;
    float stroke_tint = 1.0f;
    double stroke_weight = 1.0;
    bool stroke_behind_fill = false;

    // Compares all fields exactly, floats included, so a tint of 0.5 and one of 0.5001 give
    // separate outlines.
    friend bool operator==(const OutlineKey&, const OutlineKey&) = default;
};

// One future item: the paint it takes and the merged outlines of its glyphs, which may lie apart
// on the line.
struct CollectedOutline {
    OutlineKey key;
    velmora_geom::BezierPath outline;
};

// The outlines of the glyphs drawn in a frame, in its text coordinates, one
// per line and paint in order of first appearance.
std::vector<CollectedOutline> collect_outlines(const velmora_compose::ComposedStory& story,
                                               const velmora_compose::FrameText& frame) {
    auto& db = velmora_fonts::fontdb::FontDb::global();
    std::vector<CollectedOutline> collected;
    for (std::size_t line_index = 0; line_index < frame.lines.size(); ++line_index) {
        const auto& line = frame.lines[line_index];
        for (const velmora_compose::PlacedGlyph& g : line.glyphs) {
            // Besides hidden glyphs and those without a face, this drops a style index outside the
            // story's table, which the lookup below relies on.
            if (!g.visible || !g.face || g.style >= story.styles.size()) continue;
            const auto outline = db.outline(*g.face, g.glyph);
            // Glyphs that draw nothing, such as a space, add no entry, so a line of spaces alone
            // yields no item.
            if (!outline || outline->empty()) continue;
            const velmora_compose::RunStyle& style = story.styles[g.style];
            // Outlines come with y pointing down, as the page does: a skew
            // leans the tops (negative y) to the right.
            const double shear = style.skew == 0.0 ? 0.0 : -std::tan(style.skew * std::numbers::pi / 180.0);
            // The shear is multiplied by y_scale so that the lean keeps its angle when the glyph
            // is stretched. With a skew of 45 the shear is -1: at y_scale 2 a point at y = -10
            // lands 20 above the baseline and moves 20 to the right, still 45 degrees.
            const Affine place = Affine::from_coeffs(g.x_scale, 0.0, shear * g.y_scale, g.y_scale, g.x, line.baseline + g.y);
            OutlineKey key{line_index,        style.fill,          style.fill_tint,
                           style.stroke,      style.stroke_tint,   style.stroke_weight,
                           style.stroke_behind_fill};
            // Searches all entries, not just the latest, so a colour that returns later in the
            // line joins its earlier outline: red, black, red gives two entries, red first.
            auto into = std::ranges::find(collected, key, &CollectedOutline::key);
            if (into == collected.end()) {
                collected.push_back({std::move(key), {}});
                // The push may have moved the vector's storage, so the iterator is taken again.
                // The key has been moved from by now and must not be used below this point.
                into = std::prev(collected.end());
            }
            into->outline.extend(outline->transformed(place));
        }
    }
    return collected;
}

// Builds a free path with the paint of the text, but does not insert it. The outline stays in text
// coordinates and `xf` carries it to its place on the spread.
std::expected<Item, EngineError> outline_item(Document& doc, const CollectedOutline& collected, LayerId layer,
                                              const Affine& xf) {
    auto item = Item::make(doc.take_id(), layer, Shape::Path, PathData::from_bezpath(collected.outline));
    if (!item) return std::unexpected(EngineError::from(item.error()));
    if (auto set = item->set_xf(xf); !set) return std::unexpected(EngineError::from(set.error()));
    item->fill = velmora_doc::item::Fill{};
    item->fill.make_mut().swatch = collected.key.fill;
    item->fill.make_mut().tint = collected.key.fill_tint;
    // Text without a stroke colour gets no stroke at all, so its tint and weight are not carried
    // over.
    if (collected.key.stroke == "[None]") {
        item->stroke = velmora_doc::item::Stroke::none();
    } else {
        item->stroke = velmora_doc::item::Stroke{};
        item->stroke.make_mut().swatch = collected.key.stroke;
        item->stroke.make_mut().tint = collected.key.stroke_tint;
        item->stroke.make_mut().weight = collected.key.stroke_weight;
        // A text stroke drawn behind its fill shows only outside the glyph's edge, so it becomes a
        // stroke aligned to the outside. Otherwise it is centred on the edge.
        item->stroke.make_mut().align = collected.key.stroke_behind_fill ? velmora_doc::item::StrokeAlign::Outside
                                                              : velmora_doc::item::StrokeAlign::Center;
    }
    return std::move(*item);
}

// Replaces one text frame by its outlines; none when it has no drawn glyph.
std::expected<std::optional<ItemId>, EngineError> outline_frame(Document& doc, ItemId id, StoryId story_id) {
    // Composed from the document as it stands now. When several frames are converted in one
    // command, each later one sees the changes made for those before it.
    const velmora_compose::ComposedStory story = velmora_compose::compose_story(doc, story_id, {});
    const auto frame = std::ranges::find(story.frames, id, &velmora_compose::FrameText::item);
    if (frame == story.frames.end()) return std::nullopt;
    const std::vector<CollectedOutline> collected = collect_outlines(story, *frame);
    // Returns before the document is touched, so a frame without drawn glyphs survives as a text
    // frame.
    if (collected.empty()) return std::nullopt;
    const auto place = spread_xf(doc, id);
    if (!place) return std::unexpected(missing_item_error(id));
    const Item& text_frame = *doc.item(id);
    // Layer, placement and text transform are all read while the frame is still in the document.
    // After remove_item the id can't be found and `text_frame` must not be used.
    const LayerId layer = text_frame.layer;
    // The text transform with the groups around the frame, so the outlines
    // land where the glyphs were drawn even when they leave a group.
    const Affine text_xf = doc.parent_xf(*doc.find(id)) * doc.text_xf(text_frame);
    std::vector<Item> made;
    for (const CollectedOutline& c : collected) {
        auto item = outline_item(doc, c, layer, text_xf);
        if (!item) return std::unexpected(item.error());
        made.push_back(std::move(*item));
    }
    if (auto removed = doc.remove_item(id); !removed) return std::unexpected(EngineError::from(removed.error()));
    Item replacement;
    if (made.size() == 1) {
        replacement = std::move(made.front());
    } else {
        auto group = Item::make(doc.take_id(), layer, Shape::Group, PathData{});
        if (!group) return std::unexpected(EngineError::from(group.error()));
        std::vector<base::Shared<Item>> members;
        for (Item& member : made) {
            // The group takes over the text transform, so its members go back to the identity.
            // Keeping both would apply it twice: a frame moved by 100 would show its outlines at
            // 200.
            member.xf = Affine{};
            members.push_back(base::Shared<Item>(std::move(member)));
        }
        if (auto grouped = group->set_group(std::move(members)); !grouped) {
            return std::unexpected(EngineError::from(grouped.error()));
        }
        if (auto set = group->set_xf(text_xf); !set) return std::unexpected(EngineError::from(set.error()));
        replacement = std::move(*group);
    }
    const ItemId result = replacement.id;
    // The frame's removal has freed its index, so inserting there gives the outlines the same
    // place in the stacking. A frame inside a group has no top-level index; its outlines go onto
    // the spread itself, which is why their transform includes the groups.
    if (auto inserted = doc.insert_item(place->spread, std::move(replacement), place->top_index); !inserted) {
        return std::unexpected(EngineError::from(inserted.error()));
    }
    return result;
}

// Items that aren't text frames are passed through unchanged and stay in the result. A text frame
// is listed under the id of its replacement, or left out when it had no drawn glyph.
Result create_outlines(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        std::vector<ItemId> listed;
        for (const ItemId id : *ids) {
            const Item* item = doc.item(id);
            if (!item) continue;
            const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item->content);
            if (!text) {
                listed.push_back(id);
                continue;
            }
            // `item` and `text` point at the frame that this call may remove, so the story id goes
            // in by value and neither pointer is used afterwards.
            auto replaced = outline_frame(doc, id, text->story);
            if (!replaced) return std::unexpected(replaced.error());
            if (*replaced) listed.push_back(**replaced);
        }
        base::json::Array out;
        for (const ItemId id : listed) out.push_back(Value(std::uint64_t{id}));
        sel = only_items(std::move(listed));
        return Value(Object{{"ids", Value(std::move(out))}});
    });
}

// --- gradient feather --------------------------------------------------------------------

Result gradient_feather(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "object.gradientFeather";
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const auto from = point_param(params, "from");
    const auto to = point_param(params, "to");
    // Parameters that are left out keep the item's present setting, except `on`, which falls back
    // to true. Targets without a placement are skipped, and the selection is not changed.
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (const ItemId id : *ids) {
            const auto place = spread_xf(doc, id);
            Item* item = place ? doc.item_mut(id) : nullptr;
            if (!item) continue;
            auto& effect = item->effects.make_mut().gradient_feather;
            effect.on = params.is_object() ? bool_param(params, "on").value_or(true) : true;
            if (const auto radial = bool_param(params, "radial")) effect.radial = *radial;
            if (const Value* angle = params.find("angle"); angle && angle->is_number()) {
                effect.angle = angle->as_f64();
                // An explicit angle replaces an earlier drag. When the same call also gives `from`
                // and `to`, the vector is set again further down, so the drag is kept beside the
                // new angle.
                effect.vector.reset();
            }
            if (const Value* start = params.find("start"); start && start->is_number()) {
                // Percent to fraction, held within 0 to 1: 40 becomes 0.4 and 150 becomes 1.0.
                effect.start = static_cast<float>(std::clamp(start->as_f64() / 100.0, 0.0, 1.0));
            }
            if (const Value* end = params.find("end"); end && end->is_number()) {
                effect.end = static_cast<float>(std::clamp(end->as_f64() / 100.0, 0.0, 1.0));
            }
            // Both ends are needed; one alone is ignored. They are stored in the item's own
            // coordinates, so each target gets its own vector from the same drag on the spread.
            if (from && to) {
                const auto inner = place->xf.inverse();
                if (!inner) return std::unexpected(bad(kCommand, std::string(object::kNotInvertible)));
                const Point a = inner->apply({from->x, from->y});
                const Point b = inner->apply({to->x, to->y});
                // A transform that is barely invertible can still send a point to infinity, so the
                // mapped points are checked as well.
                if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
                    return std::unexpected(bad(kCommand, std::string(object::kNotInvertible)));
                }
                // A drag with no length has no direction, so it leaves the former vector as it is.
                if (velmora_geom::distance(a, b) > 1e-6) effect.vector = std::array<double, 4>{a.x, a.y, b.x, b.y};
            }
        }
        return Value(Object{{"changed", Value(std::uint64_t{ids->size()})}});
    });
}

// --- scissors -------------------------------------------------------------------------------

Result split_path(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.split";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kCommand, "missing id"));
    const auto at = point_param(params, "at");
    if (!at) return std::unexpected(bad(kCommand, "missing at"));
    // Cuts the subpath nearest to `at`, at an anchor. A closed subpath stays in the item as an
    // open one; an open one leaves its first half there and its second half goes to a new item.
    // Other subpaths of the item are not touched.
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        if (auto ok = object::path_editable(doc, *id, kCommand); !ok) return std::unexpected(ok.error());
        const auto place = spread_xf(doc, *id);
        if (!place) return std::unexpected(missing_item_error(*id));
        // A copy, because the item's outline is replaced before the second half is built from the
        // original's look and transform.
        const Item original = *doc.item(*id);
        if (!std::holds_alternative<velmora_doc::item::Unassigned>(original.content)) {
            return std::unexpected(bad(kCommand, "only empty paths and frames can be cut"));
        }
        const auto inner = place->xf.inverse();
        if (!inner) return std::unexpected(bad(kCommand, std::string(object::kNotInvertible)));
        const auto hit = original.path.nearest(inner->apply({at->x, at->y}));
        if (!hit) return std::unexpected(bad(kCommand, "the object has no path"));
        SubPath cut = original.path.subpaths[hit->subpath];
        const std::size_t n = cut.anchors.size();
        std::size_t g = 0;
        // A cut within a thousandth of a segment's end uses the anchor already there, which avoids
        // a tiny leftover segment. The modulo matters for the closing segment of a closed path:
        // with 4 anchors, the end of segment 3 is anchor 0.
        if (hit->t < 0.001) {
            g = hit->segment;
        } else if (hit->t > 0.999) {
            g = (hit->segment + 1) % n;
        } else {
            g = cut.insert_anchor(hit->segment, hit->t);
        }
        std::vector<Anchor>& anchors = cut.anchors;
        SubPath first{{}, false};
        std::optional<SubPath> second;
        if (cut.closed) {
            // Turns the ring so that it starts and ends at the cut. Anchors A B C D cut at C
            // become C D A B C, where the repeated C keeps the former closing segment drawn. The
            // two outer handles are pulled onto their points, as no curve uses them any more.
            first.anchors.insert(first.anchors.end(), anchors.begin() + static_cast<std::ptrdiff_t>(g), anchors.end());
            first.anchors.insert(first.anchors.end(), anchors.begin(), anchors.begin() + static_cast<std::ptrdiff_t>(g));
            first.anchors.push_back(anchors[g]);
            first.anchors.front().in = first.anchors.front().p;
            first.anchors.back().out = first.anchors.back().p;
        } else {
            // Cutting an open path at its first or last anchor would leave a piece with a single
            // point. This is checked before the item is changed.
            if (g == 0 || g + 1 >= anchors.size()) return std::unexpected(bad(kCommand, "that's an end point"));
            // Both halves contain the cut anchor: A B C D cut at B gives A B and B C D. Each loses
            // the handle that pointed into the other half.
            first.anchors.assign(anchors.begin(), anchors.begin() + static_cast<std::ptrdiff_t>(g + 1));
            first.anchors.back().out = first.anchors.back().p;
            second = SubPath{{anchors.begin() + static_cast<std::ptrdiff_t>(g), anchors.end()}, false};
            second->anchors.front().in = second->anchors.front().p;
        }
        Item* item = doc.item_mut(*id);
        if (!item) return std::unexpected(missing_item_error(*id));
        PathData path = item->path;
        // Replaces just the subpath that was hit, so the rest of a compound path stays with the
        // original id.
        path.subpaths[hit->subpath] = std::move(first);
        if (auto stored = object::store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
        if (item->shape != Shape::GraphicLine) item->shape = Shape::Path;
        // The original id comes first, followed by the new piece if there is one. A closed path
        // that was opened returns a single id.
        std::vector<ItemId> result{*id};
        if (second) {
            auto piece = copy_with_new_id(doc, original, PathData{{std::move(*second)}});
            if (!piece) return std::unexpected(piece.error());
            piece->shape = Shape::Path;
            result.push_back(piece->id);
            if (auto inserted = doc.insert_item(place->spread, std::move(*piece), std::nullopt); !inserted) {
                return std::unexpected(EngineError::from(inserted.error()));
            }
        }
        base::json::Array out;
        for (const ItemId r : result) out.push_back(Value(std::uint64_t{r}));
        sel = only_items(std::move(result));
        return Value(Object{{"ids", Value(std::move(out))}});
    });
}

}  // namespace

// The one place where the path commands learn an item's position. The result is a snapshot:
// removing or inserting items can make its index stale, and moving the item or a group around it
// makes the map stale.
std::optional<Placement> spread_xf(const Document& doc, ItemId id) {
    const auto loc = doc.find(id);
    const Item* item = loc ? doc.item(id) : nullptr;
    if (!item) return std::nullopt;
    Placement place{loc->spread, doc.parent_xf(*loc) * item->xf, std::nullopt};
    // The location is a chain of indices from the spread inwards. A chain of {3} is the top-level
    // item 3, while {3, 0} lies inside that item and gets no top-level index.
    if (loc->path.size() == 1) place.top_index = loc->path[0];
    return place;
}

// Walks the spread and not the targets, which gives the stacking order and drops repeats: targets
// {7, 3, 7} on a spread holding 3, 5, 7 give {3, 7}. Items nested in groups are not searched, and
// the result may be empty. Groups themselves are returned, so callers that can't use them must
// filter.
std::vector<ItemId> members_in_order(const velmora_doc::page::Spread& spread, const std::vector<ItemId>& targets) {
    std::vector<ItemId> out;
    for (const auto& item : spread.items) {
        if (std::ranges::find(targets, item->id) != targets.end()) out.push_back(item->id);
    }
    return out;
}

// For callers that need just the inverse. A command that already holds a Placement inverts its
// `xf` directly and reports kNotInvertible itself.
std::expected<Affine, EngineError> inverse_of(const Document& doc, ItemId id, std::string_view command) {
    const auto place = spread_xf(doc, id);
    if (!place) return std::unexpected(missing_item_error(id));
    const auto inverse = place->xf.inverse();
    if (!inverse) return std::unexpected(bad(command, std::string(object::kNotInvertible)));
    return *inverse;
}

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const CommandSpec> specs() { return kPathsSpecs; }

}  // namespace velmora_engine::cmd::paths
