// Composed text on PDF pages: the rules (underlines and strikethroughs) of a
// frame, the area its lines cover, and glyph outlines for runs drawn as paths.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "geom/bezier.hpp"
#include "geom/rect.hpp"

namespace velmora_pdf::text {

// A rule as drawn: its swatch, tint, offset and weight.
struct Rule {
    std::string color;
    double offset = 0.0;
    double weight = 0.0;
    float tint = 1.0f;
    friend bool operator==(const Rule&, const Rule&) = default;
};

// The underlines (or strikethroughs) of a frame, joined along lines where
// the glyphs touch and the rule stays the same.
[[nodiscard]] std::vector<std::pair<Rule, velmora_geom::Rect>> text_rules(const velmora_compose::ComposedStory& story,
                                                                        const velmora_compose::FrameText& frame,
                                                                        bool underlines);
// The area of a frame's lines, padded; none when no line has glyphs.
[[nodiscard]] std::optional<velmora_geom::Rect> lines_area(const velmora_compose::FrameText& frame);
// The outlines of a run's glyphs in the run's own coordinates.
[[nodiscard]] velmora_geom::BezierPath glyph_outlines(double font_size,
                                                      std::span<const velmora_compose::PlacedGlyph> glyphs);

}  // namespace velmora_pdf::text
