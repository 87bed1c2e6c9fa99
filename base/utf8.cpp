/*
 * Measures, checks, steps through and converts UTF-8 text, keeping no state between calls.
 * sequence_length alone judges what is well formed: is_valid and trim_white_space ask it directly,
 * and decode builds on it for the functions that count, convert or repair text. A byte that begins
 * no well-formed sequence is thus one U+FFFD to the functions that walk with decode. The boundary
 * functions look only at continuation bytes, so in malformed text they can stop at other places
 * than decode does.
 */
#include "base/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace base::utf8 {

namespace {
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t sequence_length(std::string_view s) {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 could begin only overlong forms (C1 81 would be "A"), so two-byte leads start at
    // C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // E0 9F BF would be an overlong U+07FF, which fits in two bytes.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        // F4 90 80 80 would be 0x110000, one past the last code point.
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < len) return 0;
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t i = 2; i < len; ++i) {
        if (!is_continuation(static_cast<unsigned char>(s[i]))) return 0;
    }
    return len;
}

bool is_valid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = sequence_length(s.substr(i));
        if (len == 0) return false;
        i += len;
    }
    return true;
}

void append(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so U+FFFD takes the three-byte branch.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 gives C3 A9: its top bits, 3, go into the lead byte and its low six, 0x29, into
        // the continuation byte.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_boundary(std::string_view s, std::size_t offset) {
    if (offset == 0 || offset == s.size()) return true;
    if (offset > s.size()) return false;
    return !is_continuation(static_cast<unsigned char>(s[offset]));
}

std::size_t floor_boundary(std::string_view s, std::size_t offset) {
    offset = std::min(offset, s.size());
    while (offset > 0 && !is_boundary(s, offset)) --offset;
    return offset;
}

std::size_t ceil_boundary(std::string_view s, std::size_t offset) {
    if (offset >= s.size()) return s.size();
    while (offset < s.size() && !is_boundary(s, offset)) ++offset;
    return offset;
}

std::size_t next_boundary(std::string_view s, std::size_t offset) {
    // An offset inside a character first goes back to its start, so the result is that character's
    // end: in a lone two-byte character, offset 1 becomes 0 and then 2.
    offset = floor_boundary(s, offset);
    if (offset >= s.size()) return s.size();
    return ceil_boundary(s, offset + 1);
}

std::size_t prev_boundary(std::string_view s, std::size_t offset) {
    offset = floor_boundary(s, offset);
    if (offset == 0) return 0;
    return floor_boundary(s, offset - 1);
}

char32_t decode(std::string_view s, std::size_t& offset) {
    // The offset stays put here, and U+0000 also decodes to 0, so a loop must test the offset and
    // not the result.
    if (offset >= s.size()) return 0;
    std::string_view rest = s.substr(offset);
    std::size_t len = sequence_length(rest);
    if (len == 0) {
        ++offset;
        return 0xFFFD;
    }
    offset += len;
    const auto b0 = static_cast<unsigned char>(rest[0]);
    if (len == 1) return b0;
    // The mask keeps the lead byte's payload bits, 0x0F for three bytes. E2 82 AC starts as 2,
    // becomes 0x82 and ends as 0x20AC.
    char32_t c = b0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(rest[i]) & 0x3F);
    return c;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string crlf_to_lf(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only the CR is dropped; the next turn copies the LF.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out.push_back(s[i]);
    }
    return out;
}

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t length = sequence_length(s.substr(begin));
        if (length == 0) break;
        std::size_t at = begin;
        if (!is_white_space(decode(s, at))) break;
        begin += length;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        // The sequence must fill the whole stretch up to `end`. For "A" followed by a stray 80,
        // the length is 1 but the stretch is 2, so trimming stops and the stray byte stays.
        if (sequence_length(s.substr(start, end - start)) != end - start) break;
        std::size_t at = start;
        if (!is_white_space(decode(s, at))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

std::string lossy(std::string_view s) {
    if (is_valid(s)) return std::string(s);
    std::string out;
    // U+FFFD takes three bytes in place of one, so the text may outgrow this first guess.
    out.reserve(s.size() + 8);
    std::size_t at = 0;
    while (at < s.size()) append(out, decode(s, at));
    return out;
}

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        // ASCII, a character a byte, is counted eight bytes at a time.
        if (s.size() - i >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, s.data() + i, sizeof word);
            // A clear top bit in all eight bytes means eight ASCII characters, whatever the
            // machine's byte order.
            if ((word & 0x8080808080808080ULL) == 0) {
                n += 8;
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) ++i;
        else decode(s, i);
        ++n;
    }
    return n;
}

std::size_t offset_of_char(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    while (n > 0 && i < s.size()) {
        decode(s, i);
        --n;
    }
    return i;
}

std::size_t utf16_length(std::string_view s, std::size_t byte_offset) {
    // A character that the offset cuts through is not counted.
    byte_offset = floor_boundary(s, byte_offset);
    std::size_t units = 0;
    for (std::size_t i = 0; i < byte_offset;) {
        char32_t c = decode(s, i);
        units += c >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::size_t byte_offset_from_utf16(std::string_view s, std::size_t utf16_offset) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t before = i;
        char32_t c = decode(s, i);
        units += c >= 0x10000 ? 2 : 1;
        // An offset between the two halves of a surrogate pair gives the start of the character:
        // for U+1F600 at byte 0, offset 1 returns 0.
        if (units > utf16_offset) return before;
    }
    return s.size();
}

std::vector<std::uint16_t> to_utf16(std::string_view s) {
    std::vector<std::uint16_t> units;
    // No character takes more UTF-16 units than it has bytes, so this is enough room.
    units.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = decode(s, i);
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600, which splits into 0x3D and 0x200 and gives D83D
            // DE00.
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    return units;
}

}  // namespace base::utf8
