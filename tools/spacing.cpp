// Equal gaps and equal sizes: the smart guides that look at the spacing and
// the sizes of the items around the moving box.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "geom/decompose.hpp"
#include "geom/units.hpp"
#include "tools/snap.hpp"

namespace velmora_tools::snap {
namespace {

using velmora_doc::item::Item;

// Equal gaps and sizes are matched to within this.
constexpr double kSameSize = 1e-6;

// One NaN or infinity makes this false. The functions below call it before doing geometry, because
// comparisons with NaN are false and would let a bad value slip through the range tests.
bool all_finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

std::string measure_label(const ToolContext& cx, double size) {
    return velmora_geom::units::format_measure_prec(size, cx.units, 3);
}

// The nearest interval on one side of a coordinate: the smallest positive
// gap, or none when the side is blocked (an interval across the coordinate,
// or one touching it) or empty.
struct SideGap {
    // An index into the span the search was given, so it can only be read against that same span.
    // It is empty both when the side is blocked and when nothing lies there.
    std::optional<std::size_t> index;
    double gap = 0;
    bool blocked = false;
};

// With lo = 100, intervals ending at 70 and 90 give a gap of 10 to the second one. Adding an
// interval from 95 to 105 turns the answer into blocked, whichever was seen first.
SideGap left_of(std::span<const Interval> intervals, double lo) {
    SideGap out;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const Interval& b = intervals[i];
        if (b.lo < lo && b.hi > lo) return SideGap{std::nullopt, 0, true};
        // What is left here starts at or after lo, so it belongs to the other side. Past this test
        // the gap can't be negative, and zero means touching.
        if (b.hi > lo) continue;
        const double gap = lo - b.hi;
        if (gap <= 0) return SideGap{std::nullopt, 0, true};
        // The strict comparison keeps the earlier interval when two are equally near.
        if (!out.index || gap < out.gap) out = SideGap{i, gap, false};
    }
    return out;
}

// Mirror of left_of: gaps run from hi to the starts of later intervals, with the same blocking and
// tie rules.
SideGap right_of(std::span<const Interval> intervals, double hi) {
    SideGap out;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const Interval& b = intervals[i];
        if (b.lo < hi && b.hi > hi) return SideGap{std::nullopt, 0, true};
        if (b.lo < hi) continue;
        const double gap = b.lo - hi;
        if (gap <= 0) return SideGap{std::nullopt, 0, true};
        if (!out.index || gap < out.gap) out = SideGap{i, gap, false};
    }
    return out;
}

// Ranges that only touch count as crossing: 0 to 10 and 10 to 20 share the value 10.
bool crosses(const Interval& a, const Interval& b) { return a.cross_lo <= b.cross_hi && b.cross_lo <= a.cross_hi; }

// Every interval's gap to its nearest neighbour after it, in interval order.
// The intervals are visited sorted by their start, so that each one looks
// only at those that start near its end rather than at every other one.
std::vector<StoredGap> stored_gaps_of(std::span<const Interval> intervals) {
    const std::size_t n = intervals.size();
    std::vector<std::size_t> by_lo(n);
    std::iota(by_lo.begin(), by_lo.end(), std::size_t{0});
    // The sort is stable, so intervals with equal starts stay in interval order. Only indices are
    // sorted, and the results still come out in the caller's order.
    std::stable_sort(by_lo.begin(), by_lo.end(),
                     [&](std::size_t a, std::size_t b) { return intervals[a].lo < intervals[b].lo; });
    // The largest end among the intervals up to each sorted position.
    std::vector<double> reach(n);
    // This running maximum never falls, so a backward scan can stop at the first position whose
    // reach is not past A's end: nothing earlier reaches further.
    for (std::size_t k = 0; k < n; ++k)
        reach[k] = std::max(k == 0 ? -INFINITY : reach[k - 1], intervals[by_lo[k]].hi);

    std::vector<StoredGap> out;
    for (std::size_t i = 0; i < n; ++i) {
        const Interval& a = intervals[i];
        if (!std::isfinite(a.cross_lo) || !std::isfinite(a.cross_hi)) continue;
        // The first sorted position starting at or after A's end.
        const auto first_after = static_cast<std::size_t>(
            std::lower_bound(by_lo.begin(), by_lo.end(), a.hi,
                             [&](std::size_t k, double v) { return intervals[k].lo < v; }) -
            by_lo.begin());
        // Blocked by an interval that starts before A's end and ends after it.
        bool blocked = false;
        // The test reads k before lowering it, so the unsigned counter stops at zero without
        // wrapping, and reach[k] already uses the lowered value. For A from 0 to 10, a crossing
        // interval from 5 to 15 blocks A even if another starts at 20.
        for (std::size_t k = first_after; k-- > 0 && reach[k] > a.hi;) {
            const std::size_t j = by_lo[k];
            if (j != i && intervals[j].hi > a.hi && crosses(a, intervals[j])) {
                blocked = true;
                break;
            }
        }
        if (blocked) continue;
        // The neighbour: the smallest start at or after A's end, first in
        // interval order among equal starts.
        std::optional<std::size_t> neighbour;
        double best = 0;
        for (std::size_t k = first_after; k < n; ++k) {
            const std::size_t j = by_lo[k];
            const double distance = intervals[j].lo - a.hi;
            // Starts only grow from here on, so once a neighbour is known, a larger distance ends
            // the search. Equal distances are still looked at for the tie rule.
            if (neighbour && distance > best) break;
            if (j == i || !crosses(a, intervals[j])) continue;
            // A crossing interval that starts exactly at A's end touches it, so A has no gap at
            // all, not even to a later interval.
            if (distance <= 0) {
                blocked = true;
                break;
            }
            if (!neighbour || distance < best || (distance == best && j < *neighbour)) {
                neighbour = j;
                best = distance;
            }
        }
        if (blocked || !neighbour) continue;
        const Interval& b = intervals[*neighbour];
        const double cross_lo = std::max(a.cross_lo, b.cross_lo);
        const double cross_hi = std::min(a.cross_hi, b.cross_hi);
        if (cross_lo > cross_hi) continue;
        // Intervals 0 to 10, 30 to 40 and 60 to 70 in one row give two gaps of 20, from 10 to 30
        // and from 40 to 60. The last interval has no neighbour and adds nothing.
        out.push_back(StoredGap{best, a.hi, b.lo, cross_lo, cross_hi});
    }
    return out;
}

// The stroke's reach outside an item's outline, for its sizes.
double stroke_allowance(const Item& item) {
    // The stroke is dereferenced directly, so the item must have one.
    const auto& stroke = *item.stroke;
    const double w = stroke.weight;
    // Written as a negation so that a NaN weight also gives no allowance.
    if (stroke.swatch == "[None]" || !(w > 0)) return 0;
    using velmora_doc::item::StrokeAlign;
    // A weight of 4 reaches 2 outside the outline when centred, 0 when inside and 4 otherwise.
    double allowance = stroke.align == StrokeAlign::Center ? w / 2 : stroke.align == StrokeAlign::Inside ? 0 : w;
    const bool open = std::any_of(item.path.subpaths.begin(), item.path.subpaths.end(),
                                  [](const auto& sub) { return !sub.closed; });
    using velmora_doc::item::Arrowhead;
    // Arrowheads count only if some subpath is open. With weight 2 the second term is 2 * 5.5 - 2
    // = 9, which replaces a centred stroke's 1. Below a weight of 0.5, the factor 5.5 is applied
    // to 0.5 instead.
    if (open && (stroke.start != Arrowhead::None || stroke.end != Arrowhead::None))
        allowance = std::max(allowance, std::max(w, 0.5) * 5.5 - w);
    return allowance;
}

// A dimension segment from the lo end to the hi end along an axis.
std::optional<std::pair<Point, Point>> segment_along(int axis, double lo, double hi, double at) {
    if (!all_finite({lo, hi, at})) return std::nullopt;
    // On axis 0 the segment is horizontal and `at` is its y; on axis 1 it is vertical and `at` is
    // its x.
    if (axis == 0) return std::pair{Point{lo, at}, Point{hi, at}};
    return std::pair{Point{at, lo}, Point{at, hi}};
}

// The tolerance absorbs rounding between ends that were calculated along different routes.
bool same_point(Point a, Point b) { return std::abs(a.x - b.x) <= 1e-6 && std::abs(a.y - b.y) <= 1e-6; }

// Direction is ignored: a line from b to a is the same line.
bool same_ends(const overlay::Guide& guide, Point a, Point b) {
    return (same_point(guide.from, a) && same_point(guide.to, b)) ||
           (same_point(guide.from, b) && same_point(guide.to, a));
}

bool finite_point(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Moves the Guide overlay whose ends are (a, b) onto (c, d), or adds one from c to d.
void move_or_add_guide(std::vector<Overlay>& overlays, Point a, Point b, Point c, Point d) {
    // Only the first matching guide is moved, and it keeps its place in the list. Overlays of
    // other kinds are passed over.
    for (Overlay& o : overlays) {
        if (auto* guide = std::get_if<overlay::Guide>(&o); guide != nullptr && same_ends(*guide, a, b)) {
            guide->from = c;
            guide->to = d;
            return;
        }
    }
    overlays.emplace_back(overlay::Guide{c, d});
}

}  // namespace

std::optional<AxisHit> equal_gaps(const ToolContext& cx, const SnapQuery& query, int axis, double zone) {
    // The temporary lives until the inner call returns, so the reference to it stays valid. A
    // caller that already has targets for this snap should pass them, so that the boxes are not
    // looked up again.
    return equal_gaps(cx, query, axis, zone, ItemTargets(cx, query));
}

std::optional<AxisHit> equal_gaps(const ToolContext& cx, const SnapQuery& query, int axis, double zone,
                                  const ItemTargets& targets) {
    // A NaN zone would make the later distance test false and so accept a candidate at any
    // distance.
    if (!std::isfinite(zone)) return std::nullopt;
    const Rect& box = query.bounds;
    if (!all_finite({box.x0, box.y0, box.x1, box.y1})) return std::nullopt;
    // The bounds may have their corners swapped, so the ends are put in order here. clo and chi
    // are the box's range on the other axis.
    const double lo = std::min(axis == 0 ? box.x0 : box.y0, axis == 0 ? box.x1 : box.y1);
    const double hi = std::max(axis == 0 ? box.x0 : box.y0, axis == 0 ? box.x1 : box.y1);
    const double clo = std::min(axis == 0 ? box.y0 : box.x0, axis == 0 ? box.y1 : box.x1);
    const double chi = std::max(axis == 0 ? box.y0 : box.x0, axis == 0 ? box.y1 : box.x1);

    // The items of the box's row (or column).
    std::vector<Interval> intervals;
    for (const auto& target : targets.boxes()) {
        if (!target || !all_finite({target->x0, target->y0, target->x1, target->y1})) continue;
        const Rect t = target->abs();
        const Interval in = axis == 0 ? Interval{t.x0, t.x1, t.y0, t.y1} : Interval{t.y0, t.y1, t.x0, t.x1};
        // A box that only touches the row's edge still belongs to the row, the same inclusive rule
        // as in crosses.
        if (in.cross_lo <= chi && clo <= in.cross_hi) intervals.push_back(in);
    }
    if (intervals.empty()) return std::nullopt;
    const std::vector<StoredGap> stored = stored_gaps_of(intervals);

    const SideGap left = left_of(intervals, lo);
    const SideGap right = right_of(intervals, hi);
    std::optional<std::pair<double, double>> best;  // (delta, matched size)
    // Exactly zone away still counts. On equal distances the first offer stays, so a match on the
    // left wins over one on the right.
    auto consider = [&](double delta, double size) {
        if (std::abs(delta) > zone) return;
        if (!best || std::abs(delta) < std::abs(best->first)) best = std::pair{delta, size};
    };
    // Each stored gap is a size the space on the left could take. With 23 free and a stored gap of
    // 20, the delta is 20 - 23 = -3 and the box moves 3 back.
    if (left.index) {
        for (const StoredGap& s : stored)
            if (s.size > 0 && std::isfinite(s.size)) consider(s.size - left.gap, s.size);
    }
    // The sign turns round on this side: with 17 free and a stored gap of 20, the delta is 17 - 20
    // = -3, and moving back by 3 widens the space to 20.
    if (right.index) {
        for (const StoredGap& s : stored)
            if (s.size > 0 && std::isfinite(s.size)) consider(right.gap - s.size, s.size);
    }
    if (!best) return std::nullopt;

    AxisHit hit;
    hit.delta = best->first;
    const double size = best->second;
    // The marks are measured from the box where it will land, not where it is now. If it can't be
    // expressed in finite numbers, the hit is still returned, without marks.
    const Interval moved{lo + hit.delta, hi + hit.delta, clo, chi};
    if (all_finite({moved.lo, moved.hi, moved.cross_lo, moved.cross_hi})) {
        const std::string label = measure_label(cx, size);
        push_moving_gaps(hit.gaps, moved, intervals, axis, label, size);
        // Existing gaps of the matched size are marked too, so the user sees which spacing the box
        // was matched to.
        for (const StoredGap& s : stored) {
            if (std::abs(s.size - size) <= kSameSize)
                push_gap_mark(hit.gaps, axis, label, s.from, s.to, s.cross_lo, s.cross_hi);
        }
    }
    return hit;
}

void push_gap_mark(std::vector<GapMark>& marks, int axis, const std::string& label, double from, double to,
                   double cross_lo, double cross_hi) {
    // Empty and reversed gaps get no mark, and neither do non-finite ones.
    if (!all_finite({from, to, cross_lo, cross_hi}) || !(from < to)) return;
    // The mark runs through the middle of the range both boxes share on the other axis, so it
    // touches both of them.
    const double m = (cross_lo + cross_hi) / 2;
    const Point a = axis == 0 ? Point{from, m} : Point{m, from};
    const Point b = axis == 0 ? Point{to, m} : Point{m, to};
    // A gap already marked between the same ends, in either direction, keeps its first mark and
    // label. The Guide here is only a carrier for same_ends.
    for (const GapMark& mark : marks) {
        if (same_ends(overlay::Guide{mark.from, mark.to}, a, b)) return;
    }
    marks.push_back(GapMark{label, a, b});
}

void push_moving_gaps(std::vector<GapMark>& marks, const Interval& moved, std::span<const Interval> intervals,
                      int axis, const std::string& label, double size) {
    // Neighbours are searched again because the box has moved, and the gap is checked against the
    // matched size. Both sides are tried, so a box that lands with equal space left and right gets
    // two marks.
    auto mark_side = [&](const SideGap& side, bool left) {
        if (!side.index || std::abs(side.gap - size) > kSameSize) return;
        const Interval& other = intervals[*side.index];
        const double cross_lo = std::max(moved.cross_lo, other.cross_lo);
        const double cross_hi = std::min(moved.cross_hi, other.cross_hi);
        if (cross_lo > cross_hi) return;
        if (left) {
            push_gap_mark(marks, axis, label, other.hi, moved.lo, cross_lo, cross_hi);
        } else {
            push_gap_mark(marks, axis, label, moved.hi, other.lo, cross_lo, cross_hi);
        }
    };
    mark_side(left_of(intervals, moved.lo), true);
    mark_side(right_of(intervals, moved.hi), false);
}

std::optional<AxisHit> equal_sizes(const ToolContext& cx, const SnapQuery& query, int axis, double zone) {
    const std::optional<double> own = axis == 0 ? query.own_width : query.own_height;
    if (!own || !std::isfinite(*own)) return std::nullopt;
    const auto* spread = cx.doc->spread(query.spread);
    if (spread == nullptr) return std::nullopt;
    std::vector<double> lengths;
    // Shared by both walks below, so an item id reached twice is measured once.
    std::set<ItemId> visited;
    for (const auto& item : spread->items)
        push_own_lengths(lengths, cx.selection, query, *item, Affine::identity(), false, 0, visited);
    // The page shift is ignored because moving an item does not change its lengths.
    for_each_shown_parent_item(*cx.doc, query.spread, [&](const Item& item, double) {
        push_own_lengths(lengths, cx.selection, query, item, Affine::identity(), false, 0, visited);
    });

    // The list mixes widths and heights, so the box's width can match another item's height. Among
    // equally near lengths the first one found wins.
    std::optional<double> match;
    for (const double length : lengths) {
        if (!std::isfinite(length) || length < 0) continue;
        const double distance = std::abs(length - *own);
        if (distance > zone) continue;
        if (!match || distance < std::abs(*match - *own)) match = length;
    }
    if (!match) return std::nullopt;

    const double change = *match - *own;
    const SnapEdges edges = axis == 0 ? query.x_edges : query.y_edges;
    AxisHit hit;
    hit.size_change = change;
    // With own size 48 and match 50 the change is 2. If both outer edges move, the delta is 2 with
    // the centre flag set, and 1 without it, as each side then takes half.
    if (edges[0] && edges[2]) {
        hit.delta = edges[1] ? change : change / 2;
    } else if (edges[0]) {
        // The low edge has to move backwards for the box to grow, hence the minus sign.
        hit.delta = -change;
    } else {
        hit.delta = change;
    }
    hit.label = measure_label(cx, *match);
    // Without a finite segment the hit keeps its all-zero one, but still has its delta and label.
    if (const auto segment = dimension_segment(query.bounds, axis, edges, change))
        hit.segment = {segment->first.x, segment->first.y, segment->second.x, segment->second.y};
    return hit;
}

void push_own_lengths(std::vector<double>& lengths, const velmora_doc::selection::Selection& selection,
                      const SnapQuery& query, const Item& item, const Affine& parent, bool skip, unsigned depth,
                      std::set<ItemId>& visited) {
    // The id is recorded before the hidden test, so a hidden item also counts as visited. The
    // depth limit and the visited set together stop the recursion if groups contain one another.
    if (depth > 31 || !visited.insert(item.id).second || item.hidden) return;
    const Affine composed = parent * item.xf;
    if (!composed.is_finite()) return;
    // Exclusion is handed down: the members of an excluded group are walked and marked visited but
    // add no lengths.
    const bool skipped = skip || Exclusions{selection, query}.excludes(item.id);
    // A group with members is not measured itself, only its members are. An empty group falls
    // through and is measured by its own path.
    if (const auto* group = item.group(); group != nullptr && !group->items.empty()) {
        for (const auto& member : group->items)
            push_own_lengths(lengths, selection, query, *member, composed, skipped, depth + 1, visited);
        return;
    }
    if (skipped) return;
    const auto outline = item.path.bounds();
    if (!outline || !all_finite({outline->x0, outline->y0, outline->x1, outline->y1})) return;
    // The stroke is added before scaling, so it grows with the item.
    const Rect box = outline->inflate(stroke_allowance(item));
    const auto scales = velmora_geom::decompose::decompose(composed);
    // The item's own box is scaled instead of being transformed, so the lengths run along the
    // item's own axes. A box 44 wide with a scale of -2 gives 88; the absolute value removes the
    // sign of a mirrored item.
    lengths.push_back(std::abs((box.x1 - box.x0) * scales.sx));
    lengths.push_back(std::abs((box.y1 - box.y0) * scales.sy));
}

// The branches must agree with the deltas in equal_sizes, so that the line spans the box as it
// will be after the snap.
std::optional<std::pair<Point, Point>> dimension_segment(const Rect& box, int axis, SnapEdges edges, double change) {
    if (!all_finite({change, box.x0, box.y0, box.x1, box.y1})) return std::nullopt;
    const Rect b = box.abs();
    const double lo = axis == 0 ? b.x0 : b.y0;
    const double hi = axis == 0 ? b.x1 : b.y1;
    // The line lies on the box's far side: at the larger y for widths and the larger x for
    // heights.
    const double at = axis == 0 ? b.y1 : b.x1;
    if (!edges[0]) return segment_along(axis, lo, hi + change, at);
    if (!edges[2]) return segment_along(axis, lo - change, hi, at);
    if (edges[1]) return segment_along(axis, lo, hi + change, at);
    // Both outer edges move evenly about a fixed middle. For 10 to 50 with a change of 4, the
    // middle is 30 and the half length 22, so the line runs from 8 to 52.
    const double middle = (lo + hi) / 2;
    const double half = change / 2 + (hi - lo) / 2;
    return segment_along(axis, middle - half, middle + half, at);
}

void lay_dimension_guides(std::vector<Overlay>& overlays, const Affine& to_canvas, const Rect& given,
                          const Rect& shown, SnapEdges x_edges, SnapEdges y_edges, std::optional<double> width,
                          std::optional<double> height) {
    if (!all_finite({shown.x0, shown.y0, shown.x1, shown.y1})) return;
    for (int axis = 0; axis < 2; ++axis) {
        const std::optional<double> change = axis == 0 ? width : height;
        if (!change) continue;
        const SnapEdges edges = axis == 0 ? x_edges : y_edges;
        // Rebuilding the segment from the given box and change finds the guide drawn earlier for
        // that hit. The shown box already has its final size, so its own segment is taken with a
        // change of 0.
        const auto old_segment = dimension_segment(given, axis, edges, *change);
        const auto new_segment = dimension_segment(shown, axis, edges, 0);
        // A problem on one axis skips that axis only; the other one is still laid.
        if (!old_segment || !new_segment) continue;
        const Point a = to_canvas.apply(old_segment->first);
        const Point b = to_canvas.apply(old_segment->second);
        const Point c = to_canvas.apply(new_segment->first);
        const Point d = to_canvas.apply(new_segment->second);
        if (!finite_point(a) || !finite_point(b) || !finite_point(c) || !finite_point(d)) continue;
        move_or_add_guide(overlays, a, b, c, d);
    }
}

void lay_line_dimension(std::vector<Overlay>& overlays, const Affine& to_canvas, Point p, Point q, Point start,
                        double length) {
    // The sum is tested as well, because two finite numbers can overflow when added.
    if (!all_finite({length, start.x, start.y, start.x + length})) return;
    const Point cp = to_canvas.apply(p);
    const Point cq = to_canvas.apply(q);
    if (!finite_point(cp) || !finite_point(cq)) return;
    // The guide to replace is looked up as a horizontal line of the given length from start. It is
    // moved onto the line from p to q, or a new guide is added there if none matches.
    move_or_add_guide(overlays, to_canvas.apply(start), to_canvas.apply({start.x + length, start.y}), cp, cq);
}

}  // namespace velmora_tools::snap
