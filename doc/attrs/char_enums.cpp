/*
 * Turns digits into the shapes a text setting asks for and reads the numbers out of kerning and
 * leading values. Digit mapping first reduces a character to its value 0 to 9, then adds the zero
 * of the target script; for native digits that zero is looked up by language.
 */
#include "doc/attrs/char_enums.hpp"

#include <array>

#include "base/json/record.hpp"

namespace velmora_doc::attrs {

namespace {

// Zero of the digits of a language, from the beginning of its name or tag.
struct NativeDigits {
    std::string_view prefix;
    char32_t zero;
};
// The array size must equal the number of rows: a spare row would have an empty prefix, which
// matches every language.
constexpr std::array<NativeDigits, 23> kNativeDigits{{
    {"arabic", 0x0660},   {"ar-", 0x0660},       {"persian", 0x06F0},  {"farsi", 0x06F0},  {"urdu", 0x06F0},
    {"fa-", 0x06F0},      {"ur-", 0x06F0},       {"hindi", 0x0966},    {"marathi", 0x0966}, {"nepali", 0x0966},
    {"sanskrit", 0x0966}, {"bengali", 0x09E6},   {"punjabi", 0x0A66},  {"gujarati", 0x0AE6}, {"tamil", 0x0BE6},
    {"telugu", 0x0C66},   {"kannada", 0x0CE6},   {"malayalam", 0x0D66}, {"thai", 0x0E50},   {"lao", 0x0ED0},
    {"tibetan", 0x0F20},  {"burmese", 0x1040},   {"khmer", 0x17E0},
}};

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `lower` must already be in lower case.
bool equals_folded(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (fold_ascii(text[i]) != lower[i]) return false;
    return true;
}

std::optional<char32_t> native_zero(std::string_view language) {
    // Bare two-letter tags must match whole, since as prefixes they would catch other names: "ar"
    // also begins "Armenian".
    if (equals_folded(language, "ar")) return 0x0660;
    if (equals_folded(language, "fa") || equals_folded(language, "ur")) return 0x06F0;
    auto starts = [&](std::string_view prefix) {
        return language.size() >= prefix.size() && equals_folded(language.substr(0, prefix.size()), prefix);
    };
    for (const NativeDigits& d : kNativeDigits)
        if (starts(d.prefix)) return d.zero;
    return std::nullopt;
}

}  // namespace

std::optional<double> Kerning::manual_amount() const {
    if (const Manual* m = std::get_if<Manual>(&value_)) return m->value;
    return std::nullopt;
}

std::optional<double> Leading::fixed() const {
    if (const Points* p = std::get_if<Points>(&value_)) return p->value;
    return std::nullopt;
}

char32_t Digits::map(char32_t c, std::string_view language) const {
    char32_t d = 0;
    // U+0665 gives 5, which Farsi turns into U+06F5; digits of other scripts return unchanged,
    // even under Native.
    if (c >= U'0' && c <= U'9') d = c - U'0';
    else if (c >= 0x0660 && c <= 0x0669) d = c - 0x0660;
    else if (c >= 0x06F0 && c <= 0x06F9) d = c - 0x06F0;
    else return c;
    switch (value_) {
        case Default: return c;
        case Arabic: return U'0' + d;
        case Hindi: return 0x0660 + d;
        case Farsi: return 0x06F0 + d;
        case Native: {
            const std::optional<char32_t> zero = native_zero(language);
            // '7' in "Hindi" text becomes 0x0966 + 7 = U+096D.
            return zero ? *zero + d : c;
        }
    }
    return c;
}

BASE_JSON_DEFINE_CODEC(Kerning);
BASE_JSON_DEFINE_CODEC(Leading);

}  // namespace velmora_doc::attrs
