/*
 * Measures, edits and converts outlines whose segments are cubics between neighbouring anchors.
 * Area, winding, splitting and nearest-point search take their geometry from `segment`, with
 * `segment_count` as the limit, so the closing side counts only when a sub-path is closed.
 * Conversion runs both ways: `to_bezpath` writes the closing side explicitly, and `from_bezpath`
 * folds the repeated end point back into the first anchor. Kinds are stored beside the handles, so
 * code that moves handles must decide whether the kind still holds.
 */
#include "geom/path.hpp"
#include "geom/path_bounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora_geom::path {

AnchorKind smoothness(Point p, Point in, Point out) {
    const Point a = in - p;
    const Point b = out - p;
    const double la = a.hypot();
    const double lb = b.hypot();
    // Written as negated comparisons so that a NaN length also yields Corner.
    if (!(la > kRetractedDistance) || !(lb > kRetractedDistance)) return AnchorKind::Corner;
    // The bound grows with handles longer than 1, which makes it a limit on the angle: lengths 10
    // and 20 allow a cross product of 2e-4. Below length 1 it stays at 1e-6.
    const bool collinear = std::abs(cross(a, b)) <= std::max(lb, 1.0) * std::max(la, 1.0) * 1e-6;
    const bool opposite = dot(a, b) < 0.0;
    return collinear && opposite ? AnchorKind::Smooth : AnchorKind::Corner;
}

AnchorKind kind_from_presence(Point p, Point in, Point out) {
    return is_retracted(in, p) && is_retracted(out, p) ? AnchorKind::Corner : AnchorKind::Smooth;
}

// A handle exactly on p gives a zero vector, so both products are 0 and a single extended handle
// passes as Smooth too, unlike in `smoothness`.
AnchorKind kind_for_set_anchor(Point p, Point in, Point out) {
    const Point a = in - p;
    const Point b = out - p;
    const bool collinear = std::abs(cross(a, b)) <= 1e-6 * std::max(a.hypot(), 1.0) * std::max(b.hypot(), 1.0);
    return collinear && dot(a, b) <= 0.0 ? AnchorKind::Smooth : AnchorKind::Corner;
}

double SubPath::signed_area() const {
    // Green's theorem over each cubic: ½∮(x dy − y dx) is a fixed bilinear
    // form of the control points; a straight segment is the cubic with its
    // handles on its ends, which the same form turns into ½ p0 × p3.
    double area = 0.0;
    // For the closed square (0, 0), (1, 0), (1, 1), (0, 1) the four sides add 0, 0.5, 0.5 and 0,
    // giving an area of 1.
    const std::size_t n = segment_count();
    for (std::size_t i = 0; i < n; ++i) {
        const CubicBez c = segment(i);
        area += 0.3 * cross(c.p0, c.p1) + 0.15 * cross(c.p0, c.p2) + 0.05 * cross(c.p0, c.p3) +
                0.15 * cross(c.p1, c.p2) + 0.15 * cross(c.p1, c.p3) + 0.3 * cross(c.p2, c.p3);
    }
    return area;
}

int SubPath::winding(Point q) const {
    int total = 0;
    const std::size_t n = segment_count();
    for (std::size_t i = 0; i < n; ++i) total += segment(i).winding(q);
    return total;
}

void orient_holes(PathData& path) {
    const std::vector<SubPath> before = path.subpaths;
    for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
        SubPath& sp = path.subpaths[i];
        if (sp.anchors.empty()) continue;
        // One point stands for the whole sub-path, so the depth is meaningful only where outlines
        // nest without crossing.
        const Point test = sp.anchors[0].p;
        std::size_t depth = 0;
        for (std::size_t j = 0; j < before.size(); ++j) {
            if (j != i && before[j].winding(test) != 0) ++depth;
        }
        const double area = sp.signed_area();
        const bool hole = depth % 2 == 1;
        // Area 4 at depth 1 is a hole and flips to −4; area −4 at depth 0 flips to 4. An island
        // inside a hole has depth 2 and ends positive again.
        if (area > 0.0 ? hole : !hole) sp.reverse();
    }
}

void SubPath::to_bezpath_into(BezierPath& target) const {
    if (anchors.empty()) return;
    target.move_to(anchors[0].p);
    const std::size_t n = segment_count();
    for (std::size_t i = 0; i < n; ++i) {
        const Anchor& b = anchors[(i + 1) % anchors.size()];
        if (segment_is_straight(i)) {
            target.line_to(b.p);
        } else {
            target.curve_to(anchors[i].out, b.in, b.p);
        }
    }
    // The loop has already drawn back to anchor 0, so the element list ends on a repeated point
    // that `from_bezpath` merges away.
    if (closed) target.close_path();
}

std::size_t SubPath::insert_anchor(std::size_t i, double t) {
    if (i >= segment_count()) return anchors.size();
    // Taken before the insertion shifts indices. On the closing segment of four anchors, i is 3, j
    // wraps to 0 and the new anchor is appended at index 4.
    const std::size_t j = (i + 1) % anchors.size();
    const bool straight = segment_is_straight(i);
    const auto [first, second] = segment(i).split(t);
    Anchor added = Anchor::corner(first.p3);
    if (!straight) {
        anchors[i].out = first.p1;
        anchors[j].in = second.p2;
        added = {first.p3, first.p2, second.p1, AnchorKind::Smooth};
    }
    anchors.insert(anchors.begin() + static_cast<std::ptrdiff_t>(i + 1), added);
    return i + 1;
}

// Each handle pair must be swapped because the side that led to the next anchor now leads to the
// previous one. With n anchors, old segment i becomes n − 2 − i, while the closing segment keeps
// index n − 1.
void SubPath::reverse() {
    std::reverse(anchors.begin(), anchors.end());
    for (Anchor& a : anchors) std::swap(a.in, a.out);
}

BezierPath PathData::to_bezpath() const {
    BezierPath out;
    for (const SubPath& sp : subpaths) sp.to_bezpath_into(out);
    return out;
}

PathData PathData::from_bezpath(const BezierPath& bezier) {
    PathData result;
    Point last{};
    // Empty before the first element and after a close. A line or curve arriving then starts a new
    // sub-path at `last`, which is why a close sets `last` to its sub-path's first point.
    std::optional<std::vector<Anchor>> current;

    auto finish = [&](std::vector<Anchor>&& anchors, bool closed) {
        // Kinds wait until here because an anchor's outgoing handle is known only once the next
        // element is read, and the first anchor's incoming one only at the close.
        for (Anchor& a : anchors) a.kind = smoothness(a.p, a.in, a.out);
        result.subpaths.push_back({std::move(anchors), closed});
    };
    auto ensure_current = [&](const Anchor& first) {
        if (!current) current.emplace(1, first);
    };

    for (const PathEl& el : bezier) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                if (current && !current->empty()) finish(std::move(*current), false);
                current.emplace(1, Anchor::corner(el.p[0]));
                last = el.p[0];
                break;
            case PathEl::Kind::LineTo:
                ensure_current(Anchor::corner(last));
                current->push_back(Anchor::corner(el.p[0]));
                last = el.p[0];
                break;
            case PathEl::Kind::QuadTo:
            case PathEl::Kind::CurveTo: {
                Point c1, c2, p;
                if (el.kind == PathEl::Kind::QuadTo) {
                    constexpr double k = 0.6666666666666666;
                    p = el.p[1];
                    // Raises the quadratic to an equal cubic by moving each handle two thirds of
                    // the way to the single control point: on one axis, start 0, control 3 and end
                    // 6 give handles 2 and 4.
                    c1 = last + k * (el.p[0] - last);
                    c2 = p + k * (el.p[0] - p);
                } else {
                    c1 = el.p[0];
                    c2 = el.p[1];
                    p = el.p[2];
                }
                if (!current) {
                    current.emplace(1, Anchor{last, last, c1, AnchorKind::Corner});
                } else {
                    current->back().out = c1;
                }
                current->push_back({p, c2, p, AnchorKind::Corner});
                last = p;
                break;
            }
            case PathEl::Kind::ClosePath: {
                // A close with no sub-path open, such as a second one in a row, adds nothing.
                if (!current) break;
                std::vector<Anchor>& list = *current;
                if (list.size() >= 2 && distance(list.front().p, list.back().p) < 1e-7) {
                    // The dropped anchor holds the closing curve's second control point; without
                    // this copy the closing side would lose its shape at the first anchor.
                    list.front().in = list.back().in;
                    list.pop_back();
                }
                // Must be read before `finish` moves the list away.
                last = list.front().p;
                finish(std::move(list), true);
                current.reset();
                break;
            }
        }
    }
    if (current && !current->empty()) finish(std::move(*current), false);
    return result;
}

// Handles are absolute positions, so they take the full map, translation included, just as the
// point does.
PathData PathData::transformed(const Affine& m) const {
    PathData r = *this;
    for (SubPath& sp : r.subpaths) {
        for (Anchor& a : sp.anchors) {
            a.p = m.apply(a.p);
            a.in = m.apply(a.in);
            a.out = m.apply(a.out);
        }
    }
    return r;
}

namespace {

// The tight bounds of the path with every point passed through `map` as it is
// read; the shared body of `bounds` and `transformed_bounds`. Each anchor is
// mapped once; segments and anchors are taken in the order of `segment`.
template <class Map>
std::optional<Rect> path_bounds_mapped(const PathData& path, Map map) {
    // `anchor_box` is only a fallback: once any segment exists, a sub-path with a single anchor no
    // longer affects the result.
    std::optional<Rect> box;
    std::optional<Rect> anchor_box;
    const auto take_segment = [&box](const Anchor& a, const Anchor& z) {
        // Tested on mapped points, so a map that shrinks handles to within the retracted distance
        // makes the segment count as a line.
        const bool straight = is_retracted(a.out, a.p) && is_retracted(z.in, z.p);
        const Rect b = straight ? Rect::from_points(a.p, z.p) : CubicBez{a.p, a.out, z.in, z.p}.bounding_box();
        box = box ? box->union_with(b) : b;
    };
    for (const SubPath& sp : path.subpaths) {
        if (sp.anchors.empty()) continue;
        const auto mapped = [&map](const Anchor& a) { return Anchor{map(a.p), map(a.in), map(a.out), a.kind}; };
        const Anchor first = mapped(sp.anchors.front());
        anchor_box = anchor_box ? anchor_box->union_pt(first.p) : Rect::from_point(first.p);
        Anchor last = first;
        for (std::size_t i = 1; i < sp.anchors.size(); ++i) {
            const Anchor next = mapped(sp.anchors[i]);
            anchor_box = anchor_box->union_pt(next.p);
            take_segment(last, next);
            last = next;
        }
        if (sp.closed && sp.anchors.size() >= 2) take_segment(last, first);
    }
    return box ? box : anchor_box;
}

}  // namespace

std::optional<Rect> PathData::bounds() const {
    return path_bounds_mapped(*this, [](Point p) { return p; });
}

// Mapping control points first is exact, since an affine map of a Bézier curve is the curve of its
// mapped points. Mapping the finished box would be looser: a circle 2 wide turned by 45° stays 2
// wide, but its turned box spans about 2.83.
std::optional<Rect> transformed_bounds(const PathData& path, const Affine& m) {
    return path_bounds_mapped(path, [&m](Point p) { return m.apply(p); });
}

std::optional<PathHit> PathData::nearest(Point q) const {
    std::optional<PathHit> best;
    double best_sq = 0.0;
    for (std::size_t s = 0; s < subpaths.size(); ++s) {
        const SubPath& sp = subpaths[s];
        const std::size_t n = sp.segment_count();
        for (std::size_t i = 0; i < n; ++i) {
            const CubicBez c = sp.segment(i);
            if (best) {
                // The curve lies in its control points' box: skip a segment that
                // cannot come strictly nearer.
                const Rect hull = Rect::from_points(c.p0, c.p3).union_pt(c.p1).union_pt(c.p2);
                // Compares squares, so `best_sq` must change together with `best`. With the best
                // distance at 5, a box 6 away gives 36 > 25 and its costly search is skipped.
                if (hull.distance_squared_to(q) > best_sq) continue;
            }
            const Nearest hit = c.nearest(q, 1e-6);
            const double dist = std::sqrt(hit.distance_sq);
            if (!best || dist < best->distance) {
                best = PathHit{c.eval(hit.t), s, i, hit.t, dist};
                best_sq = hit.distance_sq;
            }
        }
    }
    return best;
}

// ---- JSON forms --------------------------------------------------------------

AnchorRepr AnchorRepr::from_anchor(const Anchor& a) {
    AnchorRepr r{{a.p}, std::nullopt, std::nullopt, a.kind};
    // Exact comparison, not `is_retracted`: a handle 1e-10 off the point is still stored, so
    // `to_anchor` restores an equal anchor.
    if (!(a.in == a.p)) r.in = WirePoint{a.in};
    if (!(a.out == a.p)) r.out = WirePoint{a.out};
    return r;
}

Anchor AnchorRepr::to_anchor() const {
    return {p.point, in ? in->point : p.point, out ? out->point : p.point, kind};
}

}  // namespace velmora_geom::path
