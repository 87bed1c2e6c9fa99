/*
 * Checks how ruby and warichu change a composed line by setting the same text with and without the
 * format and comparing the two lines glyph by glyph. OneLine applies the format while it is built,
 * and line() composes the document afresh at each call. The last test edits a story between two
 * runs that share one memo and compares the outcome with a run that has none.
 */
#include <gtest/gtest.h>

#include <set>

#include "compose/flow/compose.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace inline_features_test {

using namespace flow_testing;

// One frame wide enough for the whole text on one line, `format` applied to [start, end).
struct OneLine {
    Document doc = blank_document();
    velmora_doc::ids::StoryId story = 0;

    // An empty `format`, passed as {}, leaves the text plain and so gives a test its line to
    // compare with. The range is half-open: [4, 8) of "see word here" is "word".
    OneLine(std::string_view text, std::size_t start, std::size_t end,
            const std::function<void(velmora_doc::story::CharFormat&)>& format) {
        story = add_frame(doc, {36, 36, 536, 336}, text).second;
        if (format) doc.story_mut(story)->format_chars(start, end, format);
    }

    [[nodiscard]] Line line() const {
        const ComposedStory composed = compose_checked(doc, story);
        EXPECT_EQ(composed.frames.size(), 1u);
        EXPECT_EQ(composed.frames[0].lines.size(), 1u);
        return composed.frames[0].lines[0];
    }
};

TEST(InlineFeatures, RubyIsSetAboveItsBaseRun) {
    const OneLine plain("see word here", 4, 8, {});
    const OneLine ruby("see word here", 4, 8, [](auto& f) { f.over.ruby = "xyz"; });
    const Line without = plain.line();
    const Line with = ruby.line();
    ASSERT_EQ(with.glyphs.size(), without.glyphs.size() + 3) << "three ruby glyphs appended";
    // The base glyphs do not move.
    for (std::size_t i = 0; i < without.glyphs.size(); ++i) EXPECT_DOUBLE_EQ(with.glyphs[i].x, without.glyphs[i].x);
    EXPECT_DOUBLE_EQ(with.text_end_x, without.text_end_x);
    double base_x0 = 1e9, base_x1 = -1e9;
    for (const PlacedGlyph& g : without.glyphs)
        if (g.cluster >= 4 && g.cluster < 8) {
            base_x0 = std::min(base_x0, g.x);
            base_x1 = std::max(base_x1, g.x + g.advance);
        }
    // The ruby glyphs follow all the base glyphs, so the base keeps its indices and this loop
    // starts where the plain line ends.
    for (std::size_t i = without.glyphs.size(); i < with.glyphs.size(); ++i) {
        const PlacedGlyph& g = with.glyphs[i];
        EXPECT_EQ(g.cluster_len, 0u);
        // y grows downwards from the line's baseline, so each ruby glyph has to sit more than
        // 10.56 above it.
        EXPECT_LT(g.y, -0.88 * 12) << "above the base's ink";
        EXPECT_LT(g.x_scale, without.glyphs[4].x_scale) << "at half the size";
        EXPECT_GE(g.x, base_x0 - 1e-6);
        EXPECT_LE(g.x, base_x1 + 1e-6);
        EXPECT_EQ(g.style, with.glyphs[4].style) << "the story's style table, as the base";
    }
}

TEST(InlineFeatures, WarichuStacksItsRunAndNarrowsTheLine) {
    const std::string text = "aaaa bcdefghijklmnop zz";
    const OneLine plain(text, 5, 20, {});
    const OneLine split(text, 5, 20, [](auto& f) {
        f.over.warichu = true;
        f.over.warichu_lines = 2;
    });
    const Line without = plain.line();
    const Line with = split.line();
    ASSERT_EQ(with.glyphs.size(), without.glyphs.size());
    // Rows are told apart by the exact value of y, so glyphs of one row must share the same
    // double.
    std::set<double> rows;
    double run_width = 0.0;
    for (std::size_t i = 0; i < with.glyphs.size(); ++i) {
        const PlacedGlyph& g = with.glyphs[i];
        if (g.cluster >= 5 && g.cluster < 20) {
            rows.insert(g.y);
            run_width += without.glyphs[i].advance;
        }
    }
    EXPECT_EQ(rows.size(), 2u) << "two stacked lines";
    // Half size in two lines: the run takes about a quarter of its width.
    const double saved = without.text_end_x - with.text_end_x;
    // A quarter left means about 0.75 saved; the bounds leave room for 15 letters, which cannot
    // split evenly into two rows.
    EXPECT_GT(saved, 0.6 * run_width);
    EXPECT_LT(saved, 0.9 * run_width);
    // Text after the run moves left by the same amount.
    EXPECT_NEAR(without.glyphs.back().x - with.glyphs.back().x, saved, 1e-6);
}

TEST(InlineFeatures, MemoRunsKeepRubyAndWarichu) {
    OneLine story("ab word cdefghij tail\nsecond paragraph", 3, 7, [](auto& f) { f.over.ruby = "xyz"; });
    story.doc.story_mut(story.story)->format_chars(8, 16, [](auto& f) { f.over.warichu = true; });
    FlowMemo memo;
    const ComposedStory first = compose_checked(story.doc, story.story, &memo);
    // The edit touches only the second paragraph, so one paragraph is prepared again and the
    // first, which holds both formats, must come out as before.
    ASSERT_TRUE(story.doc.story_mut(story.story)->insert(story.doc.story(story.story)->text.size(), "!").has_value());
    const ComposedStory again = compose_checked(story.doc, story.story, &memo);
    EXPECT_EQ(memo.last_run().prepared, 1u);
    EXPECT_EQ(again, compose_checked(story.doc, story.story));
    EXPECT_EQ(first.frames[0].lines[0], again.frames[0].lines[0]);
}

}  // namespace inline_features_test
}  // namespace velmora_compose
