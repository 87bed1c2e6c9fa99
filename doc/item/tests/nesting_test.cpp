#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "doc/item/item.hpp"
#include "doc/item/tests/helpers.hpp"

namespace {

using namespace velmora_doc::item;
using velmora_doc::item::testing::group_of;
using velmora_doc::item::testing::rect_item;
using velmora_doc::item::testing::unchecked_chain;

constexpr std::string_view kTooDeep = "groups nest more than 32 levels deep";

TEST(GroupNesting, DepthAndTheChecksWhereGroupsAreMade) {
    EXPECT_EQ(rect_item(1, {0, 0, 1, 1}).nesting_depth(), 0u);
    EXPECT_EQ(group_of(1, {}).nesting_depth(), 0u);
    EXPECT_EQ(group_of(1, {rect_item(2, {0, 0, 1, 1}), group_of(3, {group_of(4, {})})}).nesting_depth(), 2u);

    const Item deepest = unchecked_chain(kMaxGroupDepth);
    EXPECT_EQ(deepest.nesting_depth(), kMaxGroupDepth);
    EXPECT_TRUE(check_nesting(deepest, 0));
    EXPECT_EQ(check_nesting(deepest, 1).error().text(), kTooDeep);
    EXPECT_TRUE(check_nesting(rect_item(1, {0, 0, 1, 1}), kMaxGroupDepth));
    EXPECT_FALSE(check_nesting(rect_item(1, {0, 0, 1, 1}), kMaxGroupDepth + 1));

    // One more level is refused, and the item keeps what it held.
    Item group = Item::make(100, 1, Shape::Group, {}).value();
    EXPECT_EQ(group.set_group({base::Shared<Item>(deepest)}).error().text(), kTooDeep);
    EXPECT_TRUE(std::holds_alternative<Unassigned>(group.content));
    EXPECT_TRUE(group.set_group({base::Shared<Item>(unchecked_chain(kMaxGroupDepth - 1))}));
    EXPECT_EQ(group.nesting_depth(), kMaxGroupDepth);
    // The same members, for a group that itself lies a level down.
    EXPECT_FALSE(group.set_group({base::Shared<Item>(unchecked_chain(kMaxGroupDepth - 1))}, 1));
}

TEST(GroupNesting, WalksAndFreeingATreeBuiltTooDeepDoNotRecurse) {
    // Deep enough that freeing or walking it recursively would overflow the stack.
    constexpr std::size_t kDepth = 20'000;
    {
        Item chain = unchecked_chain(kDepth);
        std::size_t visited = 0;
        chain.walk([&](const Item&) { ++visited; });
        EXPECT_EQ(visited, kDepth + 1);
        EXPECT_EQ(chain.nesting_depth(), kDepth);
        EXPECT_FALSE(check_nesting(chain, 0));
        // Each level moves its member 1 to the right.
        EXPECT_EQ(chain.bounds(), (velmora_geom::Rect{kDepth, 0, kDepth + 10.0, 10}));
        EXPECT_EQ(chain.feather_bounds(), (velmora_geom::Rect{kDepth - 1.0, 0, kDepth + 9.0, 10}));
        EXPECT_FALSE(chain.involves_transparency());

        // A snapshot that shares the lower half keeps it alive when the rest goes.
        const Item* at = &chain;
        for (std::size_t i = 0; i < kDepth / 2; ++i) at = &*at->group()->items[0];
        const base::Shared<Item> kept = at->group()->items[0];
        chain = Item{};
        EXPECT_EQ(kept->nesting_depth(), kDepth / 2 - 1);
    }
}

}  // namespace
