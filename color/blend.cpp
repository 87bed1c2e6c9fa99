#include "color/blend.hpp"

#include <array>
#include <string>

namespace velmora_color::blend {

namespace {

struct Names {
    std::string_view label;
    std::string_view json;
};

constexpr std::array<Names, BlendMode::kCount> kNames = {{
    {"Normal", "Normal"},
    {"Darken", "Darken"},
    {"Multiply", "Multiply"},
    {"Color Burn", "ColorBurn"},
    {"Lighten", "Lighten"},
    {"Screen", "Screen"},
    {"Color Dodge", "ColorDodge"},
    {"Overlay", "Overlay"},
    {"Soft Light", "SoftLight"},
    {"Hard Light", "HardLight"},
    {"Difference", "Difference"},
    {"Exclusion", "Exclusion"},
    {"Hue", "Hue"},
    {"Saturation", "Saturation"},
    {"Color", "Color"},
    {"Luminosity", "Luminosity"},
}};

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
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (normalise(kNames[i].label) == wanted) return BlendMode(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::string_view BlendMode::label() const { return kNames[value_ < kCount ? value_ : Normal].label; }

std::string_view BlendMode::json_name() const { return kNames[value_ < kCount ? value_ : Normal].json; }

}  // namespace velmora_color::blend
