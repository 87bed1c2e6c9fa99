/*
 * Checks three parts of item content: how a graphic is scaled and placed in a frame by a fitting
 * rule, which graphic is drawn for a video that has a poster, and which MIME type a file name
 * gives. The fitting cases compare affine coefficients, and the poster cases look up pixel sizes
 * through a callback over a small table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "doc/item/content.hpp"
#include "doc/item/item.hpp"

namespace {

using namespace velmora_doc::item;
using velmora_geom::Affine;
using velmora_geom::Rect;

// The 200 by 100 graphic in a square frame of 100 leaves slack on one axis at a time, so each
// offset shows the alignment directly.
TEST(GraphicFitted, RulesAlignmentsAndCrops) {
    Graphic g;
    g.size = {200, 100};
    const Rect frame{0, 0, 100, 100};
    struct Case {
        Fitting rule;
        std::uint8_t align;
        std::array<double, 4> crop;
        std::optional<std::array<double, 6>> expected;
    };
    using A6 = std::array<double, 6>;
    // Fitting takes the smaller ratio, 0.5, giving 100 by 50; the 50 left over is split by row: 0,
    // 25 or 50. Filling takes the larger, 1, and centring the overflow of 100 gives -50. Alignment
    // counts row by row, so 4 is the centre. Crops of 10 widen the target to 120 by 120 from (-10,
    // -10): scale 0.6, height 60, y = -10 + 30 = 20.
    const Case cases[] = {
        {Fitting::FitProportionally, 4, {}, A6{0.5, 0, 0, 0.5, 0, 25}},
        {Fitting::FitProportionally, 0, {}, A6{0.5, 0, 0, 0.5, 0, 0}},
        {Fitting::FitProportionally, 8, {}, A6{0.5, 0, 0, 0.5, 0, 50}},
        {Fitting::FillProportionally, 4, {}, A6{1, 0, 0, 1, -50, 0}},
        {Fitting::FitContentToFrame, 4, {}, A6{0.5, 0, 0, 1, 0, 0}},
        {Fitting::None, 4, {}, std::nullopt},
        {Fitting::FitProportionally, 4, {10, 10, 10, 10}, A6{0.6, 0, 0, 0.6, -10, 20}},
        {Fitting::CenterContent, 4, {}, A6{1, 0, 0, 1, -50, 0}},
        {Fitting::CenterContent, 0, {}, A6{1, 0, 0, 1, 0, 0}},
        // Above 8: the bottom row, column n mod 3.
        {Fitting::FitProportionally, 9, {}, A6{0.5, 0, 0, 0.5, 0, 50}},
        {Fitting::FillProportionally, 11, {}, A6{1, 0, 0, 1, -100, 0}},
        // A crop that leaves no target area.
        {Fitting::FitProportionally, 4, {0, -50, 0, -50}, std::nullopt},
    };
    for (const Case& c : cases) {
        g.fit_align = c.align;
        g.crop = c.crop;
        const auto result = g.fitted(frame, c.rule);
        // Must stop the test on a mismatch, because the coefficients of both are read below.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << static_cast<int>(c.rule) << " " << int(c.align);
        if (!result) continue;
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(result->c[i], (*c.expected)[i], 1e-12) << i;
    }

    // "centerContent" keeps scale and rotation and moves the placed box only.
    g.fit_align = 4;
    g.crop = {};
    g.xf = Affine::from_coeffs(0, 1, -1, 0, 7, 7);  // a quarter turn: the box is 100 wide, 200 high
    const auto turned = g.fitted(frame, Fitting::CenterContent);
    ASSERT_TRUE(turned);
    // The turn maps the box to x from -100 to 0 and y from 0 to 200. Centring it on (50, 50) takes
    // a shift of (100, -50), whatever the old offset of 7 was.
    EXPECT_EQ(*turned, Affine::from_coeffs(0, 1, -1, 0, 100, -50));
}

TEST(GraphicFitted, NoResultWithoutExtentOrWhenNotFinite) {
    const Rect frame{0, 0, 100, 100};
    for (Fitting rule : {Fitting::FillProportionally, Fitting::FitProportionally, Fitting::FitContentToFrame,
                         Fitting::CenterContent}) {
        Graphic flat;
        flat.size = {0, 100};
        EXPECT_FALSE(flat.fitted(frame, rule)) << static_cast<int>(rule);
        Graphic g;
        g.size = {200, 100};
        EXPECT_FALSE(g.fitted({0, 0, 0, 100}, rule)) << static_cast<int>(rule);
        EXPECT_FALSE(g.fitted({0, 0, 100, -5}, rule)) << static_cast<int>(rule);
        // A scale or offset past the double range never reaches a graphic.
        g.crop = {1e308, 1e308, 1e308, 1e308};
        EXPECT_FALSE(g.fitted(frame, rule)) << static_cast<int>(rule);
    }
    Graphic tiny;
    // The smallest positive double: the extent is not zero, yet 100 divided by it overflows to
    // infinity.
    tiny.size = {5e-324, 5e-324};
    EXPECT_FALSE(tiny.fitted(frame, Fitting::FitContentToFrame));
}

TEST(DrawnGraphic, PosterStandsInWhenItsPixelSizeIsKnown) {
    Item video = Item::make(1, 1, Shape::Rectangle, {}).value();
    Graphic placed;
    placed.asset = 10;
    placed.size = {1920, 1080};
    placed.xf = Affine::from_coeffs(0.1, 0, 0, 0.1, 5, 5);
    placed.crop = {1, 2, 3, 4};
    placed.auto_fit = Fitting::FillProportionally;
    placed.fit_align = 2;
    video.content = placed;
    video.media = MediaOptions{.poster = 20};

    // Asset 21 is listed without a size and 99 is not listed; the callback answers both with no
    // value.
    const std::map<velmora_doc::ids::AssetId, std::optional<std::pair<std::uint32_t, std::uint32_t>>> assets{
        {10, std::pair{1920u, 1080u}}, {20, std::pair{640u, 360u}}, {21, std::nullopt}, {22, std::pair{0u, 0u}}};
    const AssetPixels pixels_of = [&](velmora_doc::ids::AssetId id) {
        auto it = assets.find(id);
        return it == assets.end() ? std::nullopt : it->second;
    };

    const auto poster = video.drawn_graphic(pixels_of);
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->asset, 20u);
    EXPECT_EQ(poster->size, (std::array<double, 2>{640, 360}));
    // The poster fills the box the video had: 1920 * 0.1 = 192 = 640 * 0.3, and 1080 * 0.1 = 108 =
    // 360 * 0.3. The offset stays at 5, 5.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(poster->xf.c[i], (std::array<double, 6>{0.3, 0, 0, 0.3, 5, 5})[i], 1e-12);
    EXPECT_EQ(poster->crop, placed.crop);
    EXPECT_EQ(poster->auto_fit, placed.auto_fit);
    EXPECT_EQ(poster->fit_align, placed.fit_align);

    // A poster of no known size, or missing, leaves the video's own graphic; a
    // zero pixel size counts as 1.
    video.media->poster = 21;
    EXPECT_EQ(video.drawn_graphic(pixels_of), placed);
    video.media->poster = 99;
    EXPECT_EQ(video.drawn_graphic(pixels_of), placed);
    video.media->poster = 22;
    EXPECT_EQ(video.drawn_graphic(pixels_of)->size, (std::array<double, 2>{1, 1}));
    video.media.reset();
    EXPECT_EQ(video.drawn_graphic(pixels_of), placed);

    // Without a graphic as content there is nothing to draw.
    video.content = Unassigned{};
    EXPECT_FALSE(video.drawn_graphic(pixels_of));
}

// The text after the last dot decides, in any letter case, and a name without a dot is taken as
// the extension itself. Nothing is trimmed, so a trailing space gives no type.
TEST(MediaMime, ByExtension) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Clip.MOV", "video/quicktime"}, {"a.b.webm", "video/webm"},  {"mp4", "video/mp4"},
        {"movie.", std::nullopt},        {"song.flac", std::nullopt}, {"/tmp/x.M4V", "video/mp4"},
        {"t.Ogg", "audio/ogg"},          {"t.oga", "audio/ogg"},      {"v.ogv", "video/ogg"},
        {"s.mp3", "audio/mpeg"},         {"s.m4a", "audio/mp4"},      {"s.WAV", "audio/wav"},
        {"s.aac", "audio/aac"},          {"", std::nullopt},          {"x.mp4 ", std::nullopt},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(media_mime(name), mime) << name;
}

}  // namespace
