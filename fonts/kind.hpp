// What sort of typeface a face is, for the generic family names of HTML and EPUB export.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora_fonts::sfnt {
class Font;
}

namespace velmora_fonts::kind {

struct FaceKind {
    // 0 TrueType outlines, 1 CFF outlines, 2 variable, 3 colour.
    std::uint8_t format = 0;
    // 0 serif, 1 slab serif, 2 sans serif, 3 script, 4 monospace, 5 decorative, 6 symbol, 7 unknown.
    std::uint8_t generic = 7;
    std::array<std::uint8_t, 10> panose{};
    friend bool operator==(const FaceKind&, const FaceKind&) = default;
};

inline constexpr std::uint8_t kSerif = 0;
inline constexpr std::uint8_t kSlabSerif = 1;
inline constexpr std::uint8_t kSansSerif = 2;
inline constexpr std::uint8_t kScript = 3;
inline constexpr std::uint8_t kMonospace = 4;
inline constexpr std::uint8_t kDecorative = 5;
inline constexpr std::uint8_t kSymbol = 6;
inline constexpr std::uint8_t kUnknown = 7;

// The kind from the font's tables, before the serif test.
[[nodiscard]] FaceKind read_kind(const sfnt::Font& font, std::string_view family);

// The generic value from PANOSE, the OS/2 family class, the fixed-pitch flag and the family name.
[[nodiscard]] std::uint8_t classify(const std::array<std::uint8_t, 10>& panose, std::uint8_t family_class,
                                    bool fixed_pitch, std::string_view family);

}  // namespace velmora_fonts::kind
