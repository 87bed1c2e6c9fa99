// The colour operations of the fill and stroke proxy, the menus and the
// one-key shortcuts: default, swap and toggle fill and stroke, and apply the
// colour or the gradient used last. Each returns the action's outcome.
#pragma once

#include <expected>
#include <string>

#include "base/json/value.hpp"

namespace velmora_ui::toolbar {

class ToolbarApp;

using ColourOutcome = std::expected<base::json::Value, std::string>;

// Text gets black text without an outline; objects no fill and a black stroke.
ColourOutcome default_fill_stroke(ToolbarApp& app);
// Fill and stroke trade places, on the text or on the objects.
ColourOutcome swap_fill_stroke(ToolbarApp& app);
// Brings the other of fill and stroke to the front: {"strokeFront": bool}.
ColourOutcome toggle_fill_stroke(ToolbarApp& app);
// The colour applied last (while the document still has it), else [Black],
// on the side in front.
ColourOutcome apply_color(ToolbarApp& app);
// The gradient applied last, else the document's first gradient, else a new
// white-to-black one, on the side in front.
ColourOutcome apply_gradient(ToolbarApp& app);

}  // namespace velmora_ui::toolbar
