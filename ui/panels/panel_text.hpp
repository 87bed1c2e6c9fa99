// Labels the panels draw at a size and colour of their own (headers, hints,
// count lines), laid out right-to-left aware at the layout cursor.
#pragma once

#include <string_view>

#include "ui-kit/text.hpp"

namespace velmora_ui::panels {

// Draws the text at the layout cursor in the proportional family and moves
// the cursor past it; reported to the probe under `id` (none: not reported).
// Answers the rectangle it took.
kit::Rect panel_label(std::string_view text, float size, kit::Color32 colour, std::string_view id = {},
                      bool italics = false);

}  // namespace velmora_ui::panels
