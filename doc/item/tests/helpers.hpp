// Helpers shared by the item tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/shared.hpp"
#include "doc/item/item.hpp"
#include "geom/shapes.hpp"

namespace velmora_doc::item::testing {

// A new item with a rectangle outline; the test fails when it is refused.
inline Item rect_item(ids::ItemId id, const velmora_geom::Rect& r, Shape shape = Shape::Rectangle) {
    auto item = Item::make(id, 1, shape, velmora_geom::shapes::rectangle(r));
    EXPECT_TRUE(item.has_value());
    return item ? std::move(*item) : Item{};
}

// A group item of these members (shape "group", an empty outline).
inline Item group_of(ids::ItemId id, std::vector<Item> members) {
    Item group = Item::make(id, 1, Shape::Group, {}).value();
    std::vector<base::Shared<Item>> shared;
    for (Item& m : members) shared.emplace_back(std::move(m));
    EXPECT_TRUE(group.set_group(std::move(shared)).has_value());
    return group;
}

// A chain of `groups` nested groups ending in a rectangle, built without the
// nesting check (as a careless caller could).
inline Item unchecked_chain(std::size_t groups) {
    Item inner = rect_item(1, {0, 0, 10, 10});
    for (std::size_t i = 0; i < groups; ++i) {
        Item outer;
        outer.id = i + 2;
        outer.shape = Shape::Group;
        outer.xf = velmora_geom::Affine::translate({1, 0});
        outer.content = Group{GroupMembers{base::Shared<Item>(std::move(inner))}};
        inner = std::move(outer);
    }
    return inner;
}

// The JSON text of `groups` nested groups holding one rectangle, as an item list.
inline std::string nested_groups_json(std::size_t groups) {
    std::string text;
    const std::string head =
        R"({"id":1,"layer":1,"shape":"group","path":{"subpaths":[]},"content":{"type":"group","items":[)";
    for (std::size_t i = 0; i < groups; ++i) text += head;
    text += R"({"id":2,"layer":1,"path":{"subpaths":[]}})";
    for (std::size_t i = 0; i < groups; ++i) text += "]}}";
    return text;
}

}  // namespace velmora_doc::item::testing
