// Where paragraphs start, moving on between columns, sub-columns and frames,
// spanning and split paragraphs with the balancing of the columns above a
// spanning paragraph, and the keep rules with their rewinds.
#include <algorithm>
#include <cmath>
#include <limits>

#include "compose/flow/flow_state.hpp"
#include "compose/flow/notes.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"

namespace velmora_compose::flow {

using velmora_geom::Rect;

// Guides the cursor through frames, columns and sub-columns paragraph by paragraph, and decides
// when text already set must be set again. para_start puts the cursor in place, segment gives the
// area open to lines, line_placed records each line, no_fit chooses what follows when a line finds
// no room, and para_end closes span and split sections. A step that wants text set again only
// stores a paragraph index in ctx.rewind_to and returns; do_rewind then has to run before
// composition goes on. Limits found by bisection outlive the rewind, so the next pass can come out
// differently, and budgets in Ctx bound the number of passes.
Ctx::Ctx(const velmora_doc::Document& d, const velmora_doc::story::Story& s, std::span<const FrameSpec> sp,
         const std::vector<std::vector<Rect>>& c, ComposedStory& cs, Cursor& cu, std::vector<ParaInfo>& in,
         const std::vector<std::shared_ptr<const velmora_doc::styles::ParaResolution>>& pr,
         const std::vector<std::pair<std::size_t, std::size_t>>& ra, const std::string& t, const ComposeOptions& o,
         velmora_fonts::fontdb::FontDb& fdb)
    : doc(d), story(s), specs(sp), columns(c), composed(cs), cursor(cu), infos(in), props(pr), ranges(ra), text(t),
      options(o), db(fdb) {}

Ctx::~Ctx() = default;

// A span of exactly one column counts as an ordinary paragraph. A count of 0 does count as
// spanning, and segment() reads it as all columns.
bool is_spanning(const ParaProps& props) {
    const auto* span = std::get_if<velmora_doc::attrs::span_columns::Span>(&props.span_columns);
    return span != nullptr && span->columns != 1;
}

bool is_split(const ParaProps& props) {
    return std::holds_alternative<velmora_doc::attrs::span_columns::Split>(props.span_columns);
}

// A paragraph index past the last stored format uses the last one. A table id that the story no
// longer holds makes the paragraph an ordinary one.
bool is_table_para(const Ctx& ctx, std::size_t p) {
    if (ctx.story.paras.size() == 0) return false;
    const auto& format = p < ctx.story.paras.size() ? ctx.story.paras[p] : ctx.story.paras.back();
    return format->table && ctx.story.tables.contains(*format->table);
}

namespace columns_keep_detail {

// The first entry with the key wins; a table not yet made holds no limits. An infinite value is
// still an entry, which the balancing code reads as "tried and given up".
template <class Key>
std::optional<double> limit_in(const LimitTable<Key>& table, const Key& key) {
    if (!table) return std::nullopt;
    for (const auto& [k, v] : *table)
        if (k == key) return v;
    return std::nullopt;
}

// NaN, infinite and negative gutters become 0. This also keeps SplitSettings comparable, since a
// NaN would never equal itself and each paragraph would open a new split section.
double gutter_of(double v) { return std::isfinite(v) && v >= 0 ? v : 0.0; }

struct SplitSettings {
    std::size_t count = 2;
    double inside = 0.0;
    double outside = 0.0;
    friend bool operator==(const SplitSettings&, const SplitSettings&) = default;
};

// The count is held within 2 to 64, so a split into 1 gives 2 sub-columns and one into 100 gives
// 64.
SplitSettings split_settings(const ParaProps& props) {
    const auto* split = std::get_if<velmora_doc::attrs::span_columns::Split>(&props.span_columns);
    const std::size_t n = split ? std::clamp<std::size_t>(split->columns, 2, 64) : 2;
    return {n, gutter_of(props.split_inside_gutter), gutter_of(props.split_outside_gutter)};
}

// A column index past the end falls back to the last column, and a frame without columns to its
// whole area. The cursor's frame must exist; callers check it first.
Rect current_column(const Ctx& ctx) {
    const auto& cols = ctx.columns[ctx.cursor.frame];
    return cols.empty() ? ctx.specs[ctx.cursor.frame].area : cols[std::min(ctx.cursor.column, cols.size() - 1)];
}

// The lowest line (largest baseline + descent, the last among equals) of lines [from, …) of a frame.
std::optional<std::size_t> lowest_line(const FrameText& frame, std::size_t from) {
    std::optional<std::size_t> best;
    for (std::size_t i = from; i < frame.lines.size(); ++i) {
        const Line& line = frame.lines[i];
        if (!best || line.baseline + line.descent >= frame.lines[*best].baseline + frame.lines[*best].descent)
            best = i;
    }
    return best;
}

enum class MoveKind : std::uint8_t { Column, Frame, Page, OddPage, EvenPage };

// Characters that are no break give nullopt, so callers can pass whatever character they have met.
std::optional<MoveKind> kind_of_break(char32_t c) {
    switch (c) {
        case 0xE002: return MoveKind::Column;
        case 0xE003: return MoveKind::Frame;
        case 0xE004: return MoveKind::Page;
        case 0xE011: return MoveKind::OddPage;
        case 0xE012: return MoveKind::EvenPage;
        default: return std::nullopt;
    }
}

std::optional<MoveKind> kind_of_start(velmora_doc::attrs::StartParagraph where) {
    using velmora_doc::attrs::StartParagraph;
    switch (where) {
        case StartParagraph::Anywhere: return std::nullopt;
        case StartParagraph::NextColumn: return MoveKind::Column;
        case StartParagraph::NextFrame: return MoveKind::Frame;
        case StartParagraph::NextPage: return MoveKind::Page;
        case StartParagraph::NextOddPage: return MoveKind::OddPage;
        case StartParagraph::NextEvenPage: return MoveKind::EvenPage;
    }
    return std::nullopt;
}

// A sub-column must hold at least one line before it is left. Otherwise a line too tall for any of
// them would walk through all the empty ones.
bool sub_column_left(const Cursor& c) {
    return c.split && c.split->subcolumn_lines > 0 && c.split->subcolumn + 1 < c.split->count;
}

// Puts the cursor back where the split section opened, so the sub-columns share one top. Only
// subcolumn_lines is cleared; s.lines goes on counting the whole section. Needs c.split to be set.
void next_sub_column(Cursor& c) {
    SplitState& s = *c.split;
    s.subcolumn += 1;
    s.subcolumn_lines = 0;
    c.started = s.saved.started;
    c.y = s.saved.y;
    c.descent = s.saved.descent;
    c.leading_offset = s.saved.leading_offset;
    c.pending_space = s.saved.pending_space;
}

// The frame index may become specs.size(), which means no frame is left, so callers test it before
// they index by frame again.
void next_frame(Ctx& ctx) {
    ctx.cursor.frame += 1;
    ctx.cursor.frame_reset();
}

// The move of a break or a start setting.
void move_by(Ctx& ctx, MoveKind kind, bool spanning) {
    Cursor& c = ctx.cursor;
    if (c.frame >= ctx.specs.size()) return;
    // With nothing set in the column yet, a column, frame or page move would leave an empty column
    // behind. This also keeps a break followed by a "next column" start setting from moving twice.
    if (!c.started) {
        // At the top of a column only the page parity counts.
        if (kind != MoveKind::OddPage && kind != MoveKind::EvenPage) return;
        const bool odd = kind == MoveKind::OddPage;
        const auto& page = ctx.specs[c.frame].page_index;
        // The cursor stays when the parity already fits: an odd-page start at the top of page 3
        // does nothing, on page 4 it moves. A frame without a page has no parity to correct.
        if (!page || (ctx.doc.page_number(*page) % 2 == 1) == odd) return;
        c.next_page(ctx.specs, ctx.doc, odd);
        return;
    }
    using velmora_doc::attrs::StartParagraph;
    switch (kind) {
        case MoveKind::Column:
            // A spanning paragraph lies across the columns, so the next place for it is the next
            // frame.
            if (spanning) next_frame(ctx);
            else if (sub_column_left(c)) next_sub_column(c);
            else c.next_column(ctx.columns);
            return;
        case MoveKind::Frame: c.start(StartParagraph::NextFrame, ctx.columns, ctx.specs, ctx.doc); return;
        case MoveKind::Page: c.start(StartParagraph::NextPage, ctx.columns, ctx.specs, ctx.doc); return;
        case MoveKind::OddPage: c.next_page(ctx.specs, ctx.doc, true); return;
        case MoveKind::EvenPage: c.next_page(ctx.specs, ctx.doc, false); return;
    }
}

// The break character ending paragraph p's text, if any.
std::optional<MoveKind> break_ending(const Ctx& ctx, std::size_t p) {
    const auto [start, end] = ctx.ranges[p];
    // The break marks take three bytes in UTF-8, so a shorter paragraph cannot end in one.
    if (end - start < 3) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(ctx.text.data() + end - 3);
    if (b[0] != 0xEE) return std::nullopt;
    // Decodes the three bytes by hand: EE 80 82 gives 0xE000 + 0 + 2 = 0xE002, a column break. The
    // lead byte EE was checked above, and other characters that share it are turned away by
    // kind_of_break.
    const char32_t c = (char32_t(b[0] & 0x0F) << 12) | (char32_t(b[1] & 0x3F) << 6) | char32_t(b[2] & 0x3F);
    return kind_of_break(c);
}

// The top of the current span section in the current frame.
double section_top(const Ctx& ctx) {
    const auto& cols = ctx.columns[ctx.cursor.frame];
    const Rect first = cols.empty() ? ctx.specs[ctx.cursor.frame].area : cols.front();
    if (ctx.cursor.span_start) return std::clamp(ctx.cursor.span_start->bottom, first.y0, std::max(first.y0, first.y1));
    return first.y0;
}

// Settles a span bisection or takes its next step (a rewind).
bool span_step(Ctx& ctx, const SpanKey& key, Balance& b) {
    Cursor& c = ctx.cursor;
    if (b.hi - b.lo > 0.5 && b.steps < 15 && ctx.pass < ctx.span_budget) {
        b.tried = (b.lo + b.hi) / 2;
        b.steps += 1;
        b.final_try = false;
        set_limit(c.limits, key, true, b.tried);
        ctx.span_pending = key;
        ctx.pass += 1;
        ctx.rewind_to = key.second;
        return true;
    }
    set_limit(c.limits, key, true, b.hi);
    ctx.span_pending.reset();
    return false;
}

// Balancing of the columns above spanning paragraph p; true when it rewound.
bool balance_span(Ctx& ctx) {
    Cursor& c = ctx.cursor;
    const FrameText& frame = ctx.composed.frames[c.frame];
    const auto lowest = lowest_line(frame, c.section_line);
    if (!lowest) return false;
    const double bottom = frame.lines[*lowest].baseline + frame.lines[*lowest].descent;
    const SpanKey key{c.frame, c.section_para};
    // Coming back to the spanning paragraph in the same frame shows that the limit under trial was
    // high enough.
    if (ctx.span_pending == key) {
        Balance& b = ctx.span_balance[key];
        // hi drops to where the lines really end, which may be above the limit tried: with a limit
        // of 300 and lines ending at 288, the search goes on below 288.
        b.hi = std::min(b.hi, bottom);
        if (b.final_try) {
            set_limit(c.limits, key, true, b.hi);
            ctx.span_pending.reset();
            return false;
        }
        return span_step(ctx, key, b);
    }
    // A limit already stored marks this section as settled, whether balanced or given up; without
    // this test each return here would start a new search.
    if (limit_in(c.limits, key) || ctx.pass >= ctx.span_budget) return false;
    Balance& b = ctx.span_balance[key];
    // The unbalanced setting supplies the first hi, its own lowest line, and the top of the
    // section is the first lo.
    b = Balance{section_top(ctx), bottom, 0.0, 0, false};
    return span_step(ctx, key, b);
}

bool notes_count_matches(const Ctx& ctx, const notes::Notes& notes) {
    std::size_t marks = 0;
    // The search goes on 3 bytes further, past the whole mark.
    for (std::size_t at = ctx.text.find("\xEE\x80\x8A"); at != std::string::npos; at = ctx.text.find("\xEE\x80\x8A", at + 3))
        ++marks;
    return notes.active() && marks == ctx.story.notes.size();
}

// Settles a split bisection or takes its next step (a rewind).
bool split_step(Ctx& ctx, const SplitKey& key, Balance& b) {
    Cursor& c = ctx.cursor;
    if (b.hi - b.lo > 0.5 && b.steps < 15 && ctx.split_rewinds < ctx.split_budget) {
        b.tried = (b.lo + b.hi) / 2;
        b.steps += 1;
        b.final_try = false;
        set_limit(c.split_limits, key, true, b.tried);
        ctx.split_pending = key;
        ctx.split_rewinds += 1;
        ctx.rewind_to = std::get<2>(key);
        return true;
    }
    set_limit(c.split_limits, key, true, b.hi);
    ctx.split_pending.reset();
    return false;
}

// Balancing of a closing split section's sub-columns; true when it rewound.
bool balance_split(Ctx& ctx, const SplitState& s) {
    Cursor& c = ctx.cursor;
    const FrameText& frame = ctx.composed.frames[c.frame];
    const auto lowest = lowest_line(frame, *s.state);
    if (!lowest || *s.state >= frame.lines.size()) return false;
    const double bottom = frame.lines[*lowest].baseline + frame.lines[*lowest].descent;
    const SplitKey key{c.frame, c.column, s.first_para};
    if (ctx.split_pending == key) {
        Balance& b = ctx.split_balance[key];
        b.hi = std::min(b.hi, bottom);
        if (b.final_try) {
            set_limit(c.split_limits, key, true, b.hi);
            ctx.split_pending.reset();
            return false;
        }
        return split_step(ctx, key, b);
    }
    if (limit_in(c.split_limits, key) || ctx.split_rewinds >= ctx.split_budget) return false;
    const Line& first = frame.lines[*s.state];
    Balance& b = ctx.split_balance[key];
    // The first lo is the bottom of the text above the split or, at the top of a column, the top
    // of the section's first line.
    b = Balance{s.top ? *s.top : first.baseline - first.ascent, bottom, 0.0, 0, false};
    return split_step(ctx, key, b);
}

// A line that finds no sub-column left under a finite split limit: the limit is bisected further or given up.
bool split_overrun(Ctx& ctx) {
    Cursor& c = ctx.cursor;
    if (!c.split) return false;
    const SplitKey key{c.frame, c.column, c.split->first_para};
    const auto limit = limit_in(c.split_limits, key);
    if (!limit || !std::isfinite(*limit)) return false;
    const auto give_up = [&] {
        // Infinity stays in the table on purpose: segment() ignores it, while balance_split finds
        // an entry and does not start the search again.
        set_limit(c.split_limits, key, true, std::numeric_limits<double>::infinity());
        ctx.split_pending.reset();
        ctx.split_rewinds += 1;
        ctx.rewind_to = std::get<2>(key);
        return true;
    };
    // The limit was no longer on trial, yet the text overran it, so there is no search left to
    // continue.
    if (ctx.split_pending != key) return give_up();
    Balance& b = ctx.split_balance[key];
    if (b.final_try || ctx.split_rewinds >= ctx.split_budget) return give_up();
    b.lo = b.tried;
    if (split_step(ctx, key, b)) return true;
    // split_step has stored hi and cleared the pending key, but the text now set was made with the
    // lower limit that failed. One more rewind sets it with hi, and final_try makes a further
    // overrun give up.
    b.final_try = true;
    set_limit(c.split_limits, key, true, b.hi);
    ctx.split_pending = key;
    ctx.split_rewinds += 1;
    ctx.rewind_to = std::get<2>(key);
    return true;
}

}  // namespace columns_keep_detail

using namespace columns_keep_detail;

// From 0 to 400 with 2 sub-columns, inside gutter 20 and outside gutter 10, the width is (400 - 20
// - 20) / 2 = 180, and sub-column 1 runs from 210 to 390. Gutters too wide for the column leave a
// width of 1, and the sub-columns may then pass x1. An index past the end gives the last one.
std::pair<double, double> sub_column(double x0, double x1, std::size_t n, double inside, double outside,
                                     std::size_t i) {
    n = std::max<std::size_t>(n, 1);
    const double w = std::max((x1 - x0 - 2 * outside - static_cast<double>(n - 1) * inside) / static_cast<double>(n),
                              1.0);
    const double a = x0 + outside + static_cast<double>(std::min(i, n - 1)) * (inside + w);
    return {a, a + w};
}

// Entries must have been stamped with this run's number while composing; those that were not are
// dropped, which keeps the memo from growing with each edit.
void Memo::forget_unused(std::uint64_t run) {
    std::erase_if(tables, [&](const TableEntry& e) { return e.used != run; });
    std::erase_if(fragments, [&](const FragmentEntry& e) { return e.used != run; });
    std::erase_if(notes, [&](const auto& entry) { return entry.second.used != run; });
}

// A recorded paragraph may be reused only if setting it now would go the same way: the same forced
// break, the same notes key, and no recorded no-fit event at which a keep rule would now ask for a
// rewind. The keep rules look at the neighbours, so their answer can change although the paragraph
// did not.
bool still_valid(const Ctx& ctx, std::size_t p, const ParaProps& props, const Recorded& recorded,
                 const NotesKey& key) {
    if (p >= ctx.keeps.break_after.size() || recorded.break_after != ctx.keeps.break_after[p]) return false;
    if (!(recorded.notes == key)) return false;
    return std::none_of(recorded.events.begin(), recorded.events.end(),
                        [&](const NoFitEvent& ev) { return keep_rule(ctx, p, props, ev).has_value(); });
}

// Needs ctx.composed.frames to be filled already, as deco_lines gets one list for each frame.
void set_up(Ctx& ctx, std::size_t paragraphs, Memo* memo) {
    ctx.memo = memo;
    if (ctx.story.objects.size() > 0)
        for (std::size_t at = ctx.text.find("\xEE\x80\x8E"); at != std::string::npos;
             at = ctx.text.find("\xEE\x80\x8E", at + 3))
            ctx.object_marks.push_back(at);
    std::size_t spans = 0, splits = 0;
    for (const auto& r : ctx.props) {
        spans += is_spanning(r->first) ? 1 : 0;
        splits += is_split(r->first) ? 1 : 0;
    }
    // The budget is shared by the whole story: 3 spanning paragraphs allow 60 passes. Without any
    // it is 0 and no search starts.
    ctx.span_budget = 20 * spans;
    ctx.split_budget = 20 * splits;
    ctx.keeps.next_column.assign(paragraphs, false);
    ctx.keeps.break_after.assign(paragraphs, std::nullopt);
    ctx.deco_lines.assign(ctx.composed.frames.size(), {});
    // Footnotes are set only when the story's references and notes agree in number.
    if (ctx.story.notes.size() > 0) {
        auto notes = notes::Notes::make(ctx.doc, ctx.story);
        if (notes_count_matches(ctx, notes)) {
            ctx.notes = std::make_unique<notes::Notes>(std::move(notes));
            if (memo) ctx.notes->keep_in(&memo->notes, memo->generation);
        }
    }
}

// Gives the rectangle for the widths and, apart from it, the top and bottom between which lines
// may stand. The cursor's frame must exist.
Segment segment(const Ctx& ctx, const ParaProps& props) {
    const Cursor& c = ctx.cursor;
    const Rect column = current_column(ctx);
    Segment out{column, column.y0, column.y1};
    if (c.span_start) out.top = std::clamp(c.span_start->bottom, column.y0, std::max(column.y0, column.y1));
    if (is_spanning(props)) {
        const auto& cols = ctx.columns[c.frame];
        const auto* span = std::get_if<velmora_doc::attrs::span_columns::Span>(&props.span_columns);
        // A count of 0 or one above the number of columns means all of them: 5 in a frame of 3
        // columns spans 3.
        const std::size_t n = span->columns >= 1 && span->columns <= cols.size() ? span->columns : cols.size();
        if (n > 0) {
            out.rect.x0 = cols[0].x0;
            out.rect.x1 = cols[0].x1;
            for (std::size_t i = 1; i < n; ++i) {
                out.rect.x0 = std::min(out.rect.x0, cols[i].x0);
                out.rect.x1 = std::max(out.rect.x1, cols[i].x1);
            }
        }
        // Returns before the limits are applied, since they bind the columns above a spanning
        // paragraph and not the paragraph itself.
        return out;
    }
    // A limit can only raise the bottom edge, and never above the top: with top 80 and bottom 700,
    // a limit of 430 gives 430 and one of 50 gives 80.
    if (const auto limit = limit_in(c.limits, SpanKey{c.frame, c.section_para}); limit && std::isfinite(*limit))
        out.bottom = std::max(std::min(out.bottom, *limit), out.top);
    if (c.split) {
        const SplitState& s = *c.split;
        std::tie(out.rect.x0, out.rect.x1) =
            sub_column(column.x0, column.x1, s.count, s.inside_gutter, s.outside_gutter, s.subcolumn);
        if (const auto limit = limit_in(c.split_limits, SplitKey{c.frame, c.column, s.first_para});
            limit && std::isfinite(*limit))
            out.bottom = std::max(std::min(out.bottom, *limit), out.top);
    }
    return out;
}

// Each move can run past the last frame, so the frame is tested again after them. On return
// ctx.rewind_to may be set by the balancing, and then the paragraph must not be set.
void para_start(Ctx& ctx, std::size_t p, const ParaProps& props) {
    Cursor& c = ctx.cursor;
    const bool spanning = is_spanning(props);
    ctx.para_lines.clear();
    ctx.notes_added.clear();
    ctx.objects_added.clear();
    if (c.frame >= ctx.specs.size()) return;

    // A break ending the previous paragraph moves first.
    const auto before = p > 0 ? break_ending(ctx, p - 1) : std::nullopt;
    if (before) move_by(ctx, *before, spanning);
    // keep_rule asked in an earlier pass for this paragraph to start in the next column.
    if (c.frame < ctx.specs.size() && p < ctx.keeps.next_column.size() && ctx.keeps.next_column[p]) {
        if (spanning) next_frame(ctx);
        else if (sub_column_left(c)) next_sub_column(c);
        else c.next_column(ctx.columns);
    }
    // Then the start setting: a move while the column holds a line, else only the page parity.
    if (const auto kind = kind_of_start(props.start_paragraph)) move_by(ctx, *kind, spanning);
    if (c.frame >= ctx.specs.size()) return;

    if (spanning) {
        c.split.reset();
        // With a single column there is nothing to balance.
        if (ctx.columns[c.frame].size() >= 2 && balance_span(ctx)) return;
        const FrameText& frame = ctx.composed.frames[c.frame];
        c.column = 0;
        // The columns above may end at different heights, so the cursor goes to the lowest line of
        // the section, whichever column holds it. If the section has no line, the spanning
        // paragraph before it gives the position.
        if (const auto lowest = lowest_line(frame, c.section_line)) {
            c.started = true;
            c.y = frame.lines[*lowest].baseline;
            c.descent = frame.lines[*lowest].descent;
        } else if (c.span_start) {
            c.started = true;
            c.y = c.span_start->baseline;
            c.descent = c.span_start->descent;
            c.leading_offset = c.span_start->leading_offset;
        }
        if (c.started) c.pending_space += props.space_before;
        return;
    }

    // Added before the split state is saved below, so each sub-column starts with the same space
    // as the first.
    if (c.started) c.pending_space += props.space_before;
    if (is_split(props) && !is_table_para(ctx, p)) {
        const SplitSettings want = split_settings(props);
        // A following paragraph with the same count and gutters joins the open section; any
        // difference opens a new one at the present position.
        const bool open = c.split && SplitSettings{c.split->count, c.split->inside_gutter, c.split->outside_gutter} == want;
        if (!open) {
            SplitState s;
            s.saved = SplitSaved{c.started, c.y, c.descent, c.leading_offset, c.pending_space};
            s.top = c.started ? std::optional<double>(c.y + c.descent) : std::nullopt;
            s.count = want.count;
            s.inside_gutter = want.inside;
            s.outside_gutter = want.outside;
            s.first_para = p;
            c.split = s;
        }
    } else {
        c.split.reset();
    }
}

// Called when text did not fit under the span limit on trial. That limit becomes lo and the search
// goes on; true means a rewind was asked for.
bool balance_overrun(Ctx& ctx) {
    if (!ctx.span_pending) return false;
    const SpanKey key = *ctx.span_pending;
    Balance& b = ctx.span_balance[key];
    Cursor& c = ctx.cursor;
    if (b.final_try || ctx.pass >= ctx.span_budget) {
        // Balancing is given up: the section is set again without a limit.
        set_limit(c.limits, key, true, std::numeric_limits<double>::infinity());
        ctx.span_pending.reset();
        ctx.pass += 1;
        ctx.rewind_to = key.second;
        return true;
    }
    b.lo = b.tried;
    if (span_step(ctx, key, b)) return true;
    // No step left: hi, which fitted, is tried as the final limit.
    b.final_try = true;
    set_limit(c.limits, key, true, b.hi);
    ctx.span_pending = key;
    ctx.pass += 1;
    ctx.rewind_to = key.second;
    return true;
}

// The cursor has left the frame of the section under trial before its spanning paragraph was
// reached, so the limit was too low.
bool balance_overrun_at_start(Ctx& ctx) {
    return ctx.span_pending && ctx.cursor.frame > ctx.span_pending->first && balance_overrun(ctx);
}

// column_lines > 0 lets the paragraph go on after the move: at the top of the next column placed
// still equals the limit, and without this test it would break there again.
bool break_limit_reached(const Ctx& ctx, std::size_t p, std::size_t placed, std::size_t column_lines) {
    if (ctx.cursor.split || p >= ctx.keeps.break_after.size()) return false;
    const auto& limit = ctx.keeps.break_after[p];
    return limit && placed == *limit && column_lines > 0;
}

// Answers with the paragraph to go back to and either a line count to break it after or a flag to
// start it in the next column; nullopt lets the line simply move on. It changes nothing in ctx, so
// still_valid can ask it about recorded events.
std::optional<KeepRewind> keep_rule(const Ctx& ctx, std::size_t p, const ParaProps& props, const NoFitEvent& ev) {
    if (ev.split_lines) return std::nullopt;
    const std::size_t paragraphs = ctx.ranges.size();
    // Bounds rules that keep undoing each other: 10 paragraphs allow 104 rewinds, and each
    // balancing pass adds as many, because the text is set anew.
    if (ctx.keep_rewinds >= (4 * paragraphs + 64) * (ctx.pass + 1)) return std::nullopt;
    const std::size_t F = ev.frame, C = ev.column;
    const std::size_t L = ev.placed, E = ev.column_lines, R = ev.remaining;
    // L0 counts the paragraph's lines in earlier columns: 8 placed with 5 of them here gives 3.
    // Zero means that it began in this column.
    const std::size_t L0 = L - std::min(L, E);
    const auto& infos = ctx.infos;
    const auto starts_here = [&](std::size_t s) {
        if (s == p) return L0 == 0;
        return s < infos.size() && infos[s].first_frame == F && infos[s].first_column == C;
    };
    const auto ends_here = [&](std::size_t q) {
        return q < infos.size() && infos[q].lines > 0 && infos[q].last_frame == F && infos[q].last_column == C;
    };
    const auto at_top_here = [&](std::size_t s) {
        if (s == p) return ev.at_top && L0 == 0;
        return infos[s].at_column_top && starts_here(s);
    };
    // Goes back over paragraphs tied by keep with next, as long as they stand in this column: if 4
    // keeps with 5 and 5 with 6, moving 6 has to start at 4.
    const auto chain_from = [&](std::size_t s) {
        while (s > 0 && starts_here(s) && infos[s - 1].keep_with_next > 0 && ends_here(s - 1)) --s;
        return s;
    };
    const auto move = [&](std::size_t s) -> std::optional<KeepRewind> {
        // A paragraph already sent on, or standing at the top of the column, gains nothing from
        // another move and would rewind for ever.
        if (ctx.keeps.next_column[s] || at_top_here(s)) return std::nullopt;
        return KeepRewind{s, std::nullopt, true};
    };

    // Keep with next: the paragraph before asks for more of this one's lines beside it.
    if (L0 == 0 && p > 0 && p - 1 < infos.size()) {
        const ParaInfo& q = infos[p - 1];
        const std::size_t K = q.keep_with_next;
        // A short paragraph cannot give more lines than it has: if 3 are asked for, it has 2 and 1
        // is placed, min(2, 3) = 2 is still not met and the rule applies.
        if (K > 0 && ends_here(p - 1) && L < std::min<std::size_t>(L + R, K)) {
            const std::size_t s = chain_from(p - 1);
            // Taking only the end of the paragraph before is preferred to moving it whole, but
            // just once, and only if no longer chain hangs on it.
            if (s == p - 1 && q.last_piece_lines >= 2 && !ctx.keeps.break_after[p - 1]) {
                if (!q.keep_lines_together) return KeepRewind{p - 1, q.lines - 1, false};
                if (!q.keep_all_lines) {
                    const std::size_t k = std::max<std::size_t>(q.keep_last, 1);
                    const bool elsewhere = q.first_frame != F || q.first_column != C;
                    const std::size_t need = elsewhere ? 1 : std::max<std::size_t>(q.keep_first, 1);
                    if (q.last_piece_lines >= k + need) return KeepRewind{p - 1, q.lines - k, false};
                }
            }
            if (auto m = move(s)) return m;
        }
    }

    // Keep lines together.
    if (E > 0 && props.keep_lines_together) {
        if (props.keep_all_lines) {
            if (L0 > 0) return std::nullopt;
            return move(chain_from(p));
        }
        const std::size_t k = std::max<std::size_t>(props.keep_last, 1);
        const std::size_t kf = std::max<std::size_t>(props.keep_first, 1);
        const bool limited = ctx.keeps.break_after[p].has_value();
        if (L0 > 0) {
            if (R < k && k - R < E && !limited) return KeepRewind{p, L - (k - R), false};
            return std::nullopt;
        }
        if (E < kf) return move(chain_from(p));
        if (R >= k) return std::nullopt;
        if (E >= kf + (k - R) && !limited) return KeepRewind{p, L - (k - R), false};
        return move(chain_from(p));
    }
    return std::nullopt;
}

// The order matters: a free sub-column is used first, then a split limit is corrected, and only
// then do the keep rules speak. forced leaves out the keep rules alone. MoveOn leaves the cursor
// where it was; move_on makes that move.
NoFit no_fit(Ctx& ctx, std::size_t p, const ParaProps& props, const NoFitEvent& event, bool forced) {
    Cursor& c = ctx.cursor;
    if (sub_column_left(c)) {
        next_sub_column(c);
        return NoFit::SubColumn;
    }
    if (split_overrun(ctx)) return NoFit::Rewind;
    if (!forced)
        if (const auto rule = keep_rule(ctx, p, props, event)) {
            ctx.keep_rewinds += 1;
            if (rule->flag) ctx.keeps.next_column[rule->to] = true;
            if (rule->break_after) ctx.keeps.break_after[rule->to] = rule->break_after;
            ctx.rewind_to = rule->to;
            return NoFit::Rewind;
        }
    return NoFit::MoveOn;
}

void move_for_break(Ctx& ctx, char32_t mark, const ParaProps& props) {
    if (const auto kind = kind_of_break(mark)) move_by(ctx, *kind, is_spanning(props));
}

void move_on(Ctx& ctx, const ParaProps& props) {
    if (is_spanning(props)) next_frame(ctx);
    else ctx.cursor.next_column(ctx.columns);
}

// The line must already be in the frame's list, since its index is taken from the end; with an
// empty list the subtraction would wrap.
void line_placed(Ctx& ctx, std::size_t p) {
    (void)p;
    Cursor& c = ctx.cursor;
    const std::size_t index = ctx.composed.frames[c.frame].lines.size() - 1;
    ctx.para_lines.emplace_back(c.frame, index);
    if (c.split) {
        // Set once for each section, so it stays at the first line and marks where balancing
        // starts to look.
        if (!c.split->state) c.split->state = index;
        c.split->lines += 1;
        c.split->subcolumn_lines += 1;
    }
}

void para_end(Ctx& ctx, std::size_t p, const ParaProps& props) {
    Cursor& c = ctx.cursor;
    // Comes before the frame test, so a paragraph that ran out of frames still gets its
    // decorations.
    para_decorations(ctx, p, props);
    if (c.frame >= ctx.specs.size()) return;
    if (is_spanning(props) && !ctx.para_lines.empty()) {
        // A new section begins below the spanning paragraph.
        const auto [f, i] = ctx.para_lines.back();
        const Line& last = ctx.composed.frames[f].lines[i];
        // section_para becomes the key of the next section's limit and the place to rewind to, and
        // section_line keeps the lines above out of its balancing.
        c.section_para = p + 1;
        c.section_line = ctx.composed.frames[c.frame].lines.size();
        c.span_start = SpanStart{last.baseline + last.descent, last.baseline, last.descent, c.leading_offset,
                                 props.space_after};
    }
    if (c.split) {
        const bool more = p + 1 < ctx.ranges.size();
        bool goes_on = false;
        if (more && !is_table_para(ctx, p + 1)) {
            const ParaProps& next = ctx.props[p + 1]->first;
            goes_on = is_split(next) && split_settings(next) ==
                                            SplitSettings{c.split->count, c.split->inside_gutter, c.split->outside_gutter};
        }
        // Closes the section when the next paragraph is no split paragraph with equal settings. At
        // the end of the story it is not balanced, nor with a single line. When balancing asks for
        // a rewind, the cursor is left alone, as do_rewind replaces it.
        if (!goes_on) {
            const SplitState s = *c.split;
            if (s.state && s.lines >= 2 && more && balance_split(ctx, s)) return;
            c.split.reset();
            if (s.state && s.lines > 0 && more) {
                const FrameText& frame = ctx.composed.frames[c.frame];
                // The last sub-column may be shorter than the others, so the next paragraph starts
                // below the lowest line of them all.
                if (const auto lowest = lowest_line(frame, *s.state)) {
                    c.started = true;
                    c.y = frame.lines[*lowest].baseline;
                    c.descent = frame.lines[*lowest].descent;
                }
            }
        }
    }
}

// Needs ctx.rewind_to to be set. Clears the request and returns the paragraph from which setting
// goes on.
std::size_t do_rewind(Ctx& ctx, const RewindInputs& in) {
    const std::size_t q = *ctx.rewind_to;
    ctx.rewind_to.reset();
    Cursor& c = ctx.cursor;
    // The limits found so far stay in force across the rewind.
    const auto limits = c.limits;
    const auto split_limits = c.split_limits;
    rewind(q, in.snapshots, ctx.composed, c, in.list_number, ctx.keeps);
    c.limits = limits;
    c.split_limits = split_limits;
    // Facts about paragraph q and those after it belong to the discarded setting; the keep rules
    // would otherwise judge by old positions.
    if (ctx.infos.size() > q) ctx.infos.resize(q);
    // deco_lines runs parallel to each frame's decos, so it is cut to the length that the rewind
    // left there.
    for (std::size_t f = 0; f < ctx.deco_lines.size() && f < ctx.composed.frames.size(); ++f)
        if (ctx.deco_lines[f].size() > ctx.composed.frames[f].decos.size())
            ctx.deco_lines[f].resize(ctx.composed.frames[f].decos.size());
    ctx.para_lines.clear();
    ctx.notes_added.clear();
    ctx.objects_added.clear();
    if (ctx.notes) ctx.notes->restore(q);
    return q;
}

}  // namespace velmora_compose::flow
