/*
 * Checks the tool table from three sides: the groups, joined in order, must give back the flat
 * list row by row, lookups by shortcut and id must match exactly, and one row must serialise to a
 * fixed JSON string.
 */
#include <gtest/gtest.h>

#include "base/json/record.hpp"
#include "tools/catalog.hpp"

namespace velmora_tools::catalog {
namespace {

TEST(ToolCatalog, GroupsCoverEveryRowInOrder) {
    ASSERT_EQ(tools().size(), 37U);
    ASSERT_EQ(groups().size(), 22U);
    std::vector<std::string> ids;
    std::size_t empty = 0;
    for (const auto& group : groups()) {
        if (group.empty()) ++empty;
        for (const ToolInfo& row : group) ids.push_back(row.id);
    }
    EXPECT_EQ(empty, 3U);
    // Stops the test on a size mismatch, so the loop below can't index past the end of tools().
    ASSERT_EQ(ids.size(), 37U);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], tools()[i].id);
    EXPECT_EQ(groups()[6].front().id, "type");
    EXPECT_EQ(groups()[6].back().id, "verticalTypeOnPath");
    EXPECT_EQ(groups()[21].front().id, "zoom");
}

TEST(ToolCatalog, Lookups) {
    EXPECT_EQ(tool_for_shortcut("B"), "contentCollector");
    EXPECT_EQ(tool_for_shortcut("Shift+P"), "page");
    EXPECT_EQ(tool_for_shortcut("P"), "pen");
    EXPECT_EQ(tool_for_shortcut("\\"), "line");
    // Lookups don't fold case or fall back: a miss is an empty result for shortcuts and a null
    // pointer for ids.
    EXPECT_FALSE(tool_for_shortcut("v"));
    EXPECT_FALSE(tool_for_shortcut("Shift+V"));
    EXPECT_EQ(tool_info("Selection"), nullptr);
    EXPECT_EQ(tool_info("placeGun"), nullptr);
    ASSERT_NE(tool_info("smooth"), nullptr);
}

TEST(ToolCatalog, JsonFormKeepsTheKeyOrderAndNullShortcut) {
    auto text = base::json::write_compact(*tool_info("smooth"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"id":"smooth","label":"Smooth Tool","shortcut":null,"icon":"tool-smooth"})");
}

}  // namespace
}  // namespace velmora_tools::catalog
