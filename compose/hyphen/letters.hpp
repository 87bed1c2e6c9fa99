// What hyphenation counts as letters, apostrophes and vowels, and how it folds
// the case of a word. Character properties come from ICU (Unicode 15).
#pragma once

#include <string>
#include <string_view>

namespace velmora_compose::hyphen {

// A–Z, a–z, and every character from U+00AA on with the Alphabetic property.
[[nodiscard]] bool is_letter(char32_t c);

// U+0027, U+02BC and U+2019.
[[nodiscard]] constexpr bool is_apostrophe(char32_t c) { return c == 0x27 || c == 0x2BC || c == 0x2019; }

// A capital for the capitalised-word rule: A–Z, or a character of
// U+00C0–U+1F3FF with the Uppercase property.
[[nodiscard]] bool is_capital(char32_t c);

// The character a word is looked up with: every apostrophe becomes U+0027, A–Z
// become a–z, and a character from U+00C0 on becomes its lower case when that
// is a single character (else it stays).
[[nodiscard]] char32_t fold_char(char32_t c);

// The full Unicode lower case of a UTF-8 text (malformed bytes become U+FFFD).
[[nodiscard]] std::string lowercase(std::string_view text);

// The characters of a UTF-8 text (malformed bytes become U+FFFD).
[[nodiscard]] std::u32string decode_chars(std::string_view text);

// The UTF-8 form of characters.
[[nodiscard]] std::string encode_chars(std::u32string_view chars);

}  // namespace velmora_compose::hyphen
