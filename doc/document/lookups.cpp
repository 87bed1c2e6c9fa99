// The hyphenation exceptions as break positions, and stroke types with their
// style references resolved.
#include <algorithm>
#include <array>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "base/utf8.hpp"
#include "doc/document/document.hpp"

namespace velmora_doc {

namespace {

// The full lower case of one character (one or more characters), appended.
void append_lower(std::u32string& out, char32_t c) {
    // Two UTF-16 units are enough for one code point: those above U+FFFF take a surrogate pair,
    // the others a single unit.
    std::array<UChar, 2> in{};
    int32_t in_len = 0;
    UBool error = false;
    U16_APPEND(in.data(), in_len, 2, static_cast<UChar32>(c), error);
    std::array<UChar, 8> lowered{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = error ? 0 : u_strToLower(lowered.data(), 8, in.data(), in_len, "", &status);
    // A value that UTF-16 can't carry (above U+10FFFF), or one whose mapping fails, is kept
    // unchanged, so the character isn't lost from the word.
    if (error || U_FAILURE(status) || n > 8) {
        out.push_back(c);
        return;
    }
    for (int32_t i = 0; i < n;) {
        // U16_NEXT itself moves i on by one or two units, which is why the loop header has no
        // step.
        UChar32 cp = 0;
        U16_NEXT(lowered.data(), i, n, cp);
        out.push_back(static_cast<char32_t>(cp));
    }
}

std::u32string decode_all(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) out.push_back(base::utf8::decode(text, at));
    return out;
}

std::string encode_all(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) base::utf8::append(out, c);
    return out;
}

bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

}  // namespace

// Each key is the trimmed, lower-cased word without its tildes, and each break counts the
// characters of that key before it. "Hy~phen~ation" gives "hyphenation" with breaks 2 and 6.
std::unordered_map<std::string, std::vector<std::size_t>> Document::hyphenation_exception_map() const {
    std::unordered_map<std::string, std::vector<std::size_t>> out;
    for (const std::string& entry : *hyphenation_exceptions) {
        std::u32string chars = decode_all(entry);
        const auto first = std::find_if_not(chars.begin(), chars.end(), is_space);
        const auto last = std::find_if_not(chars.rbegin(), chars.rend(), is_space).base();
        std::u32string word;
        std::vector<std::size_t> breaks;
        // For an entry of spaces alone, first is the end and last the beginning, so the test must
        // be < and not !=.
        for (auto it = first; it < last; ++it) {
            if (*it == U'~') {
                // Positions are taken from the lowered word, since lower-casing can change the
                // length. A leading tilde is ignored, and a run of tildes gives one break.
                if (!word.empty() && (breaks.empty() || breaks.back() != word.size())) breaks.push_back(word.size());
                continue;
            }
            append_lower(word, *it);
        }
        // The final length is known only here: a tilde at the end of "word~" recorded 4, which is
        // no break inside a word of 4 characters.
        std::erase_if(breaks, [&](std::size_t p) { return p >= word.size(); });
        // When two entries spell the same word, the later one replaces the breaks of the earlier,
        // even with an empty list.
        out.insert_or_assign(encode_all(word), std::move(breaks));
    }
    return out;
}

// Trims, drops tildes and lower-cases exactly as hyphenation_exception_map() does, so the result
// equals the key that map uses for the entry. A change to one must be made in the other.
std::string hyphenation_identity(std::string_view entry) {
    const std::u32string chars = decode_all(entry);
    const auto first = std::find_if_not(chars.begin(), chars.end(), is_space);
    const auto last = std::find_if_not(chars.rbegin(), chars.rend(), is_space).base();
    std::u32string word;
    for (auto it = first; it < last; ++it) {
        if (*it != U'~') append_lower(word, *it);
    }
    return encode_all(word);
}

item::StrokeType Document::stroke_kind(const item::StrokeType& type) const {
    const auto* style = type.get_if<item::StrokeType::Style>();
    if (style == nullptr) return type;
    const auto& defs = *stroke_styles;
    auto def = std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.name == style->name; });
    // Only one step is resolved: an unknown name, or a style that itself names a style, gives the
    // default stroke type, so a cycle of references can't cause a loop.
    if (def == defs.end() || def->kind.is<item::StrokeType::Style>()) return item::StrokeType{};
    return def->kind;
}

}  // namespace velmora_doc
