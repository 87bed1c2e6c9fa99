#include <gtest/gtest.h>

#include <type_traits>

#include "geom/sides.hpp"

namespace {

using velmora_geom::Tlbr;
using velmora_geom::Trbl;

// The two side orders never stand in for each other or for a bare array.
static_assert(!std::is_convertible_v<Trbl, Tlbr> && !std::is_convertible_v<Tlbr, Trbl>);
static_assert(!std::is_constructible_v<Tlbr, Trbl> && !std::is_constructible_v<Trbl, Tlbr>);
static_assert(!std::is_convertible_v<std::array<double, 4>, Tlbr>);

TEST(Sides, ConvertingKeepsEachSide) {
    const Trbl trbl = Trbl::of(1, 2, 3, 4);
    const Tlbr tlbr = velmora_geom::to_tlbr(trbl);
    EXPECT_EQ(tlbr, Tlbr::of(1, 4, 3, 2));
    EXPECT_EQ(tlbr.right(), trbl.right());
    EXPECT_EQ(tlbr.left(), trbl.left());
    EXPECT_EQ(velmora_geom::to_trbl(tlbr), trbl);
}

}  // namespace
