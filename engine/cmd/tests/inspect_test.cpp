// Item summaries and the link set, which the case tables cannot build or pin
// exactly (an expected object there matches any object holding its members).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/text.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/case_table.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "geom/shapes.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::item::Item;
using velmora_doc::item::Shape;

base::Shared<Item> shape_item(std::uint64_t id, Shape shape, velmora_geom::Rect rect) {
    auto item = Item::make(id, 1, shape, velmora_geom::shapes::rectangle(rect));
    EXPECT_TRUE(item.has_value());
    return base::Shared<Item>(item ? std::move(*item) : Item());
}

TEST(InspectItems, BoundsThatAreNotFiniteAreNull) {
    auto item = shape_item(9, Shape::Rectangle, {-1e308, 0, 1e308, 10});
    ASSERT_TRUE(item.make_mut().set_xf(velmora_geom::Affine::scale(10)).has_value());
    const Value summary = cmd::inspect::item_json(*item);
    const Value* bounds = summary.as_object().find("bounds");
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(base::json::to_compact(*bounds).value_or(""), "[null,0.0,null,100.0]");
}

TEST(InspectItems, GroupsListTheirMembersAtEveryDepth) {
    auto inner = shape_item(2, Shape::Group, {0, 0, 1, 1});
    ASSERT_TRUE(inner.make_mut().set_group({shape_item(3, Shape::Oval, {0, 0, 10, 10}),
                                            shape_item(4, Shape::GraphicLine, {0, 0, 5, 0})}, 1).has_value());
    auto outer = shape_item(1, Shape::Group, {0, 0, 1, 1});
    ASSERT_TRUE(outer.make_mut().set_group({inner, shape_item(5, Shape::Path, {0, 0, 2, 2})}).has_value());

    const Value summary = cmd::inspect::item_json(*outer);
    const auto expected = json(R"({"kind": "<group>", "children": [
        {"id": 2, "kind": "<group>", "children": [{"id": 3, "kind": "<ellipse>"}, {"id": 4, "kind": "<line>"}]},
        {"id": 5, "kind": "<path>"}]})");
    EXPECT_FALSE(cases::mismatch(expected, summary).has_value()) << *cases::mismatch(expected, summary);
    // Shapes without content carry neither a story nor children.
    const Value& oval = summary.as_object().find("children")->as_array()[0].as_object().find("children")->as_array()[0];
    EXPECT_EQ(oval.as_object().find("story"), nullptr);
    EXPECT_EQ(oval.as_object().find("children"), nullptr);
}

TEST(InspectLinks, ExactlyTheFiveAddressesInKeyOrder) {
    Session s = velmora_engine::new_session();
    auto links = s.execute("app.links", Value(base::json::Object{}));
    ASSERT_TRUE(links.has_value()) << error_text(links);
    std::vector<std::string> keys;
    for (const auto& [key, value] : links->as_object()) {
        keys.push_back(key);
        EXPECT_TRUE(value.is_string() && value.as_string().starts_with("https://")) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"appPage", "discord", "github", "issues", "website"}));
    EXPECT_EQ(links->as_object().find("github")->as_string(), links->as_object().find("appPage")->as_string());
}

}  // namespace
}  // namespace engine_cmd_test
