// Corner effects: rounded, inverse-rounded, inset, bevelled and fancy corners
// applied to an outline when it is drawn or exported. The stored path never
// changes; `apply` answers the outline that is filled and stroked.
//
// In every closed sub-path, anchor i takes the record corners[i mod 4]; for a
// rectangle (anchors top-left, top-right, bottom-right, bottom-left on a y-down
// page) records 0 to 3 fall on those corners in that order.
#pragma once

#include <array>
#include <cstdint>

#include "base/json/record_form.hpp"
#include "geom/bezier.hpp"
#include "geom/path.hpp"

namespace velmora_geom::corners {

// The order is also the numbering 0 to 5.
enum class CornerShape : std::uint8_t { none, rounded, inverseRounded, inset, bevel, fancy };

struct Corner {
    CornerShape shape = CornerShape::none;
    double size = 0.0;  // in the path's units; not greater than zero means no effect

    friend bool operator==(const Corner&, const Corner&) = default;
};

struct CornerOptions {
    std::array<Corner, 4> corners{};

    friend bool operator==(const CornerOptions&, const CornerOptions&) = default;
};

// The outline with corner effects. With every record inactive (shape none or
// size ≤ 0) it is exactly `PathData::to_bezpath`. Open sub-paths and closed
// ones with fewer than two anchors pass unchanged.
[[nodiscard]] BezierPath apply(const path::PathData& path, const CornerOptions& options);

// The per-sub-path step of `apply`, appending to `out`.
void apply_subpath(const path::SubPath& subpath, const CornerOptions& options, BezierPath& out);

// Whether the joint where `incoming` ends and `outgoing` begins turns by more
// than about 1.15° (dot product of the unit directions below 0.9998). False
// when either segment has no direction there.
[[nodiscard]] bool is_corner(const CubicBez& incoming, const CubicBez& outgoing);

constexpr auto json_form(base::json::Tag<CornerShape>) {
    using base::json::value;
    return base::json::enumeration<CornerShape>(
        "CornerShape", value("none", CornerShape::none), value("rounded", CornerShape::rounded),
        value("inverseRounded", CornerShape::inverseRounded), value("inset", CornerShape::inset),
        value("bevel", CornerShape::bevel), value("fancy", CornerShape::fancy));
}

constexpr auto json_form(base::json::Tag<Corner>) {
    using base::json::field;
    return base::json::record<Corner>("Corner", field("shape", &Corner::shape), field("size", &Corner::size));
}

constexpr auto json_form(base::json::Tag<CornerOptions>) {
    return base::json::record<CornerOptions>("CornerOptions",
                                             base::json::field("corners", &CornerOptions::corners));
}
BASE_JSON_DECLARE_CODEC(CornerOptions);

}  // namespace velmora_geom::corners
