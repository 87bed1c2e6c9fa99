// The path model: outlines as sub-paths of anchors with handles.
//
// Every page item keeps its outline as a `PathData`: a list of sub-paths, each
// an ordered list of anchors and a closed flag. An anchor has its point, an
// incoming and an outgoing handle (absolute positions, equal to the point when
// retracted) and a kind that only editing reads.
//
// Segments: a sub-path of n anchors has n − 1 segments when open and n when
// closed; one anchor gives none. Segment i is the cubic (p of anchor i, out of
// anchor i, in of anchor (i + 1) mod n, p of anchor (i + 1) mod n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "base/json/record_form.hpp"

#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_geom::path {

enum class AnchorKind : std::uint8_t { Corner = 0, Smooth = 1 };

// A handle no farther than this from its anchor's point counts as retracted.
inline constexpr double kRetractedDistance = 1e-9;

[[nodiscard]] inline bool is_retracted(Point handle, Point p) { return distance(handle, p) <= kRetractedDistance; }

// The smoothness test: with a = in − p and b = out − p, Smooth exactly when
// |a| > 1e-9, |b| > 1e-9, |a × b| ≤ max(|b|, 1)·max(|a|, 1)·1e-6 and a·b < 0.
[[nodiscard]] AnchorKind smoothness(Point p, Point in, Point out);

// Three rules decide when an anchor is Smooth, each where its callers need it:
//   kind_from_presence   either handle lies off p (an anchor read from a
//                        command's parameters: any handle makes it smooth);
//   kind_from_handles    the smoothness test above: both handles exist and
//                        point in opposite directions along one line (joining
//                        ends, geometry built from Bézier elements);
//   kind_for_set_anchor  |a × b| ≤ 1e-6·max(|a|, 1)·max(|b|, 1) and a·b ≤ 0,
//                        so handles lying on the point count as smooth (setting
//                        both direction points of one anchor).
[[nodiscard]] AnchorKind kind_from_presence(Point p, Point in, Point out);
[[nodiscard]] inline AnchorKind kind_from_handles(Point p, Point in, Point out) { return smoothness(p, in, out); }
[[nodiscard]] AnchorKind kind_for_set_anchor(Point p, Point in, Point out);

struct Anchor {
    Point p;
    Point in;   // second control point of the segment ending here
    Point out;  // first control point of the segment starting here
    AnchorKind kind = AnchorKind::Corner;

    friend bool operator==(const Anchor&, const Anchor&) = default;

    // p, in and out all at p, kind Corner.
    [[nodiscard]] static Anchor corner(Point p) { return {p, p, p, AnchorKind::Corner}; }
    // The three points unchanged, the kind by the smoothness test.
    [[nodiscard]] static Anchor with_handles(Point p, Point in, Point out) {
        return {p, in, out, smoothness(p, in, out)};
    }
};

struct SubPath {
    std::vector<Anchor> anchors;
    bool closed = false;

    friend bool operator==(const SubPath&, const SubPath&) = default;

    [[nodiscard]] std::size_t segment_count() const {
        const std::size_t n = anchors.size();
        if (n < 2) return 0;
        return closed ? n : n - 1;
    }
    // Segment i as its cubic (i < segment_count()).
    [[nodiscard]] CubicBez segment(std::size_t i) const {
        const Anchor& a = anchors[i];
        const Anchor& b = anchors[(i + 1) % anchors.size()];
        return {a.p, a.out, b.in, b.p};
    }
    // Whether both inner handles of segment i are retracted.
    [[nodiscard]] bool segment_is_straight(std::size_t i) const {
        const Anchor& a = anchors[i];
        const Anchor& b = anchors[(i + 1) % anchors.size()];
        return is_retracted(a.out, a.p) && is_retracted(b.in, b.p);
    }

    // Appends the sub-path's elements: a move to anchor 0, a line (straight
    // segment) or cubic per segment, and a close when closed (the closing
    // segment is already written explicitly). Nothing for an empty sub-path.
    void to_bezpath_into(BezierPath& target) const;

    // Splits segment i at curve parameter t (de Casteljau) and inserts the new
    // anchor at index i + 1, which is returned. A curved segment keeps its
    // drawn curve: the neighbours' handles are shortened and the new anchor is
    // Smooth; a straight one gets `Anchor::corner` at the split point. t is not
    // limited. When i names no segment (this includes an empty sub-path), the
    // sub-path is left unchanged and the anchor count is returned.
    std::size_t insert_anchor(std::size_t i, double t);

    // Reverses the anchor order and exchanges every anchor's handles; kinds and
    // the closed flag stay.
    void reverse();

    // The area enclosed by the drawn segments (the closing one only when
    // closed), exact for cubics: positive when the outline runs clockwise on a
    // y-down page (counter-clockwise in a y-up frame). 0 below two anchors.
    [[nodiscard]] double signed_area() const;
    // The sum of the drawn segments' signed crossings of the ray from q
    // towards +x; non-zero means q lies inside.
    [[nodiscard]] int winding(Point q) const;
};

// ---- JSON forms --------------------------------------------------------------
//
// Written compactly: {"subpaths": [{"anchors": [{"p": [x, y], "in": [x, y],
// "out": [x, y], "kind": "Smooth"}], "closed": false}]}, where "in" and "out"
// appear only when they differ from "p" (exact comparison) and "kind" only for
// Smooth. Read leniently: a point also as {"x": x, "y": y}; an anchor also as
// [p, in, out, kind] with trailing elements left off and null handles; a
// sub-path also as [anchors, closed]; a path also as [subpaths]. An absent
// handle reads as the point; the kind is taken as read, never recomputed.

// A point on the wire: written [x, y]; read from [x, y] or {"x": x, "y": y}.
struct WirePoint {
    Point point;
    friend bool operator==(const WirePoint&, const WirePoint&) = default;
};

// An anchor as it stands in JSON, before absent handles fall back to the point.
struct AnchorRepr {
    WirePoint p;
    std::optional<WirePoint> in;
    std::optional<WirePoint> out;
    AnchorKind kind = AnchorKind::Corner;

    [[nodiscard]] static AnchorRepr from_anchor(const Anchor& a);
    [[nodiscard]] Anchor to_anchor() const;
};

namespace json_codec {
std::expected<WirePoint, base::json::Error> read_point(const base::json::Value& v, const base::json::ReadOptions&);
void write_point(base::json::Writer& w, const WirePoint& p);
std::expected<base::json::Value, base::json::Error> point_to_value(const WirePoint& p);
std::expected<Anchor, base::json::Error> read_anchor(const base::json::Value& v, const base::json::ReadOptions& o);
void write_anchor(base::json::Writer& w, const Anchor& a);
std::expected<base::json::Value, base::json::Error> anchor_to_value(const Anchor& a);
}  // namespace json_codec

inline constexpr std::string_view kPointExpecting = R"(a point as [x, y] or {"x": x, "y": y})";

constexpr auto json_form(base::json::Tag<AnchorKind>) {
    using namespace base::json;
    return enumeration<AnchorKind>("AnchorKind", value("Corner", AnchorKind::Corner),
                                   value("Smooth", AnchorKind::Smooth));
}

constexpr auto json_form(base::json::Tag<WirePoint>) {
    return base::json::custom<WirePoint>(kPointExpecting, json_codec::read_point, json_codec::write_point,
                                         json_codec::point_to_value);
}

constexpr auto json_form(base::json::Tag<AnchorRepr>) {
    using namespace base::json;
    return record<AnchorRepr>("AnchorRepr", field("p", &AnchorRepr::p), field("in", &AnchorRepr::in).skip_if_none(),
                              field("out", &AnchorRepr::out).skip_if_none(),
                              field("kind", &AnchorRepr::kind).or_default().skip_if_default());
}

constexpr auto json_form(base::json::Tag<Anchor>) {
    return base::json::custom<Anchor>("struct AnchorRepr", json_codec::read_anchor, json_codec::write_anchor,
                                      json_codec::anchor_to_value);
}

constexpr auto json_form(base::json::Tag<SubPath>) {
    using namespace base::json;
    return record<SubPath>("SubPath", field("anchors", &SubPath::anchors),
                           field("closed", &SubPath::closed).or_default());
}
BASE_JSON_DECLARE_CODEC(SubPath);

// The answer of `PathData::nearest`.
struct PathHit {
    Point point;           // nearest point on the path
    std::size_t subpath;   // index into `subpaths`
    std::size_t segment;   // segment index within that sub-path
    double t;              // curve parameter of `point` on that segment's cubic
    double distance;       // distance from the query point
};

struct PathData {
    std::vector<SubPath> subpaths;

    friend bool operator==(const PathData&, const PathData&) = default;

    [[nodiscard]] BezierPath to_bezpath() const;
    // Builds a path from Bézier elements: quadratics become cubics, a close
    // merges a last anchor lying within 1e-7 of the first, and every anchor's
    // kind comes from the smoothness test.
    [[nodiscard]] static PathData from_bezpath(const BezierPath& bezier);

    // A copy with every point and handle mapped; kinds and flags unchanged.
    [[nodiscard]] PathData transformed(const Affine& m) const;

    // Tight bounding box of all segments. None when there is no anchor; the
    // zero-size box at the anchor when there is exactly one; when anchors exist
    // but no segment (only single-anchor sub-paths), the box of those anchors'
    // points.
    [[nodiscard]] std::optional<Rect> bounds() const;

    // The point of the path nearest to q, every segment taken as its cubic
    // (accuracy 1e-6); ties go to the earliest segment. None when no sub-path
    // has two or more anchors.
    [[nodiscard]] std::optional<PathHit> nearest(Point q) const;
};

// Gives a compound outline's sub-paths their winding: a sub-path whose first
// point lies inside an odd number of the others (by the nonzero rule, each
// taken as it was before any change) is a hole and ends with a negative
// signed area; every other one ends with a positive area. A sub-path of zero
// (or not finite) area at even depth is reversed too; sub-paths without
// anchors are left alone.
void orient_holes(PathData& path);

constexpr auto json_form(base::json::Tag<PathData>) {
    using namespace base::json;
    return record<PathData>("PathData", field("subpaths", &PathData::subpaths));
}
BASE_JSON_DECLARE_CODEC(PathData);

}  // namespace velmora_geom::path
