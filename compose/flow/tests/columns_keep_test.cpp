/*
 * Composes short stories into frames whose line capacity is known beforehand, and checks which
 * frame and column each paragraph lands in under keep rules, breaks, spanning and split
 * paragraphs. Many tests fill a column with one-line paragraphs from repeat_paras, so that the
 * paragraph under test meets the column edge at a chosen line. Paragraphs are addressed by their
 * index from 0, so n fillers put the tested one at index n. Formats are changed on the document
 * before compose_checked is called, and results are read through places_of or from a frame's
 * lines. Where a FlowMemo is passed, last_run tells of the latest composition only, so its counts
 * are read before composing again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "compose/flow/compose.hpp"
#include "compose/flow/flow_state.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::item::FirstBaseline;

// A frame whose columns hold exactly ten lines of 12 pt leading, the first
// baseline at the column top.
struct TenLineFrame {
    Document doc = blank_document(2);
    velmora_doc::ids::ItemId frame = 0;
    velmora_doc::ids::StoryId story = 0;

    explicit TenLineFrame(const std::string& text, std::uint32_t columns = 2, double width = 400) {
        // The frame is 144 - 36 = 108 pt high, nine steps of 12 pt, so baselines fall at 36, 48
        // and so on to 144: ten lines, the last exactly on the bottom edge. Changing the height,
        // leading or first baseline changes the capacity that the tests' filler counts rely on.
        std::tie(frame, story) = add_frame(doc, {36, 36, 36 + width, 144}, text);
        auto& options = frame_options(doc, frame);
        options.columns = columns;
        // With a fixed offset of 0 the first baseline lies on the column top. Any lower and the
        // tenth baseline would pass 144, leaving nine lines to a column.
        options.first_baseline = FirstBaseline::Fixed;
        options.first_baseline_min = 0;
        // An inset would shorten the columns and narrow the lines; tests also compare line edges
        // with the frame's own, 36 and 436.
        options.inset = {0, 0, 0, 0};
        change_paras(doc, story, [](auto& f) { f.chars.leading = velmora_doc::attrs::Leading::points(12); });
    }
    void add_frame_after() { thread_frames(doc, story, {36, 36, 436, 144}, 1, 1); }
};

// The newline goes between paragraphs and not after the last, so n copies make exactly n
// paragraphs and a caller adds its own newline before further text. With n of 0 the result is
// empty.
std::string repeat_paras(const std::string& para, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "\n" : "") + para;
    return out;
}

// The (frame, column) of every line of paragraph p.
std::vector<std::pair<std::size_t, std::uint32_t>> places_of(const ComposedStory& c, std::size_t p) {
    // Entries come frame by frame, in the order each frame holds its lines, one for each line. A
    // paragraph with no line set gives an empty list, so check the size before indexing where that
    // could happen.
    std::vector<std::pair<std::size_t, std::uint32_t>> out;
    for (std::size_t f = 0; f < c.frames.size(); ++f)
        for (const Line& line : c.frames[f].lines)
            if (line.para == p) out.emplace_back(f, line.column);
    return out;
}

TEST(Keeps, HeadingWithKeepWithNextMovesWithItsParagraph) {
    // Nine lines, then a heading on the tenth (last) line of column 0, then a paragraph.
    TenLineFrame t(repeat_paras("a", 9) + "\nHeading\nBody");
    // Paragraphs 0 to 8 are the nine fillers, so the heading is 9 and the body 10. The heading's
    // baseline would be 36 + 9 * 12 = 144, which still fits, so only the keep can move it.
    change_para(t.doc, t.story, 9, [](auto& f) { f.para.keep_with_next = 1; });
    ComposedStory c = compose_checked(t.doc, t.story);
    ASSERT_EQ(places_of(c, 9).size(), 1u);
    EXPECT_EQ(places_of(c, 9)[0].second, 1u) << "the heading goes along to the next column";
    EXPECT_EQ(places_of(c, 10)[0].second, 1u);
    for (const Line& line : all_lines(c)) EXPECT_FALSE(line.keep_violation);

    // Without the keep the heading stays at the foot of column 0.
    change_para(t.doc, t.story, 9, [](auto& f) { f.para.keep_with_next = 0; });
    c = compose_checked(t.doc, t.story);
    EXPECT_EQ(places_of(c, 9)[0].second, 0u);
    EXPECT_EQ(places_of(c, 10)[0].second, 1u);
}

TEST(Keeps, KeepFirstAndLastLeaveNoSingleLineAtAColumnEdge) {
    const std::string para = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    // Gathered over all filler counts, since a single line need not appear at each of them. Nine
    // fillers leave room for one line, which without the keep stands alone at the foot of column
    // 0.
    bool widow_or_orphan_without = false;
    // Four to nine fillers leave six down to one free lines in column 0, so the edge cuts the
    // paragraph at a different line each time.
    for (int filler = 4; filler <= 9; ++filler) {
        TenLineFrame t(repeat_paras("a", filler) + "\n" + para + "\nend", 2, 160);
        change_para(t.doc, t.story, static_cast<std::size_t>(filler), [](auto& f) {
            f.para.keep_lines_together = true;
            f.para.keep_first = 2;
            f.para.keep_last = 2;
        });
        ComposedStory c = compose_checked(t.doc, t.story);
        std::map<std::uint32_t, int> per_column;
        // The column number alone is enough as a key because the story has a single frame.
        for (auto [f, col] : places_of(c, static_cast<std::size_t>(filler))) per_column[col] += 1;
        int total = 0;
        for (auto [col, n] : per_column) total += n;
        // Four is the least that can be split two and two; a paragraph of three lines would leave
        // one alone wherever it was cut.
        ASSERT_GE(total, 4) << "the paragraph needs at least four lines for this test";
        for (auto [col, n] : per_column) EXPECT_GE(n, 2) << "filler " << filler << ", column " << col;

        // keep_first and keep_last stay at 2, so this second composition differs from the first
        // only in the switch that puts them in force.
        change_para(t.doc, t.story, static_cast<std::size_t>(filler),
                    [](auto& f) { f.para.keep_lines_together = false; });
        c = compose_checked(t.doc, t.story);
        per_column.clear();
        for (auto [f, col] : places_of(c, static_cast<std::size_t>(filler))) per_column[col] += 1;
        // A paragraph lying whole in one column has no edge to leave a line at, so only split ones
        // count.
        for (auto [col, n] : per_column)
            if (per_column.size() > 1 && n == 1) widow_or_orphan_without = true;
    }
    EXPECT_TRUE(widow_or_orphan_without) << "keepFirst and keepLast alone must have no effect";
}

TEST(Keeps, LongFirstFitParagraphsFillTheirColumnsAndKeepTheirLastLines) {
    // Columns of many lines, so that a column may take more lines than its
    // paragraph's breaking first made: the keep rules must see how many are
    // really left, not only those made so far.
    for (const int rows : {40, 45, 46, 47, 48, 49, 50, 95, 96, 97}) {
        Document doc = blank_document(1);
        auto [frame, story] = add_frame(doc, {36, 36, 436, 36 + 12.0 * rows}, "");
        auto& options = frame_options(doc, frame);
        options.columns = 4;
        options.first_baseline = FirstBaseline::Fixed;
        options.first_baseline_min = 0;
        options.inset = {0, 0, 0, 0};
        std::string text;
        // The text grows with the rows, so that it reaches at least three columns at each height;
        // the uneven word lengths vary where lines end.
        for (int word = 0; text.size() < static_cast<std::size_t>(rows) * 50; ++word) text += word % 7 ? "ab " : "abcd ";
        ASSERT_TRUE(doc.set_story_text(story, text).has_value());
        change_paras(doc, story, [](auto& f) {
            f.chars.leading = velmora_doc::attrs::Leading::points(12);
            f.para.composer = velmora_doc::attrs::Composer::SingleLine;
            f.para.keep_lines_together = true;
            f.para.keep_first = 2;
            f.para.keep_last = 3;
        });
        const ComposedStory c = compose_checked(doc, story);
        std::map<std::uint32_t, int> per_column;
        for (auto [f, col] : places_of(c, 0)) per_column[col] += 1;
        // Overset text would leave lines out of the counts below, and the last column would no
        // longer show the paragraph's end.
        ASSERT_EQ(c.overset_at, std::nullopt) << rows;
        ASSERT_GE(per_column.size(), 3u) << rows;
        for (auto [col, n] : per_column) {
            // The last two columns are exempt from being full: if only one line were left for the
            // last column, keep_last of 3 would draw two more out of the column before it.
            if (col + 2 < per_column.size()) {
                EXPECT_EQ(n, rows + 1) << "rows " << rows << ", column " << col;  // the first baseline at the top
            }
            EXPECT_GE(n, 3) << "rows " << rows << ", column " << col;
        }
    }
}

TEST(Keeps, KeepAllLinesMovesTheWholeParagraphUnlessAtTheTop) {
    const std::string para = "one two three four five six seven eight nine ten eleven twelve";
    TenLineFrame t(repeat_paras("a", 8) + "\n" + para, 2, 160);
    // Eight fillers leave two free lines, too few for the paragraph. keep_all_lines then sends
    // even the lines that would fit to column 1.
    change_para(t.doc, t.story, 8, [](auto& f) {
        f.para.keep_lines_together = true;
        f.para.keep_all_lines = true;
    });
    ComposedStory c = compose_checked(t.doc, t.story);
    for (auto [f, col] : places_of(c, 8)) EXPECT_EQ(col, 1u);

    // At the top of a column and longer than it: split normally.
    TenLineFrame tall(repeat_paras(para, 1) + " " + para + " " + para + " " + para, 2, 120);
    // The four copies are joined by spaces, so they form one paragraph, index 0, which starts at a
    // column top and has nowhere better to go.
    change_para(tall.doc, tall.story, 0, [](auto& f) {
        f.para.keep_lines_together = true;
        f.para.keep_all_lines = true;
    });
    c = compose_checked(tall.doc, tall.story);
    const auto places = places_of(c, 0);
    // More than ten lines shows that the paragraph really exceeds a column; otherwise the split
    // would not be tested.
    EXPECT_GT(places.size(), 10u);
    EXPECT_EQ(places.front().second, 0u);
    for (const Line& line : all_lines(c)) EXPECT_TRUE(line.keep_violation);
}

TEST(Keeps, KeepWithNextOnEveryParagraphStillFinishes) {
    TenLineFrame t(repeat_paras("word", 500), 2);
    for (int i = 0; i < 8; ++i) t.add_frame_after();
    // Each paragraph wants three lines of the next, which wants the same in turn, so the chain can
    // never be met in full and moving paragraphs along must stop at some point.
    change_paras(t.doc, t.story, [](auto& f) { f.para.keep_with_next = 3; });
    FlowMemo memo;
    ComposedStory c = compose_checked(t.doc, t.story, &memo);
    EXPECT_GT(memo.last_run().keep_rewinds, 0u);
    // The bound is 4 * 500 + 64 = 2064 rewinds. It grows with the number of paragraphs, so it has
    // to follow the 500 above.
    EXPECT_LE(memo.last_run().keep_rewinds, 4u * 500 + 64) << "within the keep-rewind budget";
    EXPECT_TRUE(c.overset_at.has_value());  // 500 lines, room for 200
    for (const auto& frame : c.frames) EXPECT_FALSE(frame.lines.empty());
    // Two columns of ten lines make 20, so giving up on the keeps must not leave gaps.
    EXPECT_EQ(c.frames[0].lines.size(), 20u) << "both columns of the first frame are full";
}

TEST(Keeps, ViolationsAreMarked) {
    // A heading at the top of a two-line column asks for two lines of its next paragraph but gets one.
    Document doc = blank_document(2);
    auto [frame, story] = add_frame(doc, {36, 36, 236, 48}, "Heading\nfirst second third fourth fifth sixth");
    auto& options = frame_options(doc, frame);
    options.columns = 2;
    options.first_baseline = FirstBaseline::Fixed;
    options.first_baseline_min = 0;
    change_paras(doc, story, [](auto& f) { f.chars.leading = velmora_doc::attrs::Leading::points(12); });
    change_para(doc, story, 0, [](auto& f) { f.para.keep_with_next = 2; });
    const ComposedStory c = compose_checked(doc, story);
    ASSERT_EQ(places_of(c, 0).size(), 1u);
    // The second paragraph needs more than one line, or the heading's request for two could not be
    // cut short by the column edge.
    ASSERT_GT(places_of(c, 1).size(), 1u);
    EXPECT_TRUE(c.frames[0].lines[0].keep_violation);
}

TEST(Columns, ColumnBreakAtTheEndOfAParagraphStartsTheNextInTheNextColumn) {
    // Both paragraphs are one line long and would share column 0, so only the break at the end of
    // the first can put the second in column 1.
    TenLineFrame t("first\xEE\x80\x82\nsecond");
    const ComposedStory c = compose_checked(t.doc, t.story);
    EXPECT_EQ(places_of(c, 0)[0].second, 0u);
    EXPECT_EQ(places_of(c, 1)[0].second, 1u);
}

TEST(Columns, SpanningHeadingBalancesTheColumnsAboveIt) {
    TenLineFrame t(repeat_paras("a", 13) + "\nHeading\n" + repeat_paras("b", 4));
    change_para(t.doc, t.story, 13, [](auto& f) { f.para.span_columns = velmora_doc::attrs::span_columns::Span{0}; });
    const ComposedStory c = compose_checked(t.doc, t.story);
    const FrameText& frame = c.frames[0];
    // Zero lies above the frame's top at 36, so the first line seen in a column always replaces
    // it.
    double bottom[2] = {0, 0};
    int count[2] = {0, 0};
    const Line* heading = nullptr;
    for (const Line& line : frame.lines) {
        if (line.para < 13) {
            bottom[line.column] = std::max(bottom[line.column], line.baseline + line.descent);
            count[line.column] += 1;
        }
        if (line.para == 13) heading = &line;
    }
    // Filled in order, the columns would hold ten and three lines. Balanced, the 13 lines come to
    // seven and six, the closest an odd count allows.
    EXPECT_EQ(count[0], 7);
    EXPECT_EQ(count[1], 6);
    EXPECT_LE(std::abs(bottom[0] - bottom[1]), 12.0 + 1e-9) << "within one line of each other";
    ASSERT_NE(heading, nullptr);
    EXPECT_GT(heading->baseline, std::max(bottom[0], bottom[1]));
    EXPECT_DOUBLE_EQ(heading->x0, 36.0);
    EXPECT_DOUBLE_EQ(heading->x1, 436.0) << "the heading spans both columns";
    // The text after the heading fills both columns below it.
    for (const Line& line : frame.lines)
        if (line.para > 13) {
            EXPECT_GT(line.baseline, heading->baseline);
        }
    EXPECT_FALSE(c.overset_at);
}

TEST(Columns, SpanningParagraphThatDoesNotFitGoesToTheNextFrame) {
    TenLineFrame t(repeat_paras("a", 20) + "\nHeading");
    t.add_frame_after();
    change_para(t.doc, t.story, 20, [](auto& f) { f.para.span_columns = velmora_doc::attrs::span_columns::Span{0}; });
    const ComposedStory c = compose_checked(t.doc, t.story);
    // The 20 fillers take all of both columns, 2 * 10 lines, leaving nothing below them for a line
    // across the frame; the heading starts at column 0 of the second frame.
    const auto places = places_of(c, 20);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].first, 1u);
    EXPECT_EQ(places[0].second, 0u);
}

TEST(Columns, SplitParagraphsUseSubColumns) {
    // Counts outside 2 to 64 are brought to the nearer end: 1 is set as 2 and 100 as 64, while 3
    // is kept.
    const struct {
        std::uint32_t count;
        std::size_t expected;
    } cases[] = {{1, 2}, {3, 3}, {100, 64}};
    for (const auto& k : cases) {
        // With no gutters the expected widths are 640 / 2 = 320, 640 / 3 and 640 / 64 = 10. The
        // paragraphs' inside gutter is set to 0 below to match.
        const auto [a, b] = flow::sub_column(0, 640, k.expected, 0, 0, 0);
        TenLineFrame t(repeat_paras("x", 200), 1, 640);
        change_paras(t.doc, t.story, [&](auto& f) {
            f.para.span_columns = velmora_doc::attrs::span_columns::Split{k.count};
            f.para.split_inside_gutter = 0;
        });
        const ComposedStory c = compose_checked(t.doc, t.story);
        EXPECT_DOUBLE_EQ(c.frames[0].lines[0].x1 - c.frames[0].lines[0].x0, b - a) << k.count;
    }
    // Sub-column geometry: gutters taken as 0 when negative; the width never below 1.
    EXPECT_EQ(flow::sub_column(0, 100, 2, 10, 5, 1), (std::pair{55.0, 95.0}));
    // Three gutters of 10 leave less than nothing of a width of 10, so each sub-column gets the
    // least width, 1. The fourth then starts at 3 * (1 + 10) = 33 and ends at 34, beyond the
    // column it divides.
    EXPECT_EQ(flow::sub_column(0, 10, 4, 10, 0, 3), (std::pair{33.0, 34.0}));
}

TEST(Columns, SplitSectionsAreBalancedUnlessTheyEndTheStory) {
    const auto sub_columns = [](const ComposedStory& c, std::size_t paragraphs) {
        // The sub-columns all belong to column 0, so lines are told apart by their left edge. The
        // map's order gives the counts from left to right, and a sub-column without lines has no
        // entry.
        std::map<double, int> by_x;
        for (const Line& line : c.frames[0].lines)
            if (line.para < paragraphs) by_x[line.x0] += 1;
        std::vector<int> counts;
        for (auto [x, n] : by_x) counts.push_back(n);
        return counts;
    };
    // Six one-line split paragraphs, then a paragraph across the column.
    TenLineFrame t(repeat_paras("s", 6) + "\nafter", 1, 400);
    for (std::size_t p = 0; p < 6; ++p)
        change_para(t.doc, t.story, p,
                    [](auto& f) { f.para.span_columns = velmora_doc::attrs::span_columns::Split{2}; });
    ComposedStory c = compose_checked(t.doc, t.story);
    EXPECT_EQ(sub_columns(c, 6), (std::vector<int>{3, 3}));
    const auto& lines = c.frames[0].lines;
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_DOUBLE_EQ(lines[6].x1 - lines[6].x0, 400.0);
    // The balanced section has baselines at 36, 48 and 60, so the next paragraph stands at 72.
    // Unbalanced, six lines in one sub-column would push it to 108.
    EXPECT_DOUBLE_EQ(lines[6].baseline, 36 + 2 * 12 + 12) << "below the section's lowest line";

    // Ending the story, the section is left as it fell.
    TenLineFrame last(repeat_paras("s", 6), 1, 400);
    change_paras(last.doc, last.story,
                 [](auto& f) { f.para.span_columns = velmora_doc::attrs::span_columns::Split{2}; });
    c = compose_checked(last.doc, last.story);
    EXPECT_EQ(sub_columns(c, 6), (std::vector<int>{6}));
}

TEST(Columns, OddPageStartAtAColumnTopSkipsToAnOddPage) {
    // Frames on pages 1, 2 and 3; the second paragraph breaks to the next frame and asks for an odd page.
    Document doc = blank_document(3);
    auto [frame, story] = add_frame(doc, {36, 36, 436, 300}, "first\xEE\x80\x83\nsecond");
    thread_frames(doc, story, {36, 36, 436, 300}, 1, 2);
    // The break alone would take the second paragraph to the frame on page 2. That page is even,
    // so it goes on to the frame on page 3, index 2.
    change_para(doc, story, 1,
                [](auto& f) { f.para.start_paragraph = velmora_doc::attrs::StartParagraph::NextOddPage; });
    ComposedStory c = compose_checked(doc, story);
    EXPECT_EQ(places_of(c, 1), (std::vector<std::pair<std::size_t, std::uint32_t>>{{2, 0}}));
}

TEST(Keeps, HeadingAtTheTopOfAColumnStays) {
    // Columns of one line: the heading cannot go along, so it stays and its paragraph follows.
    Document doc = blank_document(1);
    auto [frame, story] = add_frame(doc, {36, 36, 436, 40}, "Heading\nBody");
    auto& options = frame_options(doc, frame);
    options.columns = 2;
    options.first_baseline = FirstBaseline::Fixed;
    options.first_baseline_min = 0;
    // The frame is only 4 pt high, so one baseline fits in each column. Moving the heading along
    // would meet the same lack of room in the next column.
    change_para(doc, story, 0, [](auto& f) { f.para.keep_with_next = 1; });
    const ComposedStory c = compose_checked(doc, story);
    EXPECT_EQ(places_of(c, 0), (std::vector<std::pair<std::size_t, std::uint32_t>>{{0, 0}}));
    EXPECT_EQ(places_of(c, 1), (std::vector<std::pair<std::size_t, std::uint32_t>>{{0, 1}}));
}

TEST(FlowMemoSpans, PlacementsAfterABalancedSectionAreReused) {
    TenLineFrame t(repeat_paras("a", 13) + "\nHeading\n" + repeat_paras("b", 4));
    change_para(t.doc, t.story, 13, [](auto& f) { f.para.span_columns = velmora_doc::attrs::span_columns::Span{0}; });
    FlowMemo memo;
    const ComposedStory first = compose_checked(t.doc, t.story, &memo);
    // This shows that the first run did balance the section, so the second run has a balanced
    // placement to find again. It must be read before that run replaces the counts.
    EXPECT_GT(memo.last_run().balance_passes, 0u);
    EXPECT_LE(memo.last_run().balance_passes, 15u) << "at most 15 bisection steps for one section";
    const ComposedStory again = compose_checked(t.doc, t.story, &memo);
    EXPECT_EQ(again, first);
    EXPECT_EQ(memo.last_run().set, 0u) << "every placement found again, limits compared by their entries";
}

}  // namespace
}  // namespace velmora_compose
