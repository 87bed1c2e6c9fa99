// Bidirectional paragraph text: the string the Unicode bidirectional
// algorithm runs on, built from a shaped paragraph, with each glyph's range in
// it; the algorithm's embedding levels of that string; and the mirrored forms
// of glyphs (such as parentheses) by their resolved direction.
//
// A glyph's range in the string is kept in its `spare` pair: spare[0] the
// start, spare[1] the end (byte offsets, exact as doubles).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/glyph.hpp"
#include "doc/attrs/char_enums.hpp"

namespace velmora_compose::bidi {

// The string for the bidirectional algorithm: each glyph's text (its cluster,
// or its `text_ch` alone), character-direction overrides wrapped in U+202D or
// U+202E … U+202C. Sets every glyph's range in it.
[[nodiscard]] std::string paragraph_text(std::span<shape::Glyph> glyphs, std::string_view story_text);

// The embedding level of every byte of a paragraph's text, the paragraph level
// given by its direction. Characters the algorithm removes (embedding and
// override controls, boundary neutrals) take the level of the character before them.
[[nodiscard]] std::vector<std::uint8_t> levels(std::string_view text, velmora_doc::attrs::TextDirection direction);

// Shows the mirrored form of single-character glyphs at odd levels and the
// plain form at even ones, when the face has a glyph for it.
void resolve_mirroring(std::span<shape::Glyph> glyphs, std::span<const std::uint8_t> levels);

// A glyph's range in the paragraph's bidirectional text.
[[nodiscard]] inline std::size_t bidi_start(const shape::Glyph& g) { return static_cast<std::size_t>(g.spare[0]); }
[[nodiscard]] inline std::size_t bidi_end(const shape::Glyph& g) { return static_cast<std::size_t>(g.spare[1]); }

}  // namespace velmora_compose::bidi
