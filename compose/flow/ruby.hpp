// Ruby (small reading text above a run of base characters) and emphasis
// marks (one small mark above each base character), added to a line after it
// has been set: the ruby and mark glyphs are appended to the line's glyph
// list, placed relative to their base glyphs, which never move.
//
// A glyph counts as text here when it is visible (not a tab, line feed or
// break marker) and stands for story text of its own (cluster length above 0).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "compose/composed.hpp"

namespace velmora_fonts::fontdb {
class ScopedFonts;
}

namespace velmora_compose::ruby {

// Ruby is set at this fraction of its base's size; marks too.
inline constexpr double kRubyScale = 0.5;

struct SetText {
    std::vector<PlacedGlyph> glyphs;
    double advance = 0.0;  // the pen after the last glyph
};

// Shapes `text` in the base glyph's face at `size`, left to right from x 0,
// with its baseline at −(0.88 × base size + 0.2 × size); the glyphs carry the
// base glyph's position and style and stand for no text of their own.
[[nodiscard]] SetText set(const PlacedGlyph& base, std::string_view text, double size, double base_size);

// The emphasis marks over one base glyph: `mark` (U+FE45 when empty) at half
// the base size, centred on the base's advance with its ink 0.92 × base size
// above the baseline. With `check`, a face that lacks the mark character is
// replaced by a fallback, and a mark that still comes out missing becomes
// "•" in the base's face. Empty when nothing can be set.
[[nodiscard]] std::vector<PlacedGlyph> kenten(const velmora_fonts::fontdb::ScopedFonts& fonts, const PlacedGlyph& base,
                                              std::string_view mark, bool check, double base_size);

// Adds the ruby and emphasis marks of the line's glyphs (styles from the
// run-style table) at the end of the list; `vertical` for a vertical story.
void annotate(const velmora_fonts::fontdb::ScopedFonts& fonts, std::span<const RunStyle> styles,
              std::vector<PlacedGlyph>& glyphs, bool vertical);

// Whether a character stands upright in vertical text when set as ruby or a mark.
[[nodiscard]] bool upright_char(char32_t c);

}  // namespace velmora_compose::ruby
