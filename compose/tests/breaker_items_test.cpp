/*
 * Checks how shaped glyphs become the boxes, glue and penalties that a line breaker chooses from.
 * Most tests build glyphs with make_glyphs, pass them to items with a Spacing, and read the
 * resulting list together with glyph_index, which runs parallel to it and names a glyph for each
 * item. The rest call the helpers behind it directly: Spacing and its elasticity, cjk_pair, the
 * hanging functions and the kinsoku sets. The expected numbers rest on glyphs of size 12, with an
 * advance of 6 for a letter and 3 for a space.
 */
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "compose/breaker_items.hpp"
#include "compose/tests/helpers.hpp"
#include "doc/attrs/para_props.hpp"

namespace velmora_compose::breaker {
namespace {

using testing::make_glyphs;

// In justified text a word space is a single glue, while ragged text adds a penalty to it, so
// tests that count penalties use this spacing.
Spacing justified_spacing() {
    Spacing spacing;
    spacing.justify = true;
    return spacing;
}

// The penalties of a list with the glyph index each maps to.
std::vector<std::pair<double, std::size_t>> penalties(const ItemList& list) {
    // The closing forced break is included, so one entry means that the text offers no break of
    // its own.
    std::vector<std::pair<double, std::size_t>> out;
    for (std::size_t k = 0; k < list.items.size(); ++k) {
        if (list.items[k].kind == ItemKind::Penalty) {
            out.emplace_back(list.items[k].penalty, list.glyph_index[k]);
        }
    }
    return out;
}

TEST(BreakerItems, TrailingSpacesGiveNoItems) {
    for (const bool justify : {true, false}) {
        Spacing spacing;
        spacing.justify = justify;
        const ItemList alone = items(make_glyphs("word"), {}, {}, spacing);
        const ItemList spaced = items(make_glyphs("word  "), {}, {}, spacing);
        EXPECT_EQ(spaced.items, alone.items) << justify;
        // The dropped spaces still count as glyphs of the line: the end is at 6, not at 4.
        EXPECT_EQ(spaced.glyph_index.back(), 6u);
        // Before a forced break too: only the line separator's own glue and penalty follow the word.
        const ItemList before_break = items(make_glyphs("ab  \u2028cd"), {}, {}, spacing);
        const ItemList tight = items(make_glyphs("ab\u2028cd"), {}, {}, spacing);
        EXPECT_EQ(before_break.items, tight.items) << justify;
    }
}

// A combining mark stays with the character before it: no line ends between
// the two; every other glyph may end a line as before.
TEST(BreakerItems, TextBreaksKeepACharacterAndItsMarkTogether) {
    const std::string text = "xe\u0301y ab";
    auto glyphs = make_glyphs(text);
    mark_text_breaks(text, glyphs);
    // The "e" is the glyph before the mark, so it alone gets 0; the mark itself may end a line.
    for (const auto& g : glyphs) EXPECT_EQ(g.may_break, g.ch == U'e' ? 0 : 2) << static_cast<std::uint32_t>(g.ch);
}

// The five glyphs give a, b, glue, penalty, c, d, glue, penalty: the separator closes its line
// with the same pair that ends the paragraph.
TEST(BreakerItems, LineSeparatorForcesABreak) {
    const ItemList list = items(make_glyphs("ab\u2028cd"), {}, {}, justified_spacing());
    ASSERT_EQ(list.items.size(), 8u);
    EXPECT_EQ(list.items[2].kind, ItemKind::Glue);
    // The huge stretch fills up the short line, so that its word spaces need not widen although
    // the text is justified.
    EXPECT_EQ(list.items[2].stretch[kWordSource], 10000.0);
    EXPECT_EQ(list.glyph_index[2], 2u);
    EXPECT_EQ(list.items[3].kind, ItemKind::Penalty);
    EXPECT_EQ(list.items[3].penalty, kForceBreak);
    EXPECT_EQ(list.glyph_index[3], 3u);  // the next line starts after the separator
    EXPECT_EQ(list.glyph_index[4], 3u);
    EXPECT_EQ(list.items.back().penalty, kForceBreak);
    EXPECT_EQ(list.glyph_index.back(), 5u);
}

TEST(BreakerItems, BreaksAfterHyphensAndSlashes) {
    const Spacing spacing = justified_spacing();
    const ItemList hyphen = items(make_glyphs("co-op"), {}, {}, spacing);
    // The break belongs to the glyph that would start the next line, the "o" at index 3, and its
    // penalty follows three boxes.
    ASSERT_EQ(penalties(hyphen).front(), std::make_pair(50.0, std::size_t{3}));
    const Item& after_hyphen = hyphen.items[3];
    // The hyphen is already in the text, so the break is flagged as hyphenated but adds no hyphen
    // and no width.
    EXPECT_TRUE(after_hyphen.flagged);
    EXPECT_FALSE(after_hyphen.adds_hyphen);
    EXPECT_EQ(after_hyphen.width, 0.0);

    const ItemList slash = items(make_glyphs("and/or"), {}, {}, spacing);
    ASSERT_EQ(penalties(slash).front(), std::make_pair(0.0, std::size_t{4}));
    // A slash costs nothing and is not flagged, as the line does not end in a hyphen.
    EXPECT_FALSE(slash.items[4].flagged);

    // A hyphen followed by a space gives no in-word break.
    const ItemList spaced = items(make_glyphs("co- op"), {}, {}, spacing);
    EXPECT_EQ(penalties(spaced).size(), 1u);  // the closing penalty alone
}

TEST(BreakerItems, RaggedSpacesAndInWordBreaks) {
    Spacing spacing;
    spacing.ragged_stretch = 24.0;
    // Entry i allows a hyphen after glyph i, here after the "a" alone.
    const std::vector<bool> hyphenate = {true, false, false, false, false};
    const ItemList list = items(make_glyphs("ab cd"), hyphenate, {}, spacing);
    // a, [penalty 10000, glue, hyphen penalty, glue] after a, b, [glue, penalty, glue] for the space, c, d, end.
    std::vector<ItemKind> kinds;
    for (const Item& item : list.items) {
        kinds.push_back(item.kind);
    }
    const std::vector<ItemKind> expected = {ItemKind::Box,  ItemKind::Penalty, ItemKind::Glue, ItemKind::Penalty,
                                            ItemKind::Glue, ItemKind::Box,     ItemKind::Glue, ItemKind::Penalty,
                                            ItemKind::Glue, ItemKind::Box,     ItemKind::Box,  ItemKind::Glue,
                                            ItemKind::Penalty};
    ASSERT_EQ(kinds, expected);
    // The items of the hyphen break map to the "b" that would start the next line, while those of
    // the space map to the space itself.
    EXPECT_EQ(std::vector<std::size_t>(list.glyph_index.begin() + 1, list.glyph_index.begin() + 5),
              std::vector<std::size_t>(4, 1));
    EXPECT_EQ(std::vector<std::size_t>(list.glyph_index.begin() + 6, list.glyph_index.begin() + 9),
              std::vector<std::size_t>(3, 2));
    // Keeps the line from ending between the box and the glue, so that the hyphen penalty is the
    // only break here.
    EXPECT_EQ(list.items[1].penalty, kForbidBreak);
    EXPECT_EQ(list.items[2].stretch[kWordSource], 24.0);
    // Takes back the stretch of the glue before the penalty. Without a break the two sum to 0;
    // with one, this glue is dropped at the start of the next line and the ended line keeps its
    // 24.
    EXPECT_EQ(list.items[4].stretch[kWordSource], -24.0);
    EXPECT_EQ(list.items[3].penalty, spacing.hyphen_penalty);
    EXPECT_TRUE(list.items[3].adds_hyphen);
    // No word space comes before this break.
    EXPECT_EQ(list.items[3].last_space, -1);
    // The width of the space sits behind the penalty, so a line that ends here does not include
    // it.
    EXPECT_EQ(list.items[8].width, 3.0);
    EXPECT_EQ(list.items[8].stretch[kWordSource], -24.0);
}

TEST(BreakerItems, HyphenPenaltyRemembersTheLastWordSpace) {
    const std::vector<bool> hyphenate = {false, false, false, true, false};
    const ItemList justified = items(make_glyphs("ab cd e"), hyphenate, {}, justified_spacing());
    // a b glue(2) c [hyphen penalty] d glue e
    EXPECT_EQ(justified.items[2].kind, ItemKind::Glue);
    // The break after "c" is item 4 and points back to the space between the two words.
    EXPECT_EQ(justified.items[4].last_space, 2);
    EXPECT_EQ(justified.items[4].width, 0.33 * 12.0);  // no face: a third of the size
}

// A pair that may be split has two penalties, its own and the closing one; a pair that may not has
// only the closing one. The language is set on the glyphs because the same two ideographs are
// split by default but follow the Korean setting when tagged as Korean, with or without a region.
TEST(BreakerItems, CjkPairsAndKinsoku) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> language;
        bool korean_breaks;
        bool breaks;
    };
    const std::vector<Case> cases = {
        {"\u6f22\u5b57", std::nullopt, false, true},         // two ideographs
        {"\u6f22\u3002", std::nullopt, false, false},        // ideographic full stop may not start a line
        {"\uff08\u6f22", std::nullopt, false, false},        // fullwidth parenthesis may not end one
        {"\ud55c\uad6d", std::nullopt, false, false},        // Hangul
        {"\ud55c\uad6d", std::nullopt, true, true},
        {"\u6f22\u5b57", std::string_view("ko"), false, false},  // Hanja tagged Korean behave like Hangul
        {"\u6f22\u5b57", std::string_view("ko-KR"), true, true},
        {"a\u6f22", std::nullopt, false, true},
        {"ab", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        std::vector<shape::Glyph> glyphs = make_glyphs(c.text);
        for (shape::Glyph& glyph : glyphs) {
            glyph.language = c.language;
        }
        Spacing spacing = justified_spacing();
        spacing.korean_breaks = c.korean_breaks;
        EXPECT_EQ(penalties(items(glyphs, {}, {}, spacing)).size(), c.breaks ? 2u : 1u) << c.text;
    }
}

TEST(BreakerItems, CjkPairIgnoresKinsoku) {
    const std::vector<shape::Glyph> glyphs = make_glyphs("\u6f22\u3002a");
    EXPECT_TRUE(cjk_pair(glyphs[0], glyphs[1], false));  // the kinsoku sets are the caller's
    // One ideographic side is enough, while two plain letters are no pair even with the last
    // argument set.
    EXPECT_TRUE(cjk_pair(glyphs[1], glyphs[2], false));
    EXPECT_FALSE(cjk_pair(glyphs[2], glyphs[2], true));
}

TEST(BreakerItems, SoftHyphenWidths) {
    const Spacing spacing = justified_spacing();
    // At the paragraph start there is no earlier glyph: a third of the soft hyphen's own size.
    const ItemList first = items(make_glyphs("\u00adab"), {}, {}, spacing);
    EXPECT_EQ(first.items[0].kind, ItemKind::Penalty);
    EXPECT_DOUBLE_EQ(first.items[0].width, 0.33 * 12.0);
    // The line after the break starts behind the soft hyphen, which is not shown there.
    EXPECT_EQ(first.glyph_index[0], 1u);

    // Elsewhere, the hyphen of the nearest earlier glyph's face, in its scale.
    const shape::FaceRef face = testing::hyphen_face(300);
    const shape::FaceRef dashless = testing::hyphen_face(500, false);
    // Two soft hyphens in a row both take their width from "b", 500 units at size 12, which is 6.
    // A search that stopped at the first soft hyphen would use the 300-unit face and give 3.6.
    std::vector<shape::Glyph> glyphs = make_glyphs("ab\u00ad\u00adcd", {.face = face});
    glyphs[1].face = dashless;  // no U+002D: its U+2010 (500 units)
    const ItemList list = items(glyphs, {}, {}, spacing);
    std::vector<double> widths;
    for (const Item& item : list.items) {
        if (item.kind == ItemKind::Penalty && item.adds_hyphen) {
            widths.push_back(item.width);
            EXPECT_TRUE(item.flagged);
        }
    }
    EXPECT_EQ(widths, std::vector<double>({500.0 * 0.012, 500.0 * 0.012}));
}

// Items 0 to 3 are the quote, a, b and the full stop, so item 4 is the glue of the space. The hang
// of the full stop is stored there because the line would end at that glue.
TEST(BreakerItems, HangingPunctuation) {
    Spacing spacing = justified_spacing();
    spacing.hanging = true;
    const ItemList list = items(make_glyphs("\u00abab. cd"), {}, {}, spacing);
    EXPECT_EQ(list.items[0].hang, 6.0);  // « hangs its whole advance at a line start
    EXPECT_EQ(list.items[1].hang, 0.0);
    const Item& glue = list.items[4];
    ASSERT_EQ(glue.kind, ItemKind::Glue);
    EXPECT_EQ(glue.hang, 6.0);  // the full stop before the space may reach past the edge
    spacing.hanging = false;
    EXPECT_EQ(items(make_glyphs("\u00abab. cd"), {}, {}, spacing).items[4].hang, 0.0);

    shape::Glyph comma = make_glyphs(",")[0];
    EXPECT_EQ(right_hang(comma, true), 6.0);
    // The comma hangs at the right edge only.
    EXPECT_EQ(hang_left(U',', 6.0), 0.0);
    comma.hang = 9.0;  // a preset hang counts with hanging off too
    EXPECT_EQ(right_hang(comma, false), 9.0);
    // Some characters hang by a part of their advance: 0.5 of 10 for the "T", 4.5 of 6 for the
    // hyphen.
    EXPECT_DOUBLE_EQ(hang_left(U'T', 10.0), 0.5);
    EXPECT_DOUBLE_EQ(right_hang(make_glyphs("-")[0], true), 4.5);
}

// Stretch is the distance from desired to maximum, shrink from minimum to desired, times a base
// width. The space of 3 gives 0.5 x 3 = 1.5 and 0.2 x 3 = 0.6, all of it from the word source.
// Glyph scaling uses the letter's advance of 6, giving 1.2 and 0.6.
TEST(BreakerItems, GlyphElasticity) {
    Spacing spacing = justified_spacing();
    spacing.word_space = {0.8, 1.0, 1.5};
    spacing.letter_space = {-0.1, 0.0, 0.05};
    spacing.glyph_scale = {0.9, 1.0, 1.2};
    const std::vector<shape::Glyph> glyphs = make_glyphs("a \u2003\u00a0");
    const Spacing::BoxElastic space = spacing.box_elastic(glyphs[1]);
    EXPECT_EQ(space.stretch, Elastic({1.5, 0.0, 0.0}));
    EXPECT_DOUBLE_EQ(space.shrink[kWordSource], 0.6);
    EXPECT_EQ(spacing.box_elastic(glyphs[2]).stretch, Elastic({}));  // em space: fixed
    EXPECT_EQ(spacing.box_elastic(glyphs[3]).stretch, Elastic({1.5, 0.0, 0.0}));  // no-break space
    const Spacing::BoxElastic letter = spacing.box_elastic(glyphs[0]);
    // The base is 3 here and not the letter's advance: 0.05 x 3 = 0.15, and 0.1 x 3 = 0.3 below.
    EXPECT_DOUBLE_EQ(letter.stretch[kLetterSource], 0.15);
    EXPECT_DOUBLE_EQ(letter.shrink[kLetterSource], 0.3);
    EXPECT_DOUBLE_EQ(letter.stretch[kGlyphSource], 1.2);
    EXPECT_DOUBLE_EQ(letter.shrink[kGlyphSource], 0.6);

    shape::Glyph fixed = glyphs[0];
    fixed.fixed_width = true;
    EXPECT_EQ(spacing.box_elastic(fixed).shrink, Elastic({}));
    // Ragged text gives its boxes no elasticity, whatever the ranges say.
    spacing.justify = false;
    EXPECT_EQ(spacing.box_elastic(glyphs[0]).stretch, Elastic({}));
}

TEST(BreakerItems, SpacingFromParagraphProperties) {
    velmora_doc::attrs::ParaProps props;
    const Spacing plain = Spacing::from_props(props, 10.0);
    EXPECT_EQ(plain.hyphen_penalty, 275.0);
    // Twice the size of 10 passed in.
    EXPECT_EQ(plain.ragged_stretch, 20.0);
    EXPECT_EQ(plain.zone, 0.0);
    EXPECT_FALSE(plain.justify);
    EXPECT_EQ(plain.hyph_limit, 3u);

    props.composer = velmora_doc::attrs::Composer::SingleLine;
    props.letter_space_min = 0.2;
    props.letter_space_desired = 0.1;
    props.letter_space_max = 0.0;
    props.glyph_scale_min = 0.0;
    props.glyph_scale_desired = 0.005;
    props.glyph_scale_max = 0.002;
    props.hyph_weight = 1.0;
    const Spacing single = Spacing::from_props(props, 10.0);
    EXPECT_EQ(single.zone, 36.0);
    EXPECT_EQ(single.hyphen_penalty, 500.0);
    // A minimum above the desired value and a maximum below it are both pulled to the desired 0.1,
    // so that no range is reversed.
    EXPECT_EQ(single.letter_space.min, 0.1);
    EXPECT_EQ(single.letter_space.max, 0.1);
    // Minimum and desired scale are held at 0.01 or more, so a glyph cannot shrink to nothing.
    EXPECT_EQ(single.glyph_scale.min, 0.01);
    EXPECT_EQ(single.glyph_scale.desired, 0.01);
    EXPECT_EQ(single.glyph_scale.max, 0.005);

    // The properties still ask for the single-line composer, so the zone of 0 below comes from the
    // alignment alone.
    props.align = velmora_doc::attrs::Align::CenterJustified;
    const Spacing justified = Spacing::from_props(props, 10.0);
    EXPECT_TRUE(justified.justify);
    EXPECT_EQ(justified.zone, 0.0);  // no zone in justified text
}

TEST(BreakerItems, KinsokuSets) {
    // Counts characters, not bytes, since most of the set takes several bytes in UTF-8.
    EXPECT_EQ(base::utf8::count_chars(kNotAtLineStart), 58u);
    EXPECT_EQ(base::utf8::count_chars(kNotAtLineEnd), 14u);
    EXPECT_TRUE(not_at_line_start(U'\u3002'));
    EXPECT_TRUE(not_at_line_start(U'?'));
    EXPECT_TRUE(not_at_line_end(U'\uff08'));
    EXPECT_FALSE(not_at_line_end(U'a'));
}

}  // namespace
}  // namespace velmora_compose::breaker
