/*
 * Produces the text in front of list items: numbers in the various styles, and the patterns around
 * them with their caret codes expanded. A number is formatted first and then passed as text into
 * the pattern expansion, which inserts it wherever the pattern says "^#". Bullets use the same
 * expansion for their separator, with no number. Expanded text is bounded in bytes and is cut only
 * between characters.
 */
#include "doc/attrs/lists.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/utf8.hpp"
#include "doc/attrs/para_props.hpp"

namespace velmora_doc::attrs {

namespace {

// The largest number written in Roman numerals, letters or symbols; it also bounds how long a
// repeated label can get. At 3999 the letters style already writes "U" 154 times.
constexpr std::uint32_t kLastStyled = 3999;

constexpr std::array<std::string_view, 6> kSymbols{"*", "\u2020", "\u2021", "\u00A7", "\u00B6", "\u2016"};

std::string decimal(std::uint32_t n) {
    // Large enough for any 32-bit value, which has at most 10 digits, so the conversion can't
    // fail.
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    return std::string(buffer, end);
}

// The width is a minimum: 7 at width 3 gives "007", and 1234 at width 3 stays "1234".
std::string padded(std::uint32_t n, std::size_t width) {
    std::string digits = decimal(n);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// The (n - 1) mod k-th item written (n - 1) div k + 1 times; n is at least 1.
std::string repeated(std::uint32_t n, std::uint32_t k, auto item) {
    // For n = 28 and k = 26 this gives 27 / 26 + 1 = 2 copies of item 1, so "BB". With n = 0 the
    // unsigned subtraction would wrap, which is why callers deal with zero first.
    const std::uint32_t times = (n - 1) / k + 1;
    const std::string_view one = item((n - 1) % k);
    std::string out;
    out.reserve(one.size() * times);
    for (std::uint32_t i = 0; i < times; ++i) out += one;
    return out;
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The character a caret code stands for; 0 when the code is unknown. "^#" is
// handled by the caller.
char32_t caret_code(char32_t c) {
    switch (c) {
        case U'^': return U'^';
        case U't': return U'\t';
        case U'n': return U'\u2028';
        case U'i': return U'\uE005';
        case U'y': return U'\uE006';
        case U'm': return U'\u2003';
        case U'>': return U'\u2002';
        case U'f': return U'\u2001';
        case U'<': return U'\u2009';
        case U'|': return U'\u200A';
        case U'/': return U'\u2007';
        case U'.': return U'\u2008';
        case U's': return U'\u00A0';
        case U'S': return U'\u202F';
        case U'~': return U'\u2011';
        case U'=': return U'\u2013';
        case U'_': return U'\u2014';
        case U'[': return U'\u2018';
        case U']': return U'\u2019';
        case U'{': return U'\u201C';
        case U'}': return U'\u201D';
        case U'\'': return U'\'';
        case U'"': return U'"';
        default: return 0;
    }
}

}  // namespace

std::string roman(std::uint32_t n) {
    // Must stay in descending order with the subtractive pairs as rows of their own, since the
    // loop takes the largest value that fits: 1994 becomes M, CM, XC, IV. Without the 900 row it
    // would give DCCCC.
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 13> kTable{{
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
    }};
    // Roman numerals have no zero, and the loop would return an empty text.
    if (n == 0) return "0";
    std::string out;
    for (const auto& [value, letters] : kTable) {
        while (n >= value) {
            out += letters;
            n -= value;
        }
    }
    return out;
}

std::string format(NumberStyle style, std::uint32_t n) {
    // The padded styles are handled before the limit below because they remain readable at any
    // size.
    switch (style) {
        case NumberStyle::ArabicLeadingZero: return padded(n, 2);
        case NumberStyle::ArabicThreeDigits: return padded(n, 3);
        case NumberStyle::ArabicFourDigits: return padded(n, 4);
        default: break;
    }
    if (n > kLastStyled) return decimal(n);
    switch (style) {
        case NumberStyle::UpperRoman: return roman(n);
        case NumberStyle::LowerRoman: return lower_ascii(roman(n));
        case NumberStyle::UpperLetters:
            if (n == 0) return {};
            return repeated(n, 26, [](std::uint32_t i) { return kUpper.substr(i, 1); });
        case NumberStyle::LowerLetters:
            if (n == 0) return {};
            return lower_ascii(repeated(n, 26, [](std::uint32_t i) { return kUpper.substr(i, 1); }));
        case NumberStyle::Symbols:
            // Zero is shown as the first symbol, whereas the letter styles give an empty text for
            // it.
            return repeated(n == 0 ? 1 : n, 6, [](std::uint32_t i) { return kSymbols[i]; });
        default: return decimal(n);
    }
}

namespace {

// Appends as much of `piece` as fits below kMaxListLabelBytes, cut at a
// character boundary of `piece`; false when not all of it fitted.
bool append_capped(std::string& out, std::string_view piece) {
    // Needs out to be no longer than the limit, or the unsigned subtraction would wrap to a huge
    // room. Appending only through this function keeps that true.
    const std::size_t room = kMaxListLabelBytes - out.size();
    if (piece.size() <= room) {
        out.append(piece);
        return true;
    }
    out.append(piece.substr(0, base::utf8::floor_boundary(piece, room)));
    return false;
}

}  // namespace

std::string expand_list_text(std::string_view pattern, std::string_view number) {
    std::string out;
    out.reserve(std::min(pattern.size() + number.size(), kMaxListLabelBytes));
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::size_t start = i;
        const char32_t c = base::utf8::decode(pattern, i);
        // Line breaks in the pattern are dropped, so a label stays on one line.
        if (c == U'\n' || c == U'\r') continue;
        if (c != U'^') {
            // Copies the original bytes rather than the decoded character, so malformed input
            // passes through unchanged.
            if (!append_capped(out, pattern.substr(start, i - start))) break;
            continue;
        }
        // A caret with nothing after it has no code to form and is kept as a plain caret.
        if (i == pattern.size()) {
            append_capped(out, "^");
            break;
        }
        const char32_t code = base::utf8::decode(pattern, i);
        // Stays true for an unknown code, which is dropped with its caret: "a^Qb" gives "ab".
        bool fitted = true;
        if (code == U'#') {
            // Inserted as it is: carets inside the number aren't expanded. The pattern "^#.^t"
            // with "3" gives "3." and a tab.
            fitted = append_capped(out, number);
        } else if (const char32_t replacement = caret_code(code); replacement != 0) {
            std::string character;
            base::utf8::append(character, replacement);
            fitted = append_capped(out, character);
        }
        // Stops at the first piece that doesn't fit, so that a shorter later one can't slip in
        // behind the gap.
        if (!fitted) break;
    }
    return out;
}

std::string ParaProps::bullet_label() const {
    // The bullet is taken literally, so "^t" in it stays two characters; only the separator has
    // its codes expanded. Going byte by byte is fine in UTF-8, where line break bytes never occur
    // inside a longer character.
    std::string out;
    for (char c : bullet_char)
        if (c != '\n' && c != '\r') out += c;
    // With an empty number, "^#" in the separator adds nothing.
    out += expand_list_text(list_separator, {});
    return out;
}

}  // namespace velmora_doc::attrs
