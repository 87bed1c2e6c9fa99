// Selection rules over composed text: which members of a glyph, line or
// rectangle list a caret, hit test, highlight or decoration takes. Every rule
// keeps the input order, returns a new list and leaves its input as it was, so
// that every caller picks exactly the same members.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "compose/composed.hpp"
#include "compose/flow/composed_story.hpp"
#include "geom/rect.hpp"

namespace velmora_doc {
struct Condition;
}

namespace velmora_compose::select {

// Two baselines closer than this count as one row.
inline constexpr double kRowTolerance = 0.25;
// Horizontal overlap needed before two glyphs count as stacked.
inline constexpr double kStackOverlap = 0.2;

// The names of the hidden conditions, in document order.
[[nodiscard]] std::vector<std::string> hidden_conditions(std::span<const velmora_doc::Condition> conditions);
// The column rectangles whose four edges are finite (the ones that get a rule).
[[nodiscard]] std::vector<velmora_geom::Rect> ruled_columns(std::span<const velmora_geom::Rect> columns);
// The indexes of the lines of paragraph `para`.
[[nodiscard]] std::vector<std::size_t> lines_of_para(std::span<const Line> lines, std::size_t para);

// Glyphs that stand for story text (cluster length not 0).
[[nodiscard]] std::vector<PlacedGlyph> text_glyphs(const GlyphList& glyphs);
// Text glyphs whose cluster lies in [start, end).
[[nodiscard]] std::vector<PlacedGlyph> glyphs_in(const GlyphList& glyphs, std::size_t start, std::size_t end);
// Cluster starts and ends of the text glyphs, in glyph order (unsorted, with repeats).
[[nodiscard]] std::vector<std::size_t> stop_offsets(const GlyphList& glyphs);

// The horizontal extent of a glyph: from the smaller to the larger of x and x + advance.
struct Extent {
    double lo = 0.0;
    double hi = 0.0;
};
[[nodiscard]] Extent extent(const PlacedGlyph& g);
// Whether two glyphs sit on different baselines over overlapping horizontal ranges.
[[nodiscard]] bool stack(const PlacedGlyph& a, const PlacedGlyph& b);
// Glyphs whose y lies within the row tolerance of `y`.
[[nodiscard]] std::vector<PlacedGlyph> on_baseline(std::span<const PlacedGlyph> glyphs, double y);
// Glyphs that stack with no glyph of the list.
[[nodiscard]] std::vector<PlacedGlyph> unstacked(std::span<const PlacedGlyph> glyphs);
// The top and bottom of a glyph's box on a line with the given baseline (face ascent and descent).
[[nodiscard]] double glyph_top(const PlacedGlyph& g, double baseline);
[[nodiscard]] double glyph_bottom(const PlacedGlyph& g, double baseline);
// Glyphs under a point: extent widened by 0.01 holds x, box (ends included) holds y.
[[nodiscard]] std::vector<PlacedGlyph> under_point(std::span<const PlacedGlyph> glyphs, double baseline, double x,
                                                   double y);

}  // namespace velmora_compose::select
