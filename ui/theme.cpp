#include "ui/theme.hpp"

#include <array>
#include <utility>

namespace velmora_ui::theme {

std::optional<Brightness> parse_brightness(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, Brightness>, 8> kNames = {{
        {"dark", Brightness::Dark},
        {"mediumdark", Brightness::MediumDark},
        {"medium dark", Brightness::MediumDark},
        {"mediumlight", Brightness::MediumLight},
        {"medium light", Brightness::MediumLight},
        {"light", Brightness::Light},
        {"highcontrast", Brightness::HighContrast},
        {"high contrast", Brightness::HighContrast},
    }};
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [name, level] : kNames)
        if (name == lower) return level;
    return std::nullopt;
}

}  // namespace velmora_ui::theme
