// The renderer's warnings and errors, under the target "velmora_render".
#pragma once

#include <string_view>

#include "base/log.hpp"

namespace velmora_render::log {

inline constexpr std::string_view kTarget = "velmora_render";

inline void warn(std::string_view message) { base::log::warn(kTarget, "{}", message); }
inline void error(std::string_view message) { base::log::error(kTarget, "{}", message); }

}  // namespace velmora_render::log
