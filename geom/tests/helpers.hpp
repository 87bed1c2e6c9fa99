// Helpers shared by the geometry tests.
#pragma once

#include <gtest/gtest.h>

#include "geom/point.hpp"

namespace velmora_geom::testing {

inline void expect_point(Point got, Point want, double tol = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

}  // namespace velmora_geom::testing
