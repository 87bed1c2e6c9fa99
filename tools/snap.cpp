/*
 * Works out how far a dragged box or point must shift for its edges or centre to land on nearby
 * lines, and which overlays show why. `snap` turns the screen-distance zone into canvas units,
 * hands rotations to `snap_rotation`, and otherwise asks `first_on_axis` about x and y
 * independently. That function tries its sources in a fixed order and stops at the first that
 * yields a hit, while candidates inside one source compete through a `Holder` that keeps the
 * nearest. The boxes of the spread's items are gathered on first use in an `ItemTargets` that both
 * axes share. `push_hit_guides` finally maps the hits from spread to canvas coordinates.
 */
#include "tools/snap.hpp"

#include <algorithm>
#include <cmath>

namespace velmora_tools::snap {
namespace {

using velmora_doc::item::Item;
using velmora_doc::page::Page;
using velmora_doc::page::PageSide;
using velmora_doc::page::Spread;

// An inverted box passes, since only NaN and infinities are refused; the callers order the
// coordinates themselves through `extent_on`.
bool finite_rect(const Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// The box's low and high coordinate on an axis, ordered.
std::pair<double, double> extent_on(const Rect& r, int axis) {
    // A resize may turn its box inside out, so the corners are ordered here. With x0 = 80 and x1 =
    // 20 the result is (20, 80), and the "min" edge flag then means 20.
    const double a = axis == 0 ? r.x0 : r.y0;
    const double b = axis == 0 ? r.x1 : r.y1;
    return {std::min(a, b), std::max(a, b)};
}

// Whether two closed ranges share a point.
bool ranges_touch(double lo0, double hi0, double lo1, double hi1) { return lo0 <= hi1 && lo1 <= hi0; }

// The edges of a box on an axis that are flagged: min, centre, max in that order.
template <class F>
void for_flagged_edges(const Rect& box, SnapEdges edges, int axis, F&& visit) {
    // The visiting order settles ties, because `Holder` keeps the first of two equally near
    // candidates: min wins over centre, and centre over max.
    const auto [lo, hi] = extent_on(box, axis);
    if (edges[0]) visit(lo);
    if (edges[1]) visit((lo + hi) / 2);
    if (edges[2]) visit(hi);
}

// Offers a line candidate without a target: `delta` moves the edge onto it.
void offer_position(Holder& holder, double edge, double line, double zone) {
    const double delta = line - edge;
    if (!std::isfinite(delta) || !std::isfinite(line)) return;
    const double distance = std::abs(delta);
    // The zone is inclusive: an edge exactly `zone` away still snaps.
    if (distance > zone) return;
    AxisHit hit;
    hit.delta = delta;
    hit.position = line;
    holder.offer(std::move(hit), distance);
}

// The document grid: the flagged edges rounded to its lines.
std::optional<AxisHit> document_grid_hit(const ToolContext& cx, const Spread& spread, const SnapQuery& q, int axis,
                                         SnapEdges edges, double zone) {
    const auto& grid = cx.doc->settings->grid;
    const double subdivisions = grid.subdivisions == 0 ? 1.0 : static_cast<double>(grid.subdivisions);
    const double step = (axis == 0 ? grid.vertical : grid.horizontal) / subdivisions;
    if (!(step > 0) || !std::isfinite(step)) return std::nullopt;
    // The page under the box's horizontal centre supplies the grid for both axes, so a box centred
    // off every page gets no grid hit even in y.
    const auto page = spread.page_at_x((q.bounds.x0 + q.bounds.x1) / 2);
    if (!page) return std::nullopt;
    // Vertical lines are counted from that page's left edge, horizontal ones from y = 0. With a
    // page at x = 100 and a step of 5, an edge at 107 rounds to 105 and is offered a delta of -2.
    const double origin = axis == 0 ? spread.pages[*page].x : 0.0;
    Holder holder;
    for_flagged_edges(q.bounds, edges, axis, [&](double edge) {
        offer_position(holder, edge, origin + std::round((edge - origin) / step) * step, zone);
    });
    // The hit is a member of a local, which a plain return would copy, hence the explicit move.
    return std::move(holder.hit);
}

// The baseline grid of every page under the box (y only).
void baseline_grid_hits(const ToolContext& cx, const Spread& spread, const SnapQuery& q, SnapEdges edges,
                        double zone, Holder& holder) {
    const auto& grid = cx.doc->settings->baseline_grid;
    const double start = grid.start;
    const double step = grid.increment;
    // Written as `!(step > 0)` so that a NaN increment is refused along with zero and negative
    // ones; the divisions below rely on it.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(start)) return;
    const auto [bx0, bx1] = extent_on(q.bounds, 0);
    for (const Page& page : spread.pages) {
        if (!ranges_touch(page.x, page.x + page.width, bx0, bx1)) continue;
        // A negative start puts lines above the page, so the count begins at the first line with y
        // >= 0. For start -30 and step 12 that is k = 3, at y = 6.
        const double first = start < 0 ? std::ceil(-start / step) : 0.0;
        // The last line lies strictly above the page's bottom edge.
        double last = std::ceil((page.height - start) / step) - 1;
        // Rounding in the division can still leave the last line on or past the bottom edge; this
        // steps back one line. For height 90, start 10 and step 20 the last line is k = 3, at y =
        // 70.
        if (start + last * step >= page.height) last -= 1;
        // Without this test a page too short for a single line would hand `std::clamp` a low bound
        // above its high bound, which is undefined behaviour.
        if (!(last >= first) || !std::isfinite(last)) continue;
        for_flagged_edges(q.bounds, edges, 1, [&](double edge) {
            // Clamping means an edge beyond the grid is measured against the first or last real
            // line, not against an imagined one outside the page.
            const double k = std::clamp(std::round((edge - start) / step), first, last);
            offer_position(holder, edge, start + k * step, zone);
        });
    }
}

// Whether a guide's layer lets it snap: a missing layer counts.
bool guide_layer_shows(const velmora_doc::Document& doc, const velmora_doc::page::Guide& guide) {
    if (!guide.layer) return true;
    for (const auto& layer : *doc.layers)
        if (layer.id == *guide.layer) return layer.visible && layer.show_guides;
    return true;
}

// Ruler guides, margins and columns of every page of the spread.
void guide_hits(const ToolContext& cx, const Spread& spread, const SnapQuery& q, int axis, SnapEdges edges,
                double zone, Holder& holder) {
    const velmora_doc::Document& doc = *cx.doc;
    const Rect extent = spread.bounds();
    const auto [bx0, bx1] = extent_on(q.bounds, 0);
    const auto [by0, by1] = extent_on(q.bounds, 1);
    std::size_t first_page = 0;
    // `inherited_guides` is given a page index that runs through the whole document, so the pages
    // of the preceding spreads are counted first. Parent spreads skip both this count and the
    // inherited guides.
    if (!q.spread.is_parent()) {
        for (std::size_t i = 0; i < q.spread.position() && i < doc.spreads.size(); ++i)
            first_page += doc.spreads[i]->pages.size();
    }
    using velmora_doc::page::Orientation;
    const Orientation wanted = axis == 0 ? Orientation::Vertical : Orientation::Horizontal;
    for (std::size_t n = 0; n < spread.pages.size(); ++n) {
        const Page& page = spread.pages[n];
        auto offer_guide = [&](const velmora_doc::page::Guide& guide) {
            if (guide.orientation != wanted || !guide_layer_shows(doc, guide)) return;
            // A guide counts only if the box overlaps its length on the other axis: the whole
            // spread for a spread guide, its own page otherwise. Margins and columns below are
            // offered without such a test.
            const bool reaches = axis == 0 ? ranges_touch(0, guide.spread ? extent.y1 : page.height, by0, by1)
                                           : ranges_touch(guide.spread ? extent.x0 : page.x,
                                                          guide.spread ? extent.x1 : page.x + page.width, bx0, bx1);
            if (reaches) offer_line(holder, q.bounds, edges, axis, guide.position, zone);
        };
        for (const auto& guide : page.guides) offer_guide(guide);
        if (!q.spread.is_parent()) {
            for (const auto& guide : doc.inherited_guides(first_page + n)) offer_guide(guide);
        }
        // Inside and outside margins swap sides on a left page. With width 600, inside 50 and
        // outside 30, a left page at x = 0 has margin lines at 30 and 550, and any other page at x
        // = 600 has them at 650 and 1170.
        const bool left_page = page.side == PageSide::Left;
        const double left = page.x + (left_page ? page.margins.outside : page.margins.inside);
        // If the margins exceed the page width, the right line collapses onto the left one instead
        // of crossing it; the bottom line is treated alike.
        const double right =
            std::max(left, page.x + page.width - (left_page ? page.margins.inside : page.margins.outside));
        const double top = page.margins.top;
        const double bottom = std::max(top, page.height - page.margins.bottom);
        offer_line(holder, q.bounds, edges, axis, axis == 0 ? left : top, zone);
        offer_line(holder, q.bounds, edges, axis, axis == 0 ? right : bottom, zone);
        if (axis == 0) {
            for (const Rect& column : page.column_rects()) {
                offer_line(holder, q.bounds, edges, axis, column.x0, zone);
                offer_line(holder, q.bounds, edges, axis, column.x1, zone);
            }
        }
    }
}

// Pages, items and the parent items shown on the pages.
std::optional<AxisHit> item_hits(const ToolContext& cx, const Spread& spread, const SnapQuery& q, int axis,
                                 SnapEdges edges, double zone, const ItemTargets& targets) {
    Holder holder;
    for (const Page& page : spread.pages)
        offer_box(holder, q.bounds, edges, axis, {page.x, 0, page.x + page.width, page.height}, cx.align_edges, zone,
                  cx.align_centers);
    for (const auto& target : targets.boxes()) {
        if (target) offer_box(holder, q.bounds, edges, axis, *target, cx.align_edges, zone, cx.align_centers);
    }
    // Parent items become targets only while no parent spread is laid out on the canvas and the
    // query itself is not on one.
    const bool parents_shown = std::any_of(cx.zavedu.slots.begin(), cx.zavedu.slots.end(),
                                           [](const layout::SpreadSlot& slot) { return slot.spread.is_parent(); });
    if (!parents_shown && !q.spread.is_parent()) {
        for_each_shown_parent_item(*cx.doc, q.spread, [&](const Item& item, double shift) {
            if (const auto target = item_target_rect(cx.selection, q, item)) {
                // Parent items are stored in their parent spread's coordinates; the horizontal
                // shift brings the box to the page that shows it.
                const Rect moved{target->x0 + shift, target->y0, target->x1 + shift, target->y1};
                offer_box(holder, q.bounds, edges, axis, moved, cx.align_edges, zone, cx.align_centers);
            }
        });
    }
    return std::move(holder.hit);
}

Point canvas_point(const Affine& xf, Point p) { return xf.apply(p); }

}  // namespace

// Only a strictly smaller distance replaces the held hit, so the order of the offers matters: of
// distances 2, 1 and 1 the second is kept.
void Holder::offer(AxisHit candidate, double candidate_distance) {
    if (hit && !(candidate_distance < distance)) return;
    hit = std::move(candidate);
    distance = candidate_distance;
}

// The query's item list has two meanings. Normally the listed items are the ones left out. With
// `keep_listed_selected` the selected items are left out except for the listed ones: with A and B
// selected and B listed, A is excluded and B remains a target.
bool Exclusions::excludes(ItemId id) const {
    const bool listed = std::find(query.items.begin(), query.items.end(), id) != query.items.end();
    if (!query.keep_listed_selected) return listed;
    const bool selected = std::find(selection.items.begin(), selection.items.end(), id) != selection.items.end();
    return selected && !listed;
}

Snap snap(const ToolContext& cx, const SnapQuery& query) {
    // The zone stays constant on screen: 6 pixels at zoom 2 are 3 canvas units. The floor on zoom
    // prevents a division by zero.
    const double zone = cx.snap_zone / std::max(cx.zoom, 1e-9);
    if (!finite_rect(query.bounds)) return {};
    if (!cx.snap_to_guides && !cx.snap_to_document_grid && !cx.smart_guides) return {};
    // The negated comparisons also catch NaN, so no later distance test runs against an unusable
    // zone.
    if (!(cx.snap_zone > 0) || !std::isfinite(cx.snap_zone) || !(zone > 0) || !std::isfinite(zone)) return {};
    if (query.kind == SnapKind::Rotate) return snap_rotation(cx, query, zone);

    const auto any = [](SnapEdges e) { return e[0] || e[1] || e[2]; };
    const ItemTargets targets(cx, query);
    const auto x_hit = any(query.x_edges) ? first_on_axis(cx, query, 0, zone, targets) : std::nullopt;
    const auto y_hit = any(query.y_edges) ? first_on_axis(cx, query, 1, zone, targets) : std::nullopt;
    Snap out;
    out.dx = x_hit ? x_hit->delta : 0.0;
    out.dy = y_hit ? y_hit->delta : 0.0;
    out.width = x_hit ? x_hit->size_change : std::nullopt;
    out.height = y_hit ? y_hit->size_change : std::nullopt;
    // Both deltas are applied before any guide is built, because the guide for one axis spans the
    // box along the other.
    const Rect moved{query.bounds.x0 + out.dx, query.bounds.y0 + out.dy, query.bounds.x1 + out.dx,
                     query.bounds.y1 + out.dy};
    if (x_hit) push_hit_guides(out.overlays, cx.zavedu, query, 0, *x_hit, moved);
    if (y_hit) push_hit_guides(out.overlays, cx.zavedu, query, 1, *y_hit, moved);
    return out;
}

std::pair<Point, std::vector<Overlay>> snap_point(const ToolContext& cx, const SpreadRef& spread, Point p) {
    SnapQuery query;
    query.spread = spread;
    query.kind = SnapKind::Point;
    // The box has no extent, so min, centre and max coincide. All are flagged so that the point
    // can meet both edge and centre lines of a target.
    query.bounds = Rect::from_point(p);
    query.point = p;
    query.x_edges = query.y_edges = {true, true, true};
    Snap result = snap(cx, query);
    return {Point{p.x + result.dx, p.y + result.dy}, std::move(result.overlays)};
}

// Computes the boxes on the first call and returns the cached list afterwards, so nothing is
// measured when an earlier source already hits on both axes. An excluded item leaves an empty
// entry, which keeps each index equal to the item's index in the spread. An unknown spread gives
// an empty list.
const std::vector<std::optional<Rect>>& ItemTargets::boxes() const {
    if (!boxes_) {
        boxes_.emplace();
        if (const Spread* spread = cx_.doc->spread(query_.spread)) {
            boxes_->reserve(spread->items.size());
            for (const auto& item : spread->items) boxes_->push_back(item_target_rect(cx_.selection, query_, *item));
        }
    }
    return *boxes_;
}

std::optional<AxisHit> first_on_axis(const ToolContext& cx, const SnapQuery& query, int axis, double zone) {
    return first_on_axis(cx, query, axis, zone, ItemTargets(cx, query));
}

std::optional<AxisHit> first_on_axis(const ToolContext& cx, const SnapQuery& query, int axis, double zone,
                                     const ItemTargets& targets) {
    const Spread* spread = cx.doc->spread(query.spread);
    if (spread == nullptr) return std::nullopt;
    const SnapEdges edges = axis == 0 ? query.x_edges : query.y_edges;

    if (cx.snap_to_document_grid) {
        if (auto hit = document_grid_hit(cx, *spread, query, axis, edges, zone)) return hit;
    }
    Holder baseline;
    if (cx.snap_to_guides && axis == 1) baseline_grid_hits(cx, *spread, query, edges, zone, baseline);
    Holder guides;
    // Guides, margins and columns need `guides_visible` as well; the baseline grid above does not.
    if (cx.snap_to_guides && cx.guides_visible) guide_hits(cx, *spread, query, axis, edges, zone, guides);
    // At equal distance the guide wins, since the baseline must be strictly nearer.
    if (baseline.hit && guides.hit) return baseline.distance < guides.distance ? baseline.hit : guides.hit;
    if (baseline.hit) return baseline.hit;
    if (guides.hit) return guides.hit;

    if (cx.smart_guides && (cx.align_edges || cx.align_centers)) {
        if (auto hit = item_hits(cx, *spread, query, axis, edges, zone, targets)) return hit;
    }
    // Equal spacing applies to moves alone, and equal sizes to resizing and drawing. Both come
    // last, so they act only when no line or item alignment was found on this axis.
    if (query.kind == SnapKind::Move && cx.smart_guides && cx.smart_spacing) {
        if (auto hit = equal_gaps(cx, query, axis, zone, targets)) return hit;
    }
    if ((query.kind == SnapKind::Resize || query.kind == SnapKind::Draw) && cx.smart_guides && cx.smart_dimensions) {
        if (auto hit = equal_sizes(cx, query, axis, zone)) return hit;
    }
    return std::nullopt;
}

void offer_line(Holder& holder, const Rect& box, SnapEdges edges, int axis, double position, double zone) {
    for_flagged_edges(box, edges, axis, [&](double edge) { offer_position(holder, edge, position, zone); });
}

// Each flagged outer edge is tried against both outer edges of the target, so boxes can align
// flush or sit side by side. Centres meet only centres. The hit records its target, which
// `push_hit_guides` needs in order to draw the alignment line.
void offer_box(Holder& holder, const Rect& box, SnapEdges edges, int axis, const Rect& target, bool align_edges,
               double zone, bool align_centers) {
    const auto [t0, t1] = extent_on(target, axis);
    const auto [e0, e1] = extent_on(box, axis);
    auto offer = [&](double edge, double line) {
        const double delta = line - edge;
        if (!std::isfinite(delta) || !std::isfinite(line)) return;
        const double distance = std::abs(delta);
        if (distance > zone) return;
        AxisHit hit;
        hit.target = target;
        hit.delta = delta;
        hit.position = line;
        holder.offer(std::move(hit), distance);
    };
    if (align_edges) {
        if (edges[0]) {
            offer(e0, t0);
            offer(e0, t1);
        }
        if (edges[2]) {
            offer(e1, t0);
            offer(e1, t1);
        }
    }
    if (edges[1] && align_centers) offer((e0 + e1) / 2, (t0 + t1) / 2);
}

// Gives the box an item offers as a target, or nothing if it is hidden, excluded or not finite. A
// group with members is measured through `group_box`, so that hidden or excluded members don't
// enlarge it; an empty group falls back to its own visible bounds.
std::optional<Rect> item_target_rect(const velmora_doc::selection::Selection& selection, const SnapQuery& query,
                                     const Item& item) {
    const Exclusions exclusions{selection, query};
    if (item.hidden || exclusions.excludes(item.id)) return std::nullopt;
    if (const auto* group = item.group(); group != nullptr && !group->items.empty()) {
        std::set<ItemId> seen;
        return group_box(item, seen, 0, &exclusions);
    }
    const Rect box = item.visible_bounds();
    return finite_rect(box) ? std::optional(box) : std::nullopt;
}

// Unites the boxes of the members that count, each mapped through the group's transform, so the
// result is in the coordinates of whatever contains the group. Nested groups are mapped once per
// level on the way out.
std::optional<Rect> group_box(const Item& group, std::set<ItemId>& seen, unsigned depth, const Exclusions* exclusions) {
    // The depth limit and the set of visited ids end the recursion on a group that contains
    // itself. Ids stay in the set, so a group reached twice adds its box once, and callers must
    // start with a fresh set.
    if (depth >= 32 || !seen.insert(group.id).second) return std::nullopt;
    const auto* content = group.group();
    if (content == nullptr) return std::nullopt;
    std::optional<Rect> out;
    for (const auto& member : content->items) {
        if (member->hidden || (exclusions != nullptr && exclusions->excludes(member->id))) continue;
        std::optional<Rect> box;
        if (const auto* inner = member->group(); inner != nullptr && !inner->items.empty()) {
            box = group_box(*member, seen, depth + 1, exclusions);
        } else {
            box = member->visible_bounds();
        }
        // A member without a usable box is skipped, so one bad member doesn't spoil the group's
        // box.
        if (!box || !finite_rect(*box)) continue;
        const Rect mapped = group.xf.transform_rect_bbox(*box);
        out = out ? out->union_with(mapped) : mapped;
    }
    if (!out || !finite_rect(*out)) return std::nullopt;
    return out;
}

// Unlike `item_target_rect`, this passes no exclusions: the members of a moving group all belong
// to its box, apart from hidden ones.
std::optional<Rect> moving_bounds(const Item& item) {
    if (const auto* group = item.group(); group != nullptr && !group->items.empty()) {
        std::set<ItemId> seen;
        return group_box(item, seen, 0, nullptr);
    }
    const Rect box = item.visible_bounds();
    return finite_rect(box) ? std::optional(box) : std::nullopt;
}

void push_hit_guides(std::vector<Overlay>& overlays, const layout::CanvasZavedu& zavedu, const SnapQuery& query,
                     int axis, const AxisHit& hit, const Rect& moved) {
    const Affine xf = zavedu.xf_of(query.spread);
    // Hits from `offer_position` carry no target, so snapping to a grid line, guide, margin or
    // column draws no alignment line here.
    if (hit.target) {
        const Rect& t = *hit.target;
        if (axis == 0) {
            // The line covers both boxes and runs 6 units past each end, measured before mapping
            // to the canvas. A target from y 0 to 100 and a moved box from 150 to 200 give a line
            // from -6 to 206.
            const double lo = std::min({t.y0, t.y1, moved.y0, moved.y1}) - 6;
            const double hi = std::max({t.y0, t.y1, moved.y0, moved.y1}) + 6;
            overlays.emplace_back(overlay::Guide{canvas_point(xf, {hit.position, lo}),
                                                 canvas_point(xf, {hit.position, hi})});
        } else {
            const double lo = std::min({t.x0, t.x1, moved.x0, moved.x1}) - 6;
            const double hi = std::max({t.x0, t.x1, moved.x0, moved.x1}) + 6;
            overlays.emplace_back(overlay::Guide{canvas_point(xf, {lo, hit.position}),
                                                 canvas_point(xf, {hi, hit.position})});
        }
    }
    for (const GapMark& mark : hit.gaps)
        overlays.emplace_back(overlay::Dimension{canvas_point(xf, mark.from), canvas_point(xf, mark.to), mark.label});
    if (hit.label) {
        const auto& s = hit.segment;
        // A segment that isn't finite drops only the line; the label is still placed at the
        // query's point.
        if (std::all_of(s.begin(), s.end(), [](double v) { return std::isfinite(v); }))
            overlays.emplace_back(overlay::Guide{canvas_point(xf, {s[0], s[1]}), canvas_point(xf, {s[2], s[3]})});
        overlays.emplace_back(overlay::Label{canvas_point(xf, query.point), *hit.label});
    }
}

// Visits the items each page shows from its parent and from the parents that one is based on,
// nearest first. `shift` is added to an item's x to reach the page. Pages that share a parent each
// cause their own visits, so an item can be seen more than once.
void for_each_shown_parent_item(const velmora_doc::Document& doc, const SpreadRef& spread,
                                const std::function<void(const Item&, double shift)>& visit) {
    if (spread.is_parent() || spread.position() >= doc.spreads.size()) return;
    auto parent_by_id = [&](velmora_doc::ids::SpreadId id) -> const Spread* {
        for (const auto& p : doc.parents)
            if (p->id == id) return &*p;
        return nullptr;
    };
    for (const Page& page : doc.spreads[spread.position()]->pages) {
        if (!page.show_parent_items || !page.parent) continue;
        const Spread* parent = parent_by_id(*page.parent);
        if (parent == nullptr || parent->pages.empty()) continue;
        // Remembers the parents visited for this page, so a `based_on` chain that loops back ends
        // instead of running forever.
        std::vector<velmora_doc::ids::SpreadId> walked;
        while (parent != nullptr && std::find(walked.begin(), walked.end(), parent->id) == walked.end()) {
            walked.push_back(parent->id);
            if (!parent->pages.empty()) {
                const bool many = parent->pages.size() >= 2;
                // A right page takes the parent's last page, other pages its first; with a single
                // parent page both are index 0. For a right page at x = 600 whose match sits at x
                // = 500, the shift is 100.
                const std::size_t match = page.side == PageSide::Right || !many ? parent->pages.size() - 1 : 0;
                const double shift = page.x - parent->pages[match].x;
                for (const auto& item : parent->items) {
                    if (std::find(page.overridden.begin(), page.overridden.end(), item->id) != page.overridden.end())
                        continue;
                    // With several parent pages, an item belongs to the page its centre lies on;
                    // one centred off all pages matches none and is skipped. A single-page parent
                    // shows its items wherever they lie.
                    if (many && parent->page_at_x(velmora_doc::page::centre_x(*item)) != match) continue;
                    visit(*item, shift);
                }
            }
            const auto& info = parent->parent;
            parent = info && info->based_on ? parent_by_id(*info->based_on) : nullptr;
        }
    }
}

}  // namespace velmora_tools::snap
