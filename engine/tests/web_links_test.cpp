/*
 * Checks that link names match whole and with exact case, that several names may give the same
 * link, and that unlisted names give none.
 */
#include <gtest/gtest.h>

#include "engine/web_links.hpp"

TEST(WebLinks, NamesAreExact) {
    const auto product = velmora_engine::links::get("appPage");
    ASSERT_TRUE(product);
    EXPECT_EQ(velmora_engine::links::get("github"), product);
    EXPECT_EQ(velmora_engine::links::get("issues"), product);
    EXPECT_TRUE(velmora_engine::links::get("discord"));
    EXPECT_NE(velmora_engine::links::get("website"), product);
    for (const std::string_view missing : {"Discord", "app", ""}) EXPECT_FALSE(velmora_engine::links::get(missing)) << missing;
}
