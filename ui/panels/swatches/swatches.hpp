// The colour panels: Swatches (the document's swatches and colour groups),
// Gradient (the stops of the selected object's gradient) and Color (the
// colour of the current target by channels and a spectrum). Each is drawn
// every frame from the document and sends every edit at once as a command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "color/color.hpp"
#include "color/gradient.hpp"
#include "ui-kit/response.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_color::swatch {
struct Swatch;
}

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::swatches {

// --- Swatches panel ---------------------------------------------------------------

// The panel body; nothing without an active document.
void show(PanelsApp& app);
// The target row: the fill/stroke proxy, the formatting buttons and the Tint field.
void header(PanelsApp& app, const velmora_doc::Document& doc);
// A 20 × 20 button showing a folder, `label` its tooltip and name.
kit::Response folder_button(std::string_view label);
// One swatch row, `indent` points in (16 inside a colour group).
void swatch_row(PanelsApp& app, const velmora_doc::Document& doc, const velmora_color::swatch::Swatch& swatch,
                std::optional<std::string_view> current, float indent);
// The short mark of a swatch's kind at the row's right end ("CMYK", "● RGB", "25%", "Gradient", ...).
[[nodiscard]] std::string kind_mark(std::string_view language, const velmora_color::swatch::Swatch& swatch);
// The swatch last clicked in the list, kept for the Delete button.
[[nodiscard]] std::optional<std::string>& picked_swatch();

// --- Gradient panel ---------------------------------------------------------------

void gradient_panel(PanelsApp& app);
// The stops as "object.gradient" takes them: [{"location", "color", "opacity", "midpoint"}].
[[nodiscard]] base::json::Value stops_json(std::span<const velmora_color::gradient::GradientStop> stops);
// The colour and opacity the ramp shows at `t` (0 to 1).
[[nodiscard]] velmora_color::gradient::Sample ramp_sample(std::span<const velmora_color::gradient::GradientStop> stops,
                                                          float t);
// The angle in degrees of a gradient vector (start x, start y, end x, end y) on a y-down page.
[[nodiscard]] double vector_angle(const std::array<double, 4>& vector);

// --- Color panel ------------------------------------------------------------------

enum class ColorMode : std::uint8_t { Cmyk = 0, Rgb = 1, Lab = 2 };

void color_panel(PanelsApp& app);
// The colour a channel bar shows at `position` for the channel `index`.
using ChannelColor = kit::Color32 (*)(std::size_t index, float position);
[[nodiscard]] kit::Color32 rgb_channel_color(std::size_t index, float position);
[[nodiscard]] kit::Color32 cmyk_channel_color(std::size_t index, float position);
// One channel row: the label, a bar that sets `value` (0 to 1) and a number
// of 0 to `scale`; `commit` is set when a click or a drag on the bar ends or
// the number is left.
void channel(std::string_view label, std::size_t index, float& value, bool& commit, float scale,
             std::string_view suffix, ChannelColor colour);
// The clickable spectrum: a click sends "object.color" to `target`.
void spectrum(PanelsApp& app, std::string_view target);
// The spectrum's colour at `hue` (0 to 1, a full turn) and `u` (0 at the top to 2 at the bottom).
[[nodiscard]] std::array<float, 3> spectrum_rgb(float hue, float u);
[[nodiscard]] std::array<float, 3> hsv_to_rgb(float hue, float saturation, float value);
// The panel's own CMYK values of a colour: a CMYK colour's components, else
// the simple conversion of its display RGB.
[[nodiscard]] std::array<float, 4> cmyk_values(const velmora_color::Color& colour);
// "#rrggbb" of display RGB components, each rounded half away from zero.
[[nodiscard]] std::string hex_of(const std::array<float, 3>& rgb);

}  // namespace velmora_ui::panels::swatches
