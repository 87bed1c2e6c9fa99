/*
 * Tests a hash table keyed by text, whose insert calls take the hash from the caller. Lookup gives
 * a pointer to the value, or null when the text is absent. One test grows, changes, clears and
 * refills a table; the other puts 200 texts under one hash, so that telling them apart falls to
 * the texts themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/string_table.hpp"

namespace velmora_compose {
namespace {

TEST(StringTable, KeepsEveryTextThroughGrowthAndClear) {
    StringTable<int> table;
    EXPECT_EQ(table.find("absent"), nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back("word" + std::to_string(i) + (i % 7 == 0 ? " with a long tail" : ""));
    // The hash has to come from the table's own function, because the find calls below pass none.
    for (int i = 0; i < 5000; ++i) table.insert_or_assign(texts[i], StringTable<int>::hash(texts[i]), i);
    ASSERT_EQ(table.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        const int* found = table.find(texts[i]);
        ASSERT_NE(found, nullptr) << texts[i];
        EXPECT_EQ(*found, i);
    }
    EXPECT_EQ(table.find("word5000"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);

    // Replacing and adding-if-absent.
    table.insert_or_assign("word3", StringTable<int>::hash("word3"), -3);
    // The text is already there, so try_insert leaves its value 4 alone.
    table.try_insert("word4", StringTable<int>::hash("word4"), -4);
    EXPECT_EQ(*table.find("word3"), -3);
    EXPECT_EQ(*table.find("word4"), 4);
    EXPECT_EQ(table.size(), 5000u);

    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find("word3"), nullptr);
    table.insert_or_assign("", StringTable<int>::hash(""), 7);
    EXPECT_EQ(*table.find(""), 7);
    EXPECT_EQ(table.find("word3"), nullptr);
}

TEST(StringTable, TextsOfOneHashAreToldApart) {
    // Every text under the same hash: lookups probe past the others.
    StringTable<std::string> table;
    constexpr std::uint64_t kSame = 12345;
    for (int i = 0; i < 200; ++i) table.insert_or_assign("t" + std::to_string(i), kSame, "v" + std::to_string(i));
    EXPECT_EQ(table.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        const std::string* found = table.find("t" + std::to_string(i), kSame);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, "v" + std::to_string(i));
    }
    EXPECT_EQ(table.find("t200", kSame), nullptr);
    // The hash is part of the match: a text stored under one hash is not found under another.
    EXPECT_EQ(table.find("t1", kSame + 1), nullptr);
}

}  // namespace
}  // namespace velmora_compose
