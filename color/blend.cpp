/*
 * Turns free text into a blend mode and a mode into its display text, both through one label table
 * whose index is the mode's numeric value.
 */
#include "color/blend.hpp"

#include <array>
#include <string>

namespace velmora_color::blend {

namespace {

// The order must follow the enumeration's values, since parse() casts an index to a mode and
// label() does the reverse.
constexpr std::array<std::string_view, BlendMode::kCount> kLabels = {
    "Normal",
    "Darken",
    "Multiply",
    "Color Burn",
    "Lighten",
    "Screen",
    "Color Dodge",
    "Overlay",
    "Soft Light",
    "Hard Light",
    "Difference",
    "Exclusion",
    "Hue",
    "Saturation",
    "Color",
    "Luminosity",
};

std::string normalise(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '_') continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::optional<BlendMode> BlendMode::parse(std::string_view text) {
    const std::string wanted = normalise(text);
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        if (normalise(kLabels[i]) == wanted) return BlendMode(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::string_view BlendMode::label() const {
    const auto i = static_cast<std::size_t>(value_);
    // A value of kCount or more gets the first label, "Normal".
    return kLabels[i < kCount ? i : 0];
}

std::string_view BlendMode::json_name() const { return base::blend_pdf_name(value_); }

}  // namespace velmora_color::blend
