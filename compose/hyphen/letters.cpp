/*
 * Classifies and converts characters for hyphenation, answering ASCII directly and leaving the
 * rest to ICU. Folding a single character keeps the count of characters, so positions survive it,
 * whereas lowercasing a whole text may change its length. The code keeps no state between calls.
 */
#include "compose/hyphen/letters.hpp"

#include <array>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "base/utf8.hpp"

namespace velmora_compose::hyphen {

namespace {

// The full lower case of one character, as code points (at most a few).
std::u32string full_lower_of(char32_t c) {
    // Two UTF-16 units hold any code point. A value above U+10FFFF has no such form and comes back
    // unchanged.
    std::array<UChar, 2> in{};
    int32_t in_len = 0;
    UBool error = false;
    U16_APPEND(in.data(), in_len, 2, static_cast<UChar32>(c), error);
    if (error) {
        return std::u32string(1, c);
    }
    std::array<UChar, 8> out{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t out_len = u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(), in_len, "", &status);
    // A result of exactly 8 units leaves no room for a terminating zero, which ICU reports as a
    // warning and not a failure. The loop below therefore goes by the length.
    if (U_FAILURE(status) || out_len > static_cast<int32_t>(out.size())) {
        return std::u32string(1, c);
    }
    std::u32string result;
    // U16_NEXT moves i on by one or two units, so the loop has no step of its own.
    for (int32_t i = 0; i < out_len;) {
        UChar32 cp = 0;
        U16_NEXT(out.data(), i, out_len, cp);
        result.push_back(static_cast<char32_t>(cp));
    }
    return result;
}

}  // namespace

bool is_letter(char32_t c) {
    if (c < 0x80) {
        return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    }
    // U+00AA is the first alphabetic character after ASCII; the comparison spares the lookup below
    // it.
    return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_capital(char32_t c) {
    if (c >= U'A' && c <= U'Z') {
        return true;
    }
    return c >= 0xC0 && c <= 0x1F3FF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

char32_t fold_char(char32_t c) {
    if (is_apostrophe(c)) {
        return U'\'';
    }
    if (c >= U'A' && c <= U'Z') {
        return c + (U'a' - U'A');
    }
    if (c >= 0xC0) {
        const std::u32string lower = full_lower_of(c);
        // A longer lower case would shift every later position: U+0130 becomes 'i' and a combining
        // dot, so it is left as it is.
        if (lower.size() == 1) {
            return lower.front();
        }
    }
    return c;
}

std::string lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t c = base::utf8::decode(text, offset);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c + 0x20 : c));
            continue;
        }
        // Each character is lowered without its neighbours, so a capital sigma becomes σ even at
        // the end of a word.
        for (const char32_t lower : full_lower_of(c)) {
            base::utf8::append(out, lower);
        }
    }
    return out;
}

std::u32string decode_chars(std::string_view text) {
    std::u32string chars;
    chars.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        chars.push_back(base::utf8::decode(text, offset));
    }
    return chars;
}

std::string encode_chars(std::u32string_view chars) {
    std::string out;
    // A lower bound: characters beyond ASCII take two to four bytes each, and the string grows for
    // them.
    out.reserve(chars.size());
    for (const char32_t c : chars) {
        base::utf8::append(out, c);
    }
    return out;
}

}  // namespace velmora_compose::hyphen
