// Text and numbers as the presentation's XML parts write them: the escaper for
// character data and attribute values, and lengths in English Metric Units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora_pptx {

// EMU per point.
inline constexpr std::int64_t kEmuPerPoint = 12700;

// A length in points as EMU: rounded half away from zero, limited to
// ±2147483647 points' worth, 0 when not finite.
[[nodiscard]] std::int64_t emu(double points);

}  // namespace velmora_pptx

namespace velmora_pptx::xml {

// Escaped for character data and attribute values: the five markup
// characters become entities; tab, line feed and carriage return stay; other
// control characters and U+FFFE, U+FFFF are dropped.
[[nodiscard]] std::string esc(std::string_view text);

}  // namespace velmora_pptx::xml
