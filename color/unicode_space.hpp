// Trimming of Unicode white space (the White_Space property) from UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/utf8.hpp"

namespace velmora_color::detail {

constexpr bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes forward once, noting where the first non-space character starts and where the last one
// ends; " a " gives 1 and 2. The result views the caller's bytes, so they must outlive it.
inline std::string_view trim_unicode_space(std::string_view text) {
    // These starting values leave begin past end, so empty or all-space text returns an empty
    // view.
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t at = offset;
        const char32_t c = base::utf8::decode(text, offset);
        if (!is_unicode_space(c)) {
            if (begin == text.size()) begin = at;
            end = offset;
        }
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace velmora_color::detail
