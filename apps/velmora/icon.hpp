// The application's icon, stored in the program.
#pragma once

#include <cstdint>
#include <span>

namespace velmora {

// The PNG file bytes of the 512 x 512 RGBA icon.
std::span<const std::uint8_t> app_icon_png();

}  // namespace velmora
