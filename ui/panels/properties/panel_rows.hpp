// Two rows the Character and Pathfinder panels draw inside their own areas:
// the colour row of the underline and strikethrough sections, and the body
// of a Pathfinder button row. Neither keeps anything between frames.
#pragma once

#include <functional>
#include <string_view>

#include "base/json/value.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::properties {

// "Color", a swatch picker for the line's colour and the colour's name, for
// `kind` "underline" or "strikethrough": the colour is the text under
// "{kind}Color" of `chars` (none when missing, empty or not a text); a pick
// sets that key alone on the targeted text.
void line_color_row(PanelsApp& app, const base::json::Value& chars, std::string_view kind);

// A Pathfinder button row: buttons 12 apart on a line and wrapped lines 8
// apart; `buttons` draws the section's buttons.
void pathfinder_row(const std::function<void()>& buttons);

}  // namespace velmora_ui::panels::properties
