/*
 * Checks two pieces of layout arithmetic with numbers that can be worked out by hand: cutting a
 * rectangle into two sides and a divider, and fitting tabs into a strip. The split tests go from
 * split_rect to resized on its result, and bad numbers must give no value. The tab tests run fit
 * and squeeze, with two helpers separating indices from widths so that widths can be compared with
 * a tolerance.
 */
#include <cmath>

#include "tovel-libs/ui/layout/geometry.hpp"
#include "tovel-libs/ui/tabs.hpp"
#include "tovel-libs/ui/tests/helpers.hpp"

namespace tovel_ui_test {
namespace {

using tovel_ui::layout::geometry::Rect;
using tovel_ui::layout::geometry::split_rect;

TEST(SplitGeometry, DividesByTheRuleAndClamps) {
    // The gap comes off first: 404 - 4 leaves 400, and half of that puts the divider at 200 to
    // 204.
    const auto even = split_rect({0, 0, 404, 50}, SplitAxis::Horizontal, Ratio{0.5F}, 4, 0);
    ASSERT_TRUE(even);
    EXPECT_EQ(even->first_rect, (Rect{0, 0, 200, 50}));
    EXPECT_EQ(even->divider_rect, (Rect{200, 0, 204, 50}));
    EXPECT_EQ(even->second_rect, (Rect{204, 0, 404, 50}));
    EXPECT_EQ(even->available_length, 400);

    const auto fixed = split_rect({10, 0, 60, 504}, SplitAxis::Vertical, FixedSecond{100}, 4, 0);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->first_length, 400);
    EXPECT_EQ(fixed->first_rect, (Rect{10, 0, 60, 400}));
    EXPECT_EQ(fixed->second_rect, (Rect{10, 404, 60, 504}));
    // A positive drag grows the first side, so the fixed second side shrinks from 100 to 90. In
    // the next two, 400 - 200 is 0.4 of the 500 available, and a drag of 1000 stops at 500 - 30 =
    // 470.
    EXPECT_EQ(fixed->resized(FixedSecond{100}, 10, 0), SplitSize(FixedSecond{90}));
    EXPECT_EQ(fixed->resized(Ratio{0.8F}, -200, 0), SplitSize(Ratio{0.4F}));
    EXPECT_EQ(fixed->resized(FixedFirst{400}, 1000, 30), SplitSize(FixedFirst{470}));

    // Two minimums of 50 cannot fit in 64 - 4 = 60, so each side gets 30.
    const auto cramped = split_rect({0, 0, 64, 10}, SplitAxis::Horizontal, FixedFirst{5}, 4, 50);
    ASSERT_TRUE(cramped);
    EXPECT_EQ(cramped->first_rect.width(), 30);
    EXPECT_EQ(cramped->second_rect.width(), 30);

    // The gap of 8 is cut to the width of 3 and leaves nothing for the sides.
    const auto all_gap = split_rect({0, 0, 3, 10}, SplitAxis::Horizontal, Ratio{0.5F}, 8, 0);
    ASSERT_TRUE(all_gap);
    EXPECT_EQ(all_gap->first_rect.width(), 0);
    EXPECT_EQ(all_gap->divider_rect, (Rect{0, 0, 3, 10}));
    EXPECT_EQ(all_gap->second_rect.width(), 0);
    EXPECT_EQ(all_gap->resized(Ratio{0.5F}, 5, 0), std::nullopt) << "a collapsed split cannot be dragged";
}

TEST(SplitGeometry, RefusesWhatCannotBeLaidOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A NaN edge, a right edge left of the left one, an infinite ratio, a negative gap, a negative
    // minimum, and finite edges whose distance, 6e38, overflows a float.
    const struct {
        Rect rect;
        SplitSize size;
        float gap;
        float min;
    } cases[] = {
        {{0, 0, nan, 10}, Ratio{0.5F}, 4, 0},  {{10, 0, 0, 10}, Ratio{0.5F}, 4, 0},
        {{0, 0, 10, 10}, Ratio{inf}, 4, 0},    {{0, 0, 10, 10}, Ratio{0.5F}, -1, 0},
        {{0, 0, 10, 10}, Ratio{0.5F}, 4, -1},  {{-3e38F, 0, 3e38F, 10}, Ratio{0.5F}, 4, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(split_rect(c.rect, SplitAxis::Horizontal, c.size, c.gap, c.min), std::nullopt);
    const auto even = split_rect({0, 0, 100, 10}, SplitAxis::Horizontal, Ratio{0.5F}, 0, 0);
    EXPECT_EQ(even->resized(Ratio{0.5F}, nan, 0), std::nullopt);
    EXPECT_EQ(even->resized(Ratio{0.5F}, 1, -1), std::nullopt);
}

std::vector<float> visible_widths(const tovel_ui::tabs::Fit& fit) {
    std::vector<float> out;
    for (const auto& [index, width] : fit.visible) out.push_back(width);
    return out;
}

std::vector<std::size_t> visible_indices(const tovel_ui::tabs::Fit& fit) {
    std::vector<std::size_t> out;
    for (const auto& [index, width] : fit.visible) out.push_back(index);
    return out;
}

TEST(TabStrip, FitsSqueezesAndOverflows) {
    using tovel_ui::tabs::fit;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The overflow row worked through, with a minimum of 40 and a button of 22: 190 - 22 leaves
    // 168, tab 4 and tabs 0 to 2 need 160, tab 3 would make it 200, and 168 / 4 gives 42 each.
    const struct {
        const char* name;
        std::vector<float> widths;
        std::size_t active;
        float available;
        std::vector<std::size_t> shown;
        std::vector<float> shown_widths;
        std::vector<std::size_t> hidden;
        float button;
    } cases[] = {
        {"all fit", {50, 60}, 0, 200, {0, 1}, {50, 60}, {}, 0},
        {"squeezed evenly", {100, 100, 100}, 0, 250, {0, 1, 2}, {250.0F / 3, 250.0F / 3, 250.0F / 3}, {}, 0},
        {"a narrow tab keeps its width", {30, 200}, 0, 150, {0, 1}, {30, 120}, {}, 0},
        {"the minimums fit exactly", {120, 120, 120, 120, 120}, 0, 200, {0, 1, 2, 3, 4}, {40, 40, 40, 40, 40}, {}, 0},
        {"overflow keeps the active tab", {120, 120, 120, 120, 120}, 4, 190, {0, 1, 2, 4}, {42, 42, 42, 42}, {3}, 22},
        {"an active index past the end keeps the last", {120, 120, 120, 120, 120}, 9, 190, {0, 1, 2, 4},
         {42, 42, 42, 42}, {3}, 22},
        {"a single tab takes the strip", {500}, 0, 120, {0}, {120}, {}, 0},
        {"a NaN width counts 0", {nan, 50}, 0, 60, {0, 1}, {0, 50}, {}, 0},
        {"no tabs", {}, 0, 100, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = fit(c.widths, c.active, c.available, 40, 22);
        EXPECT_EQ(visible_indices(result), c.shown);
        const auto widths = visible_widths(result);
        ASSERT_EQ(widths.size(), c.shown_widths.size());
        // The cap comes from a bisection, so squeezed widths are only near the exact quotient.
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.shown_widths[i], 0.01);
        EXPECT_EQ(result.hidden, c.hidden);
        EXPECT_EQ(result.button_width, c.button);
    }
}

TEST(TabStrip, SqueezeGivesNoMoreThanIsLeft) {
    // Indices outside the list count as tabs of width 0.
    const std::vector<float> widths{90, 90};
    const std::vector<std::size_t> indices{1, 7, 0};
    // The widths count as 90, 0 and 90, so a cap of 50 fills the 100. The result follows the order
    // of the indices, not tab order, and tab 7 keeps its entry.
    const auto squeezed = tovel_ui::tabs::squeeze(widths, indices, 100, 40);
    ASSERT_EQ(squeezed.size(), 3U);
    EXPECT_EQ(squeezed[0].first, 1U);
    EXPECT_NEAR(squeezed[0].second, 50, 0.01);
    EXPECT_EQ(squeezed[1].second, 0);
    EXPECT_NEAR(squeezed[2].second, 50, 0.01);
}

}  // namespace
}  // namespace tovel_ui_test
