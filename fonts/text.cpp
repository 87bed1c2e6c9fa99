/*
 * Lower-cases and trims UTF-8 text with ICU's Unicode data. Lower-casing goes through UTF-16
 * unless the text is pure ASCII, while trimming walks whole characters and returns views into the
 * caller's text, which must outlive them.
 */
#include "fonts/text.hpp"

#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/utf8.hpp"

namespace velmora_fonts::text {

std::string to_lower(std::string_view s) {
    bool ascii = true;
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and pass as
    // ASCII.
    for (const char ch : s) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii) {
        std::string out(s);
        for (char& ch : out) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        return out;
    }
    const std::vector<std::uint16_t> in = base::utf8::to_utf16(s);
    // Lower case can be longer than its source. A result that still did not fit would be a failure
    // status, and the text is then returned unchanged.
    std::vector<UChar> out(in.size() * 3 + 4);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(out.data(), static_cast<int32_t>(out.size()), reinterpret_cast<const UChar*>(in.data()),
                                   static_cast<int32_t>(in.size()), "", &status);
    if (U_FAILURE(status)) return std::string(s);
    return base::utf8::from_utf16(static_cast<std::size_t>(n), [&](std::size_t i) { return out[i]; });
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        const std::size_t start = base::utf8::prev_boundary(s, end);
        // decode advances `at`, so `start` keeps the position to cut at if this character is white
        // space.
        std::size_t at = start;
        if (!is_white_space(base::utf8::decode(s, at))) break;
        end = start;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t at = begin;
        if (!is_white_space(base::utf8::decode(s, at))) break;
        // `at` now lies just past the white space character, which may be several bytes long.
        begin = at;
    }
    return trim_end(s.substr(begin));
}

}  // namespace velmora_fonts::text
