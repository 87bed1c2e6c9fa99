#include "compose/flow/lines_ahead.hpp"

#include <algorithm>

#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/run.hpp"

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
    return out;
}

}  // namespace velmora_compose

namespace velmora_compose::run_detail {

void Run::take_line_ahead(SetLine& line, const LinesAhead& set, std::size_t b, std::size_t para_start, Ahead& ahead) {
    const LineAhead& at = set.lines[b];
    line.set = true;
    line.set_by_worker = true;
    line.ends_with_break = at.ends_with_break;
    line.place = at.place;
    line.para_start = para_start;
    line.glyphs = GlyphList::slice(set.block, at.from, at.count);
    line.text_end_x = at.text_end_x;
    line.word_space = at.word_space;
    ahead.set_block = set.block;
    ahead.set_lines.push_back(&line);
}

void Run::lines_ahead_styled(Ahead& ahead, std::span<const std::uint32_t> style_map) {
    // (Nothing reads the block before: the lines were just taken, and the paragraph is set next.)
    ahead.set_block->map_styles(style_map);
    for (SetLine* line : ahead.set_lines) line->style_map.assign(style_map.begin(), style_map.end());
    ahead.set_block.reset();
    ahead.set_lines.clear();
}

}  // namespace velmora_compose::run_detail
