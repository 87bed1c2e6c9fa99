// UTF-8 helpers: validation, character boundaries and offsets.
//
// Story positions are byte offsets into UTF-8 text; these helpers keep them on
// character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base::utf8 {

// Length of the well-formed UTF-8 sequence at the start of `s` (1 to 4), or 0
// when it is not well formed (overlong forms, surrogates and values beyond
// U+10FFFF are not well formed).
std::size_t sequence_length(std::string_view s);

// Whether the whole text is well-formed UTF-8.
bool is_valid(std::string_view s);

// Appends the UTF-8 form of a scalar value (U+FFFD for a surrogate or a value
// beyond U+10FFFF).
void append(std::string& out, char32_t c);

// Whether `offset` lies on a character boundary (0 and size() do).
bool is_boundary(std::string_view s, std::size_t offset);

// Clamps `offset` to the text and moves it back to the nearest boundary.
std::size_t floor_boundary(std::string_view s, std::size_t offset);

// Moves forward to the nearest boundary at or after `offset` (at most size()).
std::size_t ceil_boundary(std::string_view s, std::size_t offset);

// Boundary of the character after / before the one at `offset`.
std::size_t next_boundary(std::string_view s, std::size_t offset);
std::size_t prev_boundary(std::string_view s, std::size_t offset);

// Decodes the character at a boundary; U+FFFD for a malformed sequence
// (advancing by one byte). `offset` moves past it.
char32_t decode(std::string_view s, std::size_t& offset);

// The text with every malformed sequence replaced by U+FFFD (one per byte
// that begins no well-formed sequence).
std::string lossy(std::string_view s);

// Whether a scalar value has the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without the Unicode white space at both ends (a malformed sequence
// is not white space).
std::string_view trim_white_space(std::string_view s);

// The text with every CR LF pair written as a lone LF (lone CRs stay).
std::string crlf_to_lf(std::string_view s);

// Number of characters in the text.
std::size_t count_chars(std::string_view s);

// Byte offset of the n-th character (size() when n is past the end).
std::size_t offset_of_char(std::string_view s, std::size_t n);

// UTF-16 code units up to a byte offset, and back (for libraries that count in UTF-16).
std::size_t utf16_length(std::string_view s, std::size_t byte_offset);
std::size_t byte_offset_from_utf16(std::string_view s, std::size_t utf16_offset);

// UTF-16 code units of a text; malformed UTF-8 becomes U+FFFD.
std::vector<std::uint16_t> to_utf16(std::string_view s);

// Text from UTF-16 code units, each read through `unit(i)` for i < count (so
// callers can decode big-endian bytes in place); unpaired surrogates become U+FFFD.
template <class UnitAt>
std::string from_utf16(std::size_t count, UnitAt unit) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        append(out, u);  // a lone surrogate is written as U+FFFD
    }
    return out;
}

}  // namespace base::utf8
