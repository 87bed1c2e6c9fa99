// The rests of paragraphs past a column edge, broken ahead of the flow.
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

}  // namespace velmora_compose::run_detail
