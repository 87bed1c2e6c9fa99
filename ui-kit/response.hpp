// What an interactive widget reports for the frame: Dear ImGui answers
// through the last item's state, gathered here into one value.
#pragma once

#include "ui-kit/text.hpp"

namespace velmora_ui::kit {

struct Response {
    Rect rect;
    bool hovered = false;
    // Held down by the primary button (or the keyboard) this frame.
    bool pressed = false;
    bool clicked = false;
    // The widget changed the value it edits.
    bool changed = false;
};

// The last item's rectangle, hover and held state; `clicked` as given by the caller's widget call.
[[nodiscard]] Response last_item_response(bool clicked);

}  // namespace velmora_ui::kit
