// Resolving paragraph formats and character runs along based-on chains.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"

namespace velmora_doc::styles {
namespace {

using testing::chain_names;
using testing::numbered_names;

// Chains are printed root first with the named style last, and hold at most 32 styles. S1 to S32
// fill that limit, while S9 to S40 is exactly 32 styles and so still reaches the root.
TEST(ResolveChains, EveryShapeOfChain) {
    const Styles s = testing::awkward_styles();
    struct Case {
        std::string name;
        std::string chain;
    };
    // A cycle ends at the first style already seen: from "A" the walk goes to "B", meets "A" again
    // and stops, which prints as "B A". Asked from "B", the same pair comes out the other way
    // round.
    const std::vector<Case> cases{
        {"S1", numbered_names(32, 1)},  // the named style and its 31 nearest ancestors
        {"S9", numbered_names(40, 9)},  // reaches the root
        {"S40", "S40"},
        {"A", "B A"},  // the style that closes the cycle is the root
        {"B", "A B"},
        {"Self", "Self"},
        {"Orphan", "Orphan"},
        {"Child", "Dup Child"},
        {"Case", "Case"},    // "dup" is not "Dup"
        {"Space", "Space"},  // nor is "Dup "
        {"Nobody", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(chain_names(s.char_chain(c.name)), c.chain) << c.name;
    // Paragraph styles follow the same limit and cycle rule, but are looked up in their own list.
    EXPECT_EQ(chain_names(s.para_chain("S1")), numbered_names(32, 1));
    EXPECT_EQ(chain_names(s.para_chain("A")), "B A");
    EXPECT_EQ(chain_names(s.para_chain("Orphan")), "");  // only a character style has that name
    // Compared by address, because the name alone can't tell which of the styles called "Dup" was
    // found.
    EXPECT_EQ(s.char_chain("Dup").front(), &s.character[s.character.size() - 5]);
}

// Values show which styles a chain reached: an attribute set far up must be missing from S1 yet
// present for S9, and a later style with a repeated name must add nothing.
TEST(ResolveChains, FarAncestorsAndSecondDuplicatesGiveNothing) {
    const Styles s = testing::awkward_styles();
    // Only S33 to S40 set `no_break`: S1's chain ends at S32.
    EXPECT_FALSE(s.char_style_attrs("S1").no_break.has_value());
    // S9's chain runs up to S40 and so takes in the styles that set it.
    EXPECT_EQ(s.char_style_attrs("S9").no_break, true);
    EXPECT_EQ(s.char_style_attrs("S1").size, 7.0);
    // The nearest ancestor with a fill wins: S3 for S1, and S33 for S31, two steps up in both
    // cases.
    EXPECT_EQ(s.char_style_attrs("S1").fill, "F3");
    EXPECT_EQ(s.char_style_attrs("S31").fill, "F33");
    // Automatic counts as a setting and is inherited like a number.
    EXPECT_TRUE(s.char_style_attrs("S1").underline_weight.is_automatic());  // S5's
    const attrs::CharAttrs dup = s.char_style_attrs("Child");
    // "Child" is based on "Dup", and this fill shows that the base name was resolved to the first
    // style so called.
    EXPECT_EQ(dup.fill, "first");
    EXPECT_EQ(dup.size, 4.0);
    EXPECT_EQ(s.resolve_char(attrs::CharProps{}, testing::char_format("Dup")).size, 12.0);
    EXPECT_TRUE(s.char_style_attrs("Nobody").is_empty());
}

// The result stays sparse: B gives its own size 20 and A's "Red", and whatever neither of them
// sets remains unset instead of taking a default.
TEST(ResolveChains, CharStyleAttrsTakeTheNearestSetting) {
    Styles s = Styles::make_default();
    attrs::CharAttrs a = testing::sized(10);
    a.fill = "Red";
    s.character.push_back(testing::char_style("A", "", a));
    s.character.push_back(testing::char_style("B", "A", testing::sized(20)));
    attrs::CharAttrs expected_b = testing::sized(20);
    expected_b.fill = "Red";
    EXPECT_EQ(s.char_style_attrs("B"), expected_b);
    EXPECT_EQ(s.char_style_attrs("A"), a);
    EXPECT_EQ(s.char_style_attrs("[None]"), attrs::CharAttrs{});
}

// Each layer sets the size so that the winner can be read off: Base 20, Body 22, the format 24,
// Loud 30 and the run 8. Attributes set lower down and not touched again must come through.
TEST(ResolvePrecedence, RunOverCharStyleOverParagraphOverItsStyleOverDefaults) {
    Styles s = Styles::make_default();
    attrs::CharAttrs para_chars = testing::sized(20);
    para_chars.fill = "ParaStyle";
    para_chars.font_style = "Bold";
    para_chars.tracking = 5;
    s.paragraph.push_back(testing::para_style("Base", "", testing::indented(1), para_chars));
    attrs::ParaAttrs body_para = testing::indented(2);
    // Body's 3 is there to be beaten by the format's own 9 below.
    body_para.space_before = 3;
    s.paragraph.push_back(testing::para_style("Body", "Base", body_para, testing::sized(22)));
    s.character.push_back(testing::char_style("Loud", "", testing::sized(30)));
    attrs::CharAttrs emphatic = testing::filled("Red");
    emphatic.font_style = "Italic";
    s.character.push_back(testing::char_style("Emphatic", "Loud", emphatic));

    story::ParaFormat format = testing::para_format("Body");
    format.para.space_before = 9;
    format.chars.size = 24;
    format.chars.fill = "Local";
    // The resolved characters become the base that the runs below are laid over, so paragraphs are
    // resolved first.
    const auto [para, chars] = s.resolve_para(format);
    EXPECT_EQ(para.left_indent, 2.0);   // the nearer style
    EXPECT_EQ(para.space_before, 9.0);  // the format's own
    // No style in the chain and no override sets this, so the default remains.
    EXPECT_EQ(para.right_indent, attrs::ParaProps{}.right_indent);
    EXPECT_EQ(chars.size, 24.0);
    EXPECT_EQ(chars.fill, "Local");
    // Set in Base alone: it passes through Body and the format, neither of which has a font style.
    EXPECT_EQ(chars.font_style, "Bold");
    EXPECT_EQ(chars.tracking, 5.0);
    EXPECT_EQ(chars.font_family, "Source Serif 4");

    story::CharFormat run = testing::char_format("Emphatic");
    attrs::CharProps got = s.resolve_char(chars, run);
    // Emphatic sets no size, so the 30 comes from Loud, the style it is based on.
    EXPECT_EQ(got.size, 30.0);  // the character style beats the paragraph's own size
    EXPECT_EQ(got.fill, "Red");
    EXPECT_EQ(got.font_style, "Italic");
    EXPECT_EQ(got.tracking, 5.0);  // untouched by the run's chain
    run.over.size = 8;
    // The run now overrides the size and nothing else, so the fill still comes from Emphatic.
    got = s.resolve_char(chars, run);
    EXPECT_EQ(got.size, 8.0);
    EXPECT_EQ(got.fill, "Red");

    // Layering a style under a run: resolve with the style alone, then with the run.
    const attrs::CharProps layered =
        s.resolve_char(s.resolve_char(chars, testing::char_format("Loud")), testing::char_format("[None]", emphatic));
    // Loud's 30 survives the second pass because "[None]" sets nothing here and `emphatic` has no
    // size; the red fill arrives as the run's own override.
    EXPECT_EQ(layered.size, 30.0);
    EXPECT_EQ(layered.fill, "Red");
}

// A name that isn't found is no error: it adds no attributes, and overrides still land on the
// defaults or on the given base.
TEST(ResolvePrecedence, MissingStylesFallBackToNothing) {
    Styles s = Styles::make_default();
    story::ParaFormat format = testing::para_format("Gone");
    format.chars.size = 7;
    format.para.left_indent = 3;
    const auto [para, chars] = s.resolve_para(format);
    attrs::ParaProps expected_para;
    expected_para.left_indent = 3;
    attrs::CharProps expected_chars;
    expected_chars.size = 7;
    EXPECT_EQ(para, expected_para);
    EXPECT_EQ(chars, expected_chars);

    attrs::CharProps base;
    base.fill = "Base";
    story::CharFormat run = testing::char_format("Gone");
    run.over.tracking = 4;
    attrs::CharProps expected_run = base;
    expected_run.tracking = 4;
    EXPECT_EQ(s.resolve_char(base, run), expected_run);
    EXPECT_EQ(s.resolve_char(base, testing::char_format("[Basic Paragraph]")), base);  // a paragraph style's name

    EXPECT_EQ(s.resolve_para_style("Gone"), ParaResolution{});
    EXPECT_EQ(s.resolve_para_style("[No Paragraph Style]"), ParaResolution{});
    // This style does exist, but in the default set it has no attributes, so the answer equals
    // that for a missing name.
    EXPECT_EQ(s.resolve_para_style("[Basic Paragraph]"), ParaResolution{});
    // "[None]" is an ordinary style: attributes given to it apply to every run styled so.
    s.character[0].chars.size = 15;
    // A default CharFormat is styled "[None]", so the edit reaches it without a style being named.
    EXPECT_EQ(s.resolve_char(base, story::CharFormat{}).size, 15.0);
    // The field is edited in place and the next call must see it, so resolving reads the styles
    // afresh.
    s.paragraph[1].para.left_indent = 6;
    EXPECT_EQ(s.resolve_para_style("[Basic Paragraph]").first.left_indent, 6.0);
}

// resolve_para_style(name) must equal resolving a format that has just the style name set,
// including names that are missing, repeated or part of a cycle.
TEST(ResolvePrecedence, ParagraphStyleAloneEqualsAFormatWithNoOverrides) {
    const Styles s = testing::awkward_styles();
    for (const std::string& name : testing::awkward_names()) {
        story::ParaFormat format;
        format.style = name;
        EXPECT_EQ(s.resolve_para_style(name), s.resolve_para(format)) << name;
    }
    // S1's chain stops at S32 and never sees the right indent of S33 to S40.
    const attrs::ParaProps s1 = s.resolve_para_style("S1").first;
    EXPECT_EQ(s1.right_indent, attrs::ParaProps{}.right_indent);
    EXPECT_EQ(s1.left_indent, 1.0);
    EXPECT_EQ(s1.space_before, 8.0);
    EXPECT_EQ(s.resolve_para_style("S9").first.right_indent, 100.0);
    EXPECT_EQ(s.resolve_para_style("S33").first.space_before, 72.0);
}

}  // namespace
}  // namespace velmora_doc::styles
