// The Bézier path element list: `BezierPath` is a list of move / line /
// quadratic / cubic / close elements, the form in which outlines are drawn,
// hit-tested and exported. Its segments are the types of geom/curve.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "geom/affine.hpp"
#include "geom/curve.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_geom {

// One element of a Bézier path.
struct PathEl {
    enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };

    Kind kind = Kind::ClosePath;
    // MoveTo/LineTo: p[0] is the point. QuadTo: p[0] control, p[1] end.
    // CurveTo: p[0], p[1] controls, p[2] end. ClosePath: unused.
    std::array<Point, 3> p{};

    friend constexpr bool operator==(const PathEl&, const PathEl&) = default;

    [[nodiscard]] static constexpr PathEl move_to(Point a) { return {Kind::MoveTo, {a, {}, {}}}; }
    [[nodiscard]] static constexpr PathEl line_to(Point a) { return {Kind::LineTo, {a, {}, {}}}; }
    [[nodiscard]] static constexpr PathEl quad_to(Point c, Point a) { return {Kind::QuadTo, {c, a, {}}}; }
    [[nodiscard]] static constexpr PathEl curve_to(Point c1, Point c2, Point a) {
        return {Kind::CurveTo, {c1, c2, a}};
    }
    [[nodiscard]] static constexpr PathEl close_path() { return {}; }

    // The element's end point; none for ClosePath (the caller knows the
    // sub-path's start).
    [[nodiscard]] constexpr const Point* end_point() const {
        switch (kind) {
            case Kind::MoveTo:
            case Kind::LineTo: return &p[0];
            case Kind::QuadTo: return &p[1];
            case Kind::CurveTo: return &p[2];
            case Kind::ClosePath: break;
        }
        return nullptr;
    }
};

// The segment walk of a path: every line, quadratic and cubic element gives a
// segment from the current point; a move starts a new sub-path without a
// segment; a close gives a straight segment back to the sub-path's start when
// the current point is not exactly there. Before the first move the current
// point and the sub-path start are (0, 0); after a close the current point is
// the start of the sub-path just closed.
class SegmentIterator {
public:
    using value_type = PathSegment;
    using difference_type = std::ptrdiff_t;

    SegmentIterator() = default;
    SegmentIterator(const PathEl* begin, const PathEl* end) : it_(begin), end_(end) { advance(); }

    const PathSegment& operator*() const { return seg_; }
    const PathSegment* operator->() const { return &seg_; }
    SegmentIterator& operator++() {
        advance();
        return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const SegmentIterator& a, std::default_sentinel_t) { return a.done_; }

private:
    void advance();

    const PathEl* it_ = nullptr;
    const PathEl* end_ = nullptr;
    Point start_;
    Point last_;
    PathSegment seg_;
    bool done_ = true;
};

struct SegmentRange {
    const PathEl* first;
    const PathEl* last;
    [[nodiscard]] SegmentIterator begin() const { return {first, last}; }
    [[nodiscard]] std::default_sentinel_t end() const { return {}; }
};

class BezierPath {
public:
    BezierPath() = default;
    BezierPath(std::initializer_list<PathEl> els) : els_(els) {}
    explicit BezierPath(std::vector<PathEl> els) : els_(std::move(els)) {}

    friend bool operator==(const BezierPath&, const BezierPath&) = default;

    void move_to(Point p) { els_.push_back(PathEl::move_to(p)); }
    void line_to(Point p) { els_.push_back(PathEl::line_to(p)); }
    void quad_to(Point c, Point p) { els_.push_back(PathEl::quad_to(c, p)); }
    void curve_to(Point c1, Point c2, Point p) { els_.push_back(PathEl::curve_to(c1, c2, p)); }
    void close_path() { els_.push_back(PathEl::close_path()); }
    void push(const PathEl& el) { els_.push_back(el); }
    // Appends a segment as an element (line, quad or curve) without a move.
    void push_segment(const PathSegment& seg);
    // Appends all elements of another path.
    void extend(const BezierPath& other);

    [[nodiscard]] std::span<const PathEl> elements() const { return els_; }
    [[nodiscard]] std::vector<PathEl>& elements_mut() { return els_; }
    [[nodiscard]] std::size_t size() const { return els_.size(); }
    [[nodiscard]] bool empty() const { return els_.empty(); }
    [[nodiscard]] const PathEl& operator[](std::size_t i) const { return els_[i]; }
    [[nodiscard]] auto begin() const { return els_.begin(); }
    [[nodiscard]] auto end() const { return els_.end(); }
    void clear() { els_.clear(); }
    void reserve(std::size_t n) { els_.reserve(n); }

    // The segment walk (see SegmentIterator).
    [[nodiscard]] SegmentRange segments() const { return {els_.data(), els_.data() + els_.size()}; }

    // Tight bounding box of all segments (end points and extrema). A path
    // without segments answers the rectangle (0, 0, 0, 0).
    [[nodiscard]] Rect bounding_box() const;
    // Sum of the segments' winding numbers around p (see the top of this file).
    // Only the segments of the walk count: an open sub-path is not closed.
    [[nodiscard]] int winding(Point p) const;

    void apply_affine(const Affine& m);
    [[nodiscard]] BezierPath transformed(const Affine& m) const;

    // The path traced backwards: sub-paths in reverse order, each reversed, a
    // closed sub-path staying closed.
    [[nodiscard]] BezierPath reversed() const;

    // Flattening: replaces every curve by straight lines whose distance from
    // the curve is at most `tolerance` (uniform parameter steps, count from
    // Wang's bound), calling `sink(const PathEl&)` with MoveTo, LineTo and
    // ClosePath elements. A curve is cut into at most kMaxFlattenSteps lines,
    // so a tolerance too small for the curve's size gives a coarser result
    // rather than unbounded work. A path not starting with a move gets an
    // implicit move to (0, 0).
    template <class Sink>
    void flatten(double tolerance, Sink&& sink) const;
    [[nodiscard]] BezierPath flattened(double tolerance) const;

private:
    std::vector<PathEl> els_;
};

template <class Sink>
void BezierPath::flatten(double tolerance, Sink&& sink) const {
    Point last{};
    Point start{};
    bool open = false;
    for (const PathEl& el : els_) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                last = start = el.p[0];
                open = true;
                sink(el);
                break;
            case PathEl::Kind::LineTo:
                if (!open) {
                    sink(PathEl::move_to(last));
                    open = true;
                }
                last = el.p[0];
                sink(el);
                break;
            case PathEl::Kind::QuadTo: {
                if (!open) {
                    sink(PathEl::move_to(last));
                    open = true;
                }
                const QuadBez q{last, el.p[0], el.p[1]};
                const std::uint32_t n = flatten_steps(q, tolerance);
                const double step = 1.0 / n;
                for (std::uint32_t i = 1; i < n; ++i) sink(PathEl::line_to(q.eval(i * step)));
                sink(PathEl::line_to(q.p2));
                last = q.p2;
                break;
            }
            case PathEl::Kind::CurveTo: {
                if (!open) {
                    sink(PathEl::move_to(last));
                    open = true;
                }
                const CubicBez c{last, el.p[0], el.p[1], el.p[2]};
                const std::uint32_t n = flatten_steps(c, tolerance);
                const double step = 1.0 / n;
                for (std::uint32_t i = 1; i < n; ++i) sink(PathEl::line_to(c.eval(i * step)));
                sink(PathEl::line_to(c.p3));
                last = c.p3;
                break;
            }
            case PathEl::Kind::ClosePath:
                if (open) sink(el);
                last = start;
                open = false;
                break;
        }
    }
}

// A circle as cubic arcs, closed, starting at angle 0 (centre + (radius, 0))
// and running towards +y. The arcs stay within `tolerance` of the true circle
// (at least four arcs, at most kMaxArcPieces).
[[nodiscard]] BezierPath circle(Point center, double radius, double tolerance);

inline constexpr std::uint32_t kMaxArcPieces = 1024;

// Appends a circular arc as cubic elements (no move) to `path`: centre,
// radius, start angle and signed sweep in radians (positive turns from +x
// towards +y), within `tolerance` of the true arc. The path's current point
// should be the arc's start.
void append_arc(BezierPath& path, Point center, double radius, double start_angle, double sweep,
                double tolerance);

}  // namespace velmora_geom
