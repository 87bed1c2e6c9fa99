// The interface's brightness levels.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json/record.hpp"

namespace velmora_ui::theme {

enum class Brightness : std::uint8_t { Dark, MediumDark, MediumLight, Light, HighContrast };

constexpr auto json_form(base::json::Tag<Brightness>) {
    using namespace base::json;
    return enumeration<Brightness>("Brightness", value("Dark", Brightness::Dark),
                                   value("MediumDark", Brightness::MediumDark),
                                   value("MediumLight", Brightness::MediumLight), value("Light", Brightness::Light),
                                   value("HighContrast", Brightness::HighContrast));
}

}  // namespace velmora_ui::theme
