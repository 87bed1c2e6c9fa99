// The boolean engine: planar map of both operands, faces labelled with
// winding numbers, contour tracing. See geom/boolean.hpp for the contract.
//
// Steps:
// 1. Pieces: every piece of both operands, straight or cubic; cubics are cut
//    into spans monotone in x and y (a span then lies within the box of its
//    ends, and two spans whose boxes only touch can meet only at their ends).
// 2. Meetings: spans whose boxes come within the accuracy of each other are
//    met (geom/crossings.hpp); every meeting marks a point on both spans.
// 3. Vertices: marks closer than the accuracy are gathered into vertices
//    (greedily around the operands' anchors, so no chain of close points
//    drifts), and the two marks of one meeting always share a vertex.
// 4. Edges: each span is cut at its marks; the parts between two distinct
//    vertices are edges, their ends moved onto the vertices. Edges joining the
//    same vertices and running together are kept once; each carries, per
//    operand, how much that operand's winding number rises from its right
//    side to its left side (in a y-up frame).
// 5. Planar map: the edges around each vertex are ordered by the direction
//    in which they leave it (seen from a little way off, so that merging
//    vertices cannot swap neighbours); following each half-edge by the next
//    one clockwise at its end walks the faces.
// 6. Winding numbers: each connected part of the map takes the winding
//    numbers around it from a ray leftwards from its leftmost vertex; from
//    face to face they change by the rise of the edge between. Labels given
//    to faces, not to edges, keep every boundary closed.
// 7. Tracing: the edges with the result on one side only, directed with the result
//    on their left, are linked into contours: at a vertex the contour turns
//    into the first such edge clockwise from the one it came by, so shapes
//    touching at a point come out as separate contours.
// 8. Output: neighbouring parts of one piece are joined back into one part,
//    and straight parts that continue each other into one line.
#include "geom/boolean.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <span>
#include <unordered_map>
#include <utility>

#include "geom/bezier.hpp"
#include "geom/crossings.hpp"
#include "geom/path.hpp"

namespace velmora_geom::boolean {

namespace {

constexpr std::uint32_t kNoIndex = UINT32_MAX;
// Controls within this of the chord make a piece straight; straight result
// parts this close to continuing one another are joined.
constexpr double kStraightTolerance = 1e-7;
// Box checks the broad phase may make before giving up (a guard against
// inputs made of thousands of long parallel pieces).
constexpr std::size_t kMaxBoxChecks = 64'000'000;
// Points marked on the spans (their ends and meetings), which bounds memory.
constexpr std::size_t kMaxMarks = 8'000'000;
// Entries the ray-casting bands may hold.
constexpr std::size_t kMaxBandEntries = 16'000'000;

struct SourcePiece {
    PathSegment seg;  // a Line or a CubicBez
    std::uint8_t operand;
};

struct PieceSpan {
    std::uint32_t piece;
    double t0, t1;  // on the piece
    PathSegment seg;
    Rect box;  // the box of its ends, which holds the whole span
};

// A point on a span: one of its ends or a meeting with another span.
struct SpanMark {
    std::uint32_t span;
    double u;  // parameter on the span
    Point p;
    bool anchor;  // an end of an operand's piece
};

struct GraphEdge {
    std::uint32_t piece;
    double t0, t1;  // on the piece, from v0 to v1
    std::uint32_t v0, v1;
    PathSegment seg;  // from vertex v0 to vertex v1
    std::array<int, 2> rise;
    Rect box;
    bool alive = true;
};

struct EngineState {
    double eps = 0.0;
    std::vector<SourcePiece> pieces;
    std::vector<PieceSpan> spans;
    std::vector<SpanMark> marks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // marks that share a vertex
    std::vector<std::uint32_t> vertex_of_mark;
    std::vector<Point> vertices;
    std::vector<GraphEdge> edges;
};

// ---- 1. Pieces ------------------------------------------------------------

bool coordinates_usable(const Shape& s) {
    auto ok = [](Point p) { return p.is_finite() && std::abs(p.x) <= kMaxCoordinate && std::abs(p.y) <= kMaxCoordinate; };
    for (const CurvePath& cp : s) {
        if (!ok(cp.start)) return false;
        for (const auto& piece : cp.pieces) {
            for (const Point& p : piece) {
                if (!ok(p)) return false;
            }
        }
    }
    return true;
}

bool piece_is_straight(Point p0, Point c1, Point c2, Point p3) {
    if (path::is_retracted(c1, p0) && path::is_retracted(c2, p3)) return true;
    const Point d = p3 - p0;
    const double len2 = d.hypot2();
    if (!(len2 > 0.0)) return false;
    const double len = std::sqrt(len2);
    const double slack = kStraightTolerance / len;
    for (const Point c : {c1, c2}) {
        const Point v = c - p0;
        const double s = dot(v, d) / len2;
        if (std::abs(cross(d, v)) / len > kStraightTolerance || s < -slack || s > 1.0 + slack) return false;
    }
    return true;
}

void add_span(EngineState& st, std::uint32_t piece, double t0, double t1, const PathSegment& seg) {
    const auto id = static_cast<std::uint32_t>(st.spans.size());
    st.spans.push_back({piece, t0, t1, seg, Rect::from_points(seg.start(), seg.end())});
    st.marks.push_back({id, 0.0, seg.start(), t0 == 0.0});
    st.marks.push_back({id, 1.0, seg.end(), t1 == 1.0});
}

void add_piece(EngineState& st, std::uint8_t operand, Point p0, Point c1, Point c2, Point p3) {
    const auto index = static_cast<std::uint32_t>(st.pieces.size());
    if (piece_is_straight(p0, c1, c2, p3)) {
        st.pieces.push_back({Line{p0, p3}, operand});
        add_span(st, index, 0.0, 1.0, Line{p0, p3});
        return;
    }
    const CubicBez c{p0, c1, c2, p3};
    st.pieces.push_back({c, operand});
    std::array<double, 4> ts{};
    const int n = c.extrema(ts);
    double prev = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = ts[static_cast<std::size_t>(i)];
        if (t - prev < 1e-9 || 1.0 - t < 1e-9) continue;
        add_span(st, index, prev, t, c.subsegment(prev, t));
        prev = t;
    }
    add_span(st, index, prev, 1.0, prev == 0.0 ? c : c.subsegment(prev, 1.0));
}

void add_operand(EngineState& st, const Shape& shape, std::uint8_t operand) {
    for (const CurvePath& cp : shape) {
        if (cp.pieces.empty()) continue;
        Point last = cp.start;
        for (const auto& [c1, c2, end] : cp.pieces) {
            add_piece(st, operand, last, c1, c2, end);
            last = end;
        }
        if (!(last == cp.start)) add_piece(st, operand, last, last, cp.start, cp.start);
    }
}

// ---- 2. Meetings ----------------------------------------------------------

std::uint32_t mark_on(EngineState& st, std::uint32_t span, double u) {
    if (u <= 0.0) return 2 * span;
    if (u >= 1.0) return 2 * span + 1;
    st.marks.push_back({span, u, st.spans[span].seg.eval(u), false});
    return static_cast<std::uint32_t>(st.marks.size() - 1);
}

void meet_spans(EngineState& st, std::uint32_t i, std::uint32_t j, std::vector<crossings::Meeting>& found) {
    const PieceSpan& a = st.spans[i];
    const PieceSpan& b = st.spans[j];
    found.clear();
    const double ix = std::min(a.box.x1, b.box.x1) - std::max(a.box.x0, b.box.x0);
    const double iy = std::min(a.box.y1, b.box.y1) - std::max(a.box.y0, b.box.y0);
    // Monotone spans whose boxes are apart can meet only at an end. So can
    // two whose boxes only touch when neither box is flat (a straight span,
    // or a cubic with its controls on one line, runs along its box's side):
    // neighbours along an outline are of this kind.
    auto solid = [](const Rect& r) { return r.width() > 0.0 && r.height() > 0.0; };
    const bool touching_only = (ix == 0.0 || iy == 0.0) && !a.seg.is_line() && !b.seg.is_line() &&
                               solid(a.box) && solid(b.box);
    if (ix < 0.0 || iy < 0.0 || touching_only) {
        crossings::end_meetings(a.seg, b.seg, st.eps, found);
    } else {
        crossings::find_meetings(a.seg, b.seg, st.eps, found);
    }
    for (const crossings::Meeting& m : found) {
        const std::uint32_t ma = mark_on(st, i, m.ta);
        const std::uint32_t mb = mark_on(st, j, m.tb);
        st.links.emplace_back(ma, mb);
    }
}

bool find_all_meetings(EngineState& st) {
    const std::size_t n = st.spans.size();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t x, std::uint32_t y) { return st.spans[x].box.x0 < st.spans[y].box.x0; });
    std::vector<crossings::Meeting> found;
    std::size_t pairs = 0;
    std::size_t checks = 0;
    const double eps = st.eps;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t i = order[k];
        const Rect bi = st.spans[i].box;
        for (std::size_t l = k + 1; l < n; ++l) {
            const std::uint32_t j = order[l];
            const Rect& bj = st.spans[j].box;
            if (bj.x0 > bi.x1 + eps) break;
            if (++checks > kMaxBoxChecks) return false;
            if (bj.y0 > bi.y1 + eps || bi.y0 > bj.y1 + eps) continue;
            if (++pairs > kMaxPairs) return false;
            meet_spans(st, std::min(i, j), std::max(i, j), found);
            if (st.marks.size() > kMaxMarks) return false;
        }
    }
    return true;
}

// ---- 3. Vertices ----------------------------------------------------------

struct ClusterRoots {
    std::vector<std::uint32_t> parent;
    std::uint32_t find(std::uint32_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void unite(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (b < a) std::swap(a, b);
        parent[b] = a;  // the older cluster (an anchor, if any) stays the root
    }
};

std::uint64_t cell_key(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
}

// Gathers the marks into vertices; also returns the marks of each span in
// order along it (`by_span`, with `span_first` giving each span's range).
void build_vertices(EngineState& st, std::vector<std::uint32_t>& by_span, std::vector<std::uint32_t>& span_first) {
    const std::size_t n = st.marks.size();
    const double eps = st.eps;
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_partition(order.begin(), order.end(), [&](std::uint32_t m) { return st.marks[m].anchor; });

    std::vector<Point> reps;
    std::vector<std::uint32_t> cluster(n);
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> grid;
    grid.reserve(n);
    for (const std::uint32_t m : order) {
        const Point p = st.marks[m].p;
        const auto cx = static_cast<std::int64_t>(std::floor(p.x / eps));
        const auto cy = static_cast<std::int64_t>(std::floor(p.y / eps));
        std::uint32_t best = kNoIndex;
        double best_d = eps * eps;
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = grid.find(cell_key(cx + dx, cy + dy));
                if (it == grid.end()) continue;
                for (const std::uint32_t c : it->second) {
                    const double d = distance_squared(reps[c], p);
                    if (d <= best_d && (best == kNoIndex || d < best_d || c < best)) {
                        best = c;
                        best_d = d;
                    }
                }
            }
        }
        if (best == kNoIndex) {
            best = static_cast<std::uint32_t>(reps.size());
            reps.push_back(p);
            grid[cell_key(cx, cy)].push_back(best);
        }
        cluster[m] = best;
    }

    ClusterRoots roots{std::vector<std::uint32_t>(reps.size())};
    std::iota(roots.parent.begin(), roots.parent.end(), 0u);
    for (const auto& [a, b] : st.links) roots.unite(cluster[a], cluster[b]);

    // Marks in order along each span; marks at the same place on a span (up
    // to rounding) share a vertex.
    by_span.resize(n);
    std::iota(by_span.begin(), by_span.end(), 0u);
    std::sort(by_span.begin(), by_span.end(), [&](std::uint32_t x, std::uint32_t y) {
        const SpanMark& a = st.marks[x];
        const SpanMark& b = st.marks[y];
        return a.span != b.span ? a.span < b.span : a.u < b.u;
    });
    span_first.assign(st.spans.size() + 1, 0);
    for (const SpanMark& m : st.marks) ++span_first[m.span + 1];
    std::partial_sum(span_first.begin(), span_first.end(), span_first.begin());
    for (std::size_t s = 0; s < st.spans.size(); ++s) {
        for (std::uint32_t k = span_first[s] + 1; k < span_first[s + 1]; ++k) {
            const Point p = st.marks[by_span[k - 1]].p;
            const Point q = st.marks[by_span[k]].p;
            const double tiny = 1e-9 * (1.0 + std::abs(p.x) + std::abs(p.y));
            if (distance_squared(p, q) <= tiny * tiny) roots.unite(cluster[by_span[k - 1]], cluster[by_span[k]]);
        }
    }

    std::vector<std::uint32_t> vertex_of_root(reps.size(), kNoIndex);
    st.vertex_of_mark.resize(n);
    for (std::size_t m = 0; m < n; ++m) {
        const std::uint32_t r = roots.find(cluster[m]);
        if (vertex_of_root[r] == kNoIndex) {
            vertex_of_root[r] = static_cast<std::uint32_t>(st.vertices.size());
            st.vertices.push_back(reps[r]);
        }
        st.vertex_of_mark[m] = vertex_of_root[r];
    }
}

// ---- 4. Edges -------------------------------------------------------------

// The part of a piece from ta to tb with its ends moved onto the vertices
// (handles move with their ends).
PathSegment part_between(const SourcePiece& piece, double ta, double tb, Point va, Point vb) {
    if (piece.seg.is_line()) return Line{va, vb};
    CubicBez c = piece.seg.cubic().subsegment(ta, tb);
    c.p1 += va - c.p0;
    c.p2 += vb - c.p3;
    c.p0 = va;
    c.p3 = vb;
    return c;
}

void build_edges(EngineState& st, const std::vector<std::uint32_t>& by_span, const std::vector<std::uint32_t>& span_first) {
    for (std::size_t s = 0; s < st.spans.size(); ++s) {
        const PieceSpan& span = st.spans[s];
        const SourcePiece& piece = st.pieces[span.piece];
        auto piece_t = [&](double u) {
            if (u <= 0.0) return span.t0;
            if (u >= 1.0) return span.t1;
            return span.t0 + u * (span.t1 - span.t0);
        };
        std::uint32_t prev_v = kNoIndex;
        double prev_u = 0.0;
        for (std::uint32_t k = span_first[s]; k < span_first[s + 1]; ++k) {
            const std::uint32_t m = by_span[k];
            const std::uint32_t v = st.vertex_of_mark[m];
            const double u = st.marks[m].u;
            if (prev_v != kNoIndex && v != prev_v) {
                const double ta = piece_t(prev_u);
                const double tb = piece_t(u);
                GraphEdge e{span.piece, ta, tb, prev_v, v,
                            part_between(piece, ta, tb, st.vertices[prev_v], st.vertices[v]), {0, 0}, {}, true};
                e.rise[piece.operand] = 1;
                st.edges.push_back(e);
            }
            if (v != prev_v) {
                prev_v = v;
                prev_u = u;
            }
        }
    }
}

bool run_together(const GraphEdge& e, const GraphEdge& f, double eps) {
    if (e.seg.is_line() && f.seg.is_line()) return true;  // the same two vertices
    const double eps2 = eps * eps;
    for (const double t : {0.25, 0.5, 0.75}) {
        if (f.seg.nearest(e.seg.eval(t), 1e-12).distance_sq > eps2) return false;
        if (e.seg.nearest(f.seg.eval(t), 1e-12).distance_sq > eps2) return false;
    }
    return true;
}

// Keeps edges that join the same vertices and run together once, with their
// rises added, and drops edges across which no winding number changes.
void merge_shared_edges(EngineState& st) {
    std::vector<std::uint32_t> order(st.edges.size());
    std::iota(order.begin(), order.end(), 0u);
    auto key = [&](std::uint32_t i) {
        const GraphEdge& e = st.edges[i];
        return std::pair{std::min(e.v0, e.v1), std::max(e.v0, e.v1)};
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        const auto kx = key(x), ky = key(y);
        return kx != ky ? kx < ky : x < y;
    });
    for (std::size_t g = 0; g < order.size();) {
        std::size_t h = g + 1;
        while (h < order.size() && key(order[h]) == key(order[g])) ++h;
        for (std::size_t i = g; i < h; ++i) {
            GraphEdge& e = st.edges[order[i]];
            if (!e.alive) continue;
            for (std::size_t j = i + 1; j < h; ++j) {
                GraphEdge& f = st.edges[order[j]];
                if (!f.alive || !run_together(e, f, st.eps)) continue;
                const int sign = f.v0 == e.v0 ? 1 : -1;
                e.rise[0] += sign * f.rise[0];
                e.rise[1] += sign * f.rise[1];
                f.alive = false;
            }
        }
        g = h;
    }
    std::erase_if(st.edges, [](const GraphEdge& e) { return !e.alive || (e.rise[0] == 0 && e.rise[1] == 0); });
    for (GraphEdge& e : st.edges) e.box = e.seg.bounding_box();
}

// ---- 5. The planar map --------------------------------------------------
//
// Half-edge h runs along edge h / 2, forward (v0 to v1) when h is even. Its
// left face lies to its left in a y-up frame (counter-clockwise side), where
// an edge's rise says the winding numbers are higher by its rise.

std::uint32_t edge_of(std::uint32_t h) { return h / 2; }
bool is_forward(std::uint32_t h) { return h % 2 == 0; }
std::uint32_t twin_of(std::uint32_t h) { return h ^ 1u; }

// How a curve leaves its start, seen from a little way off: the direction to
// the point where it first gets `reach` away from its start (to its end when
// it never does), and a curvature estimate at the start (of the circle
// tangent there through a nearby point; positive when it turns
// counter-clockwise in a y-up frame) for curves leaving alike. Seen from
// `reach` away, the order of the edges around a vertex is that of the
// geometry beyond the vertex, whatever merging the vertex did to the first
// bits of its edges.
struct Departure {
    Point dir;
    double bend;
};

Departure departure_of(const PathSegment& g, double reach) {
    if (g.is_line()) return {normalized_or_zero(g.end() - g.start()), 0.0};
    const CubicBez c = g.cubic();
    Point t = c.p1 - c.p0;
    if (!(t.hypot2() > 1e-24)) t = c.p2 - c.p0;
    if (!(t.hypot2() > 1e-24)) t = c.p3 - c.p0;
    const Point tangent = normalized_or_zero(t);
    const Point q = c.eval(1.0 / 64.0) - c.p0;
    const double q2 = q.hypot2();
    const double bend = q2 > 0.0 ? 2.0 * cross(tangent, q) / q2 : 0.0;

    // Steps small enough not to pass over the first exit; the control
    // polygon bounds the curve's length.
    const double polygon = distance(c.p0, c.p1) + distance(c.p1, c.p2) + distance(c.p2, c.p3);
    Point far = c.p3;
    if (polygon > reach) {
        const double reach2 = reach * reach;
        const double step = std::max(1.0 / 1024.0, std::min(1.0 / 32.0, reach / polygon));
        for (double hi = step, lo = 0.0; lo < 1.0; lo = hi, hi = std::min(1.0, hi + step)) {
            if (distance_squared(c.eval(hi), c.p0) < reach2) continue;
            for (int k = 0; k < 16; ++k) {
                const double mid = 0.5 * (lo + hi);
                (distance_squared(c.eval(mid), c.p0) < reach2 ? lo : hi) = mid;
            }
            far = c.eval(hi);
            break;
        }
    }
    const Point dir = normalized_or_zero(far - c.p0);
    return {dir.hypot2() > 0.0 ? dir : tangent, bend};
}

// How far from a vertex its edges' directions are taken, in accuracies.
constexpr double kReachInAccuracies = 16.0;
// Directions closer than this (radians) count as equal; the bend decides.
constexpr double kTieAngle = 1e-7;
constexpr double kFullTurn = 2.0 * std::numbers::pi;

class PlanarMap {
public:
    explicit PlanarMap(const EngineState& st) : st_(st) {
        const std::size_t halves = 2 * st.edges.size();
        angle_.resize(halves);
        bend_.resize(halves);
        for (std::uint32_t h = 0; h < halves; ++h) {
            const GraphEdge& e = st.edges[edge_of(h)];
            const Departure d = departure_of(is_forward(h) ? e.seg : e.seg.reversed(), kReachInAccuracies * st.eps);
            double a = std::atan2(d.dir.y, d.dir.x);
            if (a < 0.0) a += kFullTurn;
            if (a >= kFullTurn - kTieAngle) a -= kFullTurn;  // so ties near +x stay together
            angle_[h] = a;
            bend_[h] = d.bend;
        }
        // Half-edges around each vertex, counter-clockwise.
        first_.assign(st.vertices.size() + 1, 0);
        for (std::uint32_t h = 0; h < halves; ++h) ++first_[origin(h) + 1];
        std::partial_sum(first_.begin(), first_.end(), first_.begin());
        around_.resize(halves);
        std::vector<std::uint32_t> fill(first_.begin(), first_.end() - 1);
        for (std::uint32_t h = 0; h < halves; ++h) around_[fill[origin(h)]++] = h;
        pos_.resize(halves);
        for (std::size_t v = 0; v < st.vertices.size(); ++v) {
            const auto b = around_.begin() + first_[v], e = around_.begin() + first_[v + 1];
            std::sort(b, e, [&](std::uint32_t x, std::uint32_t y) { return angle_[x] < angle_[y]; });
            // Runs of equal directions: the one bending more to the left comes later.
            for (auto run = b; run != e;) {
                auto end = run + 1;
                while (end != e && angle_[*end] - angle_[*(end - 1)] <= kTieAngle) ++end;
                std::sort(run, end, [&](std::uint32_t x, std::uint32_t y) { return bend_[x] < bend_[y]; });
                run = end;
            }
            for (auto it = b; it != e; ++it) pos_[*it] = static_cast<std::uint32_t>(it - around_.begin());
        }
    }

    [[nodiscard]] std::uint32_t origin(std::uint32_t h) const {
        const GraphEdge& e = st_.edges[edge_of(h)];
        return is_forward(h) ? e.v0 : e.v1;
    }
    [[nodiscard]] std::uint32_t degree(std::uint32_t v) const { return first_[v + 1] - first_[v]; }

    // The half-edge leaving the same vertex next clockwise from h.
    [[nodiscard]] std::uint32_t clockwise_from(std::uint32_t h) const {
        const std::uint32_t v = origin(h);
        const std::uint32_t p = pos_[h];
        return around_[p == first_[v] ? first_[v + 1] - 1 : p - 1];
    }

    // The half-edge that follows h around its left face.
    [[nodiscard]] std::uint32_t next_in_face(std::uint32_t h) const { return clockwise_from(twin_of(h)); }

    // The half-edge at v whose left face holds the direction −x next to v.
    [[nodiscard]] std::uint32_t facing_left(std::uint32_t v) const {
        std::uint32_t best = around_[first_[v + 1] - 1];  // the last one counter-clockwise
        for (std::uint32_t i = first_[v]; i < first_[v + 1]; ++i) {
            if (angle_[around_[i]] <= std::numbers::pi) best = around_[i];
        }
        return best;
    }

private:
    const EngineState& st_;
    std::vector<double> angle_;
    std::vector<double> bend_;
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> around_;
    std::vector<std::uint32_t> pos_;
};

// ---- 6. Winding numbers of the faces -----------------------------------------

// Edges by bands of y, for rays along x.
struct RowBands {
    double lo = 0.0;
    double step = 1.0;
    std::size_t count = 1;
    std::vector<std::vector<std::uint32_t>> bands;

    [[nodiscard]] std::size_t band(double y) const {
        const double f = std::floor((y - lo) / step);
        if (!(f > 0.0)) return 0;
        return std::min(count - 1, static_cast<std::size_t>(std::min(f, 1e15)));
    }

    void build(const std::vector<GraphEdge>& edges) {
        double min_y = 0.0, max_y = 0.0;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            min_y = i == 0 ? edges[i].box.y0 : std::min(min_y, edges[i].box.y0);
            max_y = i == 0 ? edges[i].box.y1 : std::max(max_y, edges[i].box.y1);
        }
        lo = min_y;
        count = std::clamp<std::size_t>(static_cast<std::size_t>(2.0 * std::sqrt(static_cast<double>(edges.size()))),
                                        1, 4096);
        for (;;) {
            step = max_y > min_y ? (max_y - min_y) / static_cast<double>(count) : 1.0;
            std::size_t entries = 0;
            for (const GraphEdge& e : edges) entries += band(e.box.y1) - band(e.box.y0) + 1;
            if (entries <= kMaxBandEntries || count == 1) break;
            count = std::max<std::size_t>(1, count / 2);
        }
        bands.assign(count, {});
        for (std::size_t i = 0; i < edges.size(); ++i) {
            for (std::size_t b = band(edges[i].box.y0); b <= band(edges[i].box.y1); ++b) {
                bands[b].push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
};

// The half turn (x, y) → (−x, −y): a ray towards −x becomes one towards +x.
PathSegment half_turned(const PathSegment& s) {
    if (s.is_line()) return Line{-s.start(), -s.end()};
    const CubicBez c = s.cubic();
    return CubicBez{-c.p0, -c.p1, -c.p2, -c.p3};
}

bool in_result(BooleanOp op, const std::array<int, 2>& w) {
    const bool a = w[0] != 0;
    const bool b = w[1] != 0;
    switch (op) {
        case BooleanOp::Union: return a || b;
        case BooleanOp::Difference: return a && !b;
        case BooleanOp::Intersection: return a && b;
    }
    return false;
}

// Winding numbers of both operands in every face. Each connected part of the
// map gets the winding numbers around it from a ray leftwards from its
// leftmost vertex (the other parts' edges crossing it); inside the part they
// follow from face to face by the rises of the edges between.
struct FaceWindings {
    std::vector<std::uint32_t> face_of;  // per half-edge
    std::vector<std::array<int, 2>> winding;  // per face
};

FaceWindings label_faces(const EngineState& st, const PlanarMap& map) {
    const std::size_t halves = 2 * st.edges.size();
    FaceWindings fw;
    fw.face_of.assign(halves, kNoIndex);
    std::vector<std::uint32_t> face_start;
    for (std::uint32_t h = 0; h < halves; ++h) {
        if (fw.face_of[h] != kNoIndex) continue;
        const auto f = static_cast<std::uint32_t>(face_start.size());
        face_start.push_back(h);
        for (std::uint32_t g = h; fw.face_of[g] == kNoIndex; g = map.next_in_face(g)) fw.face_of[g] = f;
    }
    const std::size_t faces = face_start.size();

    // Connected parts and their leftmost vertices.
    ClusterRoots parts{std::vector<std::uint32_t>(st.vertices.size())};
    std::iota(parts.parent.begin(), parts.parent.end(), 0u);
    for (const GraphEdge& e : st.edges) parts.unite(e.v0, e.v1);
    std::vector<std::uint32_t> part_of_vertex(st.vertices.size());
    std::vector<std::uint32_t> leftmost(st.vertices.size(), kNoIndex);
    for (std::uint32_t v = 0; v < st.vertices.size(); ++v) {
        const std::uint32_t r = parts.find(v);
        part_of_vertex[v] = r;
        const std::uint32_t cur = leftmost[r];
        const Point p = st.vertices[v];
        if (cur == kNoIndex || p.x < st.vertices[cur].x || (p.x == st.vertices[cur].x && p.y < st.vertices[cur].y)) {
            leftmost[r] = v;
        }
    }

    RowBands rows;
    rows.build(st.edges);
    fw.winding.assign(faces, {0, 0});
    std::vector<bool> known(faces, false);
    std::vector<std::uint32_t> queue;
    for (std::uint32_t r = 0; r < st.vertices.size(); ++r) {
        const std::uint32_t v = leftmost[r];
        if (v == kNoIndex || parts.find(v) != r) continue;
        if (map.degree(v) == 0) continue;  // a point left over from collapsed pieces
        const Point p = st.vertices[v];
        std::array<int, 2> outside{};
        for (const std::uint32_t f : rows.bands[rows.band(p.y)]) {
            const GraphEdge& g = st.edges[f];
            if (part_of_vertex[g.v0] == r || !(g.box.y0 <= p.y && p.y <= g.box.y1 && g.box.x0 < p.x)) continue;
            const int c = half_turned(g.seg).winding(-p);
            outside[0] += c * g.rise[0];
            outside[1] += c * g.rise[1];
        }
        const std::uint32_t outer = fw.face_of[map.facing_left(v)];
        if (known[outer]) continue;
        known[outer] = true;
        fw.winding[outer] = outside;
        queue.push_back(outer);
    }
    // Across each half-edge of a face lies the face of its twin.
    std::vector<std::vector<std::uint32_t>> members(faces);
    for (std::uint32_t h = 0; h < halves; ++h) members[fw.face_of[h]].push_back(h);
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::uint32_t f = queue[q];
        for (const std::uint32_t h : members[f]) {
            const std::uint32_t g = fw.face_of[twin_of(h)];
            if (known[g]) continue;
            const GraphEdge& e = st.edges[edge_of(h)];
            const int sign = is_forward(h) ? 1 : -1;
            fw.winding[g] = {fw.winding[f][0] - sign * e.rise[0], fw.winding[f][1] - sign * e.rise[1]};
            known[g] = true;
            queue.push_back(g);
        }
    }
    return fw;
}

// ---- 7. Tracing and output -------------------------------------------------

// Contours of the result as lists of half-edges with the result on their
// left: from each, the contour goes on along the first result half-edge
// clockwise from the way back.
std::vector<std::vector<std::uint32_t>> trace_contours(const PlanarMap& map, const std::vector<bool>& in_result_left) {
    const std::size_t halves = in_result_left.size();
    auto bounds_result = [&](std::uint32_t h) { return in_result_left[h] && !in_result_left[twin_of(h)]; };
    std::vector<bool> used(halves, false);
    std::vector<std::vector<std::uint32_t>> contours;
    // Edges in order of the operands' pieces; each half-edge of an edge in turn.
    for (std::uint32_t first = 0; first < halves; ++first) {
        if (used[first] || !bounds_result(first)) continue;
        used[first] = true;
        std::vector<std::uint32_t> contour{first};
        for (;;) {
            std::uint32_t next = map.clockwise_from(twin_of(contour.back()));
            for (std::size_t guard = 0; !bounds_result(next) && guard < halves; ++guard) {
                next = map.clockwise_from(next);
            }
            if (next == first) break;
            if (used[next] || !bounds_result(next)) {
                contour.clear();  // cannot happen with consistent labels; drop rather than loop
                break;
            }
            used[next] = true;
            contour.push_back(next);
        }
        if (!contour.empty()) contours.push_back(std::move(contour));
    }
    return contours;
}

// A part of the result contour: its geometry in travel direction and, when it
// is a part of one piece, the piece and the parameters it runs between.
struct OutPart {
    PathSegment seg;
    std::uint32_t piece;
    double ta, tb;
};

std::optional<OutPart> joined(const std::vector<SourcePiece>& pieces, const OutPart& a, const OutPart& b) {
    if (a.piece != kNoIndex && a.piece == b.piece && a.tb == b.ta && (a.tb - a.ta > 0.0) == (b.tb - b.ta > 0.0)) {
        return OutPart{part_between(pieces[a.piece], a.ta, b.tb, a.seg.start(), b.seg.end()), a.piece, a.ta, b.tb};
    }
    if (a.seg.is_line() && b.seg.is_line()) {
        const Point p = a.seg.start(), q = a.seg.end(), r = b.seg.end();
        const Point pr = r - p;
        const double len = pr.hypot();
        if (len > 0.0 && std::abs(cross(pr, q - p)) / len <= kStraightTolerance && dot(q - p, r - q) > 0.0) {
            return OutPart{Line{p, r}, kNoIndex, 0.0, 0.0};
        }
    }
    return std::nullopt;
}

std::optional<CurvePath> output_contour(const EngineState& st, const std::vector<std::uint32_t>& contour) {
    std::vector<OutPart> parts;
    for (const std::uint32_t h : contour) {
        const GraphEdge& e = st.edges[edge_of(h)];
        const bool fwd = is_forward(h);
        OutPart part{fwd ? e.seg : e.seg.reversed(), e.piece, fwd ? e.t0 : e.t1, fwd ? e.t1 : e.t0};
        if (!parts.empty()) {
            if (auto j = joined(st.pieces, parts.back(), part)) {
                parts.back() = *j;
                continue;
            }
        }
        parts.push_back(part);
    }
    while (parts.size() > 1) {
        auto j = joined(st.pieces, parts.back(), parts.front());
        if (!j) break;
        parts.front() = *j;
        parts.pop_back();
    }
    if (parts.size() < 2 && (parts.empty() || parts.front().seg.is_line())) return std::nullopt;
    CurvePath cp{parts.front().seg.start(), {}};
    cp.pieces.reserve(parts.size());
    for (const OutPart& part : parts) {
        if (part.seg.is_line()) {
            cp.pieces.push_back({part.seg.start(), part.seg.end(), part.seg.end()});
        } else {
            const CubicBez c = part.seg.cubic();
            cp.pieces.push_back({c.p1, c.p2, c.p3});
        }
    }
    return cp;
}

}  // namespace

std::optional<Shape> apply(BooleanOp op, const Shape& a, const Shape& b, double accuracy) {
    if (!(accuracy >= kMinAccuracy && accuracy <= kMaxAccuracy)) return std::nullopt;
    if (!coordinates_usable(a) || !coordinates_usable(b)) return std::nullopt;

    EngineState st;
    st.eps = accuracy;
    add_operand(st, a, 0);
    add_operand(st, b, 1);
    if (!find_all_meetings(st)) return std::nullopt;
    {
        std::vector<std::uint32_t> by_span, span_first;
        build_vertices(st, by_span, span_first);
        build_edges(st, by_span, span_first);
    }
    merge_shared_edges(st);

    const PlanarMap map(st);
    const FaceWindings fw = label_faces(st, map);
    std::vector<bool> in_left(2 * st.edges.size());
    for (std::uint32_t h = 0; h < in_left.size(); ++h) in_left[h] = in_result(op, fw.winding[fw.face_of[h]]);

    Shape out;
    for (const auto& contour : trace_contours(map, in_left)) {
        if (auto cp = output_contour(st, contour)) out.push_back(std::move(*cp));
    }
    return out;
}

}  // namespace velmora_geom::boolean
