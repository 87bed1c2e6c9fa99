// Where two path segments meet, within a tolerance: crossings, touching
// points, ends lying on the other segment, and the ends of stretches the two
// share. The boolean engine (geom/boolean.hpp) splits its pieces at these
// points; they are public for any caller that needs the meetings of two
// segments.
#pragma once

#include <cstddef>
#include <vector>

#include "geom/bezier.hpp"

namespace velmora_geom::crossings {

// A point the two segments have in common: the curve parameter on the first
// and on the second. The two points lie within the tolerance of the query.
struct Meeting {
    double ta = 0.0;
    double tb = 0.0;

    friend constexpr bool operator==(const Meeting&, const Meeting&) = default;
};

// Work limits for one pair of cubics: subdivision steps of the crossing search
// and meetings reported. Past them the search stops with what it has found.
inline constexpr int kMaxSubdivisionSteps = 20'000;
inline constexpr std::size_t kMaxMeetings = 64;

// Appends to `out` the meetings of the ends: each end of either segment that
// lies within `tolerance` of the other segment, paired with the parameter of
// the nearest point there.
void end_meetings(const PathSegment& a, const PathSegment& b, double tolerance, std::vector<Meeting>& out);

// Appends to `out` every meeting of a and b (a quadratic counts as its cubic):
// - the end meetings above;
// - every crossing, refined to about the last bit where the crossing is
//   transversal (near a tangency it stays within the tolerance);
// - for a line and a cubic, every point where the cubic turns back within
//   `tolerance` of the line without crossing it (a touch).
// Where the segments run together (each lies within `tolerance` of the other
// between two of the end meetings), only the end meetings are reported: the
// shared stretch is bounded by them. Meetings may repeat (within rounding);
// the order is unspecified.
void find_meetings(const PathSegment& a, const PathSegment& b, double tolerance, std::vector<Meeting>& out);

}  // namespace velmora_geom::crossings
