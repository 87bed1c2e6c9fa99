// The characters of the symbol fonts Word files name in their symbol
// elements (Symbol, Wingdings) as Unicode characters, from the fonts'
// published correspondence tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora_textimport {

// The Unicode character that code `code` of font `font` shows (the code may
// be written in the private-use range F020–F0FF, as Word writes it), or none
// when the font's character has no Unicode counterpart. A font other than
// the symbol fonts gives its code as it is, unless it is private use.
[[nodiscard]] std::optional<char32_t> symbol_font_char(std::string_view font, char32_t code);

// Whether `font` is one of the symbol fonts whose codes map to Unicode (Symbol, Wingdings).
[[nodiscard]] bool is_symbol_font(std::string_view font);

// Text in `font` with the symbol fonts' private-use characters (F020–F0FF,
// as Word writes them) replaced by the Unicode characters they show; those
// without a counterpart, and the text in any other font, stay as they are.
[[nodiscard]] std::string symbol_font_text(std::string_view font, std::string_view text);

}  // namespace velmora_textimport
