// Line setting: the height and baseline of a line (leading, first baseline,
// CJK alignment and leading models, baseline grid) and the placement of its
// glyphs (indents, tabs and leaders, hanging punctuation, justification,
// kashida, warichu, alignment, bidirectional order, drop cap, ruby and
// emphasis marks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "compose/flow/para_prep.hpp"
#include "doc/item/frame_options.hpp"

namespace velmora_fonts::fontdb {
class ScopedFonts;
}

namespace velmora_compose {

// The vertical measures of a line and each item's vertical shift (positive raises).
struct LineMetrics {
    double ascent = 0.0;
    double descent = 0.0;
    double leading = 0.0;
    double typo_ascent = 0.0;
    double em_top = 0.0;
    double cap_height = 0.0;
    double x_height = 0.0;
    double leading_offset = 0.0;  // of the leading model, measured downwards from the baseline
    // CJK alignment shift per item (without the baseline shift); empty where every item's is 0.
    std::vector<double> shifts;
};

// The metrics of a line of `items` (empty: from the paragraph's default face and leading).
[[nodiscard]] LineMetrics line_metrics(std::span<const shape::Glyph> items, const PreparedPara& para);

// The distance from the column's top to the first baseline by the frame's rule.
[[nodiscard]] double first_baseline_offset(velmora_doc::item::FirstBaseline rule, const LineMetrics& line,
                                           bool vertical);

// Moves a baseline down onto the next line of a grid (start, increment).
[[nodiscard]] double snap_to_grid(double baseline, std::pair<double, double> grid);

// The H&J violation level of a word-space ratio within [min, max].
[[nodiscard]] std::uint8_t hj_level(double word_space, double min, double max);

// One line to set: items [first, last) of the prepared paragraph, shown on a
// line from `start_x` with `available` width.
struct LineGlyphsInput {
    const PreparedPara* para = nullptr;
    std::span<const shape::Glyph> items;  // the paragraph's items when not `para`'s own (empty: those)
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t next = 0;  // first item of the next line (the paragraph's item count after the last)
    bool hyphenated = false;
    bool last_line = false;     // the paragraph's last line
    bool ends_with_break = false;  // ends with a column, frame or page break
    bool left_page = false;
    bool with_drop_cap = false;
    double start_x = 0.0;  // after the indents
    double available = 0.0;
    double column_x0 = 0.0;  // tab positions count from here
    double line_x0 = 0.0;
    double line_x1 = 0.0;
    double baseline = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    std::span<const double> shifts;  // CJK alignment shift per item of the line
    std::span<const std::uint32_t> style_map;  // the paragraph's style indices → the story's
    std::int64_t offset_shift = 0;  // the paragraph's start now less its start when prepared
    const velmora_fonts::fontdb::ScopedFonts* fonts = nullptr;  // for ruby and emphasis marks; none: left out
    bool vertical = false;  // a vertical story
};

struct LineGlyphs {
    std::vector<PlacedGlyph> glyphs;
    double text_end_x = 0.0;
    double word_space = 1.0;
    std::optional<DropCapBox> drop_cap;
};

[[nodiscard]] LineGlyphs set_line_glyphs(const LineGlyphsInput& in);
// The same into `out`, whose glyphs' room is reused.
void set_line_glyphs(const LineGlyphsInput& in, LineGlyphs& out);

// Lets go of the buffers the calling thread keeps from one line it sets to the next.
void release_line_room();

// Whether a line ending in character `c` ends with a column, frame or page break.
[[nodiscard]] inline bool is_break_mark(char32_t c) {
    return c == 0xE002 || c == 0xE003 || c == 0xE004 || c == 0xE011 || c == 0xE012;
}

// A line of a paragraph's breaks with its metrics: its items from `first`
// to `last`, the next line's first item `next`.
struct MeasuredLine {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t next = 0;
    bool hyphenated = false;
    bool last_line = false;
    LineMetrics metrics;

    // Whether both are the same line of the same breaking (their measures aside).
    [[nodiscard]] bool same_items(const MeasuredLine& other) const {
        return first == other.first && last == other.last && next == other.next && hyphenated == other.hyphenated &&
               last_line == other.last_line;
    }
};

// Line `b` of `breaks`, broken from item `from` of `n` items, not measured.
[[nodiscard]] MeasuredLine broken_line(std::size_t n, std::size_t from, std::span<const breaker::Break> breaks,
                                       std::size_t b);

// Line `b` of `breaks`, broken from item `from` of `para` (whose items it
// reads), measured as the flow measures the lines of breaks it takes.
[[nodiscard]] MeasuredLine measured_line(const PreparedPara& para, std::size_t from,
                                         std::span<const breaker::Break> breaks, std::size_t b);

// What sets `measured` of `para` on a line from `x0` to `x1` with the
// indents `left` and `right` and no wraps, as the flow sets it.
[[nodiscard]] LineGlyphsInput measured_line_input(const PreparedPara& para, const MeasuredLine& measured, double x0,
                                                  double x1, double left, double right, bool left_page, bool vertical);

}  // namespace velmora_compose
