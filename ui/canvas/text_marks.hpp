// Marks on composed text that the rendered pages do not show: hidden
// characters (tabs, spaces, no-break spaces, forced line breaks, paragraph
// and story ends) and a red zigzag under every misspelt word.
#pragma once

#include <string>

#include "engine/document.hpp"
#include "tools/layout.hpp"
#include "ui/canvas/sketch.hpp"

namespace velmora_ui::canvas {

class CanvasApp;

inline constexpr Rgba kHiddenDefault{79, 153, 255, 255};
inline constexpr Rgba kSpellingColour{230, 30, 30, 255};

// The mark of the character starting at byte `at` of a text (none for other characters).
[[nodiscard]] std::string_view hidden_mark(std::string_view text_from_at);

// The mark size of a line of `ascent` at `zoom`: ascent × 0.75 × zoom within 6 to 40.
[[nodiscard]] float hidden_mark_size(double ascent, double zoom);

void draw_hidden_characters(Sketch& sketch, CanvasApp& app, const velmora_tools::layout::CanvasZavedu& zavedu,
                            const Xf& xf);

// A zigzag from a to b along a's row: a point every 2 points or so, every second one 2 points lower.
[[nodiscard]] std::vector<ScreenPoint> zigzag(ScreenPoint a, ScreenPoint b);

void draw_dynamic_spelling(Sketch& sketch, CanvasApp& app, const velmora_tools::layout::CanvasZavedu& zavedu,
                           const Xf& xf);

}  // namespace velmora_ui::canvas
