// What the workers made ahead of the flow, taken by the run: the lines they
// set of the paragraphs they prepared, and the rests of paragraphs past a
// column edge they broke.
//
// A worker that prepared a paragraph sets its first lines as the flow would
// set them in the column it expects; the run takes them as set lines of the
// paragraph, their glyphs pointed at the story's styles once the paragraph's
// style map is known, and setting takes such a line only where its items,
// place and styles are the line's own.
//
// A story set in new formats has every paragraph prepared and its first lines
// broken by the workers, but the part of a paragraph that goes on past the
// foot of a column is broken again from there, one paragraph a column, which
// the flow would do on its own thread. Once a paragraph is placed, the flow
// follows the paragraphs after it whose lines the workers have measured, line
// by line as it would place them, to where one of them is expected to meet
// the foot of its column, and has a worker break that paragraph's rest for
// the next column. Setting takes such a breaking only where its first item,
// lines placed before it and column width are the part's own, so an edge
// expected wrongly costs a worker's breaking and changes nothing.
#include <algorithm>
#include <cmath>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/line_setting.hpp"
#include "compose/flow/run.hpp"

namespace velmora_compose::run_detail {

namespace {

// How many paragraphs past the one placed are followed, and how many edges
// they are followed to: a worker busy with the paragraphs it is preparing
// comes to a rest only after the flow has set a few more.
constexpr std::size_t kRestsFollowed = 64;
constexpr std::size_t kRestEdgesAhead = 4;

}  // namespace

void Run::ask_rests_ahead(std::size_t p) {
    const Cursor& c = cursor_;
    // Followed again once the flow comes to the first edge expected last time.
    if (p < rests_followed_to_ || c.frame >= specs_.size() || c.split || c.span_start) return;
    rests_followed_to_ = 0;
    std::size_t frame = c.frame, column = c.column;
    bool started = c.started;
    double y = c.y, leading_offset = c.leading_offset, pending = c.pending_space;
    std::size_t edges = 0;
    const auto& next_column = flow_->keeps.next_column;
    for (std::size_t q = p + 1; q < ranges_.size() && q <= p + kRestsFollowed && edges < kRestEdgesAhead; ++q) {
        const ParaProps& props = props_[q]->first;
        if (flow::is_table_para(*flow_, q) || flow::is_spanning(props) || flow::is_split(props) ||
            props.start_paragraph != velmora_doc::attrs::StartParagraph::Anywhere ||
            (q < next_column.size() && next_column[q]))
            return;
        const std::vector<MeasuredLine>* lines = ahead_->lines_ahead(q);
        if (!lines) return;
        const std::size_t n = lines->size();
        if (started) pending += props.space_before;
        for (std::size_t i = 0; i < n;) {
            if (frame >= specs_.size() || columns_[frame].empty()) return;
            const FrameSpec& spec = specs_[frame];
            if (!spec.exclusions.empty() || spec.vertical || grid_applies(spec, props, i == 0)) return;
            const Rect& col = columns_[frame][std::min(column, columns_[frame].size() - 1)];
            const LineMetrics& m = (*lines)[i].metrics;
            const double baseline =
                started ? y + m.leading + pending + (leading_offset - m.leading_offset)
                        : col.y0 + std::max(first_baseline_offset(spec.options.first_baseline, m, spec.vertical),
                                            spec.options.first_baseline_min);
            if (baseline <= col.y1 + 0.01) {
                y = baseline;
                leading_offset = m.leading_offset;
                pending = 0.0;
                started = true;
                ++i;
                continue;
            }
            if (!started) return;  // a line that fits no column
            // The rest from the line that does not fit is broken first; then
            // the keeps move lines along, the paragraph's first lines together
            // and its last ones, and the rest from there is broken.
            std::size_t split = i;
            if (n - split < props.keep_last) split = n >= props.keep_last ? n - props.keep_last : 0;
            if (split < std::max<std::uint32_t>(props.keep_first, 1)) split = 0;
            if (column + 1 < columns_[frame].size()) {
                ++column;
            } else {
                ++frame;
                column = 0;
            }
            if (frame >= specs_.size() || columns_[frame].empty()) return;
            const double width = columns_[frame][std::min(column, columns_[frame].size() - 1)].width();
            if (i > 0) ahead_->break_rest(q, i, width);
            if (split > 0 && split != i) ahead_->break_rest(q, split, width);
            if (edges++ == 0) rests_followed_to_ = q;
            i = split;
            started = false;
            pending = 0.0;
        }
        if (started) pending += props.space_after;
    }
}

bool Run::take_rest_ahead(std::size_t from, std::size_t placed, double width, ItemBreaks& into) {
    for (PreparedAhead::Rest& rest : rests_)
        if (rest.from == from && rest.placed == placed && rest.width == width) {
            into = std::move(rest.breaks);
            rest.width = std::nan("");  // taken
            return true;
        }
    return false;
}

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
    if (std::find(ahead.set_blocks.begin(), ahead.set_blocks.end(), set.block) == ahead.set_blocks.end())
        ahead.set_blocks.push_back(set.block);
    ahead.set_lines.push_back(&line);
}

void Run::drop_untaken_elsewhere(ContentEntry& entry, std::span<const double> x0s) {
    std::erase_if(entry.lines, [&](const auto& kept) {
        const SetLine& line = kept.second;
        return line.set_by_worker && std::find(x0s.begin(), x0s.end(), line.place.column_x0) != x0s.end();
    });
}

void Run::let_go_untaken(ContentEntry& entry, std::span<const std::shared_ptr<GlyphBlock>> blocks,
                         const Placement& placement) {
    for (const auto& block : blocks) {
        // The block's lines kept, in item order: those taken are no longer marked as the worker's.
        std::vector<decltype(entry.lines)::iterator> lines;
        for (auto it = entry.lines.begin(); it != entry.lines.end(); ++it)
            if (it->second.glyphs.reads(block.get())) lines.push_back(it);
        std::size_t first_taken = lines.size(), last_taken = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!lines[i]->second.set_by_worker) {
                first_taken = std::min(first_taken, i);
                last_taken = i;
            }
        std::size_t from = block->size(), to = 0;
        const auto read = [&](const GlyphList& glyphs) {
            from = std::min(from, glyphs.first_read());
            to = std::max(to, glyphs.first_read() + glyphs.size());
        };
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool near = first_taken < lines.size() && i + kNearEdge >= first_taken && i <= last_taken + kNearEdge;
            if (near) read(lines[i]->second.glyphs);
            else entry.lines.erase(lines[i]);
        }
        for (const auto& [frame, line] : placement.lines)
            if (line.glyphs.reads(block.get())) read(line.glyphs);
        // (A block no line reads goes with the last of them.)
        if (from < to) block->trim(from, to);
    }
}

void Run::lines_ahead_styled(Ahead& ahead, std::span<const std::uint32_t> style_map) {
    // (Nothing reads the block before: the lines were just taken, and the paragraph is set next.)
    for (const auto& block : ahead.set_blocks) block->map_styles(style_map);
    const StyleMap shared = reuse_.share_style_map(style_map);
    for (SetLine* line : ahead.set_lines) line->style_map = shared;
    ahead.set_blocks.clear();
    ahead.set_lines.clear();
}


}  // namespace velmora_compose::run_detail
