/*
 * Checks the operations that link a sparse record, where an attribute may be unset, with a
 * complete one. `apply` writes the set attributes onto a complete record, `merge` lays one sparse
 * record over another, `delta` gives the attributes that lead from one complete record to another,
 * and `common` keeps what several complete records agree on. The tests tie these together by laws,
 * such as a delta applied to its starting record giving the target. Each test builds its own
 * records, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/attrs/kinsoku_sets.hpp"
#include "doc/attrs/para_props.hpp"
#include "para_fixtures.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::Nullable;
using velmora_doc::cjk::Kinsoku;

TEST(ParaOps, CountMergeAndApply) {
    ParaAttrs empty;
    EXPECT_EQ(empty.count(), 0u);
    EXPECT_TRUE(empty.is_empty());
    ParaAttrs full = para_test::full_attrs();
    const ParaAttrs before = full;
    full.merge(empty);
    EXPECT_EQ(full, before);
    ParaProps props = para_test::full_props();
    props.apply(empty);
    EXPECT_EQ(props, para_test::full_props());

    // Lists and rules are replaced whole.
    ParaAttrs three;
    // Merging stop by stop would leave 20 and 30 behind; the result must be the single stop at 99.
    three.tabs = {{TabStop{10}, TabStop{20}, TabStop{30}}};
    three.rule_above = Rule{true, 2, "Red", 0.5f, false, 1, 1, 1};
    three.rule_below = Rule{true, 4};
    ParaAttrs overlay;
    overlay.tabs = {{TabStop{99}}};
    // A rule equal to the default still counts as set, so it replaces the red one. `rule_below` is
    // unset in the overlay and stays.
    overlay.rule_above = Rule{};
    three.merge(overlay);
    EXPECT_EQ(three.tabs, std::vector<TabStop>{TabStop{99}});
    EXPECT_EQ(three.rule_above, Rule{});
    EXPECT_EQ(three.rule_below, (Rule{true, 4}));

    // Set to none is set: it counts, merges over a value and clears the property.
    ParaAttrs none;
    none.kinsoku = Nullable<Kinsoku>::none();
    EXPECT_EQ(none.count(), 1u);
    EXPECT_FALSE(none.is_empty());
    ParaAttrs with_start;
    with_start.start_at = std::optional(5u);
    ParaAttrs start_none;
    start_none.start_at = Nullable<std::uint32_t>::none();
    with_start.merge(start_none);
    EXPECT_TRUE(with_start.start_at.is_none());
    ParaProps resolved;
    resolved.start_at = 5;
    resolved.kinsoku = velmora_doc::cjk::named_kinsoku("SoftKinsoku");
    // After the merge `with_start` carries none, which clears the 5. The next call clears kinsoku
    // and leaves the start alone.
    resolved.apply(with_start);
    resolved.apply(none);
    EXPECT_EQ(resolved.start_at, std::nullopt);
    EXPECT_EQ(resolved.kinsoku, std::nullopt);
}

TEST(ParaOps, Delta) {
    const ParaProps defaults;
    EXPECT_TRUE(defaults.delta(defaults).is_empty());
    const ParaProps full = para_test::full_props();
    EXPECT_TRUE(full.delta(full).is_empty());
    // Every attribute of the full record differs from its default.
    const ParaAttrs all = defaults.delta(full);
    EXPECT_EQ(all.count(), 80u);
    EXPECT_EQ(all, para_test::full_attrs());

    ParaProps near = defaults;
    near.left_indent = 1e-12;
    near.space_before = -0.0;  // equal to 0.0
    const ParaAttrs d = defaults.delta(near);
    // Only the indent counts: 1e-12 differs from 0.0 under exact comparison, while -0.0 equals it.
    EXPECT_EQ(d.count(), 1u);
    EXPECT_EQ(d.left_indent, 1e-12);

    ParaProps nan = defaults;
    nan.hyph_zone = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so even the delta of a record with itself sets this attribute.
    EXPECT_TRUE(nan.delta(nan).hyph_zone.has_value());

    ParaProps tabs_a = defaults, tabs_b = defaults;
    tabs_a.tabs = {{TabStop{10}, TabStop{20}}};
    tabs_b.tabs = {{TabStop{10}, TabStop{21}}};
    EXPECT_EQ(tabs_a.delta(tabs_b).tabs, tabs_b.tabs);

    ParaProps from = defaults, to = defaults;
    from.start_at = 5;
    from.kinsoku = Kinsoku{};
    to.paragraph_kashida_width = 3;
    const ParaAttrs optional_delta = from.delta(to);
    // The three changes are 5 to none, an empty Kinsoku to none, and none to 3. An empty Kinsoku
    // is a value, not none.
    EXPECT_EQ(optional_delta.count(), 3u);
    EXPECT_TRUE(optional_delta.start_at.is_none());
    EXPECT_TRUE(optional_delta.kinsoku.is_none());
    EXPECT_EQ(optional_delta.paragraph_kashida_width, Nullable<double>(std::optional(3.0)));

    // Applying the delta to a copy of `from` arrives at `to`, in both directions.
    for (const auto& [a, b] : {std::pair{from, to}, std::pair{to, from}, std::pair{defaults, full},
                               std::pair{full, defaults}, std::pair{full, from}}) {
        ParaProps copy = a;
        copy.apply(a.delta(b));
        EXPECT_EQ(copy, b);
    }
}

TEST(ParaOps, Common) {
    const ParaProps defaults;
    // A lone record agrees with itself on everything, so all 80 attributes are set, the optional
    // ones to none. That is why applying the result over the full record restores the defaults.
    const ParaAttrs one = ParaProps::common(std::array{std::cref(defaults)});
    EXPECT_EQ(one.count(), 80u);
    EXPECT_TRUE(one.start_at.is_none());
    EXPECT_TRUE(one.kinsoku.is_none());
    EXPECT_TRUE(one.paragraph_kashida_width.is_none());
    ParaProps applied = para_test::full_props();
    applied.apply(one);
    EXPECT_EQ(applied, defaults);

    // A style's own attributes over the common record give its full record.
    ParaAttrs style;
    style.align = Align::Center;
    style.start_at = std::optional(2u);
    ParaAttrs merged = one;
    merged.merge(style);
    ParaProps resolved;
    resolved.apply(style);
    EXPECT_EQ(merged, ParaProps::common(std::array{std::cref(resolved)}));

    // Several records: only what they agree on.
    ParaProps other = defaults;
    other.align = Align::Right;
    other.start_at = 1;
    const ParaAttrs shared = ParaProps::common(std::array{std::cref(defaults), std::cref(other)});
    // 80 less `align` and `start_at`. None against 1 is a disagreement, so the start is left unset
    // rather than set to none.
    EXPECT_EQ(shared.count(), 78u);
    EXPECT_FALSE(shared.align.has_value());
    EXPECT_FALSE(shared.start_at.has_value());
    // With no records the result is empty, not a record of defaults.
    EXPECT_TRUE(ParaProps::common({}).is_empty());
}

}  // namespace
