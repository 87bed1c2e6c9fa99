// How wide the pieces of a line are: the desired spacing and the CJK break
// rules applied to a shaped paragraph before it is broken, the justification of
// one line, and the advance of a tab.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "compose/glyph.hpp"

namespace velmora_doc::attrs {
struct ParaProps;
struct TabStop;
}  // namespace velmora_doc::attrs

namespace velmora_compose {

// Prepares a paragraph's glyphs once, before line breaking: hanging
// characters of the kinsoku set, ideographic spaces as word spaces, the
// kinsoku, bunri-kinshi and rensuuji rules applied to the break marks, and every
// glyph set to the desired word spacing, letter spacing and glyph scaling.
void apply_desired_spacing(std::span<shape::Glyph> glyphs, const velmora_doc::attrs::ParaProps& props);

// Justifies one line: spreads `delta` (points to add, or to remove when
// negative) over the listed word spaces, then letter spacing, then glyph
// scaling, within the paragraph's limits; a line that still needs width gets
// the rest at its word spaces. Adds to `extra` and sets entries of `scales`
// (one entry per glyph each).
void distribute(std::span<const shape::Glyph> glyphs, std::span<const std::size_t> word_spaces,
                const velmora_doc::attrs::ParaProps& props, double delta, std::span<double> extra,
                std::span<double> scales);
// Room for the shares `distribute` works out, kept by a caller that justifies
// line after line so that it is made once.
struct ShareRoom {
    std::vector<double> word, letter, scale;
};
// The same, its shares in `room`.
void distribute(std::span<const shape::Glyph> glyphs, std::span<const std::size_t> word_spaces,
                const velmora_doc::attrs::ParaProps& props, double delta, std::span<double> extra,
                std::span<double> scales, ShareRoom& room);

struct TabResult {
    std::optional<std::size_t> stop;  // index of the tab stop used; absent for a default stop
    double advance = 0.0;             // never below 0
};

// The advance of a tab at pen position `x` (measured from the line's start
// edge, as the stops are), given the glyphs that follow it.
[[nodiscard]] TabResult tab_advance(std::span<const velmora_doc::attrs::TabStop> stops,
                                    std::span<const shape::Glyph> after, double left_indent, double x);

}  // namespace velmora_compose
