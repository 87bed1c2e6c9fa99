// The anchor commands: adding, deleting and converting single anchors,
// converting many at once, erasing and smoothing stretches of a path, and
// joining or closing open paths. Positions come in spread coordinates and are
// stored in the item's own.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "doc/item/item.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/path_edit.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/edit_path.hpp"

namespace velmora_engine::cmd::anchors {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::path::Anchor;
using velmora_geom::path::AnchorKind;
using velmora_geom::path::PathData;
using velmora_geom::path::SubPath;
using object::edited_kind;
using object::path_editable;
using object::store_path;

// Only the type changes here, from the parameter helpers' Point to the geometry one. The values
// are still spread coordinates and must pass through to_inner before they are compared with a
// path.
Point point_of_param(const cmd::Point& p) { return {p.x, p.y}; }

// (item, sub-path, anchor) of the commands that address one anchor.
struct AnchorAddress {
    ItemId id = 0;
    std::size_t subpath = 0;
    std::size_t anchor = 0;
};

// `id` and `anchor` are required while `subpath` falls back to 0, so {id: 7, anchor: 2} means
// anchor 2 of the first sub-path. The indexes aren't compared with a path yet; check_address does
// that inside the edit, where the item is at hand.
std::expected<AnchorAddress, EngineError> anchor_param(const Value& params, std::string_view command) {
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(command, "missing id"));
    const auto anchor = id_param(params, "anchor");
    if (!anchor) return std::unexpected(bad(command, "missing anchor"));
    return AnchorAddress{*id, static_cast<std::size_t>(id_param(params, "subpath").value_or(0)),
                         static_cast<std::size_t>(*anchor)};
}

// The index checks of the single-anchor commands.
std::expected<void, EngineError> check_address(const PathData& path, const AnchorAddress& at,
                                               std::string_view command) {
    // This test has to come first, since the next one indexes with the sub-path. With four anchors
    // the valid indexes are 0 to 3, and 4 is refused.
    if (at.subpath >= path.subpaths.size()) return std::unexpected(bad(command, "no such subpath"));
    if (at.anchor >= path.subpaths[at.subpath].anchors.size()) return std::unexpected(bad(command, "no such anchor"));
    return {};
}

// One handle standing away from the point is enough, so an anchor with a handle on a single side
// counts. convert_anchor uses this to choose its toggle direction, convert_points to decide
// whether the anchor's own handles can be kept.
bool has_handle(const Anchor& a) {
    return !velmora_geom::path::is_retracted(a.in, a.p) || !velmora_geom::path::is_retracted(a.out, a.p);
}

EngineError item_missing(ItemId id) { return EngineError::from(velmora_doc::DocError::no_such_item(id)); }

// Declared ahead because the constexpr table takes the addresses of these functions before their
// bodies appear.
Result add_anchor(Session& session, const Value& params);
Result delete_anchor(Session& session, const Value& params);
Result convert_anchor(Session& session, const Value& params);
Result erase_path(Session& session, const Value& params);
Result smooth_path(Session& session, const Value& params);
Result join_paths(Session& session, const Value& params);
Result convert_points(Session& session, const Value& params);

// Commands that name one item by `id` need only a document. path.join and path.convertPoints can
// work from the selection instead, and are enabled by it. Erase and smooth have separate handlers
// that lead into the same function.
constexpr CommandSpec kAnchorsSpecs[] = {
    {.name = "path.addAnchor",
     .label = "Add Anchor Point",
     .params = "{id, at: [x,y] (spread coords; the nearest point on the path), tolerance?: pt (default 4)} → {subpath, anchor}",
     .enabled = &cmd::has_doc,
     .run = &add_anchor,
     .record = true,
     .undo = true},
    {.name = "path.deleteAnchor",
     .label = "Delete Anchor Point",
     .params = "{id, subpath, anchor} — removes the point (and the object when no path is left)",
     .enabled = &cmd::has_doc,
     .run = &delete_anchor,
     .record = true,
     .undo = true},
    {.name = "path.convertAnchor",
     .label = "Convert Direction Point",
     .params = "{id, subpath, anchor, to?: [x,y] (spread coords: drag out symmetric handles to there), corner?: bool} — without `to`, a smooth point becomes a corner and a corner gets smooth handles",
     .enabled = &cmd::has_doc,
     .run = &convert_anchor,
     .record = true,
     .undo = true},
    {.name = "path.erase",
     .label = "Erase",
     .params = "{id, points: [[x,y], …] (spread coords: the Erase tool's drag), tolerance?: pt (default 4)} — removes the stretch of path the drag ran along",
     .enabled = &cmd::has_doc,
     .run = &erase_path,
     .record = true,
     .undo = true},
    {.name = "path.smooth",
     .label = "Smooth",
     .params = "{id, points: [[x,y], …] (spread coords), tolerance?: pt (default 4)} — re-fits the stretch the drag ran along with fewer, smoother anchors",
     .enabled = &cmd::has_doc,
     .run = &smooth_path,
     .record = true,
     .undo = true},
    {.name = "path.join",
     .label = "Join",
     .menu = menus::kMenuObjectPaths,
     .params = "{ids?} — one open path: closes it; two open paths: joins them where their ends are nearest (coincident ends become one point) into the first, and removes the second → {id}",
     .enabled = &cmd::has_selection,
     .run = &join_paths,
     .record = true,
     .undo = true},
    {.name = "path.convertPoints",
     .label = "Convert Point",
     .params = "{kind: plain|corner|smooth|symmetrical, ids?} — the Direct Selection tool's selected points, or every point of the selected paths: plain (no direction handles), corner (independent handles), smooth (collinear handles), symmetrical (collinear, equal length) → {converted}",
     .enabled = &cmd::has_selection,
     .run = &convert_points,
     .record = true,
     .undo = true},
};

// --- single anchors ----------------------------------------------------------------

Result add_anchor(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.addAnchor";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kCommand, "missing id"));
    const auto at = point_param(params, "at");
    if (!at) return std::unexpected(bad(kCommand, "missing at"));
    // Measured in spread units, like `at`; it is converted to the item's units before the
    // comparison with the hit distance.
    const double tolerance = f64_or(params, "tolerance", 4.0);
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto ok = path_editable(doc, *id, kCommand); !ok) return std::unexpected(ok.error());
        const auto inner = to_inner(doc, *id, kCommand);
        if (!inner) return std::unexpected(inner.error());
        Item* item = doc.item_mut(*id);
        if (!item) return std::unexpected(item_missing(*id));
        const auto hit = item->path.nearest(inner->apply(point_of_param(*at)));
        if (!hit) return std::unexpected(bad(kCommand, "the object has no path"));
        // The distance is in item units, so the tolerance has to be scaled to match. For an item
        // placed at 200% the inner scale is 0.5, and a tolerance of 4 allows a distance of 2 in
        // the item's own coordinates.
        if (hit->distance > tolerance * inner_scale(*inner)) return std::unexpected(bad(kCommand, "not on the path"));
        // The change is made on a copy, so nothing reaches the item's path before store_path is
        // called with the finished result.
        PathData path = item->path;
        // A hit at t = 0 or t = 1 lies on an existing anchor. Clamping keeps the split inside the
        // segment, so a click right on an anchor adds a point just beside it instead of cutting
        // off a piece with no length.
        const std::size_t added =
            path.subpaths[hit->subpath].insert_anchor(hit->segment, std::clamp(hit->t, 0.0001, 0.9999));
        if (auto stored = store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
        edited_kind(*item);
        return Value(Object{{"anchor", Value(std::uint64_t{added})}, {"subpath", Value(std::uint64_t{hit->subpath})}});
    });
}

Result delete_anchor(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.deleteAnchor";
    const auto at = anchor_param(params, kCommand);
    if (!at) return std::unexpected(at.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        if (auto ok = path_editable(doc, at->id, kCommand); !ok) return std::unexpected(ok.error());
        Item* item = doc.item_mut(at->id);
        if (!item) return std::unexpected(item_missing(at->id));
        if (auto ok = check_address(item->path, *at, kCommand); !ok) return std::unexpected(ok.error());
        PathData path = item->path;
        SubPath& sp = path.subpaths[at->subpath];
        const std::size_t before = sp.anchors.size();
        sp.anchors.erase(sp.anchors.begin() + static_cast<std::ptrdiff_t>(at->anchor));
        // `before` is the count ahead of the removal. From two anchors at most one is left, which
        // spans no segment, so the whole sub-path goes. From three, two are left and the sub-path
        // becomes open. With four or more the closed flag stays as it was.
        if (before <= 2) {
            // `sp` must not be used past this point: the erase shifts later sub-paths down, so the
            // reference no longer means the edited one.
            path.subpaths.erase(path.subpaths.begin() + static_cast<std::ptrdiff_t>(at->subpath));
        } else if (before == 3) {
            sp.closed = false;
        }
        // An item without any sub-path is removed, and its id is taken out of the selection so
        // that no removed item stays selected. `deleted` is true only in this case, not when a
        // single sub-path went and others remain.
        if (path.subpaths.empty()) {
            if (auto removed = doc.remove_item(at->id); !removed) return std::unexpected(EngineError::from(removed.error()));
            std::erase(sel.items, at->id);
            return Value(Object{{"deleted", Value(true)}});
        }
        if (auto stored = store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
        edited_kind(*item);
        return Value(Object{{"deleted", Value(false)}});
    });
}

Result convert_anchor(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.convertAnchor";
    const auto at = anchor_param(params, kCommand);
    if (!at) return std::unexpected(at.error());
    const auto to = point_param(params, "to");
    const auto corner = bool_param(params, "corner");
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto ok = path_editable(doc, at->id, kCommand); !ok) return std::unexpected(ok.error());
        // Only a drag needs the spread-to-item map: without one, an item that
        // cannot be mapped still converts.
        std::optional<Affine> inner;
        // The mapping is resolved before the item is changed, so a failure here leaves the anchor
        // as it was.
        if (to) {
            auto found = to_inner(doc, at->id, kCommand);
            if (!found) return std::unexpected(found.error());
            inner = *found;
        }
        Item* item = doc.item_mut(at->id);
        if (!item) return std::unexpected(item_missing(at->id));
        if (auto ok = check_address(item->path, *at, kCommand); !ok) return std::unexpected(ok.error());
        PathData path = item->path;
        SubPath& sp = path.subpaths[at->subpath];
        Anchor& a = sp.anchors[at->anchor];
        // A drag target wins over `corner`. Without one, an explicit `corner` decides, and when
        // that is missing too the anchor toggles: one with a handle becomes a corner, one without
        // gets automatic handles.
        if (inner) {
            const Point out = inner->apply(point_of_param(*to));
            // The incoming handle mirrors the outgoing one through the point: with p at (10,10)
            // and the drag ending at (14,10), it lands at (6,10).
            a = {a.p, a.p - (out - a.p), out, AnchorKind::Smooth};
        } else if (corner.value_or(has_handle(a))) {
            a = Anchor::corner(a.p);
        } else {
            a = velmora_geom::edit_path::smooth_auto(sp.anchors, at->anchor, sp.closed);
        }
        // Read now, because `a` refers into `path`, which the next line moves from.
        const bool smooth = a.kind == AnchorKind::Smooth;
        if (auto stored = store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
        edited_kind(*item);
        return Value(Object{{"kind", Value(smooth ? "smooth" : "corner")}});
    });
}

// --- erase and smooth ----------------------------------------------------------------

// A place where the drag came within the tolerance of the path.
struct DragHit {
    // Tells which sub-path `at` belongs to; positions of different sub-paths can't be compared
    // with each other.
    std::size_t subpath = 0;
    velmora_geom::edit_path::PathPosition at;
};

// Projects the drag points onto the path, picks the sub-path they hit most, and erases or re-fits
// the stretch between the lowest and the highest hit position there. The direction of the drag
// therefore makes no difference. Hits on other sub-paths are dropped, so one call edits one
// sub-path.
Result erase_or_smooth(Session& session, const Value& params, bool erase) {
    const std::string_view command = erase ? "path.erase" : "path.smooth";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(command, "missing id"));
    const double tolerance = f64_or(params, "tolerance", 4.0);
    std::vector<Point> drag;
    // Entries that aren't a pair of numbers are skipped, and values after the second are ignored.
    // A missing or unusable list leaves the drag empty, which is reported inside the edit as a
    // drag that didn't touch the path.
    if (const Value* points = params.find("points"); points && points->is_array()) {
        for (const Value& v : points->as_array()) {
            const auto* pair = v.if_array();
            if (!pair || pair->size() < 2 || !(*pair)[0].is_number() || !(*pair)[1].is_number()) continue;
            drag.push_back({(*pair)[0].as_f64(), (*pair)[1].as_f64()});
        }
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (auto ok = path_editable(doc, *id, command); !ok) return std::unexpected(ok.error());
        const auto inner = to_inner(doc, *id, command);
        if (!inner) return std::unexpected(inner.error());
        Item* item = doc.item_mut(*id);
        if (!item) return std::unexpected(item_missing(*id));
        // The tolerance in item units. It limits how far a drag point may lie from the path, and
        // smoothing also receives it as its fitting tolerance.
        const double limit = tolerance * inner_scale(*inner);
        std::vector<DragHit> hits;
        // Only the given points are tested, not the lines between them. Points beyond the limit
        // are ignored, so a drag may begin or end away from the path.
        for (const Point& q : drag) {
            const auto hit = item->path.nearest(inner->apply(q));
            if (hit && hit->distance <= limit) hits.push_back({hit->subpath, {hit->segment, hit->t}});
        }
        // The steps below rely on this check: `counts` needs at least one entry, and `start` and
        // `end` are only set if there is a hit.
        if (item->path.subpaths.empty() || hits.empty()) {
            return std::unexpected(bad(command, "the drag didn't touch the path"));
        }
        // The sub-path with the most hits (the highest index on ties).
        std::vector<std::size_t> counts(item->path.subpaths.size(), 0);
        for (const DragHit& h : hits) ++counts[h.subpath];
        std::size_t edited = 0;
        // For counts of 3, 5 and 5 this ends on index 2. The winner has at least one hit, because
        // `hits` isn't empty.
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] >= counts[edited]) edited = i;
        }
        std::optional<velmora_geom::edit_path::PathPosition> start;
        std::optional<velmora_geom::edit_path::PathPosition> end;
        // Finds the lowest and highest position among the winner's hits. A single hit sets both to
        // the same position.
        for (const DragHit& h : hits) {
            if (h.subpath != edited) continue;
            if (!start || h.at.value() < start->value()) start = h.at;
            if (!end || h.at.value() >= end->value()) end = h.at;
        }
        PathData path = item->path;
        // Taken by value because the erase branch removes the original from the vector before the
        // pieces go in.
        const SubPath copy = path.subpaths[edited];
        const auto where = path.subpaths.begin() + static_cast<std::ptrdiff_t>(edited);
        if (erase) {
            std::vector<SubPath> pieces = velmora_geom::edit_path::erase(copy, *start, *end);
            path.subpaths.erase(where);
            // The insert position is worked out again, since erasing made `where` invalid. The
            // pieces take the old slot, so the other sub-paths keep their order; with no pieces
            // the sub-path simply disappears.
            path.subpaths.insert(path.subpaths.begin() + static_cast<std::ptrdiff_t>(edited), pieces.begin(),
                                 pieces.end());
        } else {
            *where = velmora_geom::edit_path::smooth(copy, *start, *end, limit);
        }
        if (path.subpaths.empty()) {
            if (auto removed = doc.remove_item(*id); !removed) return std::unexpected(EngineError::from(removed.error()));
            return Value(Object{{"deleted", Value(true)}});
        }
        // Counted before the path is moved into store_path.
        const std::uint64_t count = path.subpaths.size();
        if (auto stored = store_path(*item, std::move(path)); !stored) return std::unexpected(stored.error());
        edited_kind(*item);
        return Value(Object{{"subpaths", Value(count)}});
    });
}

Result erase_path(Session& session, const Value& params) { return erase_or_smooth(session, params, true); }
Result smooth_path(Session& session, const Value& params) { return erase_or_smooth(session, params, false); }

// --- joining -----------------------------------------------------------------------------

// The first open sub-path of two or more anchors.
std::optional<std::size_t> joinable_subpath(const PathData& path) {
    // Closed sub-paths and single points are passed over, since neither offers two ends to join.
    // An empty result makes join_two refuse the pair.
    for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
        if (!path.subpaths[i].closed && path.subpaths[i].anchors.size() >= 2) return i;
    }
    return std::nullopt;
}

// Closes every open sub-path with two or more anchors, not just the first. Anchors are neither
// moved nor merged, even where the ends coincide. The flags are set directly on the item, and the
// error is returned only when no flag was changed.
Result close_one(Document& doc, ItemId id) {
    constexpr std::string_view kCommand = "path.join";
    Item* item = doc.item_mut(id);
    if (!item) return std::unexpected(item_missing(id));
    std::uint64_t closed = 0;
    for (SubPath& sp : item->path.subpaths) {
        if (sp.closed || sp.anchors.size() < 2) continue;
        sp.closed = true;
        ++closed;
    }
    if (closed == 0) return std::unexpected(bad(kCommand, "the path is already closed"));
    edited_kind(*item);
    return Value(Object{{"closed", Value(closed)}, {"id", Value(std::uint64_t{id})}});
}

// Extends A's first joinable sub-path with B's, then removes B. A keeps its id and placement, so
// B's geometry has to be converted into A's coordinates before any distance is measured.
Result join_two(Document& doc, Selection& sel, ItemId a_id, ItemId b_id) {
    constexpr std::string_view kCommand = "path.join";
    const Item* a_item = doc.item(a_id);
    const Item* b_item = doc.item(b_id);
    if (!a_item) return std::unexpected(item_missing(a_id));
    if (!b_item) return std::unexpected(item_missing(b_id));
    const auto ia = joinable_subpath(a_item->path);
    const auto ib = joinable_subpath(b_item->path);
    if (!ia || !ib) return std::unexpected(bad(kCommand, "select two open paths"));
    // B's points go through its own placement to the spread, then into A.
    const auto to_a = to_inner(doc, a_id, kCommand);
    if (!to_a) return std::unexpected(to_a.error());
    const auto b_place = paths::spread_xf(doc, b_id);
    if (!b_place) return std::unexpected(item_missing(b_id));
    // Suppose A is shifted by (40,0) and B by (100,0), with no scaling: B's point (5,0) is (105,0)
    // on the spread and (65,0) in A.
    const Affine b_to_a = *to_a * b_place->xf;
    SubPath copy = b_item->path.subpaths[*ib];
    for (Anchor& anchor : copy.anchors) {
        // Handles are stored as absolute positions, not as offsets from the point, so they take
        // the same mapping as the point itself.
        anchor = {b_to_a.apply(anchor.p), b_to_a.apply(anchor.in), b_to_a.apply(anchor.out), anchor.kind};
    }
    Item* target = doc.item_mut(a_id);
    if (!target) return std::unexpected(item_missing(a_id));
    PathData path = target->path;
    if (*ia >= path.subpaths.size()) return std::unexpected(bad(kCommand, "no such subpath"));
    SubPath& own = path.subpaths[*ia];
    // Guards the front() and back() calls that follow, which are undefined on an empty vector.
    if (own.anchors.empty() || copy.anchors.empty()) return std::unexpected(bad(kCommand, "select two open paths"));
    // The nearest pair of ends; ties go to the earlier pair.
    const std::array<std::pair<bool, bool>, 4> pairs = {{{true, false}, {true, true}, {false, false}, {false, true}}};
    std::size_t best = 0;
    double best_distance = 0.0;
    // In a pair, `first` stands for A's last anchor when true and its first when false; `second`
    // says the same of B's copy. The pair {true, false} is A's end against B's start, the one
    // arrangement that needs no reversal.
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const Point from = pairs[k].first ? own.anchors.back().p : own.anchors.front().p;
        const Point to = pairs[k].second ? copy.anchors.back().p : copy.anchors.front().p;
        const double d = velmora_geom::distance(from, to);
        if (k == 0 || d < best_distance) {
            best = k;
            best_distance = d;
        }
    }
    // After these two lines A's end always meets the copy's start. If A's start and B's end were
    // nearest, both are reversed.
    if (!pairs[best].first) own.reverse();
    if (pairs[best].second) copy.reverse();
    Anchor& last = own.anchors.back();
    std::size_t next = 0;
    // Ends closer than 0.01 in A's units become one anchor, with A's incoming and B's outgoing
    // handle, and B's first anchor is skipped. Otherwise both stay and a new segment bridges the
    // gap. Paths of three and four anchors thus give six anchors when merged and seven when not.
    if (velmora_geom::distance(last.p, copy.anchors.front().p) < 0.01) {
        last = Anchor::with_handles(last.p, last.in, copy.anchors.front().out);
        next = 1;
    }
    // The insert may reallocate the vector, so `last` must not be used after it.
    own.anchors.insert(own.anchors.end(), copy.anchors.begin() + static_cast<std::ptrdiff_t>(next), copy.anchors.end());
    if (auto stored = store_path(*target, std::move(path)); !stored) return std::unexpected(stored.error());
    edited_kind(*target);
    // B is removed only after A's new path has been stored, so a refusal by store_path returns
    // while B still exists.
    if (auto removed = doc.remove_item(b_id); !removed) return std::unexpected(EngineError::from(removed.error()));
    // The whole selection is replaced, because selected anchors are kept as indexes and could name
    // other points of the joined path.
    sel = Selection{};
    sel.items = {a_id};
    return Value(Object{{"id", Value(std::uint64_t{a_id})}});
}

Result join_paths(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        // Taking part: items that exist, are not locked, hold no text and are
        // no group. A repeated id counts once, so joining never removes the
        // item it joins into.
        std::vector<ItemId> joined;
        // Filtering comes before counting, so two open paths selected together with a text frame
        // still join. The list keeps its order, and the first item left is the one that survives.
        for (const ItemId id : *ids) {
            const Item* item = doc.item(id);
            if (!item || item->locked || item->is_group()) continue;
            if (std::holds_alternative<velmora_doc::item::TextFrame>(item->content)) continue;
            if (std::ranges::find(joined, id) == joined.end()) joined.push_back(id);
        }
        if (joined.size() == 1) return close_one(doc, joined[0]);
        if (joined.size() == 2) return join_two(doc, sel, joined[0], joined[1]);
        return std::unexpected(bad("path.join", "select one or two open paths"));
    });
}

// --- converting points ------------------------------------------------------------------

Result convert_points(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "path.convertPoints";
    // A missing kind means plain. The names are compared exactly, and an unknown one is refused
    // before any point is gathered.
    const std::string kind{str_param(params, "kind").value_or("plain")};
    if (kind != "symmetrical" && kind != "corner" && kind != "smooth" && kind != "plain") {
        return std::unexpected(bad(kCommand, "unknown kind `" + kind + "`"));
    }
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Each entry holds item id, sub-path index and anchor index, in that order.
    std::vector<std::array<std::uint64_t, 3>> points;
    // Selected points are used only when `ids` is absent; giving `ids` converts every anchor of
    // those items even while single points are selected.
    if (params.find("ids") == nullptr && !state->selection.anchors.empty()) {
        points = state->selection.anchors;
    } else {
        auto ids = targets(session, params);
        if (!ids) return std::unexpected(ids.error());
        for (const ItemId id : *ids) {
            const Item* item = state->doc->item(id);
            if (!item) continue;
            // Indexes gathered here hold for the whole edit, since converting never adds or
            // removes an anchor.
            for (std::size_t h = 0; h < item->path.subpaths.size(); ++h) {
                for (std::size_t i = 0; i < item->path.subpaths[h].anchors.size(); ++i) points.push_back({id, h, i});
            }
        }
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::uint64_t converted = 0;
        for (const auto& [id, h, i] : points) {
            // Entries that no longer match an anchor, or belong to a locked item or a group, are
            // skipped without an error. The checks use the read-only lookup, so items that are
            // passed over are never requested for writing.
            const Item* found = doc.item(id);
            if (!found || found->locked || found->is_group()) continue;
            if (h >= found->path.subpaths.size() || i >= found->path.subpaths[h].anchors.size()) continue;
            Item* item = doc.item_mut(id);
            SubPath& sp = item->path.subpaths[h];
            Anchor& a = sp.anchors[i];
            // Computed before `a` is overwritten, because smooth_auto reads the same anchor list.
            const Anchor automatic = velmora_geom::edit_path::smooth_auto(sp.anchors, i, sp.closed);
            // An anchor with at least one handle keeps both of its own, even if the other is
            // retracted. One with none borrows the automatic pair, so the corner and smooth kinds
            // have handles to work with.
            const Point work_in = has_handle(a) ? a.in : automatic.in;
            const Point work_out = has_handle(a) ? a.out : automatic.out;
            if (kind == "plain") {
                a = Anchor::corner(a.p);
            } else if (kind == "corner") {
                a = {a.p, work_in, work_out, AnchorKind::Corner};
            } else {
                // The common line of both handles runs from the incoming to the outgoing one. If
                // these coincide, the automatic direction is tried; if that has no length either,
                // the anchor stays unchanged, which avoids dividing by zero.
                Point direction = work_out - work_in;
                if (!(direction.hypot() > 1e-9)) direction = automatic.out - automatic.in;
                if (direction.hypot() >= 1e-9) {
                    // Take p at (0,0), in at (0,-4) and out at (3,0). The direction is (3,4), its
                    // unit vector (0.6,0.8), and the lengths are 4 and 3. Smooth gives in
                    // (-2.4,-3.2) and out (1.8,2.4). Symmetrical averages the lengths to 3.5 and
                    // gives (-2.1,-2.8) and (2.1,2.8).
                    double in_length = velmora_geom::distance(a.p, work_in);
                    double out_length = velmora_geom::distance(work_out, a.p);
                    if (kind == "symmetrical") in_length = out_length = (in_length + out_length) * 0.5;
                    const Point u = direction * (1.0 / direction.hypot());
                    a = {a.p, a.p - u * in_length, a.p + u * out_length, AnchorKind::Smooth};
                }
            }
            // Counts the anchors that passed the checks, including one left as it was for want of
            // a direction.
            ++converted;
            edited_kind(*item);
        }
        return Value(Object{{"converted", Value(converted)}});
    });
}

}  // namespace

// Gives the map from spread coordinates to the item's own, the opposite direction to
// paths::spread_xf. Callers must handle the error, as not every item can be mapped.
std::expected<Affine, EngineError> to_inner(const Document& doc, ItemId id, std::string_view command) {
    return paths::inverse_of(doc, id, command);
}

// The determinant is the factor for areas, so its square root is the one for lengths. Under uneven
// scaling this is a mean: factors of 0.25 and 1 give 0.5. The absolute value covers mirrored
// items, whose determinant is negative, and the lower bound keeps the factor above zero.
double inner_scale(const Affine& to_inner) { return std::max(std::sqrt(std::abs(to_inner.determinant())), 1e-9); }

std::span<const CommandSpec> specs() { return kAnchorsSpecs; }

}  // namespace velmora_engine::cmd::anchors
