// The tab strip's pieces: fitting a row of tabs into a width (squeezing them,
// or keeping the active one and hiding what does not fit behind an overflow
// button), and the tab widget itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tovel-libs/ui/layout/geometry.hpp"
#include "tovel-libs/ui/widget.hpp"

namespace tovel_ui::tabs {

struct Fit {
    std::vector<std::pair<std::size_t, float>> visible;  // (tab index, width), left to right
    std::vector<std::size_t> hidden;                     // increasing
    float button_width = 0;                              // 0 when nothing is hidden
};

// Which tabs are shown and how wide, for the natural widths of all tabs.
[[nodiscard]] Fit fit(std::span<const float> widths, std::size_t active, float available, float min_width,
                      float button_width);

// Widths for the tabs at `indices` (in that order) sharing `available`: each
// tab's natural width capped by one common cap, never below its natural width
// when that is under `min_width`.
[[nodiscard]] std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths,
                                                                 std::span<const std::size_t> indices,
                                                                 float available, float min_width);

struct Tab {
    std::uint32_t id = 0;  // the widget identifier
    std::string label;     // given to accessibility
    std::optional<Stroke> focus_stroke;  // none: the style's selection stroke
    bool selected = false;
    Sense sense;

    using Paint = std::function<void(const Response&, const layout::geometry::Rect&)>;

    // Registers the tab over `rect`, describes it, paints it through `paint`
    // and draws the keyboard-focus outline.
    Response show_at(ImGuiContext* ui, const layout::geometry::Rect& rect, const Paint& paint) const;
};

}  // namespace tovel_ui::tabs
