// The JSON form of four sides: four numbers, in the order of the type.
#include <gtest/gtest.h>

#include "base/testing/json_testing.hpp"
#include "geom/sides.hpp"

namespace {

using velmora_geom::Tlbr;
using velmora_geom::Trbl;

TEST(Sides, JsonIsFourNumbersInTheTypesOwnOrder) {
    using base::json::testing::compact;
    using base::json::testing::read_error;
    using base::json::testing::read_json;
    EXPECT_EQ(compact(Trbl::of(1, 2, 3, 4)), "[1.0,2.0,3.0,4.0]");
    EXPECT_EQ(read_json<Tlbr>("[1, 2, 3, 4]").value().left(), 2.0);
    EXPECT_EQ(read_json<Trbl>("[1, 2, 3, 4]").value().left(), 4.0);
    EXPECT_EQ(read_error<Tlbr>("[1, 2, 3]"), "invalid length 3, expected an array of length 4");
    EXPECT_EQ(read_error<Trbl>("{}"), "invalid type: map, expected an array of length 4");
}

}  // namespace
