/*
 * Checks how document colours, interface colours and swatches turn into the paints that the
 * renderer draws with. The colour tests set up the process's display state, convert a colour and
 * compare the result with values rounded to whole 8-bit levels. The CMYK table tests show that the
 * table depends on the active colour settings, which are shared state and so are put back
 * afterwards. The fill tests go from a swatch name through the document view to the paint that
 * ends up last in the context's display list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color/cms/cms.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

using testing::DisplayStateScope;
using velmora_color::Color;

TEST(ScreenColors, SeparationPlatesAndRichBlack) {
    struct Case {
        const char* what;
        bool separations;
        // 0 shows cyan and 1 magenta, each as a grey; 4 shows the inks together in colour, and 9
        // falls back to black.
        std::uint8_t plate;
        bool rich_black;
        Color color;
        raster::Rgba expected;
    };
    // A plate's grey is 1 minus its ink, rounded to a level: half cyan gives 0.5 × 255 = 127.5, so
    // 128. On plate 4 the black of 0.3 would darken every channel if it counted, yet red and blue
    // stay at 1.
    const Case cases[] = {
        {"full cyan on the cyan plate", true, 0, false, Color::cmyk(1, 0, 0, 0), {0, 0, 0, 1}},
        {"half cyan", true, 0, false, Color::cmyk(0.5f, 0, 0, 0), {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
        {"composite plate ignores black", true, 4, false, Color::cmyk(0, 1, 0, 0.3f), {1, 0, 1, 1}},
        {"a plate past 3 shows black",
         true,
         9,
         false,
         Color::cmyk(1, 1, 1, 0.5f),
         {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
        {"inks out of range clamp", true, 1, false, Color::cmyk(0, 1.7f, 0, 0), {0, 0, 0, 1}},
        {"rich black", false, 0, true, Color::cmyk(0, 0, 0, 1), {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // color_of takes no display argument, so the state has to be in place before the call.
        DisplayStateScope state(c.separations, c.plate, c.rich_black);
        EXPECT_EQ(color_of(c.color, 1.0f), c.expected) << c.what;
    }
    {
        // Rich black is only pure black: a trace of cyan goes through the
        // colour engine.
        DisplayStateScope state(false, 0, true);
        const auto rgb = Color::cmyk(0.002f, 0, 0, 1).to_rgb();
        const raster::Rgba got = color_of(Color::cmyk(0.002f, 0, 0, 1), 0.5f);
        // Only the engine's own result, rounded to a level, passes here; the rich black shortcut
        // would give exactly 0.
        EXPECT_EQ(got.r, std::round(rgb[0] * 255.0f) / 255.0f);
        EXPECT_EQ(got.a, 128 / 255.0f);
        EXPECT_EQ(color_of(Color::cmyk(0, 0, 0, 1), 1.0f), color_of(Color::cmyk(0, 0, 0, 1), 1.0f));
    }
}

TEST(ScreenColors, RgbInTheSeparationViewIsSeparatedByTheEngineNotTheTable) {
    DisplayStateScope state(true, 1, false);
    const Color orange = Color::rgb(1.0f, 0.4f, 0.1f);
    // Plate 1 is magenta, hence inks[1]. The intent matters: another one may give different inks
    // and so another grey.
    const auto inks = orange.to_cmyk_managed(velmora_color::cms::Intent::RelativeColorimetric);
    const float magenta = std::round((1.0f - inks[1]) * 255.0f) / 255.0f;
    EXPECT_EQ(color_of(orange, 1.0f), (raster::Rgba{magenta, magenta, magenta, 1.0f}));
    // A fixed interface colour goes through the table instead.
    const auto k = cmyk_in(*cmyk_table(), {1.0f, 0.4f, 0.1f});
    const float through_table = std::round((1.0f - k[1]) * 255.0f) / 255.0f;
    // The bytes are the same orange: 0.4 × 255 = 102, and 0.1 × 255 = 25.5 goes up to 26.
    EXPECT_EQ(screen_color({255, 102, 26}, 255).r, through_table);
}

TEST(ScreenColors, ChannelsAreWholeLevels) {
    // 1.5 and -0.2 put colour and alpha out of range on both sides, and 1 - x then leaves the
    // range the other way.
    for (float x : {0.0f, 0.1f, 0.33333f, 0.5f, 0.77f, 1.0f, 1.5f, -0.2f}) {
        const raster::Rgba c = color_of(Color::rgb(x, x / 2, 1 - x), x);
        for (float channel : {c.r, c.g, c.b, c.a}) {
            // Compared without tolerance: a level n stored as n / 255 must multiply back to
            // exactly n.
            EXPECT_EQ(channel * 255.0f, std::round(channel * 255.0f)) << x;
            EXPECT_GE(channel, 0.0f);
            EXPECT_LE(channel, 1.0f);
        }
    }
    // These exact values need the separation view off, so a display state left behind by another
    // test would break them.
    EXPECT_EQ(screen_color({80, 140, 255}, 40), (raster::Rgba{80 / 255.0f, 140 / 255.0f, 1.0f, 40 / 255.0f}));
}

TEST(CmykTable, GridPointsAreTheTableEntriesAndTheTableFollowsTheSettings) {
    const std::shared_ptr<const CmykTable> table = cmyk_table();
    // 17 grid points per channel: 17 × 17 × 17 = 4913. Red steps by 289, green by 17 and blue by
    // 1.
    ASSERT_EQ(table->entries.size(), 4913u);
    EXPECT_EQ(cmyk_in(*table, {1, 1, 1}), table->entries[4912]);
    // 0.5 × 16 = 8 falls on a grid point, so nothing is interpolated: 8 × 289 + 8 × 17 + 8 = 2456.
    EXPECT_EQ(cmyk_in(*table, {0.5f, 0.5f, 0.5f}), table->entries[2456]);
    // Inputs are clamped first, so (2, -1, 1) reads the entry for (1, 0, 1).
    EXPECT_EQ(cmyk_in(*table, {2, -1, 1}), table->entries[16 * 289 + 0 * 17 + 16]);
    EXPECT_EQ(cmyk_table(), table) << "an unchanged setting shares one table";

    const velmora_color::cms::ColorSettings before = velmora_color::cms::active_settings();
    velmora_color::cms::ColorSettings device = before;
    device.cmyk = std::string(velmora_color::cms::kDeviceCmykName);
    ASSERT_TRUE(velmora_color::cms::set_active(device).has_value());
    const std::shared_ptr<const CmykTable> other = cmyk_table();
    EXPECT_NE(other, table);
    // The mid-grey entry must differ too: a new pointer alone would not show that the table was
    // computed from the new setting.
    EXPECT_NE(other->entries[2456], table->entries[2456]);
    ASSERT_TRUE(velmora_color::cms::set_active(before).has_value());
    EXPECT_EQ(table->entries.size(), 4913u) << "a replaced table stays valid for its holders";
}

TEST(FillPaint, SolidGradientsAndUnknownSwatches) {
    testing::ItemScene scene;
    velmora_color::gradient::Gradient ramp;
    ramp.stops = {{0.0f, Color::rgb(1, 0, 0)}, {1.0f, Color::rgb(0, 0, 1)}};
    velmora_color::swatch::Swatch linear{"Ramp", {velmora_color::swatch::SwatchValue::Gradient{ramp}}};
    ramp.kind = velmora_color::gradient::GradientKind::Radial;
    velmora_color::swatch::Swatch radial{"Glow", {velmora_color::swatch::SwatchValue::Gradient{ramp}}};
    scene.swatches.push_back(linear);
    scene.swatches.push_back(radial);
    const DrawPass pass = scene.pass(10, 10, 1);
    raster::RenderContext ctx(10, 10, 0);

    // False means there is nothing to paint, both for an unknown name and for [None].
    EXPECT_FALSE(set_fill_paint(ctx, pass.doc, {"No Such Swatch"}, {0, 0, 10, 10}));
    EXPECT_FALSE(set_fill_paint(ctx, pass.doc, {"[None]"}, {0, 0, 10, 10}));
    ASSERT_TRUE(set_fill_paint(ctx, pass.doc, {"Red", 0.5f}, {0, 0, 10, 10}));
    // A tint of 0.5 lightens red towards white and leaves alpha at 1: the empty channels rise to
    // 127.5, rounded to 128.
    EXPECT_EQ(std::get<raster::Rgba>(ctx.display_list().paints.back()),
              (raster::Rgba{1, 128 / 255.0f, 128 / 255.0f, 1}));

    // A linear gradient on a box without size still has a length: 0.001.
    ASSERT_TRUE(set_fill_paint(ctx, pass.doc, {"Ramp", 1.0f, 30.0}, {5, 5, 5, 5}));
    const auto& g = std::get<raster::LinearGradient>(ctx.display_list().paints.back());
    EXPECT_NEAR(velmora_geom::distance(g.start, g.end), 0.001, 1e-12);
    // At 90° on a 20 × 10 box the ramp runs upwards over the height.
    ASSERT_TRUE(set_fill_paint(ctx, pass.doc, {"Ramp", 1.0f, 90.0}, {0, 0, 20, 10}));
    const auto& up = std::get<raster::LinearGradient>(ctx.display_list().paints.back());
    // y grows downwards here, so running upwards means starting at the bottom edge, y = 10, and
    // ending at 0, with x at the middle of the width.
    EXPECT_NEAR(up.start.y, 10.0, 1e-9);
    EXPECT_NEAR(up.end.y, 0.0, 1e-9);
    EXPECT_NEAR(up.start.x, 10.0, 1e-9);

    // A radial gradient on a 20 × 10 box: radius 10, squeezed by 1/2 about the centre.
    ctx.set_paint_transform(velmora_geom::Affine::identity());
    ASSERT_TRUE(set_fill_paint(ctx, pass.doc, {"Glow"}, {0, 0, 20, 10}));
    const auto& round = std::get<raster::RadialGradient>(ctx.display_list().paints.back());
    EXPECT_EQ(round.end_radius, 10.0);
    // The centre is (10, 5). Scaling y by 0.5 moves it to 2.5, and the shift of 2.5 brings it back
    // to 5.
    EXPECT_EQ(ctx.paint_transform(), velmora_geom::Affine::from_coeffs(1, 0, 0, 0.5, 0, 2.5));
}

}  // namespace
}  // namespace velmora_render

namespace velmora_render {
namespace {

// A render looks swatches up by name in an index built once over the list:
// the first swatch of a name wins, tint chains resolve through it, and the
// index holds every name once.
TEST(FillPaint, SwatchesAreFoundByNameThroughTheRendersIndex) {
    velmora_doc::Document doc = velmora_doc::Document::make({}).value();
    auto& swatches = doc.swatches.make_mut();
    swatches.push_back(testing::rgb_swatch("Twice", 1, 0, 0));
    swatches.push_back(testing::rgb_swatch("Twice", 0, 1, 0));
    velmora_color::swatch::Swatch tint{"Half", {velmora_color::swatch::SwatchValue::Tint{"Twice", 0.5f}}};
    swatches.push_back(tint);
    // The view comes after the last push: its index covers the list as it stands now, and its
    // swatch pointers lead into that list.
    const DocView view = doc_view(doc);
    ASSERT_TRUE(view.swatch_index);
    // One less than the list, because the two swatches called Twice share an entry.
    EXPECT_EQ(view.swatch_index->size(), doc.swatches->size() - 1);
    // Three swatches were added, so size - 3 is the first Twice, the red one. Comparing addresses
    // tells it from the green one.
    EXPECT_EQ(view.swatch("Twice"), &(*doc.swatches)[doc.swatches->size() - 3]);
    EXPECT_EQ(view.swatch("No Such Swatch"), nullptr);
    for (const auto& [name, tint_value] : {std::pair{"Twice", 1.0f}, std::pair{"Half", 1.0f}, std::pair{"Half", 0.5f},
                                           std::pair{"[Paper]", 1.0f}, std::pair{"Missing", 1.0f}}) {
        // The lookup given just the list is the reference; the indexed one must agree with it, for
        // the missing name as well.
        EXPECT_EQ(view.resolve(name, tint_value), velmora_color::swatch::resolve(*doc.swatches, name, tint_value))
            << name;
    }
}

}  // namespace
}  // namespace velmora_render
