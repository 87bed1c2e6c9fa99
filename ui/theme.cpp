/*
 * Holds the colour sets for the five interface brightness levels and puts a chosen one into an
 * ImGui context. A brightness name is parsed to a level, the level picks a token set, and applying
 * that set stores it in the context along with the text styles, then rewrites the context's ImGui
 * style. Drawing code later reads tokens and fonts back from the same context. Until a set has
 * been applied, those reads fall back to the Dark set and the built-in text styles, so lookups
 * work in any order.
 */
#include "ui/theme.hpp"

#include <imgui.h>

#include <array>
#include <utility>

#include "ui-kit/context.hpp"

namespace velmora_ui::theme {
namespace {

// The context slot of the applied token set: the null id.
constexpr std::string_view kTokensId = "";
// Storing and looking up the text styles must use the same id, or the lookup silently falls back
// to the built-in table.
constexpr std::string_view kTextStylesId = "velmora.theme.text-styles";

// The position in this array is the numeric value of the Brightness level, so the rows must stay
// in the order of that enum. The first row, Dark, doubles as the fallback for unknown levels and
// for contexts without a theme. HighContrast also counts as dark, which decides the ImGui base
// palette it starts from.
constexpr std::array<Tokens, 5> kTokenSets = {{
    // Dark
    Tokens{
        .chrome = Color32::rgb(0x262626),
        .panel = Color32::rgb(0x323232),
        .panel_alt = Color32::rgb(0x282828),
        .field = Color32::rgb(0x1F1F1F),
        .swatch_border = Color32::rgb(0x4A4A4A),
        .divider = Color32::rgb(0x1E1E1E),
        .text = Color32::rgb(0xD8D8D8),
        .text_strong = Color32::rgb(0xF2F2F2),
        .text_muted = Color32::rgb(0xA3A3A3),
        .text_disabled = Color32::rgb(0x6A6A6A),
        .icon = Color32::rgb(0xC8C8C8),
        .hover = Color32::rgb(0x424242),
        .pressed = Color32::rgb(0x1B1B1B),
        .accent = Color32::rgb(0x378EF0),
        .selection = Color32::rgb(0x1473E6),
        .selection_soft = Color32::rgb(0x2D4F7C),
        .canvas = Color32::rgb(0x232323),
        .canvas_alt = Color32::rgb(0x2E2E2E),
        .canvas_mark = Color32::rgb(0x9A9A9A),
        .panel_deep = Color32::rgb(0x262626),
        .cell = Color32::rgb(0x404040),
        .chrome_border = Color32::rgb(0x1E1E1E),
        .control_border = Color32::rgb(0x5A5A5A),
        .selected = Color32::rgb(0x1B1B1B),
        .selected_border = Color32::rgb(0x3A3A3A),
        .canvas_text = Color32::rgb(0xD8D8D8),
        .rule = Color32::rgb(0x282828),
        .tab = Color32::rgb(0x282828),
        .success = Color32::rgb(0x00C853),
        .overlay = {0x3F, 0x3F, 0x3F, 230},
        .on_accent = Color32::rgb(0xFFFFFF),
        .radius = 1,
        .dark = true,
    },
    // MediumDark
    Tokens{
        .chrome = Color32::rgb(0x535353),
        .panel = Color32::rgb(0x535353),
        .panel_alt = Color32::rgb(0x424242),
        .field = Color32::rgb(0x454545),
        .swatch_border = Color32::rgb(0x747474),
        .divider = Color32::rgb(0x4B4B4B),
        .text = Color32::rgb(0xFFFFFF),
        .text_strong = Color32::rgb(0xFFFFFF),
        .text_muted = Color32::rgb(0xB0B0B0),
        .text_disabled = Color32::rgb(0x8A8A8A),
        .icon = Color32::rgb(0xC2C2C2),
        .hover = Color32::rgb(0x606060),
        .pressed = Color32::rgb(0x303030),
        .accent = Color32::rgb(0x378EF0),
        .selection = Color32::rgb(0x1473E6),
        .selection_soft = Color32::rgb(0x4A6A92),
        .canvas = Color32::rgb(0x5E5E5E),
        .canvas_alt = Color32::rgb(0x1F1F1F),
        .canvas_mark = Color32::rgb(0x858585),
        .panel_deep = Color32::rgb(0x424242),
        .cell = Color32::rgb(0x535353),
        .chrome_border = Color32::rgb(0x383838),
        .control_border = Color32::rgb(0x747474),
        .selected = Color32::rgb(0x303030),
        .selected_border = Color32::rgb(0x565656),
        .canvas_text = Color32::rgb(0xFFFFFF),
        .rule = Color32::rgb(0x4B4B4B),
        .tab = Color32::rgb(0x424242),
        .success = Color32::rgb(0x00C853),
        .overlay = {0x3F, 0x3F, 0x3F, 230},
        .on_accent = Color32::rgb(0xFFFFFF),
        .radius = 1,
        .dark = true,
    },
    // MediumLight
    Tokens{
        .chrome = Color32::rgb(0xA8A8A8),
        .panel = Color32::rgb(0xB8B8B8),
        .panel_alt = Color32::rgb(0xAAAAAA),
        .field = Color32::rgb(0xD6D6D6),
        .swatch_border = Color32::rgb(0x8C8C8C),
        .divider = Color32::rgb(0x9C9C9C),
        .text = Color32::rgb(0x1E1E1E),
        .text_strong = Color32::rgb(0x000000),
        .text_muted = Color32::rgb(0x3C3C3C),
        .text_disabled = Color32::rgb(0x7A7A7A),
        .icon = Color32::rgb(0x2A2A2A),
        .hover = Color32::rgb(0xC8C8C8),
        .pressed = Color32::rgb(0x9A9A9A),
        .accent = Color32::rgb(0x378EF0),
        .selection = Color32::rgb(0x1473E6),
        .selection_soft = Color32::rgb(0x8EB2E0),
        .canvas = Color32::rgb(0xA0A0A0),
        .canvas_alt = Color32::rgb(0xC0C0C0),
        .canvas_mark = Color32::rgb(0x3A3A3A),
        .panel_deep = Color32::rgb(0xA6A6A6),
        .cell = Color32::rgb(0xB8B8B8),
        .chrome_border = Color32::rgb(0x8C8C8C),
        .control_border = Color32::rgb(0x7A7A7A),
        .selected = Color32::rgb(0x9A9A9A),
        .selected_border = Color32::rgb(0x8A8A8A),
        .canvas_text = Color32::rgb(0x1E1E1E),
        .rule = Color32::rgb(0x9C9C9C),
        .tab = Color32::rgb(0xA6A6A6),
        .success = Color32::rgb(0x00C853),
        .overlay = {0x3F, 0x3F, 0x3F, 230},
        .on_accent = Color32::rgb(0xFFFFFF),
        .radius = 1,
        .dark = false,
    },
    // Light
    Tokens{
        .chrome = Color32::rgb(0xE4E4E4),
        .panel = Color32::rgb(0xF0F0F0),
        .panel_alt = Color32::rgb(0xE2E2E2),
        .field = Color32::rgb(0xFFFFFF),
        .swatch_border = Color32::rgb(0xB4B4B4),
        .divider = Color32::rgb(0xD0D0D0),
        .text = Color32::rgb(0x1E1E1E),
        .text_strong = Color32::rgb(0x000000),
        .text_muted = Color32::rgb(0x555555),
        .text_disabled = Color32::rgb(0x9A9A9A),
        .icon = Color32::rgb(0x2C2C2C),
        .hover = Color32::rgb(0xDDDDDD),
        .pressed = Color32::rgb(0xCFCFCF),
        .accent = Color32::rgb(0x378EF0),
        .selection = Color32::rgb(0x1473E6),
        .selection_soft = Color32::rgb(0xC4DBF7),
        .canvas = Color32::rgb(0xD4D4D4),
        .canvas_alt = Color32::rgb(0xF2F2F2),
        .canvas_mark = Color32::rgb(0x4A4A4A),
        .panel_deep = Color32::rgb(0xDCDCDC),
        .cell = Color32::rgb(0xF0F0F0),
        .chrome_border = Color32::rgb(0xC4C4C4),
        .control_border = Color32::rgb(0xA8A8A8),
        .selected = Color32::rgb(0xCFCFCF),
        .selected_border = Color32::rgb(0xBDBDBD),
        .canvas_text = Color32::rgb(0x1E1E1E),
        .rule = Color32::rgb(0xD0D0D0),
        .tab = Color32::rgb(0xE2E2E2),
        .success = Color32::rgb(0x00C853),
        .overlay = {0x3F, 0x3F, 0x3F, 230},
        .on_accent = Color32::rgb(0xFFFFFF),
        .radius = 1,
        .dark = false,
    },
    // HighContrast
    Tokens{
        .chrome = Color32::rgb(0x000000),
        .panel = Color32::rgb(0x000000),
        .panel_alt = Color32::rgb(0x000000),
        .field = Color32::rgb(0x000000),
        .swatch_border = Color32::rgb(0xFFFFFF),
        .divider = Color32::rgb(0xFFFFFF),
        .text = Color32::rgb(0xFFFFFF),
        .text_strong = Color32::rgb(0xFFFFFF),
        .text_muted = Color32::rgb(0xE6E6E6),
        .text_disabled = Color32::rgb(0xA0A0A0),
        .icon = Color32::rgb(0xFFFFFF),
        .hover = Color32::rgb(0x3D3D00),
        .pressed = Color32::rgb(0x5C5C00),
        .accent = Color32::rgb(0xFFEB3B),
        .selection = Color32::rgb(0xFFD600),
        .selection_soft = Color32::rgb(0x5C5C00),
        .canvas = Color32::rgb(0x1A1A1A),
        .canvas_alt = Color32::rgb(0x000000),
        .canvas_mark = Color32::rgb(0xFFFFFF),
        .panel_deep = Color32::rgb(0x000000),
        .cell = Color32::rgb(0x000000),
        .chrome_border = Color32::rgb(0xFFFFFF),
        .control_border = Color32::rgb(0xFFFFFF),
        .selected = Color32::rgb(0x5C5C00),
        .selected_border = Color32::rgb(0xFFEB3B),
        .canvas_text = Color32::rgb(0xFFFFFF),
        .rule = Color32::rgb(0xFFFFFF),
        .tab = Color32::rgb(0x000000),
        .success = Color32::rgb(0x00C853),
        .overlay = {0x3F, 0x3F, 0x3F, 230},
        .on_accent = Color32::rgb(0xFFFFFF),
        .radius = 1,
        .dark = true,
    },
}};

using TextStyleTable = std::array<kit::FontId, 5>;

// The rows are picked by the numeric value of TextStyle, so their order must follow that enum. The
// second and third rows are equal today but remain separate entries, so either can change alone.
TextStyleTable text_style_table() {
    return {{
        {10.0F, kit::Family::proportional()},
        {11.0F, kit::Family::proportional()},
        {11.0F, kit::Family::proportional()},
        {11.5F, kit::Family::monospace()},
        semibold(15.0F),
    }};
}

// ImGui styles keep colours as floats from 0 to 1, so each 8-bit channel is divided by 255: the
// Dark panel's 0x32 is 50, which gives about 0.196.
ImVec4 style_color(Color32 color) { return ImGui::ColorConvertU32ToFloat4(kit::to_imgui(color)); }

// ImGui's style calls act on one global current context. This guard makes another context current
// for a scope and puts the earlier one back however the scope is left.
class ThemeContextSwap {
public:
    // The earlier context is read in the initializer list, before the body replaces it; the other
    // way round there would be nothing to go back to.
    explicit ThemeContextSwap(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ThemeContextSwap() { ImGui::SetCurrentContext(previous_); }
    // A copy would restore the earlier context a second time, possibly after someone else had
    // changed it.
    ThemeContextSwap(const ThemeContextSwap&) = delete;
    ThemeContextSwap& operator=(const ThemeContextSwap&) = delete;

private:
    // Not owned, and null when no context was current; ImGui accepts null when it is set back.
    ImGuiContext* previous_;
};

}  // namespace

// Accepts the two-word levels with or without a space, in any mix of ASCII case. Nothing is
// trimmed, so " dark" or a doubled inner space gives no value.
std::optional<Brightness> parse_brightness(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, Brightness>, 8> kNames = {{
        {"dark", Brightness::Dark},
        {"mediumdark", Brightness::MediumDark},
        {"medium dark", Brightness::MediumDark},
        {"mediumlight", Brightness::MediumLight},
        {"medium light", Brightness::MediumLight},
        {"light", Brightness::Light},
        {"highcontrast", Brightness::HighContrast},
        {"high contrast", Brightness::HighContrast},
    }};
    std::string lower(text);
    // Shifts only A to Z, so the result doesn't depend on the locale: "Medium Dark" becomes
    // "medium dark", and other bytes stay as they are.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [name, level] : kNames)
        if (name == lower) return level;
    return std::nullopt;
}

Tokens Tokens::for_brightness(Brightness brightness) {
    const auto index = static_cast<std::size_t>(brightness);
    // A value outside the enum falls back to Dark instead of reading past the array. A negative
    // one becomes a huge index in the cast, so the same test catches it.
    return index < kTokenSets.size() ? kTokenSets[index] : kTokenSets[0];
}

// Returns a copy, so changing the result doesn't change the context's theme; that takes another
// apply.
Tokens Tokens::get(ImGuiContext* context) {
    if (const Tokens* stored = kit::find_context_value<Tokens>(context, kTokensId)) return *stored;
    return kTokenSets[0];
}

// Gives access by number, so code can walk through all the colours. The numbers follow the field
// order of Tokens: 0 is chrome, 6 is text and 30 is on_accent.
Color32 Tokens::color(std::size_t index) const {
    // The pointers refer to this object's own fields and live only for the call. A new colour
    // field needs an entry here too, at its own place, because inserting one shifts every later
    // number.
    const std::array<const Color32*, kColorCount> all = {
        &chrome,         &panel,    &panel_alt,      &field,          &swatch_border,   &divider,
        &text,           &text_strong, &text_muted,  &text_disabled,  &icon,            &hover,
        &pressed,        &accent,   &selection,      &selection_soft, &canvas,          &canvas_alt,
        &canvas_mark,    &panel_deep, &cell,         &chrome_border,  &control_border,  &selected,
        &selected_border, &canvas_text, &rule,       &tab,            &success,         &overlay,
        &on_accent};
    // An index past the end gives a default Color32 instead of failing.
    return index < all.size() ? *all[index] : Color32{};
}

kit::FontId semibold(float size) { return {size, kit::Family::named("semibold")}; }

// The style must be one of the enum values that have a row in the table, since its number is used
// directly as the index.
kit::FontId text_style(ImGuiContext* context, TextStyle style) {
    const auto index = static_cast<std::size_t>(style);
    // Prefers the table stored by apply. The fallback below builds the same table anew, so text
    // measured before the first apply uses the same fonts.
    if (const auto* table = kit::find_context_value<TextStyleTable>(context, kTextStylesId))
        return (*table)[index];
    return text_style_table()[index];
}

// Can be called again at any time to change themes: the stored values are overwritten, and the
// ImGui colours are rebuilt from a base palette, so no colour of the earlier theme lingers.
void apply(ImGuiContext* context, const Tokens& tokens) {
    // Both stores name their context explicitly, so they can come before the swap; the ImGui calls
    // further down can't.
    kit::context_value<Tokens>(context, kTokensId) = tokens;
    kit::context_value<TextStyleTable>(context, kTextStylesId) = text_style_table();

    // Must stay alive until the function returns, because both GetStyle calls below have to reach
    // the given context and not the caller's.
    ThemeContextSwap swap(context);
    ImGuiStyle style;
    // The base palette supplies the ImGui colours that aren't set below, such as the scroll bars,
    // so they suit a dark or light theme.
    if (tokens.dark) {
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    // A reference to the live style, which stays unchanged until the last statement, so the sizes
    // copied from it are the current ones.
    const ImGuiStyle& previous = ImGui::GetStyle();
    // Sizes stay as the context had them, apart from those set below.
    ImVec4 colors[ImGuiCol_COUNT];
    // The palette is set aside because the next assignment replaces the whole style, colours
    // included. Copying it back afterwards leaves new colours on the old sizes.
    std::copy(std::begin(style.Colors), std::end(style.Colors), std::begin(colors));
    style = previous;
    std::copy(std::begin(colors), std::end(colors), std::begin(style.Colors));

    // An alias into the new style, not a copy. These entries have to be written after the palette
    // is copied back, or it would overwrite them.
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = style_color(tokens.text);
    c[ImGuiCol_WindowBg] = style_color(tokens.panel);
    c[ImGuiCol_ChildBg] = style_color(tokens.panel);
    c[ImGuiCol_PopupBg] = style_color(tokens.panel);
    c[ImGuiCol_MenuBarBg] = style_color(tokens.panel);
    c[ImGuiCol_TitleBg] = style_color(tokens.panel);
    c[ImGuiCol_TitleBgActive] = style_color(tokens.panel);
    c[ImGuiCol_TitleBgCollapsed] = style_color(tokens.panel);
    c[ImGuiCol_Border] = style_color(tokens.divider);
    c[ImGuiCol_Separator] = style_color(tokens.divider);
    // Inactive widgets fill with `field` (check boxes, fields); plain buttons have no fill.
    c[ImGuiCol_FrameBg] = style_color(tokens.field);
    c[ImGuiCol_FrameBgHovered] = style_color(tokens.hover);
    c[ImGuiCol_FrameBgActive] = style_color(tokens.pressed);
    // Zero alpha hides the button's fill at rest, while the hovered and active colours still show.
    c[ImGuiCol_Button] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ButtonHovered] = style_color(tokens.hover);
    c[ImGuiCol_ButtonActive] = style_color(tokens.pressed);
    // Open widgets (menus, combo boxes) and hovered rows.
    c[ImGuiCol_Header] = style_color(tokens.hover);
    c[ImGuiCol_HeaderHovered] = style_color(tokens.hover);
    c[ImGuiCol_HeaderActive] = style_color(tokens.pressed);
    c[ImGuiCol_CheckMark] = style_color(tokens.text);
    c[ImGuiCol_SliderGrab] = style_color(tokens.text);
    c[ImGuiCol_SliderGrabActive] = style_color(tokens.text_strong);
    c[ImGuiCol_TextSelectedBg] = style_color(tokens.selection);
    c[ImGuiCol_TableRowBgAlt] = style_color(tokens.panel_alt);
    // Black at 90 of 255, about 35 percent opaque, the same in every theme.
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 90.0F / 255.0F);

    // The token radius rounds the small controls and child areas. Windows and popups keep a fixed
    // 4 below, whatever the tokens say.
    const auto radius = static_cast<float>(tokens.radius);
    style.FrameRounding = radius;
    style.GrabRounding = radius;
    style.TabRounding = radius;
    style.ChildRounding = radius;
    style.WindowRounding = 4;
    style.PopupRounding = 4;
    // Spacing and padding are set to fixed values and not scaled from the old ones, so applying a
    // theme repeatedly doesn't make them grow.
    style.ItemSpacing = ImVec2(6, 4);
    style.FramePadding = ImVec2(6, 2);
    // Only now does the context change, in one assignment; the guard then restores the caller's
    // context.
    ImGui::GetStyle() = style;
}

}  // namespace velmora_ui::theme
