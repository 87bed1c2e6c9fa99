/*
 * Checks how tab stops read from JSON and write back. A stop reads from an object or from a
 * positional array, and both write as an object that leaves out empty strings. The refusals are
 * compared by their full error text, so rewording a message in the reader breaks these tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/tabs.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::testing::compact;
using base::json::testing::read_json;

TEST(Tabs, ReadsObjectAndArrayForms) {
    auto only_position = read_json<TabStop>(R"({"position": 36})");
    ASSERT_TRUE(only_position);
    EXPECT_EQ(*only_position, (TabStop{36, TabAlign::Left, "", ""}));
    // The align key is written even at its default of left, unlike the empty strings.
    EXPECT_EQ(compact(*only_position), R"({"position":36.0,"align":"left"})");

    // Array elements go by position: position, align, leader, alignOn. The empty third element is
    // needed to reach the fourth.
    auto char_stop = read_json<TabStop>(R"([72, "char", "", ","])");
    ASSERT_TRUE(char_stop);
    EXPECT_EQ(*char_stop, (TabStop{72, TabAlign::Char, "", ","}));
    EXPECT_EQ(char_stop->alignment_char(), U',');
    EXPECT_EQ(compact(*char_stop), R"({"position":72.0,"align":"char","alignOn":","})");

    EXPECT_EQ(read_json<TabStop>("[72]").value(), (TabStop{72, TabAlign::Left, "", ""}));
    // Keys are case-sensitive: "Position" is another key, which is ignored, so 72 stands.
    EXPECT_EQ(read_json<TabStop>(R"({"position": 72, "Position": 10})").value().position, 72);
    // An align value also reads from an object whose one key names the variant, with null as its
    // content.
    EXPECT_EQ(read_json<TabStop>(R"({"position": 1, "align": {"right": null}})").value().align, TabAlign::Right);
    // An empty alignment string falls back to the full stop.
    EXPECT_EQ((TabStop{0, TabAlign::Char, "", ""}).alignment_char(), U'.');
    // The first code point is taken, not the first byte: é takes two bytes in UTF-8.
    EXPECT_EQ((TabStop{0, TabAlign::Char, "", "\u00e9x"}).alignment_char(), U'\u00e9');
}

TEST(Tabs, RefusesMalformedStops) {
    struct Case { const char* json; const char* error; };
    // A leader may be absent but not null, and variant names are case-sensitive. Trailing array
    // elements may be left out, but position may not, so [] fails where [72] reads.
    const Case cases[] = {
        {R"({"align": "right"})", "missing field `position`"},
        {R"({"position": 1, "leader": null})", "invalid type: null, expected a string"},
        {R"({"position": "1"})", "invalid type: string \"1\", expected f64"},
        {R"({"position": 1, "align": "Left"})", "unknown variant `Left`, expected one of `left`, `center`, `right`, `char`"},
        {"[]", "invalid length 0, expected struct TabStop with 4 elements"},
        {R"([1, "left", "", "", 5])", "invalid length 5, expected fewer elements in array"},
        {"36", "invalid type: integer `36`, expected struct TabStop"},
    };
    for (const Case& c : cases) {
        auto r = read_json<TabStop>(c.json);
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error(), c.error) << c.json;
    }
    // A lone stop is not taken as a list of one.
    EXPECT_FALSE(read_json<std::vector<TabStop>>(R"({"position": 1})").has_value());
}

TEST(Tabs, ListKeepsOrderAndMixesForms) {
    auto list = read_json<std::vector<TabStop>>(R"([{"position": 200}, [100, "right", "."]])");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].position, 200);
    // The stop at 100 stays behind the one at 200: reading does not sort by position.
    EXPECT_EQ((*list)[1], (TabStop{100, TabAlign::Right, ".", ""}));
    EXPECT_EQ(compact(*list), R"([{"position":200.0,"align":"left"},{"position":100.0,"align":"right","leader":"."}])");
    base::json::testing::expect_round_trip(*list);
}

}  // namespace
