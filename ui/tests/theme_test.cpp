/*
 * Checks brightness names, the token sets behind the levels, and the path from a chosen brightness
 * to the live ImGui style. A level comes in through parse_brightness, the stored UI state or the
 * window.brightness action. Tokens::for_brightness turns it into a token set, and theme::apply
 * stores that set for a context and writes it onto the ImGui style. The last test joins the steps:
 * the action only records the choice, and the next call of the app's logic brings the stored set
 * in line with it.
 */
#include <imgui.h>

#include "base/json/writer.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/state.hpp"
#include "ui/tests/helpers.hpp"
#include "ui/theme.hpp"

namespace {

using velmora_ui::theme::Brightness;
using velmora_ui::theme::Tokens;

// Reads the style of the current ImGui context, so a context must exist first. Packing the float
// channels into bytes allows an exact compare with a packed constant.
std::uint32_t style_u32(ImGuiCol col) { return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[col]); }

// Takes 0xRRGGBB and gives ImGui's packed form. ImGui's default layout keeps red in the lowest
// byte, so the plain constant would not compare equal.
std::uint32_t opaque(std::uint32_t rgb) { return velmora_ui::kit::to_imgui(velmora_ui::kit::Color32::rgb(rgb)); }

TEST(ThemeTest, BrightnessNamesParseInAnyCaseWithOneSpaceOrNone) {
    // Case is ignored and the one space may be left out, but a hyphen, a leading space, a doubled
    // space or no text at all gives no value.
    const std::pair<std::string_view, std::optional<Brightness>> cases[] = {
        {"HIGH CONTRAST", Brightness::HighContrast}, {"Medium Dark", Brightness::MediumDark},
        {"mediumLight", Brightness::MediumLight},    {"light", Brightness::Light},
        {"medium-dark", std::nullopt},                {"", std::nullopt},
        {" dark", std::nullopt},                      {"medium  dark", std::nullopt},
    };
    for (const auto& [text, wanted] : cases) EXPECT_EQ(velmora_ui::theme::parse_brightness(text), wanted) << text;
}

TEST(ThemeTest, TheUiStateWritesVariantNamesAndReadsOnlyThem) {
    velmora_ui::UiState state;
    state.brightness = Brightness::MediumLight;
    const auto text = velmora_ui::ui_state_text(state);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"brightness\": \"MediumLight\""), std::string::npos);
    // parse_brightness accepts this spelling, but the stored state does not: it needs the exact
    // `MediumLight` that the writer produced above.
    const auto wrong = velmora_ui::UiState::from_preferences_json(R"({"brightness": "mediumLight"})");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("unknown variant `mediumLight`"), std::string::npos) << wrong.error();
    EXPECT_NE(wrong.error().find("`HighContrast`"), std::string::npos) << wrong.error();
}

TEST(ThemeTest, TheBrightnessActionFallsBackToDark) {
    ui_test::Fixture f;
    for (const char* params : {"{}", R"({"brightness": 3})"}) {
        // The fixture is shared by both rounds, so each starts from Light with the flag down.
        // Otherwise the second round could pass on what the first one left behind.
        f.app.ui.brightness = Brightness::Light;
        f.app.theme_dirty = false;
        EXPECT_TRUE(f.app.run("window.brightness", ui_test::json(params)));
        EXPECT_EQ(f.app.ui.brightness, Brightness::Dark) << params;
        EXPECT_TRUE(f.app.theme_dirty);
    }
}

TEST(ThemeTest, TokenTablesHoldTheirFixedValues) {
    for (Brightness level : {Brightness::Dark, Brightness::MediumDark, Brightness::MediumLight, Brightness::Light,
                             Brightness::HighContrast}) {
        const Tokens tokens = Tokens::for_brightness(level);
        EXPECT_EQ(tokens.radius, 1);
        // High contrast counts as dark, so the flag is off for the two light levels only.
        EXPECT_EQ(tokens.dark, level != Brightness::MediumLight && level != Brightness::Light);
        EXPECT_EQ(tokens.overlay, (velmora_ui::kit::Color32{0x3F, 0x3F, 0x3F, 230}));
        EXPECT_EQ(tokens.color(30), velmora_ui::kit::Color32::rgb(0xFFFFFF));
    }
    const Tokens light = Tokens::for_brightness(Brightness::Light);
    EXPECT_EQ(light.panel, velmora_ui::kit::Color32::rgb(0xF0F0F0));
    EXPECT_EQ(light.canvas, velmora_ui::kit::Color32::rgb(0xD4D4D4));
    // The numbered lookup and the named field must agree: index 16 is the canvas color, here
    // 0xD4D4D4.
    EXPECT_EQ(light.color(16), light.canvas);
    EXPECT_EQ(Tokens::for_brightness(Brightness::MediumDark).canvas_alt, velmora_ui::kit::Color32::rgb(0x1F1F1F));
}

TEST(ThemeTest, ApplyStoresTheSetAndMapsItOntoTheStyle) {
    kit_test::GuiContext gui;
    ImGuiContext* context = gui.get();
    // Before any apply, readers get the Dark set.
    EXPECT_EQ(Tokens::get(context), Tokens::for_brightness(Brightness::Dark));
    // Text styles also work before any apply, with Heading as semibold 15.
    EXPECT_EQ(velmora_ui::theme::text_style(context, velmora_ui::theme::TextStyle::Heading),
              velmora_ui::theme::semibold(15));

    velmora_ui::theme::apply(context, Tokens::for_brightness(Brightness::Light));
    EXPECT_EQ(Tokens::get(context), Tokens::for_brightness(Brightness::Light));
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Button].w, 0.0F) << "a plain button has no fill";
    EXPECT_EQ(style_u32(ImGuiCol_FrameBg), opaque(0xFFFFFF)) << "a check box is filled with `field`";
    EXPECT_EQ(style_u32(ImGuiCol_Text), opaque(0x1E1E1E));
    EXPECT_EQ(style_u32(ImGuiCol_WindowBg), opaque(0xF0F0F0));
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FrameRounding, 1.0F);
    // Window corners get 4, while frames get 1, the same number as the token radius.
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 4.0F);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 6.0F);

    const velmora_ui::kit::FontId heading = velmora_ui::theme::text_style(context, velmora_ui::theme::TextStyle::Heading);
    EXPECT_EQ(heading.family, velmora_ui::kit::Family::named("semibold"));
    EXPECT_FLOAT_EQ(heading.size, 15.0F);
    EXPECT_FLOAT_EQ(velmora_ui::theme::text_style(context, velmora_ui::theme::TextStyle::Small).size, 10.0F);
    EXPECT_EQ(velmora_ui::theme::text_style(context, velmora_ui::theme::TextStyle::Monospace).family,
              velmora_ui::kit::Family::monospace());

    // A second apply on the same context replaces the Light values, so nothing from the first set
    // may linger.
    velmora_ui::theme::apply(context, Tokens::for_brightness(Brightness::HighContrast));
    EXPECT_EQ(style_u32(ImGuiCol_ButtonHovered), opaque(0x3D3D00));
    EXPECT_EQ(style_u32(ImGuiCol_TextSelectedBg), opaque(0xFFD600));
    // Fields the tokens leave alone come from the dark preset.
    ImGuiStyle dark;
    // Given a target, StyleColorsDark fills that separate style and leaves the context's own style
    // alone.
    ImGui::StyleColorsDark(&dark);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_PlotHistogram]),
              ImGui::ColorConvertFloat4ToU32(dark.Colors[ImGuiCol_PlotHistogram]));

    // Applying the same set twice gives the same style.
    const ImGuiStyle once = ImGui::GetStyle();
    velmora_ui::theme::apply(context, Tokens::for_brightness(Brightness::HighContrast));
    // A byte compare covers the whole style, so a step that added to a field or scaled it, instead
    // of setting it, would show here.
    EXPECT_EQ(std::memcmp(&once, &ImGui::GetStyle(), sizeof(ImGuiStyle)), 0);
}

TEST(ThemeTest, TheFrameLogicInstallsFontsAndAppliesTheTheme) {
    kit_test::GuiContext gui;
    ui_test::Fixture f;
    // Set directly and not through the action, so the first logic call has to pick it up by
    // itself.
    f.app.ui.brightness = Brightness::Light;
    f.app.logic(f.frame);
    EXPECT_TRUE(f.app.fonts_installed);
    EXPECT_EQ(f.app.font_language, "");
    EXPECT_FALSE(f.app.theme_dirty);
    EXPECT_EQ(Tokens::get(gui.get()), Tokens::for_brightness(Brightness::Light));
    const velmora_ui::kit::FontDefinitions* installed = velmora_ui::kit::font_definitions(gui.get());
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->family(velmora_ui::kit::Family::proportional())->front(), "ui");
    // While the system faces are missing, a later frame is asked for to look again.
    if (!f.app.fonts_complete) {
        // Whether the faces are complete depends on the machine, so the repaint is checked only
        // when some are missing.
        EXPECT_GT(f.frame.repaints, 0);
    }

    // A brightness change applies in the next frame; a language change installs again.
    EXPECT_TRUE(f.app.run("window.brightness", ui_test::json(R"({"brightness": "high contrast"})")));
    // No action runs for the language. One logic call has to handle both this change and the new
    // brightness.
    f.app.ui.language = "de";
    f.app.logic(f.frame);
    EXPECT_EQ(f.app.font_language, "de");
    EXPECT_EQ(Tokens::get(gui.get()), Tokens::for_brightness(Brightness::HighContrast));
    const auto& german = velmora_ui::i18n::code_points("de");
    EXPECT_EQ(velmora_ui::kit::font_definitions(gui.get())->code_points, german);
}

}  // namespace
