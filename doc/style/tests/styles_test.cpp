// The style set: lookups by name, export tags and unique naming.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "helpers.hpp"

namespace velmora_doc::styles {
namespace {

// Results are compared by address, so these checks fix which entry is found and not merely that
// one with the right name exists.
TEST(StyleSet, ParagraphLookupIsExactAndTakesTheFirst) {
    Styles s = Styles::make_default();
    EXPECT_EQ(s.para("[Basic Paragraph]"), &s.paragraph[1]);
    EXPECT_EQ(s.para("[basic paragraph]"), nullptr);
    EXPECT_EQ(s.para("[Basic Paragraph] "), nullptr);
    EXPECT_EQ(s.para("[None]"), nullptr);  // a character style's name
    s.paragraph.push_back(testing::para_style("[Basic Paragraph]", "", testing::indented(9)));
    // The address is taken again after push_back, which may have moved the vector's elements.
    EXPECT_EQ(s.para("[Basic Paragraph]"), &s.paragraph[1]);
    // A bare Styles has no built-in styles; make_default() adds them.
    EXPECT_EQ(Styles{}.para("[Basic Paragraph]"), nullptr);
}

// Keys are a kind prefix, "p:" or "c:", followed by the exact name, so one name can carry a
// paragraph tag and a character tag side by side.
TEST(StyleSet, ExportTagsByKindAndExactName) {
    Styles s = Styles::make_default();
    s.paragraph.push_back(testing::para_style("Head"));
    s.paragraph.push_back(testing::para_style("Sub", "Head"));
    s.export_tags[Styles::export_tag_key("Head", false)] = ExportTag{"h1", ""};
    s.export_tags[Styles::export_tag_key("Head", true)] = ExportTag{"span", "head"};
    s.export_tags[Styles::export_tag_key("a:b", false)] = ExportTag{"p", "colon"};
    // Added second yet found first: the entries are ordered by key, and "c:" sorts before "p:".
    EXPECT_EQ(s.export_tags.begin()->first, "c:Head");

    ASSERT_NE(s.export_tag("Head", false), nullptr);
    EXPECT_EQ(s.export_tag("Head", false)->tag, "h1");
    EXPECT_EQ(s.export_tag("Head", true)->class_name, "head");
    EXPECT_EQ(s.export_tag("Sub", false), nullptr);  // no inheritance
    EXPECT_EQ(s.export_tag("head", false), nullptr);
    // A colon in the name is kept as it is; the kind is what stands before the first colon.
    ASSERT_TRUE(s.export_tags.contains("p:a:b"));
    EXPECT_EQ(s.export_tag("a:b", false)->class_name, "colon");
    EXPECT_EQ(s.export_tag("a:b", true), nullptr);
    s.export_tags.erase("p:Head");  // what clearing both fields of an entry does
    EXPECT_EQ(s.export_tag("Head", false), nullptr);
}

// The base is tried as it stands, then with " 2", " 3" and so on until a name is free. A number
// already in the base is not read, so "Body 2" becomes "Body 2 2", and an empty base gives " 2".
TEST(StyleSet, UniqueNameFillsTheFirstGap) {
    struct Case {
        std::set<std::string> taken;
        std::string base;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{}, "Body", "Body"},
        {{"Body", "Body 2"}, "Body", "Body 3"},
        {{"Body", "Body 3"}, "Body", "Body 2"},
        {{"body"}, "Body", "Body"},
        {{""}, "", " 2"},
        {{"Body 2"}, "Body 2", "Body 2 2"},
        {{"Body", "Body 2", "Body 3", "Body 4", "Body 5", "Body 6", "Body 7", "Body 8", "Body 9"}, "Body", "Body 10"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const std::string got = Styles::unique_name(
            [&](std::string_view name) {
                // Records each question, so the checks below cover the order and number of calls
                // as well as the result.
                asked.emplace_back(name);
                return c.taken.contains(std::string(name));
            },
            c.base);
        EXPECT_EQ(got, c.expected) << c.base;
        // Asked once per candidate, in order, up to the first free one.
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), c.base);
        // The suffix is one more than the index: asked[1] is "Body 2", and there is never a "Body
        // 1".
        for (std::size_t k = 1; k < asked.size(); ++k) EXPECT_EQ(asked[k], c.base + " " + std::to_string(k + 1));
        EXPECT_EQ(asked.back(), c.expected);
    }
}

}  // namespace
}  // namespace velmora_doc::styles
