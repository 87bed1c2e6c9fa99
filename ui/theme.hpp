// The interface's brightness levels.
#pragma once

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "base/json/record.hpp"

namespace velmora_ui::theme {

enum class Brightness : std::uint8_t { Dark, MediumDark, MediumLight, Light, HighContrast };

// A brightness from its name in any ASCII letter case: "dark", "mediumDark"
// or "medium dark", "mediumLight" or "medium light", "light", "highContrast"
// or "high contrast".
std::optional<Brightness> parse_brightness(std::string_view text);

constexpr auto json_form(base::json::Tag<Brightness>) {
    using namespace base::json;
    return enumeration<Brightness>("Brightness", value("Dark", Brightness::Dark),
                                   value("MediumDark", Brightness::MediumDark),
                                   value("MediumLight", Brightness::MediumLight), value("Light", Brightness::Light),
                                   value("HighContrast", Brightness::HighContrast));
}

}  // namespace velmora_ui::theme
