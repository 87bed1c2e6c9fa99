// The JSON form of a transform: an array of its six numbers.
#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "base/testing/json_testing.hpp"
#include "geom/affine.hpp"

namespace {

using velmora_geom::Affine;

TEST(AffineJson, AnArrayOfSixNumbers) {
    EXPECT_EQ(base::json::write_compact(Affine::from_coeffs(2, 1, -1, 3, 5, 7)).value(), "[2.0,1.0,-1.0,3.0,5.0,7.0]");
    EXPECT_EQ(base::json::testing::read_json<Affine>("[1, 0, 0, 1, 2.5, -3]").value(),
              Affine::from_coeffs(1, 0, 0, 1, 2.5, -3));
    EXPECT_FALSE(base::json::testing::read_json<Affine>("[1, 0, 0, 1, 2]"));
}

}  // namespace
