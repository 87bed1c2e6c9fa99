// The draggable divider between the two parts of a split, or between open
// stack entries. It reports how far the divider was asked to move this frame
// (pointer drag, arrow keys while focused, accessibility requests) and never
// changes a layout itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tovel-libs/ui/layout/geometry.hpp"
#include "tovel-libs/ui/widget.hpp"

namespace tovel_ui::layout::geometry {

struct ResizeHandle {
    std::uint32_t id = 0;
    std::string label;  // for accessibility
    Rect rect;          // the visible divider
    float value = 0;    // the first part's current length
    std::optional<std::pair<float, float>> range;  // allowed first lengths; none: unbounded
    SplitAxis axis = SplitAxis::Horizontal;
    Color32 hover_color;
    Color32 active_color;
    Color32 focus_color;
    float margin = 0;  // extra hit area on both sides across the divider, 0 to 4096
    float step = 1;    // one arrow key press or accessibility step; positive

    struct Shown {
        Response response;
        float delta = 0;  // the divider movement asked for this frame
    };

    // Draws and operates the handle for one frame in the current window of `ui`.
    Shown show(ImGuiContext* ui) const;
};

}  // namespace tovel_ui::layout::geometry
