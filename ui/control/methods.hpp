// The control methods of synthetic input and page images, each turning its
// parameters into a reply object.
#pragma once

#include "base/json/value.hpp"

namespace velmora_ui {
class Frame;
}

namespace velmora_ui::control {

class ControlApp;

// The window's minimum inner size, in points.
inline constexpr float kLeastInnerWidth = 900.0F;
inline constexpr float kLeastInnerHeight = 560.0F;

base::json::Value key(ControlApp& app, Frame& frame, const base::json::Value& params);
base::json::Value text(ControlApp& app, Frame& frame, const base::json::Value& params);
base::json::Value move(ControlApp& app, Frame& frame, const base::json::Value& params);
base::json::Value click_or_drag(ControlApp& app, Frame& frame, const base::json::Value& params, bool drag);
base::json::Value pointer(ControlApp& app, Frame& frame, const base::json::Value& params);
base::json::Value render(ControlApp& app, const base::json::Value& params);

}  // namespace velmora_ui::control
