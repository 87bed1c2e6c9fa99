// The look of the interface: five brightness levels, each a fixed set of
// colour tokens that every panel, bar and dialog reads each frame and that
// `apply` also maps onto Dear ImGui's own style; and the interface's fonts:
// the compiled-in faces, the compiled-in document faces and the system faces
// that draw every script the compiled-in ones lack, ordered by the interface
// language.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record_form.hpp"
#include "fonts/tovel.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/text.hpp"

struct ImGuiContext;

namespace velmora_ui::theme {

enum class Brightness : std::uint8_t { Dark, MediumDark, MediumLight, Light, HighContrast };

// A brightness from its name in any ASCII letter case: "dark", "mediumDark"
// or "medium dark", "mediumLight" or "medium light", "light", "highContrast"
// or "high contrast".
std::optional<Brightness> parse_brightness(std::string_view text);

constexpr auto json_form(base::json::Tag<Brightness>) {
    using namespace base::json;
    return enumeration<Brightness>("Brightness", value("Dark", Brightness::Dark),
                                   value("MediumDark", Brightness::MediumDark),
                                   value("MediumLight", Brightness::MediumLight), value("Light", Brightness::Light),
                                   value("HighContrast", Brightness::HighContrast));
}

using kit::Color32;

// The colour set of one brightness (premultiplied colours), the corner radius
// of widgets and whether Dear ImGui's dark preset is the base.
struct Tokens {
    Color32 chrome;
    Color32 panel;
    Color32 panel_alt;
    Color32 field;
    Color32 swatch_border;
    Color32 divider;
    Color32 text;
    Color32 text_strong;
    Color32 text_muted;
    Color32 text_disabled;
    Color32 icon;
    Color32 hover;
    Color32 pressed;
    Color32 accent;
    Color32 selection;
    Color32 selection_soft;
    Color32 canvas;
    Color32 canvas_alt;
    Color32 canvas_mark;
    Color32 panel_deep;
    Color32 cell;
    Color32 chrome_border;
    Color32 control_border;
    Color32 selected;
    Color32 selected_border;
    Color32 canvas_text;
    Color32 rule;
    Color32 tab;
    Color32 success;
    Color32 overlay;
    Color32 on_accent;
    std::uint8_t radius = 1;
    bool dark = true;

    static constexpr std::size_t kColorCount = 31;
    [[nodiscard]] static Tokens for_brightness(Brightness brightness);
    // The set the last `apply` stored in the context; the Dark set before any.
    [[nodiscard]] static Tokens get(ImGuiContext* context);
    // The colour of index 0 to 30, in table order.
    [[nodiscard]] Color32 color(std::size_t index) const;
    friend bool operator==(const Tokens&, const Tokens&) = default;
};

// The text styles `apply` installs.
enum class TextStyle : std::uint8_t { Small, Body, Button, Monospace, Heading };
[[nodiscard]] kit::FontId text_style(ImGuiContext* context, TextStyle style);

// Stores the set in the context and maps it onto Dear ImGui's style.
void apply(ImGuiContext* context, const Tokens& tokens);

// A font of the given size in the family "semibold".
[[nodiscard]] kit::FontId semibold(float size);

// --- Fonts -------------------------------------------------------------------

// One chosen system face: its candidate name, the script it was chosen for and its font data.
struct SystemFont {
    std::string name;
    std::string script;
    kit::FontData data;
};

// A face the font database offers for a family.
struct CatalogFace {
    std::string family;
    std::string style;
    // The installed file the face was read from.
    std::string path;
    kit::FontBlob blob;
    std::uint32_t index = 0;
    std::function<bool(char32_t)> covers;
};

// What the interface's fonts read of the font database.
class UiFontSource {
public:
    virtual ~UiFontSource() = default;
    // Whether the catalogue of the system folders is still being built (for the process-wide
    // source: or the system faces of the interface are still being chosen from it).
    [[nodiscard]] virtual bool scan_pending() const = 0;
    virtual void scan_in_background() = 0;
    [[nodiscard]] virtual bool has_exact_family(std::string_view family) const = 0;
    // The database's face for the family and style "Regular" (possibly a substitute of another family).
    [[nodiscard]] virtual std::optional<CatalogFace> regular_face(std::string_view family) const = 0;
};

// The process-wide font database as a source.
[[nodiscard]] UiFontSource& global_font_source();

// "Jpan", "Hans", "Hant" or "Kore" for an interface language code.
[[nodiscard]] std::string_view cjk_script(std::string_view language);

// The system faces chosen from the source, one per script at most, in candidate-table order.
[[nodiscard]] std::vector<SystemFont> choose_system_fonts(const UiFontSource& source);
// The faces chosen from the process-wide database, once per process (after its scan).
[[nodiscard]] const std::vector<SystemFont>& system_ui_fonts();

// The compiled-in step: registers the compiled-in document faces and appends them to the families.
void font_definitions(kit::FontDefinitions& definitions, std::span<const velmora_fonts::TovelFont> compiled,
                      std::string_view script);
// The system step: registers the system faces and puts them in every family.
void add_system_fallbacks(kit::FontDefinitions& definitions, std::span<const SystemFont> system,
                          std::string_view script);

// What `install_fonts` builds from.
struct FontInputs {
    UiFontSource* source = nullptr;
    std::span<const velmora_fonts::TovelFont> compiled;
    std::function<const std::vector<SystemFont>&()> system_fonts;
};

// Builds and hands over the interface's font definitions for a language;
// false when the system scan had not finished (only compiled-in faces).
bool install_fonts(ImGuiContext* context, std::string_view language, const FontInputs& inputs);
bool install_fonts(ImGuiContext* context, std::string_view language);

}  // namespace velmora_ui::theme
