// The Tools panel along the left edge of the window: the tool buttons in one
// or two columns with their group flyouts, the fill and stroke proxy, the
// View Options menu and the screen mode controls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/response.hpp"
#include "ui/region.hpp"

namespace velmora_ui::toolbar {

class ToolbarApp;

// Width of the panel in one column, in points.
inline constexpr float kToolPanelWidth = 40.0F;

// One place of the grid: a whole group, one member of a group, or a break between sections.
struct Cell {
    enum class Kind : std::uint8_t { Group, Member, Separator };
    Kind kind = Kind::Group;
    std::size_t entry = 0;
    std::size_t member = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The cells of the tool groups for one or two columns.
[[nodiscard]] std::vector<Cell> cells(int columns);

// The column count, and whether two were forced by a lack of height.
struct Columns {
    int count = 1;
    bool forced = false;
};
// Two columns when asked for, or when the one-column height (once known)
// exceeds the height available; else one.
[[nodiscard]] Columns columns_for(bool double_column, std::optional<float> single_height, float available);
[[nodiscard]] float panel_width(int columns);
// The height of the panel's content in a number of columns.
[[nodiscard]] float content_height(int columns);

void show(ToolbarApp& app, UiRegion& region);

// A 24-point tool button under `id`: active or hovered behind the icon, the
// tooltip on hover.
kit::Response tool_button(std::string_view icon, bool active, const std::string& tooltip, std::string_view id);

// The proxy at the layout height `top` of a column starting at `left`, then
// the view controls; the height they took.
float fill_stroke_proxy(ToolbarApp& app, int columns, float width, float left, float top);

// The height `fill_stroke_proxy` takes.
[[nodiscard]] float fill_stroke_proxy_height();

// What the chip in front shows: 0 a colour, 1 a gradient, 2 none.
[[nodiscard]] int front_paint_kind(const ToolbarApp& app, std::string_view front_name);
// "#rrggbb" (lowercase) of a swatch name in the active document; black when it does not resolve.
[[nodiscard]] std::string chip_hex(const ToolbarApp& app, std::string_view name);

}  // namespace velmora_ui::toolbar
