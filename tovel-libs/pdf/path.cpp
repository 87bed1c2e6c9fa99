/*
 * Builds paths segment by segment and checks them once at the end. The drawing calls append to one
 * list while tracking the current point, the subpath's start and whether a subpath is open.
 * finish() then drops trailing moves, rejects unusable paths and moves the list into the Path
 * along with its bounds.
 */
#include "tovel-libs/pdf/path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovel_pdf {

void PathBuilder::move_to(float x, float y) {
    // A move after a move replaces it.
    if (!segments_.empty() && segments_.back().kind == PathSegment::Kind::Move) segments_.pop_back();
    segments_.push_back({PathSegment::Kind::Move, {Point{x, y}, {}, {}}});
    last_ = start_ = {x, y};
    open_ = true;
}

void PathBuilder::line_to(float x, float y) {
    // After a close, drawing goes on from the closed subpath's start, which needs a move of its
    // own.
    if (!open_) move_to(last_.x, last_.y);
    segments_.push_back({PathSegment::Kind::Line, {Point{x, y}, {}, {}}});
    last_ = {x, y};
}

void PathBuilder::quad_to(float cx, float cy, float x, float y) {
    const Point p0 = last_;
    const float k = 2.0f / 3.0f;
    // Both control points lie two thirds of the way from an end towards the quadratic's one. From
    // (0, 0) by (3, 3) to (6, 0) they are (2, 2) and (4, 2).
    cubic_to(p0.x + k * (cx - p0.x), p0.y + k * (cy - p0.y), x + k * (cx - x), y + k * (cy - y), x, y);
}

void PathBuilder::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (!open_) move_to(last_.x, last_.y);
    segments_.push_back({PathSegment::Kind::Cubic, {Point{c1x, c1y}, Point{c2x, c2y}, Point{x, y}}});
    last_ = {x, y};
}

void PathBuilder::close() {
    // A close after a close (or before anything) adds nothing.
    if (segments_.empty() || segments_.back().kind == PathSegment::Kind::Close ||
        segments_.back().kind == PathSegment::Kind::Move) {
        return;
    }
    segments_.push_back({PathSegment::Kind::Close, {}});
    last_ = start_;
    open_ = false;
}

std::optional<Path> PathBuilder::finish() && {
    while (!segments_.empty() && segments_.back().kind == PathSegment::Kind::Move) segments_.pop_back();
    bool draws = false;
    float x0 = std::numeric_limits<float>::infinity();
    float y0 = x0;
    float x1 = -x0;
    float y1 = -x0;
    for (const PathSegment& s : segments_) {
        // Control points count too, so the bounds enclose a curve but may be larger than it.
        const int points = s.kind == PathSegment::Kind::Cubic ? 3 : s.kind == PathSegment::Kind::Close ? 0 : 1;
        if (s.kind == PathSegment::Kind::Line || s.kind == PathSegment::Kind::Cubic) draws = true;
        for (int i = 0; i < points; ++i) {
            const Point p = s.p[static_cast<std::size_t>(i)];
            // Checked explicitly, since a NaN would slip through min and max unnoticed.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    if (!draws) return std::nullopt;
    Path path;
    path.segments_ = std::move(segments_);
    path.bounds_ = {x0, y0, x1, y1};
    return path;
}

std::optional<Path> PathBuilder::rect(const Rect& r) {
    PathBuilder b;
    b.move_to(r.x0, r.y0);
    b.line_to(r.x1, r.y0);
    b.line_to(r.x1, r.y1);
    b.line_to(r.x0, r.y1);
    b.close();
    return std::move(b).finish();
}

}  // namespace tovel_pdf
