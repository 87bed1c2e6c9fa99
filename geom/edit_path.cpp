/*
 * Cuts and rejoins anchor lists at positions on a sub-path. Both edits order their two positions,
 * build the working list, and take the part before the first position from prefix and the part
 * after the second from suffix. erase keeps those parts, while smooth puts a fitted run between
 * them. Where two lists meet at a shared anchor, one copy stays and takes the other's out handle.
 * The result then goes through clean_up, which recomputes the kinds and merges coincident anchors.
 */
#include "geom/edit_path.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/numeric.hpp"
#include "geom/freehand.hpp"

namespace velmora_geom::edit_path {

namespace {

using path::Anchor;
using path::AnchorKind;
using path::SubPath;

std::vector<Anchor> working_anchors(const SubPath& sp) {
    std::vector<Anchor> w = sp.anchors;
    if (sp.closed && !w.empty()) w.push_back(w.front());
    return w;
}

// Segment index limited to the working list, t to [0, 1] (NaN → 0).
PathPosition limited(std::size_t anchor_count, PathPosition at) {
    // The subtraction is unsigned, so callers must first rule out lists of fewer than two anchors.
    at.segment = std::min(at.segment, anchor_count - 2);
    if (!(at.t >= 0.0)) at.t = 0.0;
    if (at.t > 1.0) at.t = 1.0;
    return at;
}

std::pair<CubicBez, CubicBez> split(std::span<const Anchor> w, PathPosition at) {
    const Anchor& a = w[at.segment];
    const Anchor& b = w[at.segment + 1];
    return CubicBez{a.p, a.out, b.in, b.p}.split(at.t);
}

// Kinds by the smoothness test, then anchors within 1e-6 of the previous kept
// one merged into it (it keeps its in-handle and takes their out-handle).
std::vector<Anchor> clean_up(std::vector<Anchor> anchors) {
    for (Anchor& a : anchors) a.kind = path::smoothness(a.p, a.in, a.out);
    std::vector<Anchor> out;
    out.reserve(anchors.size());
    for (const Anchor& a : anchors) {
        // The distance is measured to the last kept anchor, so a run of coincident anchors
        // collapses into its first one, with the out handle of its last.
        if (!out.empty() && distance(a.p, out.back().p) <= 1e-6) {
            out.back().out = a.out;
        } else {
            out.push_back(a);
        }
    }
    return out;
}

// Sums straight distances between anchors and ignores the handles, so a curved piece counts as
// shorter than it is.
double polyline_length(const std::vector<Anchor>& anchors) {
    double sum = 0.0;
    for (std::size_t i = 1; i < anchors.size(); ++i) sum += distance(anchors[i - 1].p, anchors[i].p);
    return sum;
}

std::pair<PathPosition, PathPosition> ordered(PathPosition a, PathPosition b) {
    if (b.value() < a.value()) std::swap(a, b);
    return {a, b};
}

}  // namespace

std::vector<Anchor> prefix(std::span<const Anchor> working, PathPosition at) {
    if (working.size() < 2) return {working.begin(), working.end()};
    at = limited(working.size(), at);
    const auto [first, second] = split(working, at);
    std::vector<Anchor> out(working.begin(), working.begin() + static_cast<std::ptrdiff_t>(at.segment) + 1);
    // De Casteljau subdivision shortens the handles on both sides of the cut, so anchor k needs
    // the first half's handle to keep its shape. A cut in segment 1 returns anchors 0 and 1 plus
    // the split point.
    out.back().out = first.p1;
    out.push_back(Anchor{first.p3, first.p2, first.p3, AnchorKind::Corner});
    return out;
}

std::vector<Anchor> suffix(std::span<const Anchor> working, PathPosition at) {
    if (working.size() < 2) return {working.begin(), working.end()};
    at = limited(working.size(), at);
    const auto [first, second] = split(working, at);
    std::vector<Anchor> out;
    out.reserve(working.size() - at.segment);
    out.push_back(Anchor{second.p0, second.p0, second.p1, AnchorKind::Corner});
    out.insert(out.end(), working.begin() + static_cast<std::ptrdiff_t>(at.segment) + 1, working.end());
    // Index 1 is anchor k + 1, which exists because the segment was limited to size − 2.
    out[1].in = second.p2;
    return out;
}

std::vector<SubPath> erase(const SubPath& subpath, PathPosition a, PathPosition b) {
    const auto [start, end] = ordered(a, b);
    const std::vector<Anchor> w = working_anchors(subpath);
    if (w.size() < 2) return {};
    std::vector<SubPath> result;
    if (!subpath.closed) {
        for (std::vector<Anchor> piece : {prefix(w, start), suffix(w, end)}) {
            piece = clean_up(std::move(piece));
            // A cut at the very start or end of the path leaves a piece whose two anchors
            // coincide; clean_up merges them and the piece is dropped here.
            if (piece.size() >= 2 && polyline_length(piece) > 0.001) result.push_back(SubPath{std::move(piece), false});
        }
        return result;
    }
    std::vector<Anchor> joined = suffix(w, end);
    const std::vector<Anchor> head = prefix(w, start);
    // The suffix ends with the copy of anchor 0 and the head begins with anchor 0, so the two
    // become one. Erasing 1.5 to 2.5 from a closed path of four anchors gives the cut at 2.5,
    // anchors 3, 0 and 1, then the cut at 1.5.
    joined.back().out = head.front().out;
    joined.insert(joined.end(), head.begin() + 1, head.end());
    joined = clean_up(std::move(joined));
    if (joined.size() > 1) result.push_back(SubPath{std::move(joined), false});
    return result;
}

SubPath smooth(const SubPath& subpath, PathPosition a, PathPosition b, double tolerance) {
    const std::size_t n = subpath.anchors.size();
    if (n == 0) return subpath;
    const auto [s, e] = ordered(a, b);
    const std::size_t last_segment = n < 2 ? 0 : (subpath.closed ? n - 1 : n - 2);

    std::vector<Point> samples;
    samples.reserve(65);
    for (int i = 0; i <= 64; ++i) {
        const double x = s.value() + (e.value() - s.value()) * i / 64.0;
        // An end position exactly on the last anchor would floor to a segment that does not exist.
        // With four open anchors, x = 3 becomes k = 2 and t = 1.
        const std::size_t k = std::min(base::saturating_cast<std::size_t>(std::floor(x)), last_segment);
        double t = x - static_cast<double>(k);
        if (!(t >= 0.0)) t = 0.0;
        if (t > 1.0) t = 1.0;
        const Anchor& from = subpath.anchors[k];
        // The modulo leads the closing segment back to anchor 0, since this loop reads the
        // sub-path's own anchors, not the working list.
        const Anchor& to = subpath.anchors[(k + 1) % n];
        samples.push_back(CubicBez{from.p, from.out, to.in, to.p}.eval(t));
    }
    const std::vector<Anchor> fitted = freehand::fit(samples, false, 2.0 * std::fmax(tolerance, 0.5));
    if (fitted.size() < 2) return subpath;

    const std::vector<Anchor> w = working_anchors(subpath);
    std::vector<Anchor> joined = prefix(w, s);
    const std::vector<Anchor> tail = suffix(w, e);
    // The anchor at the cut keeps the untouched curve's in handle and gets the fitted out handle;
    // the next join does the reverse.
    joined.back().out = fitted.front().out;
    joined.insert(joined.end(), fitted.begin() + 1, fitted.end());
    joined.back().out = tail.front().out;
    joined.insert(joined.end(), tail.begin() + 1, tail.end());

    joined = clean_up(std::move(joined));
    if (subpath.closed && joined.size() > 2 && distance(joined.back().p, joined.front().p) <= 1e-6) {
        // The last anchor is the working copy of anchor 0. Its in handle shapes the closing
        // segment and may have been changed by the cut, so it moves to the front before the copy
        // is removed.
        joined.front().in = joined.back().in;
        joined.pop_back();
    }
    return SubPath{std::move(joined), subpath.closed};
}

path::Anchor smooth_auto(std::span<const path::Anchor> anchors, std::size_t i, bool closed) {
    const std::size_t n = anchors.size();
    const path::Anchor& a = anchors[i];
    const Point p = a.p;
    std::optional<Point> prev;
    std::optional<Point> next;
    if (i > 0) {
        prev = anchors[i - 1].p;
    } else if (closed) {
        prev = anchors[n - 1].p;
    }
    if (i + 1 < n) {
        next = anchors[i + 1].p;
    } else if (closed) {
        next = anchors[0].p;
    }
    const Point f = prev.value_or(p);
    const Point e = next.value_or(p);
    const Point direction = e - f;
    const double span = direction.hypot();
    // The negated test also catches NaN. A closed path of two anchors returns here too, because
    // both neighbours are the same point.
    if (!(span >= 1e-9)) return a;
    // With neighbours at (0, 0) and (9, 0) and the anchor at (3, 0), the lengths are 1 and 2,
    // which puts the handles at (2, 0) and (5, 0).
    const double in_length = prev ? distance(p, f) / 3.0 : distance(e, p) / 3.0;
    const double out_length = next ? distance(e, p) / 3.0 : in_length;
    const Point u = direction * (1.0 / span);
    return {p, p - u * in_length, p + u * out_length, path::AnchorKind::Smooth};
}

}  // namespace velmora_geom::edit_path
