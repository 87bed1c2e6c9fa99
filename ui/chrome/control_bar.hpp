// The control bar below the application bar: one of three control sets
// (the page, the text or the object controls), chosen every frame from the
// current tool and the selection, drawn into one sideways-scrolling row. The
// bar keeps nothing of its own; every edit is a command through the
// application's `run`.
#pragma once

#include <functional>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmora_doc::page {
struct Page;
}

namespace velmora_ui::chrome {

class ChromeApp;

// The bar's height and its inner margins, in points.
inline constexpr float kControlBarHeight = 59.0F;
inline constexpr float kControlBarMarginX = 8.0F;
inline constexpr float kControlBarMarginTop = 5.0F;
inline constexpr float kControlBarMarginBottom = 3.0F;

enum class ControlSet : std::uint8_t { Page, Text, Object };

// The page tool always gets the page controls; the type tools and a text
// selection (a caret counts) the text controls; anything else the object controls.
[[nodiscard]] ControlSet control_set(std::string_view tool, bool text_selected);

// The control sets, each drawn into the bar's row at the layout cursor.
void control_page(ChromeApp& app);
void control_text(ChromeApp& app);
void control_object(ChromeApp& app);

// A vertical separator between two groups of the row.
void vsep();
// An 11-point label in the text colour, as tall as a field and `width` wide
// (its own width when that is larger).
void bar_label(std::string_view text, float width = 0);
[[nodiscard]] float bar_label_width(std::string_view text);
// The bars' position and size grid under the ID `id`: "X:" and "W:" over "Y:"
// and "H:", labels in aligned columns; `field(k)` draws the field of X, W, Y
// or H (k = 0 … 3).
void xywh_grid(std::string_view language, const char* id, const std::function<void(int)>& field);
// A small icon in front of a field that names it in a tooltip (`text` already translated).
void icon_caption(std::string_view icon, std::string_view text);

// --- page controls -------------------------------------------------------------

// A page size preset as the page controls offer it: its name and its portrait size in points.
struct PagePreset {
    std::string_view name;
    double width = 0;
    double height = 0;
};
[[nodiscard]] std::span<const PagePreset> page_presets();
// The preset whose short and long sides both lie within 0.6 points of the
// page's (either orientation), the first of the list; else "Custom".
[[nodiscard]] std::string_view page_preset_name(double width, double height);

// The horizontal zero of a spread: its first right-hand page's left edge;
// for a spread of left-hand pages only, their rightmost edge; otherwise the
// middle between the leftmost and the rightmost page edge.
[[nodiscard]] double spread_origin(std::span<const velmora_doc::page::Page> pages);
// The X and Y the page controls show for `page` of a spread at a reference
// point (0 to 8, row-major from the top-left; larger values count as 8).
[[nodiscard]] std::array<double, 2> page_reference_xy(std::span<const velmora_doc::page::Page> spread_pages,
                                                       const velmora_doc::page::Page& page, std::uint8_t ref_point);

// --- object controls -------------------------------------------------------------

// A committed column count as the frame takes it: at least 1, truncated
// towards zero, beyond the unsigned 64-bit range its largest value.
[[nodiscard]] std::uint64_t column_count(double committed);

}  // namespace velmora_ui::chrome
