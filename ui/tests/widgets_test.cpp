// The shared widgets: sizes, chips, textures and swatch colours, and a few
// widgets drawn on a real frame.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui-kit/tests/helpers.hpp"
#include "ui/tests/helpers.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace {

namespace widgets = velmora_ui::widgets;
using velmora_ui::kit::Color32;
using velmora_ui::kit::to_imgui;

TEST(WidgetSizes, ButtonPairAndIconToggle) {
    // Small sizes do not shrink in proportion: 100 gives 41, but 40 gives 25 where proportion
    // would give 16. Likewise 30 gives 17, and 16 gives 12 instead of 9.
    EXPECT_EQ(widgets::button_pair_width(100), 41);
    EXPECT_EQ(widgets::button_pair_width(40), 25);
    EXPECT_EQ(widgets::icon_toggle_icon_side(30), 17);
    EXPECT_EQ(widgets::icon_toggle_icon_side(16), 12);
}

// All four bytes of pixel i hold i modulo 256, so in a small image any byte tells which source
// pixel it was taken from. The width is widened before multiplying, so the size is not computed in
// 32 bits.
widgets::RgbaImage image_of(std::uint32_t width, std::uint32_t height) {
    widgets::RgbaImage image{width, height, {}};
    image.rgba.resize(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i / 4);
    return image;
}

TEST(WidgetTextures, FitTexture) {
    struct Case {
        std::uint32_t w, h, most, out_w, out_h;
    };
    // The longer side is cut to the limit and the other follows, rounded down: 1000 * 2048 / 5000
    // = 409.6 gives 409. When an image is scaled, no side falls below 1, so 1x10000 keeps its
    // width and 10x0 becomes 4x1. A limit of 0 acts as 1, and an empty image within the limit
    // stays empty.
    const Case cases[] = {{5000, 1000, 2048, 2048, 409}, {100, 50, 2048, 100, 50}, {1, 10000, 2048, 1, 2048},
                          {0, 0, 2048, 0, 0},             {10, 0, 4, 4, 1},          {3, 3, 0, 1, 1}};
    for (const Case& c : cases) {
        const widgets::RgbaImage fitted = widgets::fit_texture(image_of(c.w, c.h), c.most);
        EXPECT_EQ(fitted.width, c.out_w) << c.w << "x" << c.h;
        EXPECT_EQ(fitted.height, c.out_h) << c.w << "x" << c.h;
        EXPECT_EQ(fitted.rgba.size(), std::size_t{fitted.width} * fitted.height * 4);
    }
    // Nearest neighbour: pixel (x, y) of the half-size image is source pixel (2x, 2y).
    const widgets::RgbaImage half = widgets::fit_texture(image_of(8, 4), 4);
    ASSERT_EQ(half.width, 4U);
    // Pixel (3, 1) of the result is source pixel (6, 2), number 2 * 8 + 6 = 22, and the index is
    // multiplied by 4 to reach its first byte.
    EXPECT_EQ(half.rgba[(1 * 4 + 3) * 4], static_cast<std::uint8_t>(2 * 8 + 6));
    // A buffer shorter than its sides gives transparent pixels where it ends.
    widgets::RgbaImage short_buffer = image_of(4, 4);
    // Leaves the first two of four rows. In the 2x2 result, pixel 3 comes from source (2, 2),
    // number 10, which is past the 8 pixels left, so its alpha has to be 0.
    short_buffer.rgba.resize(8 * 4);
    const widgets::RgbaImage fitted = widgets::fit_texture(short_buffer, 2);
    EXPECT_EQ(fitted.rgba[3 * 4 + 3], 0);
    // load_texture hands the fitted image to the window.
    ui_test::TestFrame frame;
    // The test frame makes its handle from the 7 passed in and records the upload, whose size
    // matches the first case above.
    EXPECT_EQ(widgets::load_texture(frame, 7, image_of(5000, 1000)), 0x1000U + 7);
    ASSERT_EQ(frame.uploads.size(), 1U);
    EXPECT_EQ(frame.uploads[0].width, 2048U);
    EXPECT_EQ(frame.uploads[0].height, 409U);
}

TEST(WidgetSwatches, SwatchColors) {
    auto made = velmora_engine::Document::make(velmora_doc::build::NewDocument{});
    ASSERT_TRUE(made.has_value());
    velmora_engine::Document doc = std::move(*made);
    using velmora_color::Color;
    using velmora_color::swatch::Swatch;
    using velmora_color::swatch::SwatchValue;
    auto& list = doc.swatches.make_mut();
    list.push_back(Swatch{.name = "Ink", .value = {SwatchValue::Color{Color::cmyk(0, 0, 0, 1)}}});
    // A tint names its base swatch, so "Ink" has to be in the list for the lookup to find a
    // colour.
    list.push_back(Swatch{.name = "Ink 50", .value = {SwatchValue::Tint{"Ink", 0.5F}}});
    velmora_color::gradient::Gradient ramp;
    // The green stop in the middle is there to show that a chip takes the first and the last stop
    // alone.
    ramp.stops = {{0, Color::rgb(1, 0, 0)}, {0.5F, Color::rgb(0, 1, 0)}, {1, Color::rgb(0, 0, 1)}};
    list.push_back(Swatch{.name = "Ramp", .value = {SwatchValue::Gradient{ramp}}});

    // The swatch's own tint and the one passed in multiply: 0.5 * 0.5 leaves a quarter of the
    // black. The result is lighter but still opaque, as the alpha check confirms.
    const widgets::ChipColors tinted = widgets::swatch_colors(doc, "Ink 50", 0.5F);
    ASSERT_TRUE(tinted.solid.has_value());
    EXPECT_FALSE(tinted.gradient.has_value());
    EXPECT_EQ(tinted.solid->a, 255);
    // A quarter of black ink is a light grey.
    EXPECT_GT(tinted.solid->r, 150);
    const widgets::ChipColors full = widgets::swatch_colors(doc, "Ink", 1);
    ASSERT_TRUE(full.solid.has_value());
    EXPECT_LT(full.solid->r, tinted.solid->r);

    // Tint has no effect on a gradient: even at 0 its end colours stay at full strength.
    for (float tint : {0.0F, 0.5F, 1.0F}) {
        const widgets::ChipColors ramp_chip = widgets::swatch_colors(doc, "Ramp", tint);
        EXPECT_FALSE(ramp_chip.solid.has_value());
        ASSERT_TRUE(ramp_chip.gradient.has_value());
        EXPECT_EQ(ramp_chip.gradient->first, (Color32{255, 0, 0, 255}));
        EXPECT_EQ(ramp_chip.gradient->second, (Color32{0, 0, 255, 255}));
    }
    // A name that is not in the document and the swatch "None" give the same empty result, with
    // neither a solid colour nor a gradient.
    EXPECT_EQ(widgets::swatch_colors(doc, "Nobody", 1), widgets::ChipColors{});
    EXPECT_EQ(widgets::swatch_colors(doc, "None", 1), widgets::ChipColors{});
    // Half of 255 is 127.5, which rounds up to 128; values outside 0 to 1 are clamped to the ends.
    EXPECT_EQ(widgets::chip_byte(0.5F), 128);
    EXPECT_EQ(widgets::chip_byte(-1), 0);
    EXPECT_EQ(widgets::chip_byte(2), 255);
}

// Widgets painted inside a frame of a headless context.
struct WidgetFrame : ::testing::Test {
    kit_test::GuiContext gui;
    velmora_ui::theme::Tokens tokens = velmora_ui::theme::Tokens::for_brightness(velmora_ui::theme::Brightness::Dark);
    // The tokens applied here are the ones the tests look up colours in, so an expected colour
    // follows the theme instead of being written out.
    void SetUp() override { velmora_ui::theme::apply(gui.get(), tokens); }

    // Runs `draw` at (10, 10) of a window and returns the window's drawing.
    template <class Draw>
    ui_test::Drawn frame(Draw&& draw, ImVec2 pointer = ImVec2(390, 290)) {
        // Set before the frame begins, because ImGui works out what is hovered from the position
        // it finds at that moment. The default lies in the far corner of the 400 by 300 window,
        // away from the widgets.
        ImGui::GetIO().MousePos = pointer;
        gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(10, 10));
        draw();
        // Taken before End, while the window is still the current one whose draw list ImGui
        // returns.
        ui_test::Drawn drawn = ui_test::window_drawn(ImGui::GetWindowDrawList());
        ImGui::End();
        gui.end_frame();
        return drawn;
    }
};

// The box of the vertices in one colour.
std::array<float, 4> bounds_in(const ui_test::Drawn& drawn, ImU32 colour) {
    // The colour has to match exactly, alpha included, so the transparent outer vertices that
    // ImGui adds for smooth edges do not widen the box. The result reads left, top, right, bottom.
    ui_test::Drawn only;
    for (const ImDrawVert& v : drawn.vertices)
        if (v.col == colour) only.vertices.push_back(v);
    return only.bounds();
}

TEST_F(WidgetFrame, GradientChipStrips) {
    const widgets::ChipColors ramp{std::nullopt, std::pair(Color32{0, 0, 0, 255}, Color32{255, 255, 255, 255})};
    gui.begin_frame();
    const ui_test::Drawn drawn =
        ui_test::drawn_by([&](ImDrawList& list) { widgets::paint_chip(list, {0, 0, 120, 10}, ramp); });
    const auto strip0 = bounds_in(drawn, IM_COL32(0, 0, 0, 255));
    // The 120 points are split into 12 strips of 10, and strip 0 reaches half a point into the
    // next so that no gap shows between them.
    EXPECT_EQ(strip0[0], 0);
    EXPECT_EQ(strip0[2], 10.5F);
    // Strip i has the grey 255 * i / 11: strip 1 gives 23 and strip 11 the full 255, so both end
    // colours appear unmixed.
    const auto strip1 = bounds_in(drawn, IM_COL32(23, 23, 23, 255));
    EXPECT_EQ(strip1[0], 10);
    const auto strip11 = bounds_in(drawn, IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(strip11[0], 110);
    // An unknown swatch: the none chip, white with the red slash.
    const ui_test::Drawn none =
        ui_test::drawn_by([&](ImDrawList& list) { widgets::paint_chip(list, {0, 0, 20, 20}, {}); });
    EXPECT_TRUE(none.has_colour(IM_COL32(255, 255, 255, 255)));
    EXPECT_TRUE(none.has_colour(IM_COL32(0xE6, 0x1E, 0x1E, 255)));
    const ui_test::Drawn stroke = ui_test::drawn_by([&](ImDrawList& list) {
        widgets::paint_stroke_chip(list, {0, 0, 20, 20}, Color32{255, 0, 0, 255}, Color32{50, 50, 50, 255});
    });
    // The stroke chip is a 20-point square with a hole from 6 to 14, filled with the second colour
    // passed in.
    const auto hole = bounds_in(stroke, IM_COL32(50, 50, 50, 255));
    EXPECT_NEAR(hole[0], 6, 1e-4);
    EXPECT_NEAR(hole[2], 14, 1e-4);
}

TEST_F(WidgetFrame, SegmentedThirds) {
    const std::vector<std::string> items{"Left", "Centre", "Right"};
    const auto draw = [&] { widgets::segmented(items, 1, 120); };
    frame(draw);
    const ui_test::Drawn drawn = frame(draw);
    const auto selected = bounds_in(drawn, to_imgui(tokens.selected));
    // A width of 120 gives three segments of 40. The selected index 1 runs from 40 to 80, shifted
    // by the 10 at which the widget starts.
    EXPECT_NEAR(selected[0], 10 + 40, 0.01);
    EXPECT_NEAR(selected[2], 10 + 80, 0.01);
    // Separators are centred on 40 and 80; the frame's edges lie inside the widget.
    std::vector<float> separators;
    for (const ImDrawVert& v : drawn.vertices)
        if (v.col == to_imgui(tokens.control_border) && v.pos.y == 10 && std::abs(v.pos.x - 10 - 40) <= 0.5F)
            separators.push_back(v.pos.x);
    EXPECT_FALSE(separators.empty());
    // A click on the last segment answers its index.
    std::optional<std::size_t> clicked;
    const auto clicking = [&] {
        // Kept outside the draw call because the frames without a click answer nothing and would
        // otherwise wipe the index.
        if (auto got = widgets::segmented(items, 1, 120)) clicked = got;
    };
    // An ImGui click needs the button up, then down, then up again over the same item, hence three
    // frames. The pointer at 120 lies in the last segment, which runs from 90 to 130.
    ImGui::GetIO().MouseDown[0] = false;
    frame(clicking, ImVec2(120, 20));
    ImGui::GetIO().MouseDown[0] = true;
    frame(clicking, ImVec2(120, 20));
    ImGui::GetIO().MouseDown[0] = false;
    frame(clicking, ImVec2(120, 20));
    EXPECT_EQ(clicked, 2U);
    // An empty list draws the frame only and answers nothing.
    std::optional<std::size_t> empty = 0;
    const ui_test::Drawn frame_only = frame([&] { empty = widgets::segmented({}, 0, 120); });
    EXPECT_EQ(empty, std::nullopt);
    EXPECT_TRUE(frame_only.has_colour(to_imgui(tokens.control_border)));
}

TEST_F(WidgetFrame, SectionsAndToggles) {
    // Starts as false, so the true has to come from the call: a section without a title counts as
    // open.
    bool answer = false;
    frame([&] { answer = widgets::section(""); });
    EXPECT_TRUE(answer);
    // The icon of a 30-point toggle fills a 17-point square: the fallback square spans (4..16) of it.
    const auto toggled = [&] { widgets::icon_toggle_sized("no-such-icon", false, "", 30); };
    const ui_test::Drawn drawn = frame(toggled);
    const auto icon = bounds_in(drawn, to_imgui(tokens.icon));
    // The icon is drawn on a grid of 20 units, each 0.85 points here. Its square is centred in the
    // toggle, so it starts at 10 + 15 - 8.5 = 16.5, and the fallback's left edge falls near 16.5 +
    // 3.35 * 0.85 = 19.3.
    const float unit = 17.0F / 20;
    const float origin = 10 + 15 - 8.5F;
    EXPECT_NEAR(icon[0], origin + (4 - 0.65F) * unit, 1.0);  // anti-aliased fringe within a point
    EXPECT_NEAR(icon[2], origin + (16 + 0.65F) * unit, 1.0);
}

TEST_F(WidgetFrame, RuleLinkAndOptionsDots) {
    // The rule reaches 12 points past the region on either side.
    const ui_test::Drawn ruled = frame([] { widgets::rule(); });
    const auto line = bounds_in(ruled, to_imgui(tokens.rule));
    EXPECT_NEAR(line[0], 10 - 12, 0.01);
    EXPECT_NEAR(line[3] - line[1], 1.5F, 0.01);
    // A hovered link underlines in `text_strong` and asks for the pointing hand.
    const auto link = [] { widgets::link_label("Manual", 120); };
    // The first frame makes the window known to ImGui, which finds the hovered window among those
    // that already exist; the second frame is the one to examine.
    frame(link, ImVec2(20, 20));
    const ui_test::Drawn hovered = frame(link, ImVec2(20, 20));
    EXPECT_TRUE(hovered.has_colour(to_imgui(tokens.text_strong)));
    // The default pointer moves away from the link, so the muted colour returns.
    const ui_test::Drawn idle = frame(link);
    EXPECT_TRUE(idle.has_colour(to_imgui(tokens.text_muted)));
    // The options dots sit 26 to 4 points left of the row's right edge; hovered they show the tooltip.
    bool tooltip = false;
    const auto dots = [&] {
        widgets::more_options("de");
        // The tooltip is a window of its own under ImGui's internal name. It is looked up right
        // after the widget, and Active tells whether it was shown in this very frame, since the
        // window object outlives the tooltip.
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        tooltip = tip != nullptr && tip->Active;
    };
    // The row ends at the window's inner edge, so the padding comes off the 400 points. A pointer
    // 15 points left of that is the middle of the area from 26 to 4.
    const float right = 400 - ImGui::GetStyle().WindowPadding.x;
    frame(dots, ImVec2(right - 15, 17));
    const ui_test::Drawn shown = frame(dots, ImVec2(right - 15, 17));
    EXPECT_TRUE(tooltip);
    const auto circles = bounds_in(shown, to_imgui(tokens.text_strong));
    // The outer dots are centred 22 and 8 points left of the edge, and 1.9 is added on each side
    // for their radius.
    EXPECT_NEAR(circles[0], right - 26 + 4 - 1.9F, 0.6F);
    EXPECT_NEAR(circles[2], right - 26 + 18 + 1.9F, 0.6F);
}

TEST_F(WidgetFrame, CheckboxTogglesAndDropdownPicks) {
    bool flag = false;
    bool changed = false;
    // The call stands before the `||` so that the checkbox is drawn in every frame; the other way
    // round it would be skipped once `changed` is true.
    const auto draw = [&] { changed = widgets::checkbox(flag, "Hyphenate").changed || changed; };
    ImGui::GetIO().MouseDown[0] = false;
    frame(draw, ImVec2(15, 20));
    ImGui::GetIO().MouseDown[0] = true;
    frame(draw, ImVec2(15, 20));
    ImGui::GetIO().MouseDown[0] = false;
    // The frame that releases the button both flips the flag and draws the new state, so the mark
    // can be looked for in its drawing.
    const ui_test::Drawn checked = frame(draw, ImVec2(15, 20));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(checked.has_colour(to_imgui(tokens.panel)));  // the check mark

    const std::vector<std::string> items{"One", "Two", "Three"};
    std::optional<std::size_t> picked;
    const auto list = [&] {
        if (auto got = widgets::dropdown_list("One", items, 0, 100)) picked = got;
    };
    // Runs the same three frames as a click on the checkbox, with the list drawn in each so that
    // an open popup stays alive.
    const auto click_at = [&](ImVec2 at) {
        ImGui::GetIO().MouseDown[0] = false;
        frame(list, at);
        ImGui::GetIO().MouseDown[0] = true;
        frame(list, at);
        ImGui::GetIO().MouseDown[0] = false;
        frame(list, at);
    };
    click_at(ImVec2(50, 20));
    ImGuiWindow* popup = nullptr;
    // ImGui names popup windows with this prefix and an id, so the window is found by the prefix,
    // and Active leaves out popups that are no longer shown.
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && std::string_view(window->Name).starts_with("##Popup_")) popup = window;
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->Size.x, 100);
    const float row = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    // One row below the padding plus 2 points lands just inside the second row, so the pick is
    // index 1. The position is taken from the popup itself, since ImGui decides where it opens.
    click_at(ImVec2(popup->Pos.x + 20, popup->Pos.y + ImGui::GetStyle().WindowPadding.y + row + 2));
    EXPECT_EQ(picked, 1U);
}

}  // namespace
