#include "geom/hit.hpp"

#include <cmath>
#include <limits>

namespace velmora_geom::hit {

double distance_to_outline(const BezierPath& path, Point p) {
    double best = std::numeric_limits<double>::infinity();
    for (const PathSegment& seg : path.segments()) {
        if (!seg.is_line()) {
            // A curve lies in its control points' box: skip one that cannot be nearer.
            Rect hull = Rect::from_point(seg.start());
            for (Point c : seg.points()) hull = hull.union_pt(c);
            if (hull.distance_squared_to(p) >= best) continue;
        }
        const double d2 = seg.nearest(p, 1e-6).distance_sq;
        if (d2 < best) best = d2;  // a NaN never wins
    }
    return std::sqrt(best);
}

}  // namespace velmora_geom::hit
