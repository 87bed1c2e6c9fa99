/*
 * Measures the segments of a path once, then converts between a distance along it and a position.
 * Both lookups walk the stored lengths in path order, and a flipped warp mirrors distances against
 * the total, so at and nearest count from the same end.
 */
#include "geom/warp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmora_geom::warp {

namespace {

constexpr double kLengthAccuracy = 0.001;
constexpr double kInverseAccuracy = 0.0001;
constexpr double kNearestAccuracy = 1e-6;

}  // namespace

PathWarp::PathWarp(const BezierPath& path, bool flipped) : flipped_(flipped) {
    for (const PathSegment& seg : path.segments()) {
        const double len = seg.arclen(kLengthAccuracy);
        segments_.emplace_back(seg, len);
        total_ += len;
    }
}

std::optional<Placement> PathWarp::at(double s) const {
    if (segments_.empty()) return std::nullopt;
    if (std::isnan(s)) s = 0.0;
    if (flipped_) s = total_ - s;
    s = std::clamp(s, 0.0, total_);
    double r = s;
    std::size_t used = segments_.size() - 1;
    // With lengths 10 and 5, s = 12 leaves r = 2 in the second segment, while s = 10 stays at the
    // end of the first. The last segment is the fallback when rounding leaves r slightly too
    // large.
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].second >= r) {
            used = i;
            break;
        }
        if (i + 1 < segments_.size()) r -= segments_[i].second;
    }
    const auto& [seg, len] = segments_[used];
    // A segment of almost no length has nothing to invert, so its start is used.
    const double t = len > 1e-9 ? seg.inv_arclen(std::min(r, len), kInverseAccuracy) : 0.0;
    const Point d = seg.deriv(t);
    double angle = std::atan2(d.y, d.x);
    if (flipped_) angle += std::numbers::pi;
    return Placement{seg.eval(t), angle};
}

double PathWarp::nearest(Point p) const {
    double best_sq = std::numeric_limits<double>::infinity();
    double best_along = 0.0;
    double run = 0.0;
    for (const auto& [seg, len] : segments_) {
        const Nearest hit = seg.nearest(p, kNearestAccuracy);
        if (hit.distance_sq < best_sq) {
            best_sq = hit.distance_sq;
            const double part = seg.is_line() ? distance(seg.start(), seg.eval(hit.t))
                                              : seg.subsegment(0.0, hit.t).arclen(kInverseAccuracy);
            best_along = run + part;
        }
        run += len;
    }
    return flipped_ ? total_ - best_along : best_along;
}

}  // namespace velmora_geom::warp
