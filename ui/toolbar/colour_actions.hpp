// The colour operations of the fill and stroke proxy, the menus and the
// one-key shortcuts: default, swap and toggle fill and stroke, and apply the
// colour or the gradient used last. Each returns the action's outcome.
#pragma once

#include <expected>
#include <string>

#include "base/json/value.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::toolbar {

using ColourOutcome = std::expected<base::json::Value, std::string>;

// Text gets black text without an outline; objects no fill and a black stroke.
ColourOutcome default_fill_stroke(VelmoraApp& app);
// Fill and stroke trade places, on the text or on the objects.
ColourOutcome swap_fill_stroke(VelmoraApp& app);
// Brings the other of fill and stroke to the front: {"strokeFront": bool}.
ColourOutcome toggle_fill_stroke(VelmoraApp& app);
// The colour applied last (while the document still has it), else [Black],
// on the side in front.
ColourOutcome apply_color(VelmoraApp& app);
// The gradient applied last, else the document's first gradient, else a new
// white-to-black one, on the side in front.
ColourOutcome apply_gradient(VelmoraApp& app);

}  // namespace velmora_ui::toolbar
