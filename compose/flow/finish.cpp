// Paragraph rules, shading and borders as each paragraph is placed, and the
// finishing of the frames once every paragraph is: vertical justification
// (with everything that rides on the lines), the rules between columns and
// the marking of lines whose keeps are not met.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/notes.hpp"
#include "compose/flow/para_decos.hpp"
#include "doc/document/document.hpp"

namespace velmora_compose::flow {

using velmora_geom::Rect;

namespace finish_detail {

Rect moved_down(const Rect& r, double d) { return Rect{r.x0, r.y0 + d, r.x1, r.y1 + d}; }

// Keeps deco_lines[frame] parallel to the frame's decos, so that entry k names the lines that
// decos[k] rides on when finish moves them. A decoration that belongs to lines should be added
// through here: one pushed straight onto decos shifts the pairing of those added later.
void add_deco(Ctx& ctx, std::size_t frame, Deco deco, DecoTie tie) {
    ctx.composed.frames[frame].decos.push_back(std::move(deco));
    if (ctx.deco_lines.size() <= frame) ctx.deco_lines.resize(frame + 1);
    ctx.deco_lines[frame].push_back(tie);
}

// The colour of a rule: its own, or for "Text Color" the fill of the paragraph's first (last) text item.
std::pair<std::string, float> rule_color(const Ctx& ctx, const velmora_doc::attrs::Rule& rule, const Line& line,
                                         bool first) {
    // A rule with a colour of its own also keeps its own tint; the text's fill matters only for
    // "Text Color".
    if (rule.color != "Text Color") return {rule.color, rule.tint};
    const auto& styles = ctx.composed.styles;
    std::optional<PlacedGlyph> found;
    // Glyphs with cluster_len 0 stand for no text (prepend_label makes list labels that way), so a
    // bullet's colour does not decide the rule's. Without `first` the loop runs on and the last
    // match wins.
    for (const PlacedGlyph g : line.glyphs)
        if (g.cluster_len > 0 && g.style < styles.size()) {
            found = g;
            if (first) break;
        }
    if (!found) return {"[Black]", rule.tint};
    // The tint comes from the text's fill here, not from the rule; rule.tint counts only for the
    // black fallback.
    return {styles[found->style].fill, styles[found->style].fill_tint};
}

// The offset is measured from the line's top for a rule above and from its baseline for one below,
// and the weight grows away from the text. With baseline 100, ascent 8, offset 2 and weight 1, the
// rule above fills 89 to 90 and the rule below 102 to 103.
Deco rule_deco(const Ctx& ctx, const velmora_doc::attrs::Rule& rule, const Line& line, bool above) {
    const double y = above ? line.baseline - line.ascent - rule.offset : line.baseline + rule.offset;
    const double x0 = line.x0 + rule.left_indent;
    // The left edge starts from the line's x0 in both cases; column_width only chooses whether the
    // right edge starts from the line's end or from where its text ends.
    const double x1 = (rule.column_width ? line.x1 : line.text_end_x) - rule.right_indent;
    auto [color, tint] = rule_color(ctx, rule, line, above);
    return Deco{std::move(color), above ? Rect{x0, y - rule.weight, x1, y} : Rect{x0, y, x1, y + rule.weight}, tint};
}

// Whether a frame holds lines of spanning or split paragraphs.
bool mixed_frame(const Ctx& ctx, const FrameText& frame) {
    for (const Line& line : frame.lines) {
        if (line.para >= ctx.props.size()) continue;
        const ParaProps& props = ctx.props[line.para]->first;
        // A spanning paragraph needs at least two columns to make a difference, while a split one
        // makes the frame mixed whatever its column count.
        if (is_split(props) || (frame.columns.size() >= 2 && is_spanning(props))) return true;
    }
    return false;
}

// Moves the lines of one frame by its vertical justification; the moves per line.
// None when no line moves (a frame set from the top, as most are).
std::vector<double> justify_frame(const Ctx& ctx, FrameText& frame, const FrameSpec& spec, bool& changed) {
    using velmora_doc::item::VerticalJustification;
    const auto vj = spec.options.vertical_justification;
    // An empty result stands for no moves: move_of in finish reads an index past the end as 0.
    if (frame.lines.empty() || vj == VerticalJustification::Top) return {};
    const bool mixed = mixed_frame(ctx, frame);
    if (mixed && vj == VerticalJustification::Justify) return {};
    std::vector<double> moved(frame.lines.size(), 0.0);
    // Lines in a mixed frame cross or subdivide the columns, so they move as one block by a common
    // distance; otherwise each column is aligned on its own. A frame without columns still gets
    // one group, for column 0.
    const std::size_t groups = mixed ? 1 : std::max<std::size_t>(frame.columns.size(), 1);
    for (std::size_t g = 0; g < groups; ++g) {
        std::vector<std::size_t> members;
        const LineList& lines = frame.lines;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (mixed || lines[i].column == g) members.push_back(i);
        if (members.empty()) continue;
        double bottom = -std::numeric_limits<double>::infinity();
        for (std::size_t i : members) bottom = std::max(bottom, lines[i].baseline + lines[i].descent);
        // Footnotes at the foot of the column keep their room: lines never move down onto them.
        double floor = spec.area.y1;
        for (const PlacedNote& note : frame.notes)
            if (mixed || ctx.doc.footnote_options->span_columns || note.column == g)
                floor = std::min(floor, note.rect.y0 - ctx.doc.footnote_options->space_before);
        const double free = floor - bottom;
        // A group that already reaches the floor or runs past it stays where it was placed, so
        // lines are never pulled upwards.
        if (!(free > 0)) continue;
        for (std::size_t k = 0; k < members.size(); ++k) {
            double d = 0.0;
            // With the floor at 500 and the lowest line bottom at 440, free is 60: Center moves
            // the lines by 30 and Bottom by 60. Justify moves four lines by 0, 20, 40 and 60, so
            // the first stays and the last takes up the whole room. A lone justified line stays at
            // the top, which also avoids dividing by zero.
            switch (vj) {
                case VerticalJustification::Center: d = free / 2; break;
                case VerticalJustification::Bottom: d = free; break;
                case VerticalJustification::Justify:
                    d = members.size() > 1 ? static_cast<double>(k) * free / static_cast<double>(members.size() - 1)
                                           : 0.0;
                    break;
                default: break;
            }
            moved[members[k]] = d;
        }
    }
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
        const double d = moved[i];
        // Unmoved lines are skipped before the writable access below, since lines may be shared
        // with other lists.
        if (d == 0.0) continue;
        Line& line = frame.lines[i];
        changed = true;
        line.baseline += d;
        // The drop cap carries its own absolute position and has to move with its line; tables and
        // decorations are moved later, in finish, from the returned distances.
        if (line.drop_cap) {
            line.drop_cap->rect = moved_down(line.drop_cap->rect, d);
            line.drop_cap->baseline += d;
        }
    }
    return moved;
}

// Moves a table fragment with the line it hangs on. Its box, row tops, cell boxes, text origins
// and strokes are separate coordinates, so they must all shift by the same d or the table comes
// apart.
void move_fragment(table::TableFrag& frag, double d) {
    frag.box = moved_down(frag.box, d);
    // Every row is set as placed, down by d from where it read.
    std::vector<table::FragRow> rows;
    rows.reserve(frag.cells.row_count());
    for (std::size_t r = 0; r < frag.cells.row_count(); ++r) {
        const table::RowAt row = frag.cells.row(r);
        // The moved cells go into a new RowCells instead of being changed in place, so other
        // holders of the old row keep their positions.
        auto cells = std::make_shared<table::RowCells>();
        cells->placed.reserve(row.cells->size());
        for (std::size_t k = 0; k < row.cells->size(); ++k) {
            table::PlacedCell cell = frag.cells.cell(r, k);
            cell.cell_box = moved_down(cell.cell_box, d);
            cell.content_box = moved_down(cell.content_box, d);
            cell.text_origin.y += d;
            cells->placed.push_back(std::move(cell));
        }
        rows.push_back(table::FragRow{std::move(cells), row.top + d, row.row, row.repeated});
    }
    frag.cells = table::FragCells(std::move(rows), frag.cells.left());
    for (auto& s : frag.strokes.edit()) {
        s.y0 += d;
        s.y1 += d;
    }
}

}  // namespace finish_detail

using namespace finish_detail;

// Adds the decorations of the paragraph just placed, from the (frame, line) pairs in para_lines.
// Run::flow_para passes boxes_only for an overset paragraph: the lines that found room get shading
// and borders, but no rules.
void para_decorations(Ctx& ctx, std::size_t p, const ParaProps& props, bool boxes_only) {
    if (ctx.para_lines.empty()) return;
    auto& frames = ctx.composed.frames;
    if (props.rule_above.on && !boxes_only) {
        for (const auto& [f, i] : ctx.para_lines)
            if (const Line& line = std::as_const(frames[f].lines)[i]; line.first_of_para) {
                // Both edges are tied to the same line, so the rule moves with it and keeps its
                // weight.
                add_deco(ctx, f, rule_deco(ctx, props.rule_above, line, true), DecoTie{i, i, false});
                break;
            }
    }
    if (props.shading_on || props.border_on) {
        const auto boxes = boxes_of_lines(frames, ctx.para_lines);
        // A box is tied to its top and bottom lines separately, so it stretches when justification
        // spreads the lines between them.
        for (BoxDeco& d : box_decos(boxes, props))
            add_deco(ctx, d.frame, std::move(d.deco), DecoTie{d.top_line, d.bottom_line, d.shading});
    }
    if (props.rule_below.on && !frames.empty() && !boxes_only) {
        // The cursor may stand past the last frame, hence the clamp. The rule goes under the
        // paragraph's last line in this frame, and none is drawn when the paragraph has no line
        // there.
        const std::size_t frame = std::min(ctx.cursor.frame, frames.size() - 1);
        for (auto it = ctx.para_lines.rbegin(); it != ctx.para_lines.rend(); ++it)
            if (it->first == frame) {
                add_deco(ctx, frame, rule_deco(ctx, props.rule_below, std::as_const(frames[frame].lines)[it->second], false),
                         DecoTie{it->second, it->second, false});
                break;
            }
    }
    (void)p;
}

// Runs once the flow has ended, after Run::finish has recorded the text depths, which therefore
// describe the lines before justification. The notes are finished first because justify_frame
// measures the free room down to them, and objects are positioned after the loop, when the lines
// have their final baselines.
void finish(Ctx& ctx) {
    auto& frames = ctx.composed.frames;
    if (ctx.notes) ctx.notes->finish(ctx.doc, ctx.story, ctx.specs.size(), ctx.columns, ctx.composed);
    for (std::size_t f = 0; f < frames.size() && f < ctx.specs.size(); ++f) {
        FrameText& frame = frames[f];
        if (ctx.deco_lines.size() <= f) ctx.deco_lines.resize(f + 1);
        auto& ties = ctx.deco_lines[f];
        // Decorations without a recorded tie get an index no line can have, for which move_of
        // answers 0, so they stay in place.
        ties.resize(frame.decos.size(), DecoTie{std::numeric_limits<std::size_t>::max(),
                                                std::numeric_limits<std::size_t>::max(), false});
        if (ctx.finish_changed.size() < frames.size()) ctx.finish_changed.resize(frames.size(), false);
        bool changed = false;
        const std::vector<double> moved = justify_frame(ctx, frame, ctx.specs[f], changed);
        if (changed) ctx.finish_changed[f] = true;
        const auto move_of = [&](std::size_t line) { return line < moved.size() ? moved[line] : 0.0; };
        // Table fragments, rules, shading and borders follow their lines.
        for (auto& frag : frame.tables) {
            // A fragment whose line index is out of range follows the frame's first line.
            const double d = move_of(frag.line < frame.lines.size() ? frag.line : 0);
            if (d != 0.0) move_fragment(frag, d);
        }
        for (std::size_t k = 0; k < frame.decos.size(); ++k) {
            // The edges move independently: if the top line moved by 20 and the bottom line by 40,
            // the box becomes 20 taller.
            frame.decos[k].rect.y0 += move_of(ties[k].top_line);
            frame.decos[k].rect.y1 += move_of(ties[k].bottom_line);
        }
        // Shading lies beneath every other decoration of the frame, the latest first.
        std::vector<Deco> ordered;
        ordered.reserve(frame.decos.size());
        // Counting down with k-- > 0 ends cleanly at zero with an unsigned index. Shading A, rule
        // B and shading C come out as C, A, B.
        for (std::size_t k = frame.decos.size(); k-- > 0;)
            if (ties[k].shading) ordered.push_back(frame.decos[k]);
        for (std::size_t k = 0; k < frame.decos.size(); ++k)
            if (!ties[k].shading) ordered.push_back(frame.decos[k]);
        // The ties still follow the old order, so from here on they no longer match frame.decos;
        // anything that needs them has to come earlier.
        frame.decos = std::move(ordered);
        // Rules between the columns.
        const auto& options = ctx.specs[f].options;
        // Column rules are worked out from the lines as justified and added after the reordering,
        // so they come last and need no tie.
        if (options.column_rule)
            for (const Rect& r : column_rule_rects(frame.columns, std::as_const(frame.lines), options))
                frame.decos.push_back(Deco{options.column_rule_color, r, rule_tint(options.column_rule_tint)});
    }
    position_objects(ctx);
    mark_keep_violations(ctx);
}

// Run::hand_view also calls this, with copies swapped in for the run's frames and finish_changed
// set aside, so it should touch no other state of the run. A piece is a stretch of a paragraph's
// lines in one column of one frame.
void mark_keep_violations(Ctx& ctx) {
    struct Piece {
        std::size_t frame = 0;
        std::uint32_t column = 0;
        std::size_t lines = 0;
    };
    const std::size_t paragraphs = ctx.props.size();
    // Only paragraphs with keep settings can be marked.
    if (std::none_of(ctx.props.begin(), ctx.props.end(), [](const auto& resolved) {
            return resolved->first.keep_lines_together || resolved->first.keep_with_next > 0;
        }))
        return;
    std::vector<std::vector<Piece>> pieces(paragraphs);
    auto& frames = ctx.composed.frames;
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (const Line& line : std::as_const(frames[f].lines)) {
            if (line.para >= paragraphs) continue;
            auto& list = pieces[line.para];
            if (!list.empty() && list.back().frame == f && list.back().column == line.column) list.back().lines += 1;
            else list.push_back({f, line.column, 1});
        }
    std::vector<bool> violates(paragraphs, false);
    for (std::size_t p = 0; p < paragraphs; ++p) {
        const auto& mine = pieces[p];
        if (mine.empty()) continue;
        const ParaProps& props = ctx.props[p]->first;
        // A paragraph in one piece meets this keep. When split, only its first and last pieces are
        // measured, and a minimum of 0 counts as 1: with keep_first and keep_last both 2, pieces
        // of 3 and 1 lines violate it.
        if (props.keep_lines_together && mine.size() >= 2 &&
            (props.keep_all_lines || mine.front().lines < std::max<std::size_t>(props.keep_first, 1) ||
             mine.back().lines < std::max<std::size_t>(props.keep_last, 1)))
            violates[p] = true;
        const std::size_t K = props.keep_with_next;
        if (K > 0 && p + 1 < paragraphs && !pieces[p + 1].empty()) {
            const Piece& next = pieces[p + 1].front();
            const bool together = next.frame == mine.back().frame && next.column == mine.back().column;
            // The next paragraph must begin in the column where this one ends, with at least K
            // lines there unless it is wholly in that piece. For K = 2, a following one-line
            // paragraph is fine, but one split into 1 and 4 lines marks this paragraph, not the
            // next.
            if (!together || (next.lines < K && pieces[p + 1].size() > 1)) violates[p] = true;
        }
    }
    // Only a frame holding a line to mark is changed (its lines may be shared).
    if (ctx.finish_changed.size() < frames.size()) ctx.finish_changed.resize(frames.size(), false);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // Read through a const reference, so that looking for lines to mark does not itself ask
        // for writable ones.
        const LineList& lines = frames[f].lines;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].para < paragraphs && violates[lines[i].para] && !lines[i].keep_violation) {
                frames[f].lines[i].keep_violation = true;
                ctx.finish_changed[f] = true;
            }
    }
}

}  // namespace velmora_compose::flow
