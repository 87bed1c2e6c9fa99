#include <gtest/gtest.h>

#include <span>

#include "compose/view/caret.hpp"
#include "compose/view/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace view_testing;

// "abcde" wraps into a second frame as "fghij", which ends the paragraph.
ComposedStory two_frames() {
    return story_of({frame_of({line(run(0, 5), 0, 5, 20, 50, false)}, 1),
                     frame_of({line(run(5, 5), 5, 10, 20, 50, true)}, 2)});
}

TEST(Caret, PositionsAtBreaksEndsAndOutsideTheText) {
    const ComposedStory story = two_frames();
    struct Case {
        std::size_t pos;
        std::optional<std::size_t> frame;
        double x;
    };
    const Case cases[] = {
        {0, 0, 0},    // start of the text
        {2, 0, 20},   // inside the first line
        {5, 1, 0},    // a soft break belongs to the next line, in the next frame
        {7, 1, 20},   // inside the second frame
        {10, 1, 50},  // end of the text: text_end_x after a visible glyph
        {11, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto caret_at = caret(story, c.pos);
        ASSERT_EQ(caret_at.has_value(), c.frame.has_value()) << c.pos;
        if (!caret_at) continue;
        EXPECT_EQ(caret_at->frame, *c.frame) << c.pos;
        EXPECT_DOUBLE_EQ(caret_at->x, c.x) << c.pos;
        EXPECT_DOUBLE_EQ(caret_at->baseline, 20) << c.pos;
        EXPECT_DOUBLE_EQ(caret_at->ascent, 9) << c.pos;
    }
    EXPECT_FALSE(caret(story_of({}), 0));                    // no frames
    EXPECT_FALSE(caret(story_of({frame_of({})}), 0));        // empty text: no lines
}

TEST(Caret, AfterAnInvisibleLastGlyph) {
    PlacedGlyph tab = glyph(2, 1, 20, 20);
    tab.visible = false;
    auto glyphs = run(0, 2);
    glyphs.push_back(tab);
    // The tab reaches beyond text_end_x: the caret after it stands at its end.
    EXPECT_DOUBLE_EQ(caret_x(line(glyphs, 0, 3, 20, 20), 3), 40);
    // Within text_end_x (less 1e-9) it stands at text_end_x.
    EXPECT_DOUBLE_EQ(caret_x(line(glyphs, 0, 3, 20, 70), 3), 70);
    // A line without text glyphs.
    EXPECT_DOUBLE_EQ(caret_x(line({}, 4, 4, 20, 12), 4), 12);
    const auto stops = caret_stops(line({}, 7, 7, 20, 12));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], (std::pair<std::size_t, double>{7, 12}));
}

TEST(Hit, LinesEdgesColumnsAndEmptyFrames) {
    const ComposedStory story = two_frames();
    EXPECT_EQ(hit(story, 0, -5, 20), 0u);     // left of a line: its first cluster
    EXPECT_EQ(hit(story, 0, 14, 20), 1u);     // before the middle of "b"
    EXPECT_EQ(hit(story, 0, 16, 20), 2u);     // after it
    EXPECT_EQ(hit(story, 1, 500, 20), 10u);   // right of a paragraph end: the line's end
    EXPECT_FALSE(hit(story, 2, 0, 0));        // no such frame
    FrameText empty = frame_of({});
    empty.start = 42;
    EXPECT_EQ(hit(story_of({empty}), 0, 0, 0), 42u);
    EXPECT_EQ(hit_char(story_of({empty}), 0, 0, 0), 42u);

    // A wrapped line whose last cluster ends before the line's end, and one whose clusters run past it.
    EXPECT_EQ(hit(story_of({frame_of({line(run(0, 5), 0, 6, 20, 50, false)})}), 0, 500, 20), 5u);
    EXPECT_EQ(hit(story_of({frame_of({line(run(0, 5), 0, 4, 20, 50, false)})}), 0, 500, 20), 4u);

    // Two columns: lines at x 0–90 and 110–200; the gutter is within 20 pt of both.
    FrameText cols = frame_of({line(run(0, 3), 0, 3, 20, 30), line(run(3, 3, 110), 3, 6, 20, 140),
                               line(run(6, 3, 110), 6, 9, 40, 140)});
    cols.lines[0].x1 = 90;
    for (std::size_t i = 1; i < 3; ++i) {
        cols.lines[i].x0 = 110;
        cols.lines[i].x1 = 200;
    }
    cols.lines[0].x0 = 0;
    cols.columns = {velmora_geom::Rect{0, 0, 90, 200}, velmora_geom::Rect{110, 0, 200, 200}};
    const ComposedStory columns = story_of({cols});
    EXPECT_EQ(hit(columns, 0, 100, 40), 6u);  // gutter, at the height of the right column's second line
    EXPECT_EQ(hit(columns, 0, 240, 40), 3u);  // 40 pt beyond every line: the frame's first line, right of it
    EXPECT_EQ(hit_char(columns, 0, 135, 40), 8u);
    EXPECT_EQ(hit_char(columns, 0, -50, 20), 0u);
}

// Lines of ten 10 pt glyphs filling each column of a frame in turn, three rows
// to a column, every line wrapped but the last; the columns 12 pt apart.
ComposedStory filled_columns(std::span<const velmora_geom::Rect> columns) {
    FrameText f = frame_of({});
    f.columns.assign(columns.begin(), columns.end());
    std::uint32_t pos = 0;
    for (const auto& col : columns) {
        for (int row = 0; row < 3; ++row) {
            Line l = line(run(pos, 10, col.x0), pos, pos + 10, 20.0 + 20.0 * row, col.x0 + 100.0, false);
            l.x0 = col.x0;
            l.x1 = col.x1;
            f.lines.push_back(l);
            pos += 10;
        }
    }
    f.lines.back().ends_para = true;
    return story_of({f});
}

TEST(Hit, CaretRoundTripsInEveryColumn) {
    using velmora_geom::Rect;
    const Rect two[] = {Rect{36, 36, 300, 756}, Rect{312, 36, 576, 756}};
    const Rect three[] = {Rect{36, 36, 212, 756}, Rect{224, 36, 400, 756}, Rect{412, 36, 576, 756}};
    const std::span<const Rect> layouts[] = {two, three};
    for (const auto columns : layouts) {
        const ComposedStory story = filled_columns(columns);
        const std::size_t end = story.frames[0].lines.back().end;
        for (std::size_t p = 0; p <= end; ++p) {
            const auto at = caret(story, p);
            ASSERT_TRUE(at) << p;
            const double y = at->baseline - 1.0;
            EXPECT_EQ(hit(story, 0, at->x, y), p) << columns.size() << " columns, position " << p;
            if (p < end) {
                EXPECT_EQ(hit_char(story, 0, at->x + 1.0, y), p) << columns.size() << " columns, " << p;
            }
        }
    }
}

TEST(Hit, DropCapSnapsToItsCharacters) {
    // A drop cap 30 pt wide over two lines; the point lies nearer the second line's box.
    Line first = line({glyph(0, 1, 0, 30), glyph(1, 1, 35, 10), glyph(2, 1, 45, 10)}, 0, 3, 20, 55, false);
    first.drop_cap = DropCapBox{velmora_geom::Rect{0, 0, 30, 40}, 1, 40};
    Line second = line(run(3, 3, 35), 3, 6, 40, 65);
    const ComposedStory story = story_of({frame_of({first, second})});
    EXPECT_EQ(hit(story, 0, 20, 38), 1u);   // nearer the cap's right edge
    EXPECT_EQ(hit(story, 0, 10, 38), 0u);
    EXPECT_EQ(hit(story, 0, 17.5, 38), 0u);  // a tie (caret x 0 and 35) goes to the start
    EXPECT_EQ(hit_char(story, 0, 25, 38), 0u);
    EXPECT_EQ(hit(story, 0, 50, 38), 5u);   // outside the cap: the nearest line
    const auto c = caret(story, 0);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->baseline, 40);
    EXPECT_DOUBLE_EQ(c->ascent, 40);
    EXPECT_DOUBLE_EQ(c->descent, 3);
}

// "ab" then two Hebrew letters (two bytes each) set right to left: clusters 2 at x 30–40 and 4 at x 20–30.
ComposedStory mixed_line() {
    return story_of({frame_of({line({glyph(0, 1, 0, 10), glyph(1, 1, 10, 10), glyph(2, 2, 30, 10, 0, true),
                                     glyph(4, 2, 20, 10, 0, true)},
                                    0, 6, 20, 40)})});
}

TEST(Hit, RightToLeftLinesStepVisually) {
    // Three Hebrew letters: clusters 0, 2, 4 at x 20, 10 and 0.
    const ComposedStory story = story_of({frame_of(
        {line({glyph(0, 2, 20, 10, 0, true), glyph(2, 2, 10, 10, 0, true), glyph(4, 2, 0, 10, 0, true)}, 0, 6,
              20, 30)})});
    const auto stops = caret_stops(story.frames[0].lines[0]);
    const std::vector<std::pair<std::size_t, double>> expected{{0, 30}, {2, 20}, {4, 10}, {6, 0}};
    EXPECT_EQ(stops, expected);
    EXPECT_TRUE(line_rtl(story, 2));
    EXPECT_FALSE(line_rtl(story, 99));
    EXPECT_EQ(hit(story, 0, 14, 20), 4u);   // the stop nearest to x
    EXPECT_EQ(hit(story, 0, 15, 20), 2u);   // a tie: the first stop
    struct Step {
        std::size_t from;
        bool left;
        std::optional<std::size_t> to;
    };
    const Step steps[] = {{0, true, 2}, {2, true, 4}, {6, true, std::nullopt}, {6, false, 4}, {0, false, std::nullopt}};
    for (const auto& s : steps) EXPECT_EQ(visual_step(story, s.from, s.left), s.to) << s.from << s.left;
    // Without right-to-left glyphs the caller steps logically.
    EXPECT_FALSE(visual_step(two_frames(), 2, true));
    EXPECT_FALSE(line_rtl(two_frames(), 2));

    const ComposedStory mixed = mixed_line();
    EXPECT_FALSE(line_rtl(mixed, 0));                  // its first text glyph runs left to right
    // Stops: 0 at x 0, 1 at 10, 2 at 40 (the leading edge of a right-to-left glyph), 4 at 30, 6 at 20.
    EXPECT_EQ(visual_step(mixed, 2, true), 4u);
    EXPECT_EQ(visual_step(mixed, 6, true), 1u);
}

// Base text (clusters 0, 1 at y 0), two stacked rows over x 20–30 (clusters 2, 3 above at y −4;
// 4, 5 below at y +4), then cluster 6 at x 30–40; baseline 50.
Line stacked_line(double scale = 0.002) {
    return line({glyph(0, 1, 0, 10), glyph(1, 1, 10, 10), glyph(2, 1, 20, 5, -4, false, scale),
                 glyph(3, 1, 25, 5, -4, false, scale), glyph(4, 1, 20, 5, 4, false, scale),
                 glyph(5, 1, 25, 5, 4, false, scale), glyph(6, 1, 30, 10)},
                0, 7, 50, 40);
}

TEST(Hit, StackedRowsAreHitRowByRow) {
    const ComposedStory story = story_of({frame_of({stacked_line()})});
    struct Case {
        double x, y;
        std::size_t pos;
    };
    const Case cases[] = {
        {27, 46, 3},    // on the upper row, before the middle of its second glyph
        {27, 54, 5},    // on the lower row
        {29, 46, 4},    // past the upper row's last middle: the end of its last cluster
        {27, 49, 3},    // between the rows: the nearer baseline (46)
        {27, 51.5, 5},  // nearer the lower one
        {33, 49, 6},    // over the glyph after the rows: among the unstacked glyphs
        {5, 50, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(hit(story, 0, c.x, c.y), c.pos) << c.x << "," << c.y;

    const Line l = stacked_line();
    EXPECT_EQ(adjacent_row(l, true, 27, 54), 46.0);
    EXPECT_EQ(adjacent_row(l, false, 27, 46), 54.0);
    EXPECT_FALSE(adjacent_row(l, true, 27, 46));
    EXPECT_FALSE(adjacent_row(l, true, 5, 54));  // not over the rows
    EXPECT_FALSE(adjacent_row(line(run(0, 3), 0, 3, 20, 30), true, 5, 20));

    // The caret of a stacked glyph stands on its own row, as tall as its face at its scale.
    const auto c = caret(story, 2);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->baseline, 46);
    EXPECT_DOUBLE_EQ(c->ascent, 0.002 * metrics_face()->ascent);
    EXPECT_DOUBLE_EQ(c->descent, 0.002 * metrics_face()->descent);
    EXPECT_DOUBLE_EQ(caret(story, 1)->baseline, 50);  // an unstacked glyph keeps the line's
}

TEST(Hit, GlyphsWithoutTextAreNeverHit) {
    // An added hyphen (cluster length 0) at the end of a wrapped line.
    auto glyphs = run(0, 3);
    glyphs.push_back(glyph(3, 0, 30, 10));
    const ComposedStory story = story_of({frame_of({line(glyphs, 0, 3, 20, 40, false)})});
    EXPECT_EQ(hit(story, 0, 38, 20), 3u);
    EXPECT_EQ(hit_char(story, 0, 38, 20), 2u);
    const auto stops = caret_stops(story.frames[0].lines[0]);
    EXPECT_EQ(stops.back().first, 3u);
    EXPECT_EQ(stops.size(), 4u);
}

}  // namespace
}  // namespace velmora_compose
