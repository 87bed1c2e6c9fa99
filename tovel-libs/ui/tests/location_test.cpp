/*
 * Checks that a panel can be closed and put back where it was. The usual path is location on the
 * layout, then Close, then restore with the remembered place, after which the result is compared
 * with the layout expected. The location has to be asked for first, since an absent panel gives
 * only an error. A refused restore is expected to leave the layout as it was.
 */
#include "tovel-libs/ui/tests/helpers.hpp"

namespace tovel_ui_test {
namespace {

// Leaves the other fields at their defaults, so comparing a whole Location with this also checks
// that no size, stack flag or sibling list was remembered.
Location at_anchor(std::optional<PanelId> anchor, Placement placement) {
    Location l;
    l.anchor = std::move(anchor);
    l.placement = std::move(placement);
    return l;
}

TEST(DockingLocations, PlacesWithinAGroup) {
    const Zavedu z = docked(tabs({"a", "b", "c"}));
    // The anchor is the first other panel of the group, and the placement names the next one: b
    // lies before c, c has nothing after it, and a, being first itself, is anchored to b.
    EXPECT_EQ(z.location("b"), at_anchor("a", tab_before("c")));
    EXPECT_EQ(z.location("c"), at_anchor("a", tab_before()));
    EXPECT_EQ(z.location("a"), at_anchor("b", tab_before("b")));
    EXPECT_EQ(z.location("zz").error(), DockError::MissingPanel);
    EXPECT_EQ(docked(hsplit(tabs({"a"}), tabs({"a"}))).location("a").error(), DockError::DuplicatePanel);
}

TEST(DockingLocations, ASideOfASplitComesBackAroundTheSameSiblings) {
    const Zavedu original = docked(hsplit(tabs({"a"}), tabs({"b", "c"}), FixedFirst{120}));
    const auto where = original.location("a");
    ASSERT_TRUE(where);
    // The panels across the split are remembered as siblings, the first of them as the anchor,
    // together with the split's size.
    Location expected = at_anchor("b", at_zone(Zone::Left));
    expected.size = FixedFirst{120};
    expected.sibling = {"b", "c"};
    EXPECT_EQ(*where, expected);

    Zavedu z = original;
    ASSERT_TRUE(z.apply(action::Close{"a"}));
    // The copy is taken between closing and restoring, so both branches start with b and c alone.
    Zavedu later = z;
    ASSERT_TRUE(z.restore("a", *where));
    EXPECT_TRUE(z == original);

    // Once d joined the right side, no subtree holds exactly b and c.
    ASSERT_TRUE(later.apply(action::Open{"d", "b"}));
    const Zavedu before = later;
    EXPECT_EQ(later.restore("a", *where).error().text(), "docking destination is no longer present");
    EXPECT_TRUE(later == before);

    // A sibling list that does not hold its own anchor is inconsistent.
    Location odd = *where;
    odd.sibling = {"c"};
    // The restore above put a back, so it has to be closed again; otherwise the refusal would be
    // for a duplicate.
    EXPECT_EQ(z.apply(action::Close{"a"}), DockResult<>{});
    EXPECT_EQ(z.restore("a", odd).error().text(), "docking destination does not support this placement");
}

TEST(DockingLocations, StackEntriesAndFloatingWindowsComeBackAsTheyWere) {
    // A one-entry stack beside a group returns as a one-entry stack with its flag and weight.
    const Zavedu stacked = docked(vsplit(tabs({"a"}), stack({{"s", false, 3.0F}}), Ratio{0.25F}));
    const auto stack_place = stacked.location("s");
    ASSERT_TRUE(stack_place);
    EXPECT_EQ(stack_place->stack, (std::pair<bool, std::optional<float>>{false, 3.0F}));
    Zavedu z = stacked;
    ASSERT_TRUE(z.apply(action::Close{"s"}));
    ASSERT_TRUE(z.restore("s", *stack_place));
    EXPECT_TRUE(z == stacked);

    // A panel alone in a floating window returns in a new window at its rect.
    const Zavedu floated = docked(tabs({"a"}), {window({"v"}), window({"w"}, 0, {5, 6, 70, 80})});
    const auto window_place = floated.location("w");
    ASSERT_TRUE(window_place);
    EXPECT_EQ(window_place->anchor, std::nullopt);
    EXPECT_EQ(window_place->floating, (FloatRect{5, 6, 70, 80}));
    z = floated;
    ASSERT_TRUE(z.apply(action::Close{"w"}));
    // w was the second window; with a floated in the meantime it comes back last, at its own rect.
    ASSERT_TRUE(z.apply(action::Float{"a", {1, 1, 50, 50}}));
    ASSERT_TRUE(z.restore("w", *window_place));
    EXPECT_EQ(z.floating.back(), window({"w"}, 0, {5, 6, 70, 80}));

    // Beside others in a window, it rejoins that window in front of its old neighbour.
    const Zavedu shared = docked(tabs({"a"}), {window({"u", "w", "x"})});
    const auto beside = shared.location("w");
    ASSERT_TRUE(beside);
    z = shared;
    ASSERT_TRUE(z.apply(action::Close{"w"}));
    ASSERT_TRUE(z.restore("w", *beside));
    // The restored panel becomes the active one: index 1 is w, where the window began with 0. That
    // is why the result is not compared with shared.
    EXPECT_EQ(z.floating, (std::vector<Floating>{window({"u", "w", "x"}, 1)}));
}

TEST(DockingLocations, RestoreRefusals) {
    const Zavedu z = docked(hsplit(tabs({"a", "b"}), tabs({"c"})));
    const struct {
        const char* name;
        PanelId panel;
        Location where;
        DockError::Kind error;
    } cases[] = {
        {"a present panel", "a", at_anchor("b", tab_before()), DockError::DuplicatePanel},
        {"`before` a panel that left the anchor's group", "n", at_anchor("a", tab_before("c")),
         DockError::MissingDestination},
        {"no anchor beside a tree", "n", at_anchor(std::nullopt, tab_before()), DockError::MissingDestination},
        {"an anchor that is gone", "n", at_anchor("zz", tab_before()), DockError::MissingDestination},
        {"a split size that is not finite", "n",
         [] {
             // The anchor and zone are good here, so only the NaN size can cause the refusal.
             Location l = at_anchor("a", at_zone(Zone::Left));
             l.size = Ratio{std::numeric_limits<float>::quiet_NaN()};
             return l;
         }(),
         DockError::InvalidGeometry},
        {"a floating anchor that is docked now", "n",
         [] {
             // a is present but docked, and a place with a floating rect needs its anchor in a
             // window.
             Location l = at_anchor("a", tab_before());
             l.floating = FloatRect{0, 0, 10, 10};
             return l;
         }(),
         DockError::MissingDestination},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row works on its own copy, so z stays unchanged for the comparison at the end.
        Zavedu copy = z;
        const auto result = copy.restore(c.panel, c.where);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_TRUE(copy == z);
    }
}

TEST(DockingLocations, RestoringNextToAnAnchorKeepsTheSplitSize) {
    // Without a sibling list the panel comes back beside its anchor, and the
    // split it lands in takes the remembered size.
    const Zavedu original = docked(hsplit(tabs({"a"}), tabs({"b"}), FixedSecond{90}));
    Location where = *original.location("a");
    where.sibling.clear();
    Zavedu z = original;
    ASSERT_TRUE(z.apply(action::Close{"a"}));
    ASSERT_TRUE(z.restore("a", where));
    // b is the second side again, so the remembered FixedSecond{90} still applies to it.
    EXPECT_TRUE(z == docked(hsplit(tabs({"a"}), tabs({"b"}), FixedSecond{90})));
}

}  // namespace
}  // namespace tovel_ui_test
