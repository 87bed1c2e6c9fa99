// Small text helpers of the font subsystem.
#pragma once

#include <string>
#include <string_view>

namespace velmora_fonts::text {

// Full Unicode lower case of a text.
[[nodiscard]] std::string to_lower(std::string_view s);
// Unicode White_Space.
[[nodiscard]] bool is_white_space(char32_t c);
// The text without Unicode white space at both ends / at its end.
[[nodiscard]] std::string_view trim(std::string_view s);
[[nodiscard]] std::string_view trim_end(std::string_view s);

}  // namespace velmora_fonts::text
