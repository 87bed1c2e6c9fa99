// The character at a byte offset of UTF-8 text, read inline where a loop walks a
// paragraph's text character by character: ASCII here, the rest by base::utf8::decode
// (the same answers, and the same offset past it).
#pragma once

#include <cstddef>
#include <string_view>

#include "base/utf8.hpp"

namespace velmora_compose {

inline char32_t next_char(std::string_view text, std::size_t& at) {
    if (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) return static_cast<unsigned char>(text[at++]);
    return base::utf8::decode(text, at);
}

}  // namespace velmora_compose
