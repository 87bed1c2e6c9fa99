// The arithmetic behind guide grids and the layout detection of new
// flexible-layout containers, at the edges the commands can't reach.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/cmd/layout.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

namespace guides = velmora_engine::cmd::guides;
using velmora_doc::flex::FlexAlign;
using velmora_doc::flex::FlexDirection;
using velmora_doc::flex::FlexSize;
using velmora_geom::Rect;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GuideGrid, PositionsSitOnBothSidesOfEveryGutterOrOnTheCellBorders) {
    struct Case {
        std::uint64_t n;
        double a, b, gutter;
        std::vector<double> positions;
    };
    const Case cases[] = {
        {3, 0, 612, 12, {196, 208, 404, 416}},
        {3, 36, 756, 0, {276, 516}},
        {1, 0, 612, 12, {}},
        {0, 0, 612, 12, {}},
        // A collapsed area: the cell size is negative and the guides still come out.
        {3, 500, 500, 12, {492, 504, 496, 508}},
        {3, 500, 500, 0, {500, 500}},
    };
    for (const Case& c : cases) {
        const auto got = guides::grid_positions(c.n, c.a, c.b, c.gutter);
        ASSERT_TRUE(got.has_value()) << c.n << " " << c.a << " " << c.b;
        EXPECT_EQ(*got, c.positions) << c.n << " " << c.a << " " << c.b;
    }
}

TEST(GuideGrid, GeometryOutsideTheRangeFailsInsteadOfMakingGuidesThatAreNotFinite) {
    const std::string finite =
        "invalid parameters for `zavedu.createGuides`: guide geometry must be finite and within the supported range";
    const std::string outside =
        "invalid parameters for `zavedu.createGuides`: guide geometry is outside the supported range";
    EXPECT_EQ(guides::grid_positions(1001, 0, 10, 0).error().text(), finite);
    EXPECT_EQ(guides::grid_positions(2, 0, kInf, 0).error().text(), finite);
    EXPECT_EQ(guides::grid_positions(2, 0, 10, std::nan("")).error().text(), finite);
    EXPECT_EQ(guides::grid_positions(2, -1.5e308, 1.5e308, 0).error().text(), outside);
}

TEST(GuideGrid, CountIsDoubledByAGutterAndRefusesToOverflow) {
    EXPECT_EQ(guides::guide_count(0, 12).value(), 0u);
    EXPECT_EQ(guides::guide_count(1, 12).value(), 0u);
    EXPECT_EQ(guides::guide_count(3, 0).value(), 2u);
    EXPECT_EQ(guides::guide_count(3, 12).value(), 4u);
    EXPECT_EQ(guides::guide_count(1000, 0.1).value(), 1998u);
    EXPECT_EQ(guides::guide_count(std::numeric_limits<std::uint64_t>::max(), 1).error().text(),
              "invalid parameters for `zavedu.createGuides`: the requested guide count is too large");
}

TEST(FlexDetection, RowsAreTriedFirstAndASingleObjectMakesAWrappingRow) {
    // A diagonal staircase follows along both axes: a row.
    const Rect stairs[] = {{0, 0, 10, 10}, {10, 10, 20, 20}, {20, 20, 30, 30}};
    const auto row = velmora_engine::cmd::flex::detect(stairs);
    EXPECT_EQ(row.direction, FlexDirection::Row);
    EXPECT_FALSE(row.wrap);
    EXPECT_EQ(row.align, FlexAlign::Start);  // neither edges nor centres line up
    EXPECT_EQ(row.gap_h, 0.0);

    const Rect one[] = {{5, 5, 50, 50}};
    const auto single = velmora_engine::cmd::flex::detect(one);
    EXPECT_EQ(single.direction, FlexDirection::Row);
    EXPECT_TRUE(single.wrap);
    EXPECT_EQ(single.width, FlexSize::Fixed);
    EXPECT_EQ(single.height, FlexSize::Auto);

    // Gaps whose sum is not finite: the gap is 0, never a value the document can't hold.
    const Rect far[] = {{-1.7e308, 0, -1.7e308, 10}, {0, 0, 0, 10}, {1.7e308, 0, 1.7e308, 10}};
    const auto wide = velmora_engine::cmd::flex::detect(far);
    EXPECT_EQ(wide.direction, FlexDirection::Row);
    EXPECT_EQ(wide.gap_h, 0.0);
}

}  // namespace
}  // namespace engine_cmd_test
