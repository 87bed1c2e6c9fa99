// The small widgets that give panels, bars and dialogs one look: section
// headings and labelled rows, rules, captions, outlined buttons, a link, the
// three-dot options button, icon toggles, a checkbox, dropdowns, a segmented
// control, colour chips and images as textures. Each is called once a frame
// at the layout cursor of the current window, paints itself in the theme's
// colours and reports through its return value; none touches a document.
// Clickable widgets take their ids from their texts (the icon name for icon
// toggles, "dropdown" for dropdowns, "chip" for swatch chips): a region that
// shows two alike pushes an id of its own around each.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/response.hpp"
#include "ui-kit/text.hpp"

struct ImDrawList;

namespace velmora_doc {
struct Document;
}
namespace velmora_color::swatch {
struct Swatch;
}

namespace velmora_ui {
class Frame;
}

namespace velmora_ui::widgets {

using kit::Color32;
using kit::Rect;
using kit::Response;

// Section heading; always true, so callers draw the contents under a test of it.
bool section(std::string_view title);
// A labelled row whose content the caller draws into the rest of the row.
void section_row(std::string_view label, const std::function<void()>& content);
void selection_band(std::string_view title);
// A rule across the region, reaching over its inner margins.
void rule();
void caption_w(std::string_view text, float width);

Response outline_button(std::string_view label, float width);
// Two buttons side by side sharing the available width.
std::pair<bool, bool> button_pair(std::string_view left, std::string_view right);
// The width of each of the pair's buttons in a column of `available` points.
[[nodiscard]] float button_pair_width(float available);
Response link_label(std::string_view text, float width);
Response more_options(std::string_view language);
Response icon_toggle_sized(std::string_view icon, bool on, std::string_view tooltip, float size);
// The side of the square the toggle paints its icon into.
[[nodiscard]] float icon_toggle_icon_side(float size);
Response checkbox(bool& flag, std::string_view label);
Response dropdown_h(std::string_view current, float width, float height);
std::optional<std::size_t> dropdown_list(std::string_view current, std::span<const std::string> items,
                                         std::optional<std::size_t> selected, float width);
std::optional<std::size_t> segmented(std::span<const std::string> items, std::size_t selected, float width);

// What a colour chip shows: a plain colour, the two ends of a gradient, or
// neither (the none chip). Colours are 8-bit, alpha 255.
struct ChipColors {
    std::optional<Color32> solid;
    std::optional<std::pair<Color32, Color32>> gradient;
    friend bool operator==(const ChipColors&, const ChipColors&) = default;
};

// The colours of the document's swatch `name` at `tint` (0 to 1).
[[nodiscard]] ChipColors swatch_colors(const velmora_doc::Document& doc, std::string_view name, float tint);
// The same, the swatches found by `find` (a faster lookup than the document's own).
[[nodiscard]] ChipColors swatch_colors(const std::function<const velmora_color::swatch::Swatch*(std::string_view)>& find,
                                       std::string_view name, float tint);
// The 8-bit form of a component from 0 to 1.
[[nodiscard]] std::uint8_t chip_byte(float component);
void paint_chip(ImDrawList& painter, const Rect& rect, const ChipColors& colors);
Response swatch_chip(const ChipColors& colors, float size);
void paint_stroke_chip(ImDrawList& painter, const Rect& rect, std::optional<Color32> stroke, Color32 inner);

// An RGBA image (straight alpha, rows from the top).
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// The image shrunk by nearest neighbour so that no side exceeds `max_side`.
[[nodiscard]] RgbaImage fit_texture(const RgbaImage& image, std::uint32_t max_side);
// Fits the image to the window's largest texture side and uploads it under
// `name` (replacing what the name held); the handle to draw it with, 0 when
// the window keeps no textures.
std::uintptr_t load_texture(Frame& frame, std::uint64_t name, const RgbaImage& image);

// The 3 × 3 reference-point picker in `rect`; the point clicked this frame.
std::optional<std::uint8_t> ref_point_proxy(const kit::Rect& rect, std::uint8_t current);

}  // namespace velmora_ui::widgets
