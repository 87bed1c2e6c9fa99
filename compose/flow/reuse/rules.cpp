// The reuse's rules (reuse/rules.hpp): each reads the earlier composition and the
// flow's state it is given, and changes nothing.
#include "compose/flow/reuse/rules.hpp"

namespace velmora_compose::run_detail::reuse {

bool plain_column(const FrameSpec& spec, const ParaProps& props) {
    // The grid is asked about with the flag both ways, so one that applies in either case alone
    // already rules the column out.
    return spec.exclusions.empty() && !grid_applies(spec, props, true) && !grid_applies(spec, props, false);
}

bool starts_at(const Placement& placement, const Cursor& cursor, bool any_section) {
    // A copy of the old start takes over the fields that may differ, and the whole cursors are
    // then compared, so a difference in anything not overwritten here refuses the placement.
    Cursor start = placement.start;
    start.y = cursor.y;
    start.para = cursor.para;
    // The paragraph that began the frame's section only counts for
    // spanning paragraphs and the column limits they set.
    if (any_section) start.section_para = cursor.section_para;
    return start == cursor;
}

bool starts_renumbered(const Placement& placement, const Cursor& cursor, bool last_para) {
    const Cursor& was = placement.start;
    // The section the placement ended in must have begun with this paragraph or with the one its
    // start already named. With a start at paragraph 7 in section 5, an end naming 7 or 5 passes
    // and one naming 6 does not.
    if (placement.last_para != last_para || was.para == cursor.para ||
        (placement.end.section_para != was.para && placement.end.section_para != was.section_para))
        return false;
    // Unlike in `starts_at`, `y` is not overwritten, so the height has to match as well.
    Cursor start = was;
    start.para = cursor.para;
    start.section_para = cursor.section_para;
    return start == cursor;
}

bool may_move_within(const Placement& placement, const Cursor& cursor, bool last_para,
                     const std::optional<std::size_t>& break_after) {
    // `moved_baselines` reads one leading offset per line by index, hence the equal counts asked
    // for here.
    return placement.last_para == last_para && !placement.overset && !placement.finished &&
           !placement.lines.empty() && placement.leading_offsets.size() == placement.lines.size() &&
           placement.flow.events.empty() && placement.flow.objects.empty() && placement.flow.notes_added.empty() &&
           placement.flow.break_after == break_after && placement.end.frame == cursor.frame &&
           placement.end.column == cursor.column;
}

// On false, `baselines` may be partly filled, and may end with the baseline that did not fit, so
// it is of use only on true.
bool moved_baselines(const Placement& placement, const Cursor& cursor, double bottom,
                     std::vector<double>& baselines) {
    baselines.clear();
    double y = cursor.y, pending = cursor.pending_space, leading_offset = cursor.leading_offset;
    bool fits = true;
    for (std::size_t i = 0; i < placement.lines.size() && fits; ++i) {
        const auto& [frame, line] = placement.lines[i];
        if (frame != cursor.frame || line.column != cursor.column || line.drop_cap) return false;
        // From y 100 with leading 12, pending space 6 and an offset going from 0 to 2, the first
        // baseline is 100 + 12 + 6 - 2 = 116; a second line with the same leading and offset lands
        // on 128.
        const double baseline = y + line.leading + pending + (leading_offset - placement.leading_offsets[i]);
        fits = baseline <= bottom + 0.01;
        baselines.push_back(baseline);
        y = baseline;
        // The pending space counts above the first line only.
        pending = 0.0;
        leading_offset = placement.leading_offsets[i];
    }
    return fits;
}

bool across_flow_allows(const Cursor& cursor, const flow::Ctx& fx, std::size_t frames, std::size_t p,
                        const ContentEntry& entry) {
    if (!cursor.started || cursor.split || fx.notes || !fx.object_marks.empty() || cursor.span_start ||
        (cursor.limits && !cursor.limits->empty()))
        return false;
    // The size check must come before `break_after[p]` is read.
    return cursor.frame < frames && p < fx.keeps.break_after.size() && !fx.keeps.break_after[p] &&
           (entry.prepared || entry.packed);
}

bool across_para_allows(const PreparedPara& para, const FrameSpec& spec) {
    return !para.drop_cap && !flow::is_spanning(para.props) && plain_column(spec, para.props);
}

bool may_move_across(const Placement& placement, std::uint64_t generation, bool last_para) {
    return placement.used != generation && placement.last_para == last_para && !placement.overset &&
           !placement.finished && placement.flow.events.size() == 1 && placement.flow.objects.empty() &&
           placement.flow.notes_added.empty() && !placement.flow.break_after;
}

std::optional<EdgeSplit> split_at_edge(const Placement& placement, std::size_t frame, std::uint32_t column) {
    const auto& lines = placement.lines;
    EdgeSplit split;
    while (split.before < lines.size() && lines[split.before].first == frame &&
           lines[split.before].second.column == column)
        ++split.before;
    // With no line in the starting column, or all of them there, no edge splits the placement;
    // this also keeps the index below in range.
    if (split.before == 0 || split.before == lines.size()) return std::nullopt;
    split.frame = lines[split.before].first;
    split.column = lines[split.before].second.column;
    // Five lines standing 3 and 2 give `before` = 3, while 3, 1 and 1 over three columns give
    // none.
    for (std::size_t i = split.before; i < lines.size(); ++i)
        if (lines[i].first != split.frame || lines[i].second.column != split.column) return std::nullopt;
    return split;
}

}  // namespace velmora_compose::run_detail::reuse
