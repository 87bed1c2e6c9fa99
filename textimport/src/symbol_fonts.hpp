// The characters of the symbol fonts Word files name in their symbol
// elements (Symbol, Wingdings) as Unicode characters, from the fonts'
// published correspondence tables.
#pragma once

#include <cstddef>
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

// Text in `font` with the codes of a symbol font replaced by the Unicode
// characters they show, as Word reads them: the private-use characters
// F020–F0FF and the characters 20–FF (LibreOffice writes "Ú" for the Symbol
// font's "∨"). A code without a counterpart is left out and counted in
// `unmapped`; the text in any other font stays as it is.
[[nodiscard]] std::string symbol_font_text(std::string_view font, std::string_view text, std::size_t& unmapped);

}  // namespace velmora_textimport
