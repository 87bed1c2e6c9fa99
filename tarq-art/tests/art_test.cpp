// The product mark and its pictures: outlines, closing, triangulation, the
// animation timing, the banner's lattice, and the painted mark against a
// stored picture.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>

#include "images/codecs.hpp"
#include "images/images.hpp"
#include "tarq-art/header.hpp"
#include "tarq-art/tests/helpers.hpp"

namespace {

using tarq_art::Point;
namespace vector = tarq_art::vector;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

double area_of(const std::vector<Point>& points, const std::vector<std::array<std::uint32_t, 3>>& triangles) {
    double total = 0;
    for (const auto& [a, b, c] : triangles) {
        const Point& p = points[a];
        const Point& q = points[b];
        const Point& r = points[c];
        total += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    }
    return total;
}

void expect_near_points(const std::vector<Point>& got, const std::vector<Point>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-5) << i;
    }
}

TEST(ArtOutline, RoundRectCornersAndRadius) {
    // A radius larger than half the shorter side shrinks to it.
    const auto clamped = vector::Geometry{vector::RoundRect{1, 0, 0, 0, 0.2F, 0.1F}}.points();
    // Four arcs of 11 points and the closing copy, less the two points where
    // the arcs of the short sides meet.
    ASSERT_EQ(clamped.size(), 43U);
    EXPECT_NEAR(clamped.front().x, 0.15F, 1e-6);  // top-right arc starts at max x − r
    EXPECT_NEAR(clamped.front().y, 0.0F, 1e-6);
    EXPECT_NEAR(clamped[10].x, 0.2F, 1e-6);  // ... and ends on the right edge
    EXPECT_NEAR(clamped[10].y, 0.05F, 1e-6);

    // Without a radius the arcs collapse into the four corners.
    const auto square = vector::Geometry{vector::RoundRect{0, 0, 0.1F, 0.2F, 0.5F, 0.6F}}.points();
    const std::vector<Point> corners = {{0.5F, 0.2F}, {0.5F, 0.6F}, {0.1F, 0.6F}, {0.1F, 0.2F}, {0.5F, 0.2F}};
    expect_near_points(square, corners);

    // A quarter turn about the centre.
    const auto turned = vector::Geometry{vector::RoundRect{0, std::numbers::pi_v<float> / 2, 0, 0, 2, 1}}.points();
    ASSERT_EQ(turned.size(), 5U);
    EXPECT_NEAR(turned[0].x, 1.5F, 1e-5);
    EXPECT_NEAR(turned[0].y, 1.5F, 1e-5);
}

TEST(ArtOutline, CirclePolygonPolyline) {
    const auto circle = vector::Geometry{vector::Circle{0.5F, 0.5F, 0.5F}}.points();
    ASSERT_EQ(circle.size(), 65U);
    EXPECT_NEAR(circle[0].y, 0.0F, 1e-6);  // starts at the top
    EXPECT_GT(circle[1].x, 0.5F);           // and runs clockwise on screen
    EXPECT_EQ(circle.back(), circle.front());

    const std::vector<Point> open = {{0, 0}, {1, 0}, {1, 1}};
    EXPECT_EQ(vector::Geometry{vector::Polyline{open}}.points(), open);
    const auto closed = vector::Geometry{vector::Polygon{open}}.points();
    EXPECT_EQ(closed.size(), 4U);
    EXPECT_EQ(closed.back(), closed.front());
}

TEST(ArtOutline, Close) {
    struct Case {
        std::vector<Point> in;
        std::vector<Point> out;
    };
    const Case cases[] = {
        {{}, {}},
        {{{0.3F, 0.3F}}, {{0.3F, 0.3F}, {0.3F, 0.3F}}},
        {{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        // trailing points on the first are dropped before closing
        {{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(vector::close(c.in), c.out) << c.in.size();
}

TEST(ArtOutline, Triangulation) {
    const std::vector<Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_EQ(vector::triangulate(square).size(), 2U);
    // A concave L: every triangle inside, the whole area covered, either winding.
    std::vector<Point> ell = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    const auto ell_triangles = vector::triangulate(ell);
    EXPECT_EQ(ell_triangles.size(), 4U);
    EXPECT_NEAR(area_of(ell, ell_triangles), 3.0, 1e-9);
    std::reverse(ell.begin(), ell.end());
    EXPECT_NEAR(area_of(ell, vector::triangulate(ell)), 3.0, 1e-9);
    // Too few points, or no ear at all (every vertex on one line): nothing.
    EXPECT_TRUE(vector::triangulate({{0, 0}, {1, 1}, {0, 0}}).empty());
    EXPECT_TRUE(vector::triangulate({{0, 0}, {1, 0}, {2, 0}, {3, 0}}).empty());
}

TEST(ArtOutline, PartialOutline) {
    const std::vector<Point> path = {{0, 0}, {10, 0}, {10, 10}};
    const std::vector<Point> most = {{0, 0}, {10, 0}, {10, 2}};
    const std::vector<Point> quarter = {{0, 0}, {5, 0}};
    expect_near_points(vector::partial_outline(path, 0.6F), most);
    expect_near_points(vector::partial_outline(path, 0.25F), quarter);
    EXPECT_EQ(vector::partial_outline(path, 3.0F), path);
    EXPECT_TRUE(vector::partial_outline(path, 0.0F).empty());
}

TEST(ArtTiming, HeaderFrame) {
    // Nothing at t = 0, also for negative and non-finite times.
    for (double t : {0.0, -3.0, static_cast<double>(kNaN), std::numeric_limits<double>::infinity()}) {
        const auto frame = tarq_art::header_frame(16, false, t);
        EXPECT_EQ(frame.fade, 0.0F) << t;
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(frame.stroke[i], 0.0F) << t;
            EXPECT_EQ(frame.fill[i], 0.0F) << t;
        }
    }
    // At 0.9 s the first outline is complete and its fill about to begin.
    const auto at_09 = tarq_art::header_frame(16, false, 0.9);
    EXPECT_FLOAT_EQ(at_09.stroke[0], 1.0F);
    EXPECT_FLOAT_EQ(at_09.fill[0], 0.0F);
    EXPECT_LT(at_09.stroke[15], 1.0F);
    EXPECT_GT(tarq_art::header_frame(16, false, 0.95).fill[0], 0.0F);
    // Everything complete at 1.75 s.
    const auto at_175 = tarq_art::header_frame(16, false, 1.75);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(at_175.stroke[i], 1.0F);
        EXPECT_FLOAT_EQ(at_175.fill[i], 1.0F);
    }
    EXPECT_FLOAT_EQ(at_175.fade, 1.0F);
    // One shape starts without a stagger.
    EXPECT_FLOAT_EQ(tarq_art::header_frame(1, false, 0.45).stroke[0], 0.5F);
    // Lattice turn and highlight.
    const auto later = tarq_art::header_frame(16, false, 96.0 + 32.0 + 1.0);
    EXPECT_NEAR(later.spin, std::fmod(129.0, 64.0) / 64 * 2 * std::numbers::pi, 1e-5);
    EXPECT_NEAR(later.pulse, 0.25F, 1e-6);
    // Reduced motion: complete and still.
    const auto still = tarq_art::header_frame(3, true, 0.0);
    EXPECT_EQ(still.stroke, std::vector<float>(3, 1.0F));
    EXPECT_EQ(still.fill, std::vector<float>(3, 1.0F));
    EXPECT_EQ(still.fade, 1.0F);
    EXPECT_EQ(still.spin, 0.0F);
    EXPECT_EQ(still.pulse, 0.5F);
}

TEST(ArtTiming, SplashProgress) {
    struct Case {
        double elapsed;
        double hold;
        double p;
    };
    const Case cases[] = {{0.7, 1.4, 0.5},  {0.7, 0, 0.5},  {0.7, -2, 0.5}, {0.7, 3, 0.5},
                          {0.7, static_cast<double>(kNaN), 0.5}, {0.35, 0.7, 0.5}, {-1, 1.4, 0},
                          {2.45, 1.4, 1.75}};
    for (const Case& c : cases) EXPECT_NEAR(tarq_art::splash_progress(c.elapsed, c.hold), c.p, 1e-12) << c.hold;
}

TEST(ArtLattice, StarsPerSide) {
    struct Case {
        float w;
        float h;
        int half;
    };
    // 1000 × 1000: 31 × 31 stars; 1440 × 900: 37 × 37; above a 2,976 px diagonal the ceiling of 65 × 65.
    const Case cases[] = {{1000, 1000, 15}, {1440, 900, 18}, {520, 150, 6}, {2976, 0, 31},
                          {2977, 0, 32},    {100000, 100000, 32}, {0, 0, 0}, {-5, -5, 1}};
    for (const Case& c : cases) EXPECT_EQ(tarq_art::lattice_half(c.w, c.h), c.half) << c.w << " x " << c.h;
    const auto points = tarq_art::star(0, 0, 0);
    ASSERT_EQ(points.size(), 17U);
    EXPECT_NEAR(std::hypot(points[0].x, points[0].y), 48, 1e-4);
    EXPECT_NEAR(std::hypot(points[1].x, points[1].y), 24, 1e-4);
}

TEST(ArtColor, Multiply) {
    EXPECT_EQ(tarq_art::multiply({100, 50, 0, 255}, 0.5F), (velmora_ui::kit::Color32{50, 25, 0, 128}));
    EXPECT_EQ(tarq_art::multiply({100, 50, 0, 255}, 2), (velmora_ui::kit::Color32{200, 100, 0, 255}));
    EXPECT_EQ(tarq_art::multiply({100, 50, 0, 255}, -1), (velmora_ui::kit::Color32{0, 0, 0, 0}));
}

TEST(ArtMark, Saldine) {
    const auto mark = tarq_art::marks::saldine();
    ASSERT_EQ(mark.shapes.size(), 16U);
    for (const auto& shape : mark.shapes) {
        EXPECT_TRUE(shape.fill);
        EXPECT_FLOAT_EQ(shape.stroke, 1.0F / 128);
        EXPECT_FLOAT_EQ(shape.opacity, 1.0F);
        EXPECT_FALSE(vector::triangulate(shape.geometry.points()).empty());
    }
    EXPECT_EQ(mark.shapes[0].color, (velmora_ui::kit::Color32{249, 115, 22, 255}));
    EXPECT_TRUE(std::holds_alternative<vector::Polygon>(mark.shapes[6].geometry.shape));
}

struct PaintCase : ::testing::Test {
    art_test::ArtFrame frame;
    int vertices() { return frame.draw().VtxBuffer.Size; }
};

TEST_F(PaintCase, NothingForEmptyRectanglesOrNoOpacity) {
    const auto mark = tarq_art::marks::saldine();
    const auto complete = tarq_art::header_frame(mark.shapes.size(), true, 0);
    const int before = vertices();
    for (const velmora_ui::kit::Rect rect : {velmora_ui::kit::Rect{10, 10, 10, 50}, velmora_ui::kit::Rect{10, 10, 50, 5}})
        mark.paint(frame.draw(), rect, complete, 1);
    mark.paint(frame.draw(), {0, 0, 64, 64}, complete, 0);
    mark.paint(frame.draw(), {0, 0, 64, 64}, complete, kNaN);
    EXPECT_EQ(vertices(), before);
    mark.paint(frame.draw(), {0, 0, 64, 64}, complete, 1);
    EXPECT_GT(vertices(), before);
}

TEST_F(PaintCase, PolylinesAndDegeneratePolygonsAreOutlinedNotFilled) {
    tarq_art::vector::Mark mark;
    const std::vector<Point> points = {{0, 0}, {1, 0}, {1, 1}};
    mark.shapes.push_back({vector::Geometry{vector::Polyline{points}}, {255, 0, 0, 255}, 0.01F, 1, true});
    mark.shapes.push_back({vector::Geometry{vector::Polygon{{{0, 0}, {1, 1}}}}, {255, 0, 0, 255}, 0.01F, 1, true});
    tarq_art::HeaderFrame only_fill{{0, 0}, {1, 1}};
    const int before = vertices();
    mark.paint(frame.draw(), {0, 0, 100, 100}, only_fill, 1);
    EXPECT_EQ(vertices(), before);  // no fill for either
    tarq_art::HeaderFrame both{{1, 1}, {1, 1}};
    mark.paint(frame.draw(), {0, 0, 100, 100}, both, 1);
    EXPECT_GT(vertices(), before);  // but both outlines
}

TEST_F(PaintCase, HeaderAtTimeZeroPaintsNothing) {
    const tarq_art::Header header(tarq_art::marks::saldine());
    const int before = vertices();
    header.paint_rect(frame.draw(), {0, 0, 520, 150}, false, 0);
    EXPECT_EQ(vertices(), before);
    // A header too low for its mark still shows its decorations.
    header.paint_rect(frame.draw(), {0, 0, 520, 10}, false, 1.0);
    EXPECT_GT(vertices(), before);
}

TEST_F(PaintCase, HeaderDecorationsWithoutMarkShapes) {
    // Below 18 px of height the mark's square is empty: only background, lattice and hairline.
    const tarq_art::Header header(tarq_art::marks::saldine());
    tarq_art::ArtStyle style{true, {200, 200, 200, 255}, {120, 120, 120, 255}, {30, 30, 30, 255}};
    header.paint_rect(frame.draw(), {0, 0, 520, 17}, true, 0, style);
    const ImU32 orange = velmora_ui::kit::to_imgui(tarq_art::multiply({249, 115, 22, 255}, 0.96F));
    int marks = 0;
    for (const ImDrawVert& v : frame.draw().VtxBuffer) marks += v.col == orange ? 1 : 0;
    EXPECT_EQ(marks, 0);
}

// The complete mark at 128 × 128, compared with the picture made when it was drawn first.
TEST(ArtPicture, MarkMatchesStoredPicture) {
    art_test::ArtFrame frame;
    const auto mark = tarq_art::marks::saldine();
    mark.paint(frame.draw(), {0, 0, 128, 128}, tarq_art::header_frame(16, true, 0), 1,
               tarq_art::ArtStyle{true, {}, {}, {}});
    const art_test::Canvas canvas = art_test::rasterise(frame.draw(), 128, 128, IM_COL32(16, 20, 24, 255));
    const std::filesystem::path stored = std::filesystem::path(VELMORA_TEST_DATA) / "saldine-128.png";
    if (std::getenv("VELMORA_WRITE_GOLDEN") != nullptr) {
        velmora_images::RgbaImage image{128, 128, canvas.rgba};
        const auto png = velmora_images::encode_png(image);
        std::ofstream(stored, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                      static_cast<std::streamsize>(png.size()));
    }
    std::ifstream in(stored, std::ios::binary);
    ASSERT_TRUE(in) << stored;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto golden = velmora_images::codecs::decode_png(bytes);
    ASSERT_TRUE(golden.has_value());
    ASSERT_EQ(golden->width, 128U);
    ASSERT_EQ(golden->height, 128U);
    // Within a tolerance: edges may move by a fraction of a pixel between compilers.
    std::size_t off = 0;
    for (std::size_t i = 0; i < canvas.rgba.size(); ++i)
        if (std::abs(int(canvas.rgba[i]) - int(golden->pixels[i])) > 24) ++off;
    EXPECT_LT(off, canvas.rgba.size() / 100) << off;
    // Sanity of the picture itself: orange in a corner's inside, white on the page, dark outside the corner.
    const auto at = [&](int x, int y) { return &canvas.rgba[(static_cast<std::size_t>(y) * 128 + x) * 4]; };
    EXPECT_GT(at(64, 4)[0], 200);
    EXPECT_LT(at(64, 4)[2], 60);
    EXPECT_GT(at(110, 108)[2], 200);  // the page is white
    EXPECT_LT(at(0, 0)[0], 40);       // the rounded corner leaves the background
}

}  // namespace
