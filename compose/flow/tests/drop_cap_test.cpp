/*
 * Checks drop caps and list labels, first on synthetic glyphs and then on composed stories.
 * split_drop_cap takes the leading glyphs out of the vector it is given and returns them scaled,
 * so a test needs fresh glyphs for each call. prepend_label works the other way and adds glyphs at
 * the front that stand for no text. List numbering is checked across two stories, where the second
 * depends on the paragraphs of the first.
 */
#include <gtest/gtest.h>

#include "compose/flow/compose.hpp"
#include "compose/flow/drop_cap.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;

// Synthetic glyphs at 12 pt with an 8.6 pt cap height and a 14.4 pt leading.
std::vector<shape::Glyph> capped_glyphs(std::string_view text) {
    auto glyphs = testing::make_glyphs(text);
    for (auto& g : glyphs) {
        g.cap_height = 8.6;
        g.leading = 14.4;
    }
    return glyphs;
}

// The leading and cap height equal those set by capped_glyphs, so at one line the scale is exactly
// 1 unless a test changes the glyphs.
DropCapParams params_for(std::size_t end, std::uint32_t lines) {
    DropCapParams params;
    params.end = end;
    params.lines = lines;
    params.leading = 14.4;
    params.cap_height = 8.6;
    return params;
}

TEST(DropCaps, LinesScaleAndSpaces) {
    auto& db = velmora_fonts::fontdb::FontDb::global();
    const struct {
        std::uint32_t asked;
        std::uint32_t lines;
    } counts[] = {{0, 1}, {3, 3}, {25, 25}, {40, 25}};
    // Line counts are held to 1 through 25: 0 becomes 1 and 40 becomes 25.
    for (const auto& c : counts) {
        auto glyphs = capped_glyphs("Tale");
        const auto cap = split_drop_cap(db, glyphs, params_for(1, c.asked));
        ASSERT_TRUE(cap);
        EXPECT_EQ(cap->lines, c.lines) << c.asked;
    }

    // Three lines: the capital reaches from the first line's cap height down to the third baseline.
    auto glyphs = capped_glyphs("T  ale");
    // The end asked for is 1, just after the T, but the two spaces behind it are taken too, which
    // moves the cap's end to 3 and leaves the "a" as the first glyph of the body.
    const auto cap = split_drop_cap(db, glyphs, params_for(1, 3));
    ASSERT_TRUE(cap);
    // The height to fill is 8.6 + 28.8 = 37.4, so the scale is 37.4 / 8.6, about 4.35, and the
    // advance of 6 grows to about 26.1.
    const double k = (8.6 + 2 * 14.4) / 8.6;
    EXPECT_NEAR(cap->glyphs[0].advance, 6 * k, 1e-9);
    EXPECT_NEAR(cap->width, 6 * k, 1e-9);  // the spaces do not count
    EXPECT_NEAR(cap->depth, 2 * 14.4, 1e-9);
    EXPECT_EQ(cap->glyphs.size(), 3u);  // the two spaces went with it
    EXPECT_EQ(cap->end, 3u);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs.front().ch, U'a');

    // A one-line drop cap shrinks but never grows.
    glyphs = capped_glyphs("Tale");
    // Half the cap height would call for a scale of 2 and an advance of 12; the advance stays at
    // 6.
    for (auto& g : glyphs) g.cap_height = 4.3;
    EXPECT_NEAR(split_drop_cap(db, glyphs, params_for(1, 1))->glyphs[0].advance, 6.0, 1e-9);
    glyphs = capped_glyphs("Tale");
    // Here the scale is 8.6 / 17.2 = 0.5, which halves the advance to 3.
    glyphs[0].cap_height = 17.2;
    EXPECT_NEAR(split_drop_cap(db, glyphs, params_for(1, 1))->glyphs[0].advance, 3.0, 1e-9);

    // Nothing before the end: no drop cap, the glyphs unchanged.
    std::vector<shape::Glyph> none;
    EXPECT_FALSE(split_drop_cap(db, none, params_for(1, 3)));
    glyphs = capped_glyphs("Tale");
    // The glyphs now start at 10 or later, past the end of 5, so none of them belongs to a drop
    // cap.
    for (auto& g : glyphs) g.start += 10;
    EXPECT_FALSE(split_drop_cap(db, glyphs, params_for(5, 3)));
    EXPECT_EQ(glyphs.size(), 4u);
}

TEST(DropCaps, ExtentIsCutAt150CharactersAndEndsWithTheCluster) {
    const std::string plain(200, 'a');
    EXPECT_EQ(drop_cap_extent(plain, 200), 150u);
    EXPECT_EQ(drop_cap_extent(plain, 3), 3u);
    // An accent after the 150th character belongs to its cluster.
    std::string accented(149, 'a');
    accented += "e\u0301bcd";
    // Characters are counted but the result is in bytes: 149 for the a's, 1 for the e and 2 for
    // the combining accent.
    EXPECT_EQ(drop_cap_extent(accented, 200), 152u);
    EXPECT_EQ(drop_cap_extent("ab\n\n", 10), 2u);  // trailing line feeds left out
}

TEST(DropCaps, ComposedDropCapSpansItsLines) {
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {36, 36, 236, 536},
                                    "Once upon a time there was a story that went on long enough to wrap around a "
                                    "three line drop cap and continue below it for a while, and then it went on "
                                    "a little further still, so that there is plenty of text below the capital.");
    change_paras(doc, story, [](auto& f) {
        f.para.drop_cap_lines = 3;
        f.para.drop_cap_chars = 1;
    });
    const auto lines = all_lines(compose_checked(doc, story));
    ASSERT_GE(lines.size(), 4u);
    ASSERT_TRUE(lines[0].drop_cap);
    EXPECT_EQ(lines[0].drop_cap->end, 1u);
    // A cap of three lines rests on the baseline of the third, index 2.
    EXPECT_NEAR(lines[0].drop_cap->baseline, lines[2].baseline, 1e-6);
    const double cap_right = lines[0].drop_cap->rect.x1;
    for (std::size_t i = 1; i < 3; ++i) EXPECT_GE(lines[i].glyphs.front().x, cap_right - 1e-6) << i;
    EXPECT_LT(lines[3].glyphs.front().x, cap_right);  // below the drop cap the text returns to the edge
}

TEST(ListLabels, LabelsStandForNoTextAndNamedListsContinue) {
    auto fonts = velmora_fonts::fontdb::FontDb::global().scoped(0);
    std::vector<RunStyle> styles;
    std::map<std::string, bool, std::less<>> missing;
    shape::StyleTable table(styles, missing);
    std::vector<shape::Glyph> glyphs = testing::make_glyphs("text");
    // Moves the text to offset 40, as if its paragraph began there. The label glyphs must take
    // that same start with a length of 0, so they cover none of the story's text.
    for (auto& g : glyphs) g.start += 40;
    // The bullet and the tab give one glyph each, hence a count of 2.
    const auto count = prepend_label(fonts, glyphs, "\u2022\t", 40, {}, {}, table, true);
    ASSERT_EQ(count, 2u);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(glyphs[i].start, 40u);
        EXPECT_EQ(glyphs[i].len, 0u);
        EXPECT_TRUE(glyphs[i].label);
    }

    Document doc = blank_document(2);
    doc.settings.make_mut().lists.push_back({.name = "Steps", .continue_across_stories = true});
    auto [first_frame, first] = add_frame(doc, {36, 36, 300, 300}, "one\ntwo\nthree", 0);
    auto [second_frame, second] = add_frame(doc, {36, 36, 300, 300}, "four\n\nfive\nsix\nseven", 1);
    for (auto story : {first, second})
        change_paras(doc, story, [](auto& f) {
            f.para.list_type = velmora_doc::attrs::ListType::Numbers;
            f.para.list_name = "Steps";
        });
    // Paragraphs count from 0 and the empty one is included, so 3 is "six" and 4 is "seven".
    change_para(doc, second, 3, [](auto& f) { f.para.start_at = 5; });
    change_para(doc, second, 4, [](auto& f) { f.para.start_at = 0; });
    const auto* story = doc.story(second);
    const auto ranges = story->para_ranges();
    std::vector<velmora_doc::attrs::ParaProps> resolved;
    for (std::size_t p = 0; p < ranges.size(); ++p) resolved.push_back(doc.styles->resolve_para(*story->paras[p]).first);
    std::vector<const velmora_doc::attrs::ParaProps*> props;
    // The pointers are taken only once `resolved` is complete, since a push_back that reallocates
    // would leave earlier ones dangling.
    for (const auto& r : resolved) props.push_back(&r);
    const auto numbers = named_list_numbers(doc, *story, ranges, props);
    // The second story goes on from 3; the empty paragraph does not count; startAt 5 restarts, 0 counts as 1.
    const std::vector<ListNumber> expected{{true, 4}, {false, 4}, {true, 5}, {true, 5}, {true, 1}};
    // In order: "four" follows the first story's three items as 4, the empty paragraph is not
    // numbered and holds the count at 4, "five" gets 5, "six" restarts at 5, and "seven" has its 0
    // raised to 1.
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(check_invariants(compose_checked(doc, second), 1), std::nullopt);
}

}  // namespace
}  // namespace velmora_compose
