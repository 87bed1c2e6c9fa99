// The sixteen blend modes of PDF, by which an item's colours combine with what
// lies beneath it: the one enumeration the document's items, the renderer and
// the PDF writer (which depends on nothing above base) all name a mode by.
// The order is the documents' own (the Effects panel lists the modes in it);
// the PDF name of each is `blend_pdf_name`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace base {

enum class BlendMode : std::uint8_t {
    Normal,
    Darken,
    Multiply,
    ColorBurn,
    Lighten,
    Screen,
    ColorDodge,
    Overlay,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
};
inline constexpr std::size_t kBlendModeCount = 16;

// The mode's name in PDF and in the documents' JSON ("ColorBurn"); "Normal" for
// a value outside the sixteen.
[[nodiscard]] constexpr std::string_view blend_pdf_name(BlendMode mode) {
    constexpr std::string_view kNames[kBlendModeCount] = {
        "Normal",    "Darken",    "Multiply",   "ColorBurn", "Lighten", "Screen",     "ColorDodge", "Overlay",
        "SoftLight", "HardLight", "Difference", "Exclusion", "Hue",     "Saturation", "Color",      "Luminosity"};
    const auto i = static_cast<std::size_t>(mode);
    return i < kBlendModeCount ? kNames[i] : kNames[0];
}

}  // namespace base
