// Path edits from a pointer gesture: erasing the stretch of a sub-path between
// two positions, and replacing it by a fitted, smoother run of anchors.
//
// Working anchors of a sub-path: its anchors, plus a copy of anchor 0 at the
// end when it is closed, so that the closing segment is an ordinary segment.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geom/path.hpp"

namespace velmora_geom::edit_path {

// A position on a sub-path: segment k (from anchor k to anchor k + 1, the
// closing segment last) and the curve parameter t in [0, 1], as
// `PathData::nearest` reports them. Positions are ordered by k + t.
struct PathPosition {
    std::size_t segment = 0;
    double t = 0.0;

    [[nodiscard]] double value() const { return static_cast<double>(segment) + t; }
};

// Working anchors from the start up to `at`: segment k is split there (cubic
// subdivision), anchor k takes the first half's handle and a corner anchor
// ends the list at the split point. A segment index past the last segment
// is taken as the last one, and t is limited to [0, 1]; fewer than two
// anchors come back unchanged.
[[nodiscard]] std::vector<path::Anchor> prefix(std::span<const path::Anchor> working, PathPosition at);

// Working anchors from `at` to the end: a corner anchor at the split point,
// then anchors k + 1 onward (the first with the second half's handle). Same
// limits as `prefix`.
[[nodiscard]] std::vector<path::Anchor> suffix(std::span<const path::Anchor> working, PathPosition at);

// The sub-path without the stretch between the two positions (in either
// order): an open sub-path gives up to two open pieces (a piece needs two
// anchors and more than 0.001 of anchor-to-anchor length), a closed one a
// single open sub-path from the end of the stretch round to its start, or
// nothing when less than two anchors remain.
[[nodiscard]] std::vector<path::SubPath> erase(const path::SubPath& subpath, PathPosition a, PathPosition b);

// The sub-path with the stretch between the two positions replaced by anchors
// fitted (tolerance 2·max(tolerance, 0.5)) through 65 points sampled evenly in
// curve parameter along it; the rest keeps its exact shape. Unchanged when
// the fit gives fewer than two anchors. Keeps the closed flag.
[[nodiscard]] path::SubPath smooth(const path::SubPath& subpath, PathPosition a, PathPosition b,
                                   double tolerance);

// The anchor at index i (< anchors.size()) with automatic smooth handles along
// the line from its previous to its next point (round the end of a closed
// sub-path; an open end stands in with the anchor's own point): the in handle
// a third of the way back to the previous point, the out handle a third of
// the way to the next; an end without a neighbour takes the other side's
// length. Unchanged when the previous and the next point lie within 1e-9.
[[nodiscard]] path::Anchor smooth_auto(std::span<const path::Anchor> anchors, std::size_t i, bool closed);

}  // namespace velmora_geom::edit_path
