// Lines of a paragraph set ahead of the flow, on a preparation worker.
//
// A worker that breaks a paragraph's first lines for the width of the
// thread's first column also sets their glyphs where that column would have
// them: at its left and right edges, on its side of the spread, with the
// paragraph's indents. In a thread of frames alike (a book) most lines land
// in such a column, and the flow takes their glyphs as set; a line that lands
// anywhere else (another column, a wrap, a drop cap's indent) is set by the
// flow as ever, since setting takes a line set before only where it would set
// the same items at the same place (`SetLine::sets`).
//
// The glyphs are set with the paragraph's own style numbers: the story's
// numbers are only known once the flow comes to the paragraph, which then
// points the glyphs at them (`GlyphBlock::map_styles`), as setting itself does
// at the end of a line.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "compose/flow/line_setting.hpp"

namespace velmora_compose {

// The column the first lines of paragraphs prepared ahead are set in.
struct AheadColumn {
    double x0 = 0.0;
    double x1 = 0.0;
    bool left_page = false;
    bool vertical = false;
};

// Where a line was set: what its glyphs depend on besides its items and styles.
struct SetPlace {
    bool left_page = false;
    bool vertical = false;
    double start_x = 0.0;
    double available = 0.0;
    double column_x0 = 0.0;
    double line_x0 = 0.0;
    double line_x1 = 0.0;

    static SetPlace of(const LineGlyphsInput& in) {
        return {in.left_page, in.vertical, in.start_x, in.available, in.column_x0, in.line_x0, in.line_x1};
    }
    // Sets this place in `in`, as `of` reads it.
    void into(LineGlyphsInput& in) const {
        in.left_page = left_page;
        in.vertical = vertical;
        in.start_x = start_x;
        in.available = available;
        in.column_x0 = column_x0;
        in.line_x0 = line_x0;
        in.line_x1 = line_x1;
    }
    friend bool operator==(const SetPlace&, const SetPlace&) = default;
};

// One line set ahead: its glyphs in the paragraph's block, the place it was
// set at and what setting told of it.
struct LineAhead {
    std::size_t from = 0;  // its first glyph in the block
    std::size_t count = 0;
    bool ends_with_break = false;
    SetPlace place;
    double text_end_x = 0.0;
    double word_space = 1.0;
};

// The lines of one paragraph set ahead, one for each of its first lines
// measured ahead, in order; none when it was not set ahead.
struct LinesAhead {
    std::shared_ptr<GlyphBlock> block;  // the glyphs, with the paragraph's own style numbers
    std::vector<LineAhead> lines;
};

// The glyphs of `lines`, the first lines of `para` broken from its start, set
// as the flow sets them in `column` (see lines_ahead.hpp); none when the
// paragraph has a drop cap or marks over its text, which setting places with
// more than the column.
[[nodiscard]] LinesAhead set_lines_ahead(const PreparedPara& para, std::span<const MeasuredLine> lines,
                                         const AheadColumn& column);

}  // namespace velmora_compose
