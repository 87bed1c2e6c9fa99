// Bézier segments and the Bézier path element list.
//
// `Line`, `QuadBez` and `CubicBez` are plain value types with the numeric kernel
// as member functions; `PathSegment` is one of the three; `BezierPath` is a list
// of move / line / quadratic / cubic / close elements, the form in which
// outlines are drawn, hit-tested and exported.
//
// Accuracy of the numeric kernel (all lengths in the units of the coordinates):
// - `eval`, `deriv`, `subsegment`, `split`: closed form (de Casteljau); a
//   sub-segment from 0 or to 1 keeps the original end point bit for bit.
// - `arclen(accuracy)`: absolute error not above `accuracy` (adaptive
//   Gauss–Legendre quadrature of the speed; lines are exact).
// - `inv_arclen(length, accuracy)`: a parameter t whose arc length from 0 is
//   within `accuracy` of `length`; lengths ≤ 0 give 0, lengths at or beyond the
//   whole length give 1.
// - `nearest(p, accuracy)`: the parameter and squared distance of the point of
//   the segment nearest to p; the distance is within `accuracy` of the true
//   minimum (all stationary points of the distance are solved for, so the
//   answer is in practice correct to rounding). Ties go to the lower parameter.
// - `bounding_box`: tight box from the end points and the parametric extrema,
//   correct to rounding.
// - `winding(p)`: signed crossings of the ray from p towards +x; a crossing
//   counts +1 where the segment runs towards +y and −1 towards −y, with the
//   half-open rule (the segment's y range taken as [min, max)) so that joined
//   segments count a shared end point once. A closed outline whose shoelace
//   area is positive (clockwise on a y-down page) has winding +1 inside.
//
// None of these allocate. Non-finite coordinates give non-finite answers but
// never loop or allocate without bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "geom/affine.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_geom {

// Answer of a nearest-point query: the curve parameter and the squared distance.
struct Nearest {
    double t = 0.0;
    double distance_sq = 0.0;
};

struct CubicBez;

struct Line {
    Point p0;
    Point p1;

    friend constexpr bool operator==(const Line&, const Line&) = default;

    [[nodiscard]] constexpr Point eval(double t) const { return lerp(p0, p1, t); }
    [[nodiscard]] constexpr Point deriv(double /*t*/) const { return p1 - p0; }
    [[nodiscard]] constexpr Line subsegment(double t0, double t1) const { return {eval(t0), eval(t1)}; }
    [[nodiscard]] constexpr Line reversed() const { return {p1, p0}; }
    // The same line as a cubic with its controls at one third and two thirds.
    [[nodiscard]] CubicBez to_cubic() const;

    [[nodiscard]] double arclen(double accuracy = 0.0) const;
    [[nodiscard]] double inv_arclen(double length, double accuracy = 0.0) const;
    // Projection of p onto the line, its parameter clamped to [0, 1] (0 for a
    // line of zero length).
    [[nodiscard]] Nearest nearest(Point p, double accuracy = 0.0) const;
    [[nodiscard]] Rect bounding_box() const { return Rect::from_points(p0, p1); }
    [[nodiscard]] int winding(Point p) const;
};

struct QuadBez {
    Point p0;
    Point p1;
    Point p2;

    friend constexpr bool operator==(const QuadBez&, const QuadBez&) = default;

    [[nodiscard]] constexpr Point eval(double t) const { return lerp(lerp(p0, p1, t), lerp(p1, p2, t), t); }
    [[nodiscard]] constexpr Point deriv(double t) const { return 2.0 * lerp(p1 - p0, p2 - p1, t); }
    [[nodiscard]] QuadBez subsegment(double t0, double t1) const;
    [[nodiscard]] std::pair<QuadBez, QuadBez> split(double t) const;
    [[nodiscard]] constexpr QuadBez reversed() const { return {p2, p1, p0}; }
    // Degree elevation: the same curve, same parametrisation, as a cubic with
    // controls p0 + (2/3)(p1 − p0) and p2 + (2/3)(p1 − p2).
    [[nodiscard]] CubicBez raise() const;

    [[nodiscard]] double arclen(double accuracy) const;
    [[nodiscard]] double inv_arclen(double length, double accuracy) const;
    [[nodiscard]] Nearest nearest(Point p, double accuracy) const;
    [[nodiscard]] Rect bounding_box() const;
    [[nodiscard]] int winding(Point p) const;
};

struct CubicBez {
    Point p0;
    Point p1;
    Point p2;
    Point p3;

    friend constexpr bool operator==(const CubicBez&, const CubicBez&) = default;

    [[nodiscard]] Point eval(double t) const;
    // First derivative with respect to t.
    [[nodiscard]] Point deriv(double t) const;
    // Second derivative with respect to t.
    [[nodiscard]] Point deriv2(double t) const;
    // The part of the curve from t0 to t1 (t0 > t1 gives it reversed), by
    // de Casteljau's construction (blossoming); exact up to rounding.
    [[nodiscard]] CubicBez subsegment(double t0, double t1) const;
    // The two halves [0, t] and [t, 1], sharing the split point exactly.
    [[nodiscard]] std::pair<CubicBez, CubicBez> split(double t) const;
    [[nodiscard]] CubicBez reversed() const { return {p3, p2, p1, p0}; }

    [[nodiscard]] double arclen(double accuracy) const;
    // Arc length of the part from t0 to t1 (t0 ≤ t1), same accuracy rule.
    [[nodiscard]] double arclen_between(double t0, double t1, double accuracy) const;
    [[nodiscard]] double inv_arclen(double length, double accuracy) const;
    [[nodiscard]] Nearest nearest(Point p, double accuracy) const;
    [[nodiscard]] Rect bounding_box() const;
    [[nodiscard]] int winding(Point p) const;
    // Parameters in (0, 1) where x′ or y′ vanishes, ascending; returns the count (≤ 4).
    int extrema(std::array<double, 4>& out) const;
};

// One line, quadratic or cubic segment of a path.
class PathSegment {
public:
    enum class Kind : std::uint8_t { Line, Quad, Cubic };

    constexpr PathSegment() : kind_(Kind::Line), p_{} {}
    constexpr PathSegment(const Line& l) : kind_(Kind::Line), p_{l.p0, l.p1, {}, {}} {}
    constexpr PathSegment(const QuadBez& q) : kind_(Kind::Quad), p_{q.p0, q.p1, q.p2, {}} {}
    constexpr PathSegment(const CubicBez& c) : kind_(Kind::Cubic), p_{c.p0, c.p1, c.p2, c.p3} {}

    [[nodiscard]] constexpr Kind kind() const { return kind_; }
    [[nodiscard]] constexpr bool is_line() const { return kind_ == Kind::Line; }
    // Typed views; the caller checks the kind first.
    [[nodiscard]] constexpr Line line() const { return {p_[0], p_[1]}; }
    [[nodiscard]] constexpr QuadBez quad() const { return {p_[0], p_[1], p_[2]}; }
    [[nodiscard]] constexpr CubicBez cubic() const { return {p_[0], p_[1], p_[2], p_[3]}; }
    // The segment as a cubic of the same shape: a line with controls at one
    // third and two thirds, a quadratic raised (same parametrisation).
    [[nodiscard]] CubicBez to_cubic() const;
    // The control points in order (2, 3 or 4 of them).
    [[nodiscard]] std::span<const Point> points() const { return {p_.data(), point_count()}; }

    [[nodiscard]] constexpr Point start() const { return p_[0]; }
    [[nodiscard]] constexpr Point end() const { return p_[point_count() - 1]; }

    [[nodiscard]] Point eval(double t) const;
    [[nodiscard]] Point deriv(double t) const;
    [[nodiscard]] PathSegment subsegment(double t0, double t1) const;
    [[nodiscard]] PathSegment reversed() const;
    [[nodiscard]] double arclen(double accuracy) const;
    [[nodiscard]] double inv_arclen(double length, double accuracy) const;
    [[nodiscard]] Nearest nearest(Point p, double accuracy) const;
    [[nodiscard]] Rect bounding_box() const;
    [[nodiscard]] int winding(Point p) const;

    // Calls `f` with the segment as its own type (Line, QuadBez or CubicBez).
    template <class F>
    decltype(auto) visit(F&& f) const {
        switch (kind_) {
            case Kind::Line: return f(line());
            case Kind::Quad: return f(quad());
            case Kind::Cubic: break;
        }
        return f(cubic());
    }

    friend constexpr bool operator==(const PathSegment& a, const PathSegment& b) {
        if (a.kind_ != b.kind_) return false;
        for (std::size_t i = 0; i < a.point_count(); ++i) {
            if (!(a.p_[i] == b.p_[i])) return false;
        }
        return true;
    }

private:
    [[nodiscard]] constexpr std::size_t point_count() const {
        return kind_ == Kind::Line ? 2 : kind_ == Kind::Quad ? 3 : 4;
    }
    Kind kind_;
    std::array<Point, 4> p_;
};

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

inline constexpr std::uint32_t kMaxFlattenSteps = 1u << 16;

// Number of equal parameter steps after which the chords of the segment stay
// within `tolerance` of it (Wang's formula), between 1 and kMaxFlattenSteps.
[[nodiscard]] std::uint32_t flatten_steps(const QuadBez& q, double tolerance);
[[nodiscard]] std::uint32_t flatten_steps(const CubicBez& c, double tolerance);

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
