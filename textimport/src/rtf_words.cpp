// The words of RTF's character formatting and the list labels it writes.
#include <algorithm>
#include <charconv>

#include "textimport/src/rtf.hpp"

namespace velmora_textimport::rtf {

namespace {

// Turns RTF character words into changes of the reader's state, and splits the text of a written
// list label into a pattern, a number value and a number style. The label scan tests ASCII letters
// and digits only, so the bytes of a UTF-8 bullet never start a token.
bool label_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool label_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Returns false with the state untouched for a word not handled here.
bool char_word(State& s, std::string_view name, std::optional<std::int64_t> param) {
    // A bare word switches on, as does any parameter but zero: \b and \b1 set bold, \b0 clears it.
    const bool on = !param || *param != 0;
    if (name == "b") s.bold = on;
    else if (name == "i") s.italic = on;
    else if (name == "ul") s.underline = on;
    else if (name == "strike") s.strike = on;
    else if (name == "ulnone") s.underline = false;
    else if (name == "fs") s.size = param ? std::optional<double>(static_cast<double>(*param) / 2.0) : std::nullopt;
    else if (name == "f") s.font = param.value_or(-1);
    else if (name == "plain") {
        s.size.reset();
        s.font = -1;
        s.bold = s.italic = s.underline = s.strike = s.hidden = s.deleted = false;
        s.char_style.clear();
    } else {
        return false;
    }
    return true;
}

// Reads the first run of letters and digits as the number and keeps the rest as written: "(iv)"
// gives the pattern "(^#)", value 4 and lower-case roman.
std::optional<LabelNumber> label_number(std::string_view label) {
    using velmora_doc::attrs::NumberStyle;
    std::size_t from = 0;
    while (from < label.size() && !label_letter(label[from]) && !label_digit(label[from])) ++from;
    std::size_t to = from;
    while (to < label.size() && (label_letter(label[to]) || label_digit(label[to]))) ++to;
    // At most nine characters, so a decimal value stays below 1,000,000,000 and fits 32 bits.
    if (from == to || to - from > 9) return std::nullopt;
    const std::string_view token = label.substr(from, to - from);
    LabelNumber out;
    out.pattern = std::string(label.substr(0, from)) + "^#" + std::string(label.substr(to));
    if (std::ranges::all_of(token, label_digit)) {
        std::from_chars(token.data(), token.data() + token.size(), out.value);
        return out;
    }
    // Letters without punctuation beside them ("o", a common bullet) are no number.
    if (from == 0 && to == label.size()) return std::nullopt;
    const auto roman_value = [](char c) -> std::uint32_t {
        switch (c | 0x20) {
            case 'i': return 1;
            case 'v': return 5;
            case 'x': return 10;
            case 'l': return 50;
            case 'c': return 100;
            case 'd': return 500;
            case 'm': return 1000;
            default: return 0;
        }
    };
    const bool upper = token[0] >= 'A' && token[0] <= 'Z';
    const bool one_case = std::ranges::all_of(token, [&](char c) { return (c >= 'A' && c <= 'Z') == upper; });
    // A lone letter is roman only if it is i, v or x: "c)" is the letter 3, not 100.
    if (one_case && std::ranges::all_of(token, [&](char c) { return roman_value(c) != 0; }) &&
        !(token.size() == 1 && (token[0] | 0x20) != 'i' && (token[0] | 0x20) != 'v' && (token[0] | 0x20) != 'x')) {
        for (std::size_t k = 0; k < token.size(); ++k) {
            const std::uint32_t v = roman_value(token[k]);
            // A numeral before a larger one is subtracted: "xiv" is 10 - 1 + 5 = 14.
            const bool smaller = k + 1 < token.size() && v < roman_value(token[k + 1]);
            out.value = smaller ? out.value - v : out.value + v;
        }
        out.style = upper ? NumberStyle::UpperRoman : NumberStyle::LowerRoman;
        return out;
    }
    if (token.size() == 1 && label_letter(token[0])) {
        out.value = static_cast<std::uint32_t>((token[0] | 0x20) - 'a' + 1);
        out.style = upper ? NumberStyle::UpperLetters : NumberStyle::LowerLetters;
        return out;
    }
    // Longer tokens that are neither all digits nor roman in one case, such as "1a" or "Iv", give
    // no number.
    return std::nullopt;
}

}  // namespace velmora_textimport::rtf
