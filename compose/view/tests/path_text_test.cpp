#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "compose/view/path_text.hpp"
#include "compose/view/tests/helpers.hpp"
#include "doc/item/item.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/vertical.hpp"
#include "geom/shapes.hpp"

namespace velmora_compose {
namespace {

using namespace view_testing;
using velmora_geom::Point;

velmora_doc::item::Item path_frame(std::optional<velmora_doc::item::PathType> options) {
    auto item = velmora_doc::item::Item::make(7, 1, velmora_doc::item::Shape::Path,
                                              velmora_geom::shapes::line({0, 0}, {100, 0}))
                    .value();
    velmora_doc::item::TextFrame text;
    text.options.path = options;
    item.content = text;
    return item;
}

velmora_geom::BezierPath straight(double length) {
    velmora_geom::BezierPath p;
    p.move_to({0, 0});
    p.line_to({length, 0});
    return p;
}

velmora_geom::Rect box_of(const std::vector<std::pair<std::uint32_t, velmora_geom::BezierPath>>& glyphs,
                          std::uint32_t style) {
    for (const auto& [s, path] : glyphs)
        if (s == style) return path.bounding_box();
    ADD_FAILURE() << "no path for style " << style;
    return {};
}

// The first glyph of the metrics face that has ink.
std::uint32_t inked_glyph() {
    static const std::uint32_t id = [] {
        for (std::uint32_t g = 1; g < metrics_face()->glyph_count(); ++g) {
            const auto outline = velmora_fonts::fontdb::FontDb::global().outline(*metrics_face(), g);
            if (outline && !outline->empty()) return g;
        }
        return 0u;
    }();
    return id;
}

PlacedGlyph inked(std::uint32_t cluster, double x, double advance) {
    PlacedGlyph g = glyph(cluster, 1, x, advance);
    g.glyph = inked_glyph();
    return g;
}

// The ink box of that glyph at scale 0.01, in page coordinates (y down).
velmora_geom::Rect ink() {
    const auto outline = velmora_fonts::fontdb::FontDb::global().outline(*metrics_face(), inked_glyph());
    return outline->transformed(velmora_geom::Affine::scale(0.01)).bounding_box();
}

TEST(PathTextMap, OnlyTypeOnAPathFramesHaveOne) {
    FrameText frame = frame_of({});
    auto plain = velmora_doc::item::Item::make(3, 1, velmora_doc::item::Shape::Rectangle,
                                               velmora_geom::shapes::rectangle({0, 0, 10, 10}))
                     .value();
    EXPECT_FALSE(PathTextMap::make(plain, frame));     // not a text frame
    EXPECT_FALSE(PathTextMap::make(path_frame(std::nullopt), frame));  // a text frame without path options
    velmora_doc::item::PathType options;
    options.start = 10;
    options.align = velmora_doc::item::PathAlign::Center;
    const auto empty = PathTextMap::make(path_frame(options), frame);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->baseline, 0);
    EXPECT_EQ(empty->align_y, 0);

    frame.lines.push_back(line({}, 0, 0, 12, 0));  // ascent 9, descent 3
    const auto map = PathTextMap::make(path_frame(options), frame);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->baseline, 12);
    EXPECT_EQ(map->align_y, 9);  // "center": 3 pt above the baseline
    EXPECT_DOUBLE_EQ(map->warp.total(), 100);
    const auto p = map->point_at(5, 11);  // 2 pt below the alignment line, 15 pt along
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 15, 1e-12);
    EXPECT_NEAR(p->y, 2, 1e-12);
    EXPECT_NEAR(map->line_x({40, 7}), 30, 1e-9);

    options.flip = true;  // measured from the end, turned by half a turn
    const auto flipped = PathTextMap::make(path_frame(options), frame);
    const auto q = flipped->point_at(5, 11);
    EXPECT_NEAR(q->x, 85, 1e-9);
    EXPECT_NEAR(q->y, -2, 1e-9);
}

TEST(AlignLine, FourAlignments) {
    const Line l = line({}, 0, 0, 20, 0);  // ascent 9, descent 3
    using velmora_doc::item::PathAlign;
    EXPECT_EQ(align_line(l, PathAlign::Baseline), 20);
    EXPECT_EQ(align_line(l, PathAlign::Ascender), 11);
    EXPECT_EQ(align_line(l, PathAlign::Descender), 23);
    EXPECT_EQ(align_line(l, PathAlign::Center), 17);
}

TEST(PathGlyphs, GlyphsFollowThePathFlipsAndEnd) {
    auto g = inked(0, 10, 6);  // centre at 13 along the line
    PlacedGlyph hidden = inked(1, 20, 6);
    hidden.visible = false;
    hidden.style = 1;  // a style with only invisible glyphs gets no entry
    PlacedGlyph beyond = inked(2, 120, 10);  // centre 125, beyond the 100-pt path
    beyond.style = 2;
    ComposedStory story = story_of({frame_of({line({g, hidden, beyond}, 0, 3, 0, 130)})});
    story.styles.resize(3);
    velmora_doc::item::PathType options;
    const auto placed = path_glyphs(story, story.frames[0], straight(100), options);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].first, 0u);
    EXPECT_EQ(placed[1].first, 2u);
    const auto a = ink();
    // Along a straight path without a turn the glyph stays where the line put it.
    const auto first = box_of(placed, 0);
    EXPECT_NEAR(first.x0, 10 + a.x0, 1e-9);
    EXPECT_NEAR(first.y1, a.y1, 1e-9);
    // The glyph beyond the end is centred on the end point.
    const auto last = box_of(placed, 2);
    EXPECT_NEAR(last.x0, 100 - 5 + a.x0, 1e-9);

    // Flipped: from the path's end, upside down; the ink hangs below the path.
    options.flip = true;
    const auto turned = box_of(path_glyphs(story, story.frames[0], straight(100), options), 0);
    EXPECT_NEAR(turned.x1, 100 - 10 - a.x0, 1e-9);
    EXPECT_NEAR(turned.y0, -a.y1, 1e-9);
    EXPECT_NEAR(turned.y1, -a.y0, 1e-9);

    // A path without segments places nothing.
    EXPECT_TRUE(path_glyphs(story, story.frames[0], velmora_geom::BezierPath{}, {}).empty());
}

TEST(PathGlyphs, SkewLeansTopsToTheRight) {
    ComposedStory story = story_of({frame_of({line({inked(0, 0, 6)}, 0, 1, 0, 6)})});
    const auto upright = path_glyphs(story, story.frames[0], straight(100), {});
    story.styles[0].skew = 12;
    const auto leaning = path_glyphs(story, story.frames[0], straight(100), {});
    ASSERT_EQ(upright.size(), 1u);
    ASSERT_EQ(leaning.size(), 1u);
    const auto& a = upright[0].second;
    const auto& b = leaning[0].second;
    ASSERT_EQ(a.size(), b.size());
    // Every point moves right by tan 12° per point of height above the baseline (y < 0 on the page).
    const double lean = std::tan(12 * std::numbers::pi / 180);
    double highest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto* pa = a[i].end_point();
        const auto* pb = b[i].end_point();
        if (!pa) continue;
        EXPECT_NEAR(pb->x - pa->x, -pa->y * lean, 1e-9);
        EXPECT_NEAR(pb->y, pa->y, 1e-9);
        highest = std::min(highest, pa->y);
    }
    EXPECT_LT(highest, -1.0);  // the glyph has ink well above the baseline
}

TEST(VerticalXf, QuarterTurnsKeepTheDoublePrecisionCosine) {
    EXPECT_EQ(kQuarterTurnCos, std::cos(std::numbers::pi / 2));
    PlacedGlyph plain = glyph(0, 3, 10, 12);
    EXPECT_FALSE(vertical_xf(plain, 20));  // runs with the line

    PlacedGlyph tcy = plain;
    tcy.extra = std::array<double, 3>{4, 2, 12};
    const auto t = vertical_xf(tcy, 20);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->c[0], kQuarterTurnCos);
    EXPECT_EQ(t->c[3], kQuarterTurnCos);
    EXPECT_EQ(t->c[1], -1.0);
    EXPECT_EQ(t->c[2], 1.0);
    // A quarter turn about (X, Y) after a shift by W: (X − W, Y) lands on (X, Y).
    const auto& em = metrics_face()->em_box();
    const double c_em = (em.top + em.bottom) / 2 / metrics_face()->units_per_em;
    const double X = 14, Y = 20 - c_em * 12, W = 6;
    const Point moved = *t * Point{X - W, Y};
    EXPECT_NEAR(moved.x, X, 1e-12);
    EXPECT_NEAR(moved.y, Y, 1e-12);

    PlacedGlyph upright = plain;
    upright.upright = true;
    const auto u = vertical_xf(upright, 20);
    ASSERT_TRUE(u);
    // The pivot built from half the advance, the vertical origin and the em-box centre stays put.
    const auto& face = *metrics_face();
    const double h = face.advance(1) * 0.5 * 0.01;
    const double o = velmora_fonts::vertical::VMetrics(face).origin(1) * 0.01;
    const double ce = c_em * face.units_per_em * 0.01;
    const Point pivot{10 + (o - ce + h) / 2, 20 + (h - ce - o) / 2};
    const Point fixed = *u * pivot;
    EXPECT_NEAR(fixed.x, pivot.x, 1e-12);
    EXPECT_NEAR(fixed.y, pivot.y, 1e-12);
    const Point turned = *u * Point{pivot.x + 1, pivot.y};  // a step along x turns to −y (a quarter turn)
    EXPECT_NEAR(turned.x, pivot.x, 1e-12);
    EXPECT_NEAR(turned.y, pivot.y - 1, 1e-12);
}

}  // namespace
}  // namespace velmora_compose
