// List numbering: numbers written in a numbering style, and list patterns with
// their caret codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doc/attrs/para_enums.hpp"

namespace velmora_doc::attrs {

// The text of n in a numbering style. Below 4000 every style has its own form;
// from 4000 up all but the three zero-padded styles write plain decimal digits.
std::string format(NumberStyle style, std::uint32_t n);

// The upper-case Roman numeral of n ("0" for 0; no upper bound, 4000 is MMMM).
std::string roman(std::uint32_t n);

// The longest expanded list pattern, in bytes. Every "^#" inserts the number
// again, so a pattern from a document could otherwise grow a label to hundreds
// of times its own size; no real label comes near this.
inline constexpr std::size_t kMaxListLabelBytes = 4096;

// Expands a list pattern: line feeds and carriage returns are dropped, the caret
// codes become their characters, "^#" becomes `number` (inserted unscanned) and
// an unknown code disappears with its caret; a caret at the very end stays.
// The result is cut to at most kMaxListLabelBytes, at a character boundary.
std::string expand_list_text(std::string_view pattern, std::string_view number);

}  // namespace velmora_doc::attrs
