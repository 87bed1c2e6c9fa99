// Carets and hit tests on composed text: where the caret of a byte position
// stands, which position or character lies under a point, the next caret stop
// in visual order on a right-to-left line, and the stacked row (ruby, warichu)
// above or below a caret. All coordinates are frame coordinates (x to the
// right, y downwards, points); positions are byte offsets into the story text.
// Everything here reads an immutable composed story and keeps no state.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"

namespace velmora_compose {

struct Caret {
    std::size_t frame = 0;  // index into the composed story's frames
    double x = 0.0;
    double baseline = 0.0;
    double ascent = 0.0;
    double descent = 0.0;

    friend bool operator==(const Caret&, const Caret&) = default;
};

// The line that holds a position: (frame index, line index). A position at a
// soft line break belongs to the next line, also in the next frame.
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> line_of(const ComposedStory& story, std::size_t pos);

// The caret x of a position on a line.
[[nodiscard]] double caret_x(const Line& line, std::size_t pos);

[[nodiscard]] std::optional<Caret> caret(const ComposedStory& story, std::size_t pos);
// The caret position nearest to a point of a frame.
[[nodiscard]] std::optional<std::size_t> hit(const ComposedStory& story, std::size_t frame, double x, double y);
// The first byte of the character nearest to a point of a frame.
[[nodiscard]] std::optional<std::size_t> hit_char(const ComposedStory& story, std::size_t frame, double x, double y);
// The line of a frame nearest to a point.
[[nodiscard]] const Line* hit_line(const FrameText& frame, double x, double y);
// The caret position among a chosen subset of a line's glyphs.
[[nodiscard]] std::size_t hit_sorted(const Line& line, std::span<const PlacedGlyph> glyphs, double x);
// The caret stops of a line: (position, x) in ascending position order.
[[nodiscard]] std::vector<std::pair<std::size_t, double>> caret_stops(const Line& line);
// Whether the line holding a position runs right to left.
[[nodiscard]] bool line_rtl(const ComposedStory& story, std::size_t pos);
// One caret stop to the left or right in visual order; none on a line
// without right-to-left glyphs (the caller then steps logically).
[[nodiscard]] std::optional<std::size_t> visual_step(const ComposedStory& story, std::size_t pos, bool left);
// The y of the stacked row above or below (x, y) within one line.
[[nodiscard]] std::optional<double> adjacent_row(const Line& line, bool up, double x, double y);

}  // namespace velmora_compose
