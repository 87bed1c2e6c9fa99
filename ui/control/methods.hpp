// The control methods of synthetic input and page images, each turning its
// parameters into a reply object.
#pragma once

#include "base/json/value.hpp"

namespace velmora_ui {
class Frame;
class VelmoraApp;
}

namespace velmora_ui::control {

// The window's minimum inner size, in points.
inline constexpr float kLeastInnerWidth = 900.0F;
inline constexpr float kLeastInnerHeight = 560.0F;

base::json::Value key(VelmoraApp& app, Frame& frame, const base::json::Value& params);
base::json::Value text(VelmoraApp& app, Frame& frame, const base::json::Value& params);
base::json::Value move(VelmoraApp& app, Frame& frame, const base::json::Value& params);
base::json::Value click_or_drag(VelmoraApp& app, Frame& frame, const base::json::Value& params, bool drag);
base::json::Value pointer(VelmoraApp& app, Frame& frame, const base::json::Value& params);
base::json::Value render(VelmoraApp& app, const base::json::Value& params);

}  // namespace velmora_ui::control
