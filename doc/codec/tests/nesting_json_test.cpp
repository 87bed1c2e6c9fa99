#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "base/testing/json_testing.hpp"
#include "doc/item/item.hpp"
#include "doc/item/tests/helpers.hpp"

namespace {

using namespace velmora_doc::item;
namespace json = base::json;
using velmora_doc::item::testing::group_of;
using velmora_doc::item::testing::nested_groups_json;
using velmora_doc::item::testing::rect_item;
using velmora_doc::item::testing::unchecked_chain;

constexpr std::string_view kTooDeep = "groups nest more than 32 levels deep";

TEST(GroupNesting, TheDeepestAllowedNestingSavesAndReadsBack) {
    auto deepest = json::testing::read_json<Item>(nested_groups_json(kMaxGroupDepth));
    ASSERT_TRUE(deepest) << deepest.error();
    EXPECT_EQ(deepest->nesting_depth(), kMaxGroupDepth);
    json::testing::expect_round_trip(*deepest);

    // Saved as one item of one spread of a document, it still parses.
    const std::string saved = json::testing::pretty(*deepest);
    std::string document = saved;
    for (int level = 0; level < 40; ++level) document = "{\"x\": [" + document + "]}";
    EXPECT_TRUE(json::parse(document));

    EXPECT_EQ(json::testing::read_error<Item>(nested_groups_json(kMaxGroupDepth + 1)), kTooDeep);
    // An empty group at the deepest level adds no member level.
    std::string empty_at_bottom = nested_groups_json(kMaxGroupDepth);
    const std::string leaf = R"({"id":2,"layer":1,"path":{"subpaths":[]}})";
    empty_at_bottom.replace(empty_at_bottom.find(leaf), leaf.size(),
                            R"({"id":2,"layer":1,"shape":"group","path":[[]],"content":{"type":"group","items":[]}})");
    EXPECT_TRUE(json::testing::read_json<Item>(empty_at_bottom));
}

TEST(GroupNesting, TenThousandNestedGroupsAreRefusedWithoutDeepRecursion) {
    // As text, the parser's own depth limit refuses it first.
    const std::string text = nested_groups_json(10'000);
    auto parsed = json::parse(text);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().text().find("recursion limit exceeded"), std::string::npos);

    // As a value tree built in memory, the item reader stops at the limit.
    json::Value value = json::testing::parse_json(R"({"id":2,"layer":1,"path":[[]]})");
    for (std::size_t i = 0; i < 1'000; ++i) {
        json::Array members;
        members.push_back(std::move(value));
        json::Object content;
        content.insert_or_assign("type", "group");
        content.insert_or_assign("items", json::Value(std::move(members)));
        json::Object item;
        item.insert_or_assign("id", i + 3);
        item.insert_or_assign("layer", 1);
        item.insert_or_assign("path", json::Value(json::Array{json::Value(json::Array{})}));
        item.insert_or_assign("content", json::Value(std::move(content)));
        value = json::Value(std::move(item));
    }
    auto item = json::read<Item>(value);
    ASSERT_FALSE(item);
    EXPECT_EQ(item.error().text(), kTooDeep);
    // The reader leaves its depth count as it found it.
    EXPECT_TRUE(json::testing::read_json<Item>(nested_groups_json(kMaxGroupDepth)));
}

}  // namespace
