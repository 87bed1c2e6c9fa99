// Editing attributes by key: key normalisation, camel-case names and the
// "did you mean" message for unknown keys.
//
// Shared by the paragraph and character attributes: each keeps a table of its
// attribute names in snake_case and reports an unknown key through
// `unknown_attribute` with that table.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace velmora_doc::attrs {

// The key with every underscore removed and ASCII A–Z turned into a–z; nothing
// else changes. "LEFT_INDENT", "leftIndent" and "left__indent" all give
// "leftindent".
std::string normalize_key(std::string_view key);

// Levenshtein distance between the two texts counted in characters (Unicode
// scalar values), after leaving out underscores and folding ASCII A–Z to a–z.
// Each insertion, deletion and substitution costs 1. Malformed UTF-8 bytes count
// as one U+FFFD each.
std::size_t edit_distance(std::string_view a, std::string_view b);

// camelCase form of a snake_case name: underscores are left out and a letter
// a–z directly after one (or a run of them) is upper-cased.
std::string camel(std::string_view snake);

// The error text for a key that names no attribute in `names` (snake_case, in
// table order): proposes the nearest name when there is one close enough, or
// else lists every name.
std::string unknown_attribute(std::string_view key, std::span<const std::string_view> names);

}  // namespace velmora_doc::attrs
