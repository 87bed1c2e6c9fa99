// Parametrising a path by arc length: points and directions at a distance
// along the path (text on a path) and the distance along the path of the
// point nearest to a given one (hit testing and bracket dragging).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "geom/bezier.hpp"

namespace velmora_geom::warp {

// A point on the path and the direction of travel there, in radians.
struct Placement {
    Point point;
    double angle = 0.0;
};

class PathWarp {
public:
    // Measures every segment of the path's segment walk: lines by their chord,
    // curves by arc length with accuracy 0.001. When `flipped`, distances run
    // from the end of the path and directions turn by half a turn.
    PathWarp(const BezierPath& path, bool flipped);

    // The point at distance s along the path (clamped to [0, total]; NaN counts
    // as 0) and the angle of the segment's derivative there (plus π when
    // flipped, not brought back into (−π, π]). None for a path without segments.
    [[nodiscard]] std::optional<Placement> at(double s) const;

    // The distance along the path of the point nearest to p (lines by
    // projection, curves by nearest-point search with accuracy 1e-6, the
    // partial length with accuracy 0.0001); ties keep the earlier segment.
    // 0 for a path without segments.
    [[nodiscard]] double nearest(Point p) const;

    [[nodiscard]] const std::vector<std::pair<PathSegment, double>>& segments() const { return segments_; }
    [[nodiscard]] double total() const { return total_; }
    [[nodiscard]] bool flipped() const { return flipped_; }

private:
    std::vector<std::pair<PathSegment, double>> segments_;
    double total_ = 0.0;
    bool flipped_ = false;
};

}  // namespace velmora_geom::warp
