#include <gtest/gtest.h>

#include "compose/view/highlight.hpp"
#include "compose/view/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace view_testing;

// The x range and heights of a quad.
struct Span {
    double a, b, top, bottom;
    friend bool operator==(const Span&, const Span&) = default;
};
void PrintTo(const Span& s, std::ostream* out) { *out << "[" << s.a << ", " << s.b << "] " << s.top << "–" << s.bottom; }

std::vector<Span> spans(const std::vector<Quad>& quads) {
    std::vector<Span> out;
    for (const auto& q : quads) {
        EXPECT_EQ(q[0].y, q[1].y);
        EXPECT_EQ(q[2].y, q[3].y);
        EXPECT_EQ(q[0].x, q[3].x);
        EXPECT_EQ(q[1].x, q[2].x);
        out.push_back({q[0].x, q[1].x, q[0].y, q[2].y});
    }
    return out;
}

TEST(Highlight, LeftToRightRangesAndTrailingBlocks) {
    const Line l = line(run(0, 5), 0, 5, 20, 50);  // box 11–23
    struct Case {
        std::size_t start, end;
        bool trailing;
        Span expected;
    };
    const Case cases[] = {
        {0, 5, true, {0, 50, 11, 23}},    // the whole line, continuing: reaches text_end_x
        {1, 3, false, {10, 30, 11, 23}},  // inside the line: caret x to caret x
        {2, 2, true, {20, 50, 11, 23}},   // empty with trailing: up to text_end_x, which lies further right
        {5, 5, true, {50, 53, 11, 23}},   // at the end: a 3-pt block
    };
    for (const auto& c : cases) {
        const auto got = spans(highlight_quads(l, c.start, c.end, c.trailing));
        ASSERT_EQ(got.size(), 1u) << c.start;
        EXPECT_EQ(got[0], c.expected) << c.start << "–" << c.end;
    }
}

TEST(Highlight, RightToLeftPiecesSplitAndJoin) {
    // a (0–10), b (10–20), then Hebrew clusters 2 at 30–40 and 4 at 20–30.
    const Line l = line({glyph(0, 1, 0, 10), glyph(1, 1, 10, 10), glyph(2, 2, 30, 10, 0, true),
                         glyph(4, 2, 20, 10, 0, true)},
                        0, 6, 20, 40);
    // b and the first Hebrew letter: contiguous in the text, apart on the line.
    EXPECT_EQ(spans(highlight_quads(l, 1, 4, false)), (std::vector<Span>{{10, 20, 11, 23}, {30, 40, 11, 23}}));
    // With the second letter the pieces touch and join.
    EXPECT_EQ(spans(highlight_quads(l, 1, 6, false)), (std::vector<Span>{{10, 40, 11, 23}}));
    // Pieces 0.5 apart still join; trailing adds nothing on such a line.
    const Line gap = line({glyph(0, 2, 10.5, 10, 0, true), glyph(2, 2, 0, 10, 0, true)}, 0, 4, 20, 20.5);
    EXPECT_EQ(spans(highlight_quads(gap, 0, 4, true)), (std::vector<Span>{{0, 20.5, 11, 23}}));
    const Line apart = line({glyph(0, 2, 10.6, 10, 0, true), glyph(2, 2, 0, 10, 0, true)}, 0, 4, 20, 20.6);
    EXPECT_EQ(highlight_quads(apart, 0, 4, false).size(), 2u);
    // No selected glyph: nothing, even with trailing set.
    EXPECT_TRUE(highlight_quads(l, 6, 6, true).empty());
}

TEST(Highlight, StackedRowsGetOneQuadEachWithTheirOwnHeights) {
    // A base row of two glyphs and a reading row above it (y −10), both standing for text.
    const double base_scale = 0.012;
    const double small = 0.006;
    const Line l = line({glyph(0, 1, 0, 12, 0, false, base_scale), glyph(1, 1, 12, 12, 0, false, base_scale),
                         glyph(2, 1, 3, 6, -10, false, small), glyph(3, 1, 9, 6, -10, false, small),
                         glyph(4, 1, 15, 6, -10, false, small)},
                        0, 5, 50, 24);
    const double ascent = metrics_face()->ascent;
    const double descent = metrics_face()->descent;
    const auto got = spans(highlight_quads(l, 0, 5, true));
    const std::vector<Span> expected{
        {3, 21, 40 - small * ascent, 40 + small * descent},           // the upper row first (smaller y)
        {0, 24, 50 - base_scale * ascent, 50 + base_scale * descent},  // then the base row
        {24, 27, 41, 53},                                              // the selected line break
    };
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].a, expected[i].a) << i;
        EXPECT_DOUBLE_EQ(got[i].b, expected[i].b) << i;
        EXPECT_DOUBLE_EQ(got[i].top, expected[i].top) << i;
        EXPECT_DOUBLE_EQ(got[i].bottom, expected[i].bottom) << i;
    }
}

}  // namespace
}  // namespace velmora_compose
