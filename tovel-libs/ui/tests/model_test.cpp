#include <functional>

#include "tovel-libs/ui/tests/helpers.hpp"

namespace tovel_ui_test {
namespace {

// A chain of vertical splits whose deepest group lies at `depth` (the root at 1).
Zavedu chain_of_depth(std::size_t depth) {
    Node node = tabs({"deepest"});
    for (std::size_t d = depth; d > 1; --d) node = vsplit(tabs({"p" + std::to_string(d)}), std::move(node));
    return docked(std::move(node));
}

struct EditCase {
    const char* name;
    Zavedu before;
    std::function<DockResult<>(Zavedu&)> edit;
    std::optional<Zavedu> after;          // on success
    std::optional<DockError::Kind> error;  // on failure
};

DockResult<> taking(Zavedu& z, std::string_view panel) {
    if (!z.take(panel)) return std::unexpected(DockError::MissingPanel);
    return {};
}

TEST(DockingModel, TakeAndInsertKeepTheTreeInShape) {
    const EditCase cases[] = {
        {"taking the active tab activates the one sliding into its place", docked(tabs({"a", "b", "c", "d"}, 2)),
         [](Zavedu& z) { return taking(z, "c"); }, docked(tabs({"a", "b", "d"}, 2)), {}},
        {"taking another tab keeps the active one", docked(tabs({"a", "b", "c", "d"}, 2)),
         [](Zavedu& z) { return taking(z, "d"); }, docked(tabs({"a", "b", "c"}, 2)), {}},
        {"taking the active last tab activates the new last", docked(tabs({"a", "b", "c"}, 2)),
         [](Zavedu& z) { return taking(z, "c"); }, docked(tabs({"a", "b"}, 1)), {}},
        {"the last panel of a split side goes with its side and the split's size",
         docked(hsplit(tabs({"a"}), vsplit(tabs({"b"}), tabs({"c"}), FixedFirst{80}), FixedFirst{100})),
         [](Zavedu& z) { return taking(z, "a"); }, docked(vsplit(tabs({"b"}), tabs({"c"}), FixedFirst{80})), {}},
        {"the last panel of a floating window goes with the window",
         docked(tabs({"a"}), {window({"x"}), window({"y", "z"}, 1)}), [](Zavedu& z) { return taking(z, "x"); },
         docked(tabs({"a"}), {window({"y", "z"}, 1)}), {}},
        {"a side zone beside a stack splits it with the new group first",
         docked(stack({{"s1", false, 2.0F}, {"s2", true, {}}})),
         [](Zavedu& z) { return z.insert({"n", false, 5.0F}, "s2", at_zone(Zone::Left)); },
         docked(hsplit(tabs({"n"}), stack({{"s1", false, 2.0F}, {"s2", true, {}}}), Ratio{0.5F})), {}},
        {"a bottom zone puts the new group second on a vertical split", docked(tabs({"a", "b"})),
         [](Zavedu& z) { return z.insert({"n"}, "a", at_zone(Zone::Bottom)); },
         docked(vsplit(tabs({"a", "b"}), tabs({"n"}))), {}},
        {"center after the last tab appends and activates", docked(tabs({"a", "b"})),
         [](Zavedu& z) { return z.insert({"c"}, "b", at_zone(Zone::Center)); }, docked(tabs({"a", "b", "c"}, 2)), {}},
        {"a stack takes the whole entry in front of `before`", docked(stack({{"s1"}, {"s2"}})),
         [](Zavedu& z) { return z.insert({"n", false, 3.0F}, "s1", tab_before("s2")); },
         docked(stack({{"s1"}, {"n", false, 3.0F}, {"s2"}})), {}},
        {"a `before` outside the group appends", docked(tabs({"a", "b"}), {window({"w"})}),
         [](Zavedu& z) { return z.insert({"n"}, "a", tab_before("w")); },
         docked(tabs({"a", "b", "n"}, 2), {window({"w"})}), {}},
        {"a floating window cannot be split", docked(tabs({"a"}), {window({"w"})}),
         [](Zavedu& z) { return z.insert({"n"}, "w", at_zone(Zone::Top)); }, {}, DockError::UnsupportedPlacement},
        {"a tab joins a floating window and shows", docked(tabs({"a"}), {window({"w", "v"})}),
         [](Zavedu& z) { return z.insert({"n", false, 4.0F}, "w", tab_before("v")); },
         docked(tabs({"a"}), {window({"w", "n", "v"}, 1)}), {}},
        {"an absent anchor", docked(tabs({"a"})), [](Zavedu& z) { return z.insert({"n"}, "zz", tab_before()); }, {},
         DockError::MissingDestination},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Zavedu z = c.before;
        const auto result = c.edit(z);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, *c.error);
            EXPECT_EQ(result.error().text(), DockError(*c.error).text());
        } else {
            ASSERT_TRUE(result) << result.error().text();
            EXPECT_TRUE(z == *c.after);
            EXPECT_TRUE(z.validate());
        }
    }
}

TEST(DockingModel, TakeReturnsTheEntryAsItStood) {
    Zavedu z = docked(hsplit(stack({{"s", false, 7.5F}, {"t"}}), tabs({"a", "b"})), {window({"w"})});
    EXPECT_EQ(z.take("s"), (StackEntry{"s", false, 7.5F}));
    EXPECT_EQ(z.take("a"), (StackEntry{"a", true, {}}));
    EXPECT_EQ(z.take("w"), (StackEntry{"w", true, {}}));
    EXPECT_TRUE(z.floating.empty());
    const Zavedu before = z;
    EXPECT_EQ(z.take("nowhere"), std::nullopt);
    EXPECT_TRUE(z == before);
}

TEST(DockingModel, QueriesWalkTreeThenWindowsWithinBounds) {
    const Zavedu z = docked(hsplit(tabs({"a", "b"}), stack({{"c"}, {"d"}})), {window({"e", "f"})});
    std::vector<std::string> order;
    for (const PanelId* p : z.panels()) order.push_back(*p);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_TRUE(z.same_group("c", "d"));
    EXPECT_TRUE(z.same_group("f", "e"));
    EXPECT_FALSE(z.same_group("a", "c"));
    EXPECT_FALSE(z.same_group("zz", "zz"));
    EXPECT_EQ(first_panel(std::get<node::Split>(*z.root).second.operator*()), "c");

    std::vector<PanelId> many;
    for (int i = 0; i < 5000; ++i) many.push_back("p" + std::to_string(i));
    const Zavedu big = docked(tabs(many));
    const auto ids = big.panels();
    ASSERT_EQ(ids.size(), 4096U);
    EXPECT_EQ(*ids.front(), "p0");
    EXPECT_EQ(*ids.back(), "p4095");
    EXPECT_EQ(big.validate().error(), DockError::TooLarge);
}

struct ApplyCase {
    const char* name;
    Zavedu before;
    Action action;
    std::optional<Zavedu> after;  // none: must fail with `error`, leaving the layout as it was
    std::optional<DockError::Kind> error;
    PermissionFn permissions = {};
};

void run_apply_cases(std::span<const ApplyCase> cases) {
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Zavedu z = c.before;
        const auto result = c.permissions ? z.apply_with_permissions(c.action, c.permissions) : z.apply(c.action);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text(), DockError(*c.error).text());
            EXPECT_TRUE(z == c.before) << "a failed action leaves the layout as it was";
        } else {
            ASSERT_TRUE(result) << result.error().text();
            EXPECT_TRUE(z == *c.after);
        }
    }
}

TEST(DockingActions, EachActionAndItsRefusals) {
    const Zavedu two_groups = docked(hsplit(tabs({"a", "b"}), tabs({"c", "d"})));
    const PermissionFn no_tabs_at_c = [](const PanelId& id) {
        Permissions p;
        p.accepts_tabs = id != "c";
        return p;
    };
    const ApplyCase cases[] = {
        {"move onto itself", two_groups, action::Move{"a", "a", tab_before()}, {}, DockError::UnsupportedPlacement},
        {"move before itself inside its group changes nothing", two_groups, action::Move{"a", "b", tab_before("a")},
         two_groups, {}},
        {"move before itself into another group", two_groups, action::Move{"a", "c", tab_before("a")}, {},
         DockError::UnsupportedPlacement},
        {"move before a panel outside the anchor's group", two_groups, action::Move{"a", "c", tab_before("b")}, {},
         DockError::MissingDestination},
        {"move to an absent anchor", two_groups, action::Move{"a", "zz", tab_before()}, {},
         DockError::MissingDestination},
        {"move an absent panel", two_groups, action::Move{"zz", "a", tab_before()}, {}, DockError::MissingPanel},
        {"move between groups", two_groups, action::Move{"a", "c", tab_before("d")},
         docked(hsplit(tabs({"b"}), tabs({"c", "a", "d"}, 1))), {}},
        {"open a present panel activates it", two_groups, action::Open{"d", std::nullopt},
         docked(hsplit(tabs({"a", "b"}), tabs({"c", "d"}, 1))), {}},
        {"open without anchor on an empty layout", Zavedu{}, action::Open{"a", std::nullopt}, docked(tabs({"a"})), {}},
        {"open without anchor beside a tree", two_groups, action::Open{"n", std::nullopt}, {},
         DockError::MissingDestination},
        {"open at an anchor appends and shows", two_groups, action::Open{"n", "a"},
         docked(hsplit(tabs({"a", "b", "n"}, 2), tabs({"c", "d"}))), {}},
        {"float with width 0 fails before the lookup", two_groups, action::Float{"zz", {0, 0, 0, 10}}, {},
         DockError::InvalidGeometry},
        {"float an absent panel", two_groups, action::Float{"zz", {0, 0, 10, 10}}, {}, DockError::MissingPanel},
        {"float the only panel of a window moves it to a new last window",
         docked(tabs({"a"}), {window({"w"}), window({"v"})}), action::Float{"w", {1, 2, 3, 4}},
         docked(tabs({"a"}), {window({"v"}), window({"w"}, 0, {1, 2, 3, 4})}), {}},
        {"resize a split by a path of 64 steps", two_groups, action::ResizeSplit{std::vector<bool>(64), Ratio{0.5F}},
         {}, DockError::TooLarge},
        {"resize to ratio 1.5", two_groups, action::ResizeSplit{{}, Ratio{1.5F}}, {}, DockError::InvalidGeometry},
        {"resize to ratio -1", two_groups, action::ResizeSplit{{}, Ratio{-1.0F}}, {}, DockError::InvalidGeometry},
        {"resize to ratio -0", two_groups, action::ResizeSplit{{}, Ratio{-0.0F}},
         docked(hsplit(tabs({"a", "b"}), tabs({"c", "d"}), Ratio{-0.0F})), {}},
        {"a path ending at a group", two_groups, action::ResizeSplit{{true}, FixedFirst{10}}, {},
         DockError::MissingDestination},
        {"set a tab's stack entry open", two_groups, action::SetStackOpen{"a", false}, {}, DockError::MissingPanel},
        {"close a stack entry's body and weigh it", docked(stack({{"s"}, {"t"}})), action::ResizeStack{"t", 2.5F},
         docked(stack({{"s"}, {"t", true, 2.5F}})), {}},
        {"a duplicate panel refuses every action", docked(hsplit(tabs({"a"}), tabs({"a"}))), action::Activate{"a"},
         {}, DockError::DuplicatePanel},
        {"a side zone at an anchor refusing tabs", two_groups, action::Move{"a", "c", at_zone(Zone::Left)},
         docked(hsplit(tabs({"b"}), hsplit(tabs({"a"}), tabs({"c", "d"})))), {}, no_tabs_at_c},
        {"the center of an anchor refusing tabs", two_groups, action::Move{"a", "c", at_zone(Zone::Center)}, {},
         DockError::NotPermitted, no_tabs_at_c},
        {"a window moved to a rect that is not finite", docked(tabs({"a"}), {window({"w"})}),
         action::MoveFloating{"w", {0, 0, std::numeric_limits<float>::infinity(), 5}}, {},
         DockError::InvalidGeometry},
    };
    run_apply_cases(cases);
}

// Panel ids p0, p1, … for `count` panels, then the extra ids given.
std::vector<PanelId> numbered_panels(std::size_t count, std::vector<PanelId> extra = {}) {
    std::vector<PanelId> ids;
    for (std::size_t i = 0; i < count; ++i) ids.push_back("p" + std::to_string(i));
    ids.insert(ids.end(), extra.begin(), extra.end());
    return ids;
}

TEST(DockingActions, ValidationLimits) {
    const struct {
        const char* name;
        Zavedu layout;
        std::optional<DockError::Kind> error;
    } cases[] = {
        {"an empty floating window", docked(tabs({"a"}), {window({})}), DockError::InvalidGeometry},
        {"an empty tab group at 0", docked(hsplit(tabs({}), tabs({"a"}))), std::nullopt},
        {"an empty tab group at 1", docked(hsplit(tabs({}, 1), tabs({"a"}))), DockError::ActiveOutOfBounds},
        {"a window's active past its tabs", docked(tabs({"a"}), {window({"w"}, 1)}), DockError::ActiveOutOfBounds},
        {"a stack height that is not finite", docked(stack({{"s", true, std::nanf("")}})), DockError::InvalidGeometry},
        {"a panel in the tree and in a window", docked(tabs({"a"}), {window({"a"})}), DockError::DuplicatePanel},
        {"82 panels", docked(tabs(numbered_panels(80)), {window(numbered_panels(0, {"w1", "w2"}))}), std::nullopt},
        {"a panel twice past the 64th", docked(tabs(numbered_panels(80, {"p70"}))), DockError::DuplicatePanel},
        {"one of the first 64 again past them", docked(tabs(numbered_panels(80)), {window({"p3"})}),
         DockError::DuplicatePanel},
        {"4096 panels", docked(tabs(numbered_panels(4096))), std::nullopt},
        {"4097 panels", docked(hsplit(tabs(numbered_panels(4096)), tabs({"x"}))), DockError::TooLarge},
        {"depth 64", chain_of_depth(64), std::nullopt},
        {"depth 65", chain_of_depth(65), DockError::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.layout.validate();
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text(), DockError(*c.error).text());
        } else {
            EXPECT_TRUE(result) << result.error().text();
        }
    }
}

TEST(DockingActions, AnInvalidLayoutRefusesEveryAction) {
    const Zavedu twice = docked(hsplit(tabs({"a", "b"}), stack({{"s"}, {"a"}})), {window({"w"})});
    const Action every[] = {
        action::Move{"b", "s", tab_before()}, action::Float{"b", {0, 0, 10, 10}}, action::Close{"b"},
        action::Activate{"b"}, action::Open{"n", "b"}, action::OpenAt{"n", "b", at_zone(Zone::Left)},
        action::MoveFloating{"w", {0, 0, 10, 10}}, action::ResizeSplit{{}, Ratio{0.2F}},
        action::SetStackOpen{"s", false}, action::ResizeStack{"s", 1.0F},
    };
    for (const Action& a : every) {
        Zavedu z = twice;
        const auto result = z.apply(a);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "panel occurs in more than one docking location");
        EXPECT_TRUE(z == twice);
    }
}

TEST(DockingActions, ResultThatBreaksTheLimitsIsRefused) {
    // Splitting the deepest group of a chain at depth 64 would put a group at depth 65.
    Zavedu z = chain_of_depth(64);
    z.floating.push_back(window({"w"}));
    const Zavedu before = z;
    const auto result = z.apply(action::Move{"w", "deepest", at_zone(Zone::Right)});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), DockError::TooLarge);
    EXPECT_TRUE(z == before);
}

}  // namespace
}  // namespace tovel_ui_test
