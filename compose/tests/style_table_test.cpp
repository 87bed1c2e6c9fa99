/*
 * Tests the table that turns character properties into drawing styles and gives equal styles one
 * index. intern() appends a new style to the fixture's vector or returns the index of an equal
 * one, so the tests read results through that vector. It also records in the missing map whether a
 * font family was found.
 */
#include <gtest/gtest.h>

#include "compose/style_table.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using velmora_doc::attrs::CharProps;

struct TableFixture {
    std::vector<RunStyle> styles;
    std::map<std::string, bool, std::less<>> missing;
    // The table works on the two containers above, so they must be declared before it: members are
    // initialised in the order of declaration.
    shape::StyleTable table{styles, missing};
    velmora_fonts::fontdb::ScopedFonts fonts = testing::shaping_fonts();

    std::uint32_t intern(const CharProps& props) { return table.intern(fonts, props); }
};

TEST(StyleTable, EqualStylesShareAnIndex) {
    TableFixture t;
    CharProps serif;
    CharProps sans;
    sans.font_family = "Source Sans 3";
    EXPECT_EQ(t.intern(serif), 0u);
    EXPECT_EQ(t.intern(sans), 0u);  // the family is no part of the drawing style
    CharProps tinted;
    tinted.fill_tint = 0.5f;
    EXPECT_EQ(t.intern(tinted), 1u);
    EXPECT_EQ(t.intern(serif), 0u);
    EXPECT_EQ(t.styles.size(), 2u);
}

TEST(StyleTable, DefaultsAndDerivedValues) {
    TableFixture t;
    CharProps props;
    props.fill = "Red";
    props.fill_tint = 0.25f;
    props.strikethrough_color = "Blue";
    props.strikethrough_offset = 2;
    props.conditions = {"Print", "Web"};
    props.change = velmora_doc::attrs::ChangeMark::Inserted;
    // This reference points into a vector that a later intern() may grow and move, so it is not
    // read after the next such call.
    const RunStyle& s = t.styles[t.intern(props)];
    EXPECT_DOUBLE_EQ(s.underline_offset, 1.44);
    EXPECT_DOUBLE_EQ(s.underline_weight, 12.0 / 14);
    EXPECT_EQ(s.underline_color, "Red");  // an empty underline colour takes the fill and its tint
    EXPECT_EQ(s.underline_tint, 0.25f);
    EXPECT_EQ(s.strike_color, "Blue");
    EXPECT_EQ(s.strike_tint, 1.0f);
    // The sign is turned: an offset of 2 is stored as -2. With no offset set, it is 0.3 of the
    // size, -3.6 at 12 points.
    EXPECT_DOUBLE_EQ(s.strike_offset, -2);
    EXPECT_EQ(s.condition, "Print");
    EXPECT_FALSE(s.xml_tag.has_value());
    EXPECT_FALSE(s.ruby.has_value());
    EXPECT_TRUE(s.inserted);
    EXPECT_FALSE(s.custom_tracking);
    CharProps plain;
    EXPECT_DOUBLE_EQ(t.styles[t.intern(plain)].strike_offset, -0.3 * 12);
    // Manual kerning counts as custom even with an amount of 0.
    plain.kerning = velmora_doc::attrs::Kerning::manual(0);
    EXPECT_TRUE(t.styles[t.intern(plain)].custom_tracking);
}

TEST(StyleTable, MissingFamilies) {
    TableFixture t;
    const auto missing = [&](std::string family) {
        CharProps props;
        props.font_family = std::move(family);
        return t.styles[t.intern(props)].missing_font;
    };
    EXPECT_FALSE(missing("Source Sans 3"));
    EXPECT_FALSE(missing("source sans 3"));
    EXPECT_FALSE(missing("Source Sans 3 (OTF)"));  // the family without its format suffix exists
    EXPECT_FALSE(missing(""));
    EXPECT_TRUE(missing("No Such Family"));
    EXPECT_TRUE(missing("No Such Family (TTF)"));
    // Names are kept as written, so the two spellings of "Source Sans 3" are separate entries, and
    // families that were found are recorded too.
    EXPECT_EQ(t.missing.size(), 6u);  // each family looked up once
    EXPECT_EQ(t.missing.at("No Such Family"), true);
}

}  // namespace
}  // namespace velmora_compose
