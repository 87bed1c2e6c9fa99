#include "compose/flow/lines_ahead.hpp"

#include <algorithm>

namespace velmora_compose {

LinesAhead set_lines_ahead(const PreparedPara& para, std::span<const MeasuredLine> lines, const AheadColumn& column) {
    LinesAhead out;
    if (lines.empty() || para.drop_cap ||
        std::any_of(para.styles.begin(), para.styles.end(),
                    [](const RunStyle& style) { return style.ruby || style.kenten; }))
        return out;
    const velmora_doc::attrs::ParaProps& props = para.props;
    out.block = std::make_shared<GlyphBlock>();
    // A glyph an item of the lines, a hyphen a line, and a few more (leaders) grow it.
    out.block->reserve(lines.back().next - lines.front().first + lines.size() + 16);
    out.lines.reserve(lines.size());
    LineGlyphs set;
    for (std::size_t b = 0; b < lines.size(); ++b) {
        const MeasuredLine& measured = lines[b];
        // As the flow sets a line of a paragraph's first part in a column without wraps.
        const double left = props.left_indent + (b == 0 ? props.first_line_indent : 0.0);
        const double right = props.right_indent;
        const LineGlyphsInput input = measured_line_input(para, measured, column.x0, column.x1, left, right,
                                                          column.left_page, column.vertical);
        set_line_glyphs(input, set);
        LineAhead& line = out.lines.emplace_back();
        line.from = out.block->size();
        line.count = set.glyphs.size();
        line.ends_with_break = input.ends_with_break;
        line.place = SetPlace::of(input);
        line.text_end_x = set.text_end_x;
        line.word_space = set.word_space;
        out.block->append(set.glyphs);
    }
    out.block->seal();
    return out;
}

}  // namespace velmora_compose
