// The "Object" › "Select" commands, which move the selection through the
// stacking order of a spread, out of and into groups and frames and among the
// members of a group; and "Object" › "Convert Shape".
#include "engine/cmd/object/select.hpp"

#include <algorithm>

#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace velmora_engine::cmd::select {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using velmora_doc::page::Spread;
using velmora_geom::corners::CornerShape;

// Where an item lies: its spread and the indexes down to it through groups.
struct Placed {
    // Points into the document, so a Placed must not be kept across a change to it.
    const Spread* spread = nullptr;
    // The first index counts in the spread's items, each further one in the group reached so far:
    // {3, 1} is the second member of the group at top-level index 3.
    std::vector<std::size_t> path;
};

// Searches the ordinary spreads first, then the parent spreads; nullopt when the id is in neither.
std::optional<Placed> place_of(const Document& doc, ItemId id) {
    for (const velmora_doc::SpreadList* list : {&doc.spreads, &doc.parents}) {
        for (const auto& spread : *list) {
            // Made anew for each spread, so that a search that failed leaves nothing behind in the
            // path.
            Placed placed{&*spread, {}};
            if (velmora_doc::edit::find_in(spread->items, id, placed.path)) return placed;
        }
    }
    return std::nullopt;
}

// The group holding the item at `placed` (null for a top-level item).
const Item* holding_group(const Placed& placed) {
    if (placed.path.size() < 2) return nullptr;
    const Item* group = &*placed.spread->items[placed.path[0]];
    // Stops one index short, because the last one is the item itself: for {3, 1, 4} it goes from
    // top-level item 3 to its member 1 and answers that. Each item passed on the way has a group,
    // since the search came down through it, so group() is not tested for null.
    for (std::size_t k = 1; k + 1 < placed.path.size(); ++k) group = &*group->group()->items[placed.path[k]];
    return group;
}

// The spread's top-level items that take part, back to front: the layers from
// the last in the list to the first, each layer's items in list order.
std::vector<ItemId> stacked_candidates(const Document& doc, const Spread& spread) {
    // With layers A, B and items a1, b1, a2 the result is b1, a1, a2: B is last in the layer list
    // and so lies at the back. Index 0 is the backmost item and the last index the frontmost.
    std::vector<ItemId> out;
    const auto& layers = *doc.layers;
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (!layer->visible || layer->locked) continue;
        for (const auto& item : spread.items) {
            if (item->layer == layer->id && !item->hidden && !item->locked) out.push_back(item->id);
        }
    }
    return out;
}

// Replaces the whole selection with one item and bumps the revision, writing to the state directly
// and not through session.edit. With `content` set, the id is still that of the frame, and the
// flag says that its graphic is meant.
Value select_one(DocState& state, ItemId id, bool content) {
    Selection sel;
    sel.items.push_back(id);
    sel.content = content;
    state.selection = std::move(sel);
    state.bump_revision();
    return Value(Object{{"id", id}});
}

// Where several items are selected, only the first one steers these commands; the others drop out
// once select_one replaces the selection.
std::optional<ItemId> first_selected(const DocState& state) {
    if (state.selection.items.empty()) return std::nullopt;
    return state.selection.items.front();
}

Result first_above(Session& session, const Value&) { return select_stacked(session, Stacked::FirstAbove); }
Result next_above(Session& session, const Value&) { return select_stacked(session, Stacked::NextAbove); }
Result next_below(Session& session, const Value&) { return select_stacked(session, Stacked::NextBelow); }
Result last_below(Session& session, const Value&) { return select_stacked(session, Stacked::LastBelow); }
// "Next" is one place further back, which is a lower index in the group.
Result next_in_group(Session& session, const Value&) { return select_sibling(session, +1); }
Result previous_in_group(Session& session, const Value&) { return select_sibling(session, -1); }

// Goes up one step per call. From a graphic inside a grouped frame, the first call selects the
// frame, the second the group, and a third answers null and leaves the selection alone if that
// group is at the top level.
Result container(Session& session, const Value&) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto subject = first_selected(*state);
    if (!subject) return Value();
    // The graphic and its frame share one id, so going out to the frame only clears the flag.
    if (state->selection.content) return select_one(*state, *subject, false);
    const auto placed = place_of(*state->doc, *subject);
    const Item* group = placed ? holding_group(*placed) : nullptr;
    if (!group) return Value();
    return select_one(*state, group->id, false);
}

// The way back down from container. Null, with the selection unchanged, when the item is gone or
// holds neither a graphic nor a group with members.
Result content(Session& session, const Value&) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto subject = first_selected(*state);
    const Item* item = subject ? state->doc->item(*subject) : nullptr;
    if (!item) return Value();
    if (std::holds_alternative<velmora_doc::item::Graphic>(item->content)) return select_one(*state, item->id, true);
    if (const auto* group = item->group(); group && !group->items.empty()) {
        // Members are listed back to front, so this is the backmost one.
        return select_one(*state, group->items.front()->id, false);
    }
    return Value();
}

// The names convert accepts. A new name also needs its own branch there: one added only here would
// reach the last branch and be handled as an open path.
constexpr std::string_view kShapeNames[] = {"rectangle",      "roundedRectangle", "beveledRectangle",
                                            "inverseRoundedRectangle", "ellipse", "triangle", "polygon", "line",
                                            "orthogonalLine", "openPath",         "closedPath"};

velmora_geom::corners::CornerOptions corners_all(CornerShape shape, double size) {
    velmora_geom::corners::CornerOptions options;
    for (auto& corner : options.corners) corner = {shape, size};
    return options;
}

}  // namespace

// Finds the spread and the current item, lists the candidates back to front, then picks an index
// by mode. The ends do not wrap, unlike in select_sibling.
Result select_stacked(Session& session, Stacked mode) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const Spread* spread = nullptr;
    std::optional<ItemId> current;
    if (const auto subject = first_selected(*state)) {
        if (const auto placed = place_of(doc, *subject)) {
            spread = placed->spread;
            // An item inside a group is stood for by its outermost ancestor, since only top-level
            // items are candidates.
            current = spread->items[placed->path.front()]->id;
        }
    }
    // Reached when nothing is selected or the selected id is no longer in the document.
    if (!spread) {
        if (!doc.spreads.empty()) {
            spread = &*doc.spreads[0];
        } else if (!doc.parents.empty()) {
            spread = &*doc.parents[0];
        } else {
            return std::unexpected(bad("select", "no spread"));
        }
    }
    const std::vector<ItemId> candidates = stacked_candidates(doc, *spread);
    if (candidates.empty()) return Value();
    const std::size_t n = candidates.size();
    // The current item can be absent from the candidates, for instance when it or its layer is
    // locked. `placed` is then false and `j` means nothing.
    const auto found = current ? std::find(candidates.begin(), candidates.end(), *current) : candidates.end();
    const bool placed = found != candidates.end();
    const std::size_t j = placed ? static_cast<std::size_t>(found - candidates.begin()) : 0;
    std::size_t chosen = 0;
    switch (mode) {
    case Stacked::FirstAbove: chosen = n - 1; break;
    // With four candidates, index 3 stays at 3. Without a current candidate, going up starts at
    // the back.
    case Stacked::NextAbove: chosen = placed ? std::min(j + 1, n - 1) : 0; break;
    // Zero is tested first because the index is unsigned and 0 - 1 would wrap to a huge value.
    // Without a current candidate, going down starts at the front.
    case Stacked::NextBelow: chosen = placed ? (j == 0 ? 0 : j - 1) : n - 1; break;
    case Stacked::LastBelow: chosen = 0; break;
    }
    return select_one(*state, candidates[chosen], false);
}

// Hidden and locked members are not skipped here, unlike in select_stacked. The group holds at
// least the selected item, so `n` is never zero, and an only member selects itself again.
Result select_sibling(Session& session, int step) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto subject = first_selected(*state);
    const auto placed = subject ? place_of(*state->doc, *subject) : std::nullopt;
    const Item* group = placed ? holding_group(*placed) : nullptr;
    if (!group) return Value();
    const auto& members = group->group()->items;
    const auto n = static_cast<std::int64_t>(members.size());
    const auto k = static_cast<std::int64_t>(placed->path.back());
    // Signed, because % keeps the sign of the left side: from index 0 of 3 with step +1, -1 % 3 is
    // -1, and adding 3 gives 2, the frontmost member.
    const std::int64_t index = (((k - step) % n) + n) % n;
    return select_one(*state, members[static_cast<std::size_t>(index)]->id, false);
}

// Everything that can be refused comes before the item's first change, so an item that is refused
// keeps its path, shape and corners.
std::expected<void, std::string> convert(Item& item, std::string_view to, std::uint32_t sides, double inset) {
    if (std::find(std::begin(kShapeNames), std::end(kShapeNames), to) == std::end(kShapeNames)) {
        return std::unexpected(fmt::format("unknown shape `{}`", to));
    }
    const bool text_frame = std::holds_alternative<velmora_doc::item::TextFrame>(item.content);
    const bool line = to == "line" || to == "orthogonalLine";
    if (text_frame && line) return std::unexpected("a text frame can't become a line");
    if (text_frame && to == "openPath") return std::unexpected("a text frame needs a closed path");

    const velmora_geom::Rect b = item.path.bounds().value_or(velmora_geom::Rect{});
    namespace shapes = velmora_geom::shapes;
    velmora_geom::path::PathData outline;
    Shape shape = Shape::Rectangle;
    auto corners = corners_all(CornerShape::none, 0.0);
    // The suffix has a capital R and does not match plain "rectangle", so that name is tested by
    // itself.
    if (to == "rectangle" || to.ends_with("Rectangle")) {
        outline = shapes::rectangle(b);
        if (to != "rectangle") {
            // A sixth of the shorter side, kept between 1 and 12: a box of 120 by 60 gets 10, one
            // of 200 by 150 gets 12 and not 25. The outline stays a plain rectangle; the corner
            // effect is stored beside it in the item's corner options.
            const double size = std::clamp(std::min(b.x1 - b.x0, b.y1 - b.y0) / 6.0, 1.0, 12.0);
            const CornerShape corner = to == "roundedRectangle"   ? CornerShape::rounded
                                       : to == "beveledRectangle" ? CornerShape::bevel
                                                                  : CornerShape::inverseRounded;
            corners = corners_all(corner, size);
        }
    } else if (to == "ellipse") {
        outline = shapes::ellipse(b);
        shape = Shape::Oval;
    } else if (to == "triangle" || to == "polygon") {
        // A triangle ignores the preferences: three sides and no inset.
        outline = to == "triangle" ? object::polygon_in(b, 3, 0.0) : object::polygon_in(b, sides, inset);
        shape = Shape::Polygon;
    } else if (to == "line") {
        outline = shapes::line({b.x0, b.y0}, {b.x1, b.y1});
        shape = Shape::GraphicLine;
    } else if (to == "orthogonalLine") {
        // Runs along the longer side through the middle of the box; a square box gives a
        // horizontal line.
        if (b.x1 - b.x0 >= b.y1 - b.y0) {
            const double m = (b.y0 + b.y1) / 2;
            outline = shapes::line({b.x0, m}, {b.x1, m});
        } else {
            const double m = (b.x0 + b.x1) / 2;
            outline = shapes::line({m, b.y0}, {m, b.y1});
        }
        shape = Shape::GraphicLine;
    } else {
        // Keeps the points and only opens or closes every subpath, so the corner options are kept
        // too. All other shapes replace them.
        outline = item.path;
        for (auto& subpath : outline.subpaths) subpath.closed = to == "closedPath";
        shape = Shape::Path;
        corners = item.corners;
    }
    // set_path can fail, so shape and corners follow only once the new path is in place.
    if (auto set = item.set_path(std::move(outline)); !set) return std::unexpected(std::string(set.error().text()));
    item.shape = shape;
    item.corners = corners;
    return {};
}

Result convert_shape(Session& session, const Value& params) {
    const auto to = str_param(params, "to");
    if (!to) return std::unexpected(bad("object.convertShape", "`to` required"));
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    // The preferences are read once before the edit, so all items get the same side count and
    // inset.
    const std::uint32_t sides = session.prefs.polygon_side_count();
    const double inset = session.prefs.star_inset;
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::uint64_t changed = 0;
        for (ItemId id : *ids) {
            const Item* found = doc.item(id);
            // Ids that are not found and groups are passed over without an error and are not
            // counted in the answer.
            if (!found || found->shape == Shape::Group) continue;
            if (auto done = convert(*doc.item_mut(id), *to, sides, inset); !done) {
                // The first item refused ends the loop and fails the whole command.
                return std::unexpected(bad("object.convertShape", done.error()));
            }
            ++changed;
        }
        return object::changed_json(changed);
    });
}

namespace {

// Commands that only move the selection leave `undo` unset; convertShape changes items and sets
// it. The four stacking commands need just a document, as they can start from an empty selection,
// while the rest need something selected. Initialisers have to follow the order of CommandSpec's
// members, so `shortcut` stays before `name`.
constexpr CommandSpec kSelectSpecs[] = {
    {.shortcut = "Cmd+Alt+Shift+]",
     .name = "select.firstAbove",
     .label = "First Object Above",
     .menu = menus::kMenuObjectSelect,
     .params = "{} — the frontmost object on the spread (layers included)",
     .enabled = &cmd::has_doc,
     .run = &first_above,
     .record = true},
    {.shortcut = "Cmd+Alt+]",
     .name = "select.nextAbove",
     .label = "Next Object Above",
     .menu = menus::kMenuObjectSelect,
     .params = "{}",
     .enabled = &cmd::has_doc,
     .run = &next_above,
     .record = true},
    {.shortcut = "Cmd+Alt+[",
     .name = "select.nextBelow",
     .label = "Next Object Below",
     .menu = menus::kMenuObjectSelect,
     .params = "{}",
     .enabled = &cmd::has_doc,
     .run = &next_below,
     .record = true},
    {.shortcut = "Cmd+Alt+Shift+[",
     .name = "select.lastBelow",
     .label = "Last Object Below",
     .menu = menus::kMenuObjectSelect,
     .params = "{} — the backmost object on the spread",
     .enabled = &cmd::has_doc,
     .run = &last_below,
     .record = true},
    {.name = "select.container",
     .label = "Container",
     .menu = menus::kMenuObjectSelect,
     .params = "{} — the group or frame holding the selection",
     .enabled = &cmd::has_selection,
     .run = &container,
     .record = true},
    {.name = "select.content",
     .label = "Content",
     .menu = menus::kMenuObjectSelect,
     .params = "{} — the graphic in a frame, or the first object in a group",
     .enabled = &cmd::has_selection,
     .run = &content,
     .record = true},
    {.name = "select.nextInGroup",
     .label = "Next Object in Group",
     .menu = menus::kMenuObjectSelect,
     .params = "{}",
     .enabled = &cmd::has_selection,
     .run = &next_in_group,
     .record = true},
    {.name = "select.previousInGroup",
     .label = "Previous Object in Group",
     .menu = menus::kMenuObjectSelect,
     .params = "{}",
     .enabled = &cmd::has_selection,
     .run = &previous_in_group,
     .record = true},
    {.name = "object.convertShape",
     .label = "Convert Shape",
     .menu = menus::kMenuObjectConvertShape,
     .params = "{to: rectangle|roundedRectangle|beveledRectangle|inverseRoundedRectangle|ellipse|triangle|polygon|line|orthogonalLine|openPath|closedPath, ids?}",
     .enabled = &cmd::has_selection,
     .run = &convert_shape,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kSelectSpecs; }

}  // namespace velmora_engine::cmd::select
