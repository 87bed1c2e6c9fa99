// Helpers shared by the geometry tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "geom/bezier.hpp"
#include "geom/path.hpp"
#include "geom/point.hpp"

namespace velmora_geom::testing {

inline void expect_point(Point got, Point want, double tol = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// Every sub-path of the outline flattened to a polygon (closed implicitly),
// each sub-path taken as closed.
inline std::vector<std::vector<Point>> outline_polygons(const path::PathData& p, double tolerance) {
    std::vector<std::vector<Point>> polys;
    for (const path::SubPath& sp : p.subpaths) {
        path::SubPath closed = sp;
        closed.closed = true;
        std::vector<Point> poly;
        path::PathData{{closed}}.to_bezpath().flatten(tolerance, [&](const PathEl& el) {
            if (el.kind != PathEl::Kind::ClosePath) poly.push_back(el.p[0]);
        });
        if (poly.size() > 1 && poly.back() == poly.front()) poly.pop_back();
        if (!poly.empty()) polys.push_back(std::move(poly));
    }
    return polys;
}

// Sum of the shoelace areas of the sub-paths, finely flattened: the area of
// a result whose holes run against its outer contours.
inline double signed_area(const path::PathData& p, double tolerance = 1e-4) {
    double sum = 0.0;
    for (const std::vector<Point>& poly : outline_polygons(p, tolerance)) {
        for (std::size_t i = 0; i < poly.size(); ++i) sum += cross(poly[i], poly[(i + 1) % poly.size()]);
    }
    return sum / 2.0;
}

}  // namespace velmora_geom::testing
