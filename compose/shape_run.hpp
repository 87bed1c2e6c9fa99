// Run shaping: one range of story text with one set of resolved character
// properties. Chooses the face of every character (the run's own, or a
// fallback for characters it lacks), substitutes digits by context, replaces
// the story's marker characters by the composer's texts or by zero-width
// control glyphs, gives inline objects their room, and applies aki, tsume and
// jidori to what it appended. Also makes control glyphs and added hyphens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compose/glyph.hpp"
#include "compose/shaping.hpp"
#include "doc/attrs/char_props.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose::shape {

// The most combining marks one base character takes into its cluster, as in
// Unicode's stream-safe text format: a longer run of marks is shaped in pieces
// of this many, so shaping time keeps in proportion to the text's length.
inline constexpr std::size_t kMaxMarksPerCluster = 30;

// Appends the glyphs of text[start, end) of the story text.
void shape_run(const velmora_fonts::fontdb::ScopedFonts& fonts, std::string_view text, std::size_t start,
               std::size_t end, const velmora_doc::attrs::CharProps& props, const ShapeOptions& options,
               std::uint32_t style, const SubstCtx& context, std::vector<Glyph>& out);

// A zero-width glyph (the face's space glyph) for the character `c` at byte
// offset `at` that is not drawn.
[[nodiscard]] Glyph control_glyph(const velmora_fonts::fontdb::FacePtr& face, const velmora_doc::attrs::CharProps& props,
                                  const ShapeOptions& options, std::uint32_t style, std::size_t at, char32_t c);

// The hyphen added at the end of a line after `glyph`: a copy of it showing
// the face's hyphen, standing for no text.
[[nodiscard]] Glyph hyphen_after(const Glyph& glyph);

}  // namespace velmora_compose::shape
