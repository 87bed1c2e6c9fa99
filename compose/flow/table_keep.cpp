// Fragments of a table's last placement taken again: what a fragment was
// built from, compared with what the placement has in hand, so an unchanged
// fragment is copied instead of built.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "compose/flow/table_place.hpp"
#include "compose/flow/table_place_rows.hpp"

namespace velmora_compose::table {

using velmora_doc::table::Cell;
using velmora_doc::table::Slot;
using velmora_doc::table::Table;
using velmora_geom::Rect;

namespace table_detail {

const Cell& cell_at(const Table& t, Slot s);
std::pair<std::size_t, std::size_t> header_footer(const Table& t);

// The cell of a slot, through the input's list of cells when it has one.
const Cell& input_cell(const FragmentInput& in, Slot s) {
    const std::size_t i = s.first * in.table->columns.size() + s.second;
    return i < in.cells.size() ? *in.cells[i] : cell_at(*in.table, s);
}

FragmentKey fragment_key(const FragmentInput& in) {
    FragmentKey key{in.frame,     in.column,    in.position, in.para, in.left, in.top, in.bottom,
                    in.column_x0, in.column_x1, in.first,    in.last, {},      {}};
    key.edges.assign(in.edges.begin(), in.edges.end());
    key.rows.reserve(in.rows.size());
    const auto [header, footer] = header_footer(*in.table);
    const std::size_t body_end = in.table->rows.size() - footer;
    for (const PlacedRow& pr : in.rows)
        key.rows.push_back({pr.row < in.ids.size() ? in.ids[pr.row] : 0, pr.row, pr.repeated,
                            pr.row >= header && pr.row < body_end});
    return key;
}

// How `fragment_key(in)` compares with `kept`, read in place: the fragments an
// edit did not reach are compared without building their keys.
enum class KeyMatch : std::uint8_t { Differs, Same, Renumbered };

KeyMatch match_key(const FragmentKey& kept, const FragmentInput& in, bool renumber) {
    if (kept.frame != in.frame || kept.column != in.column || kept.position != in.position || kept.para != in.para ||
        kept.left != in.left || kept.top != in.top || kept.bottom != in.bottom || kept.column_x0 != in.column_x0 ||
        kept.column_x1 != in.column_x1 || kept.first != in.first || kept.last != in.last ||
        kept.rows.size() != in.rows.size() ||
        !std::equal(kept.edges.begin(), kept.edges.end(), in.edges.begin(), in.edges.end()))
        return KeyMatch::Differs;
    bool moved = false;
    const auto [header, footer] = header_footer(*in.table);
    const std::size_t body_end = in.table->rows.size() - footer;
    for (std::size_t n = 0; n < in.rows.size(); ++n) {
        const PlacedRow& pr = in.rows[n];
        const FragmentKey::KeyRow& k = kept.rows[n];
        if (pr.row >= in.ids.size() || k.id != in.ids[pr.row] || k.repeated != pr.repeated ||
            k.body != (pr.row >= header && pr.row < body_end))
            return KeyMatch::Differs;
        moved = moved || k.index != pr.row;
    }
    if (!moved) return KeyMatch::Same;
    return renumber ? KeyMatch::Renumbered : KeyMatch::Differs;
}

// The kept fragment's cells with the row numbers of the rows now showing what they showed.
TableFrag renumbered(const KeptFragment& kept, const FragmentInput& in) {
    TableFrag frag = kept.frag;
    std::vector<std::uint64_t> rows;
    rows.reserve(in.rows.size());
    for (const PlacedRow& pr : in.rows) rows.push_back(pr.row);
    frag.cells = frag.cells.renumbered(rows);
    return frag;
}

// Whether a cell's sides are those of a default cell.
bool default_sides(const Cell& cell) {
    static const Cell plain{};
    return cell.strokes == plain.strokes && cell.border_overrides == plain.border_overrides &&
           cell.stroke_defined == plain.stroke_defined && cell.stroke_priorities == plain.stroke_priorities;
}

// The rows of a fragment just built from `in`, as setting them again elsewhere reads them.
void describe(KeptFragment& kept, const FragmentInput& in) {
    const std::size_t ncols = in.table->columns.size();
    const FragCells& rows = kept.frag.cells;
    kept.rows.reserve(in.rows.size());
    for (std::size_t n = 0; n < in.rows.size(); ++n) {
        const PlacedRow& pr = in.rows[n];
        KeptRow row;
        row.top = pr.top;
        row.movable = pr.row < in.heights.size() && n < rows.row_count() && rows.cells_of(n).relative;
        if (row.movable) row.least_room = rows.cells_of(n).least_room;
        row.height = pr.row < in.heights.size() ? in.heights[pr.row] : 0.0;
        bool plain = true;
        for (std::size_t c = 0; c < ncols && row.movable && plain; ++c) plain = default_sides(input_cell(in, {pr.row, c}));
        row.plain_sides = row.movable && plain;
        kept.rows.push_back(row);
    }
}

// Whether the strokes of `kept` are those of the fragment `in` with rows
// described by `rows`: the same places, rows of default cells at the same
// tops with the same heights, body rows where it had them.
bool same_strokes(const KeptFragment& kept, const FragmentInput& in, std::span<const KeptRow> rows) {
    const std::size_t n = in.rows.size();
    if (kept.rows.size() != n || kept.key.rows.size() != n || rows.size() != n || kept.key.left != in.left ||
        kept.key.bottom != in.bottom ||
        !std::equal(kept.key.edges.begin(), kept.key.edges.end(), in.edges.begin(), in.edges.end()))
        return false;
    const auto [header, footer] = header_footer(*in.table);
    const std::size_t body_end = in.table->rows.size() - footer;
    for (std::size_t k = 0; k < n; ++k) {
        const PlacedRow& pr = in.rows[k];
        const KeptRow& was = kept.rows[k];
        if (!was.plain_sides || !rows[k].plain_sides || was.top != pr.top || was.height != rows[k].height ||
            kept.key.rows[k].body != (pr.row >= header && pr.row < body_end))
            return false;
    }
    return true;
}

// The key under which a row of the last placement is found.
std::uint64_t place_key(std::uint64_t id, bool repeated) { return (id << 1) | (repeated ? 1 : 0); }

// Whether the texts of the n-th row of a kept fragment, set relative to its
// top, fit their content boxes with the row at `top`, as a fragment built
// there finds.
bool row_fits(const KeptFragment& kept, std::size_t n, double top) {
    // Far from not fitting anywhere: the room set at other tops differs by rounding alone.
    if (kept.rows[n].least_room >= -0.005) return true;
    const RowCells& row = kept.frag.cells.cells_of(n);
    for (const RowCell& cell : row.cells)
        if (cell_rise(top, top + row.height, cell.inset_top, cell.inset_bottom, cell.height, cell.vj).free < -0.01)
            return false;
    return true;
}

// Where the row (id, repeated) stood in `before`: (fragment, row).
std::optional<std::pair<std::uint32_t, std::uint32_t>> find_place(const KeptFragments& before, RowPlaces& places,
                                                                  std::uint64_t id, bool repeated) {
    // A row made since (rows put in) is not looked for.
    if (id > before.top_id) return std::nullopt;
    // Rows put in or taken out before it leave a row a few rows on from the last one found.
    constexpr std::size_t kReadOn = 64;
    std::uint32_t f = places.fragment, n = places.row;
    for (std::size_t step = 0; step < kReadOn && f < before.fragments.size(); ++step) {
        const KeptFragment& kept = *before.fragments[f];
        if (n >= kept.rows.size() || n >= kept.key.rows.size()) {
            ++f;
            n = 0;
            continue;
        }
        if (kept.key.rows[n].id == id && kept.key.rows[n].repeated == repeated) {
            places.fragment = f;
            places.row = n + 1;
            return std::pair{f, n};
        }
        ++n;
    }
    if (!places.made) {
        places.made = true;
        std::size_t rows = 0;
        for (const auto& kept : before.fragments) rows += kept->rows.size();
        places.at.reserve(rows);
        for (std::size_t f = 0; f < before.fragments.size(); ++f) {
            const KeptFragment& kept = *before.fragments[f];
            for (std::size_t n = 0; n < kept.rows.size() && n < kept.key.rows.size(); ++n)
                places.at.try_emplace(place_key(kept.key.rows[n].id, kept.key.rows[n].repeated),
                                      static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(n));
        }
    }
    const auto it = places.at.find(place_key(id, repeated));
    if (it == places.at.end()) return std::nullopt;
    places.fragment = it->second.first;
    places.row = it->second.second + 1;
    return it->second;
}

// The fragment `in` made from the rows the last placement set for the same
// rows elsewhere (other tops, other indices, other fragments), read through
// the lists that hold them, with the strokes of the fragment it emitted at
// the same turn when they are alike; none when a row was not set there, or
// not in a way that can be moved.
std::optional<KeptFragment> moved_fragment(const FragmentInput& in, const KeptFragments& before, std::size_t turn,
                                           RowPlaces& places) {
    // Its rows stood in the fragments about its own turn, or later.
    if (turn > 0 && places.fragment + 1 < turn) {
        places.fragment = static_cast<std::uint32_t>(turn - 1);
        places.row = 0;
    }
    const auto [header, footer] = header_footer(*in.table);
    const std::size_t body_end = in.table->rows.size() - footer;
    const std::size_t ncols = in.table->columns.size();
    if (in.edges.size() != ncols + 1) return std::nullopt;
    KeptFragment out;
    out.rows.reserve(in.rows.size());
    std::vector<RowRun> runs;
    std::vector<double> tops;
    tops.reserve(in.rows.size());
    // Where the last row was read: its fragment and its row there, and the
    // run of that fragment's rows holding it, with the run's list and the
    // row's place in it. Most rows follow the one before them where they stood.
    const KeptFragment* kept = nullptr;
    std::uint32_t f = 0;
    std::size_t n = 0;
    const RowRun* run = nullptr;
    std::size_t at = 0;
    for (const PlacedRow& pr : in.rows) {
        if (pr.row >= in.ids.size() || pr.row >= in.heights.size()) return std::nullopt;
        const std::uint64_t id = in.ids[pr.row];
        if (kept && n + 1 < kept->rows.size() && n + 1 < kept->frag.cells.row_count() &&
            kept->key.rows[n + 1].id == id && kept->key.rows[n + 1].repeated == pr.repeated) {
            ++n;
            places.fragment = f;
            places.row = static_cast<std::uint32_t>(n + 1);
            if (at + 1 < run->to) ++at;
            else std::tie(run, at) = kept->frag.cells.source(n);
        } else {
            const auto place = find_place(before, places, id, pr.repeated);
            if (!place) return std::nullopt;
            const KeptFragment* source = before.fragments[place->first].get();
            // Its cells are set again in the same columns (at this fragment's left).
            if (source != kept &&
                !std::equal(source->key.edges.begin(), source->key.edges.end(), in.edges.begin(), in.edges.end()))
                return std::nullopt;
            kept = source;
            f = place->first;
            n = place->second;
            if (n >= kept->frag.cells.row_count()) return std::nullopt;
            std::tie(run, at) = kept->frag.cells.source(n);
        }
        const KeptRow& row = kept->rows[n];
        if (!row.movable || kept->key.rows[n].body != (pr.row >= header && pr.row < body_end) ||
            row.height != in.heights[pr.row])
            return std::nullopt;
        // Overset here: its text would be cut to the room, which is built.
        if (!row_fits(*kept, n, pr.top)) return std::nullopt;
        const FragRow* listed = run->rows.data();
        const std::uint64_t renumber = pr.row - listed[at].row;
        if (!runs.empty() && runs.back().to == at && runs.back().renumber == renumber &&
            runs.back().rows.data() == listed) {
            ++runs.back().to;
        } else {
            runs.push_back(RowRun{run->rows, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + 1), renumber});
        }
        tops.push_back(pr.top);
        KeptRow moved = row;
        moved.top = pr.top;
        out.rows.push_back(moved);
    }
    out.frag = fragment_head(in);
    if (runs.size() <= kMostRowRuns) {
        out.frag.cells = FragCells(SharedList<RowRun>(std::move(runs)), SharedList<double>(std::move(tops)), in.left,
                                   in.rows.size() * ncols);
    } else {
        std::vector<FragRow> rows;
        rows.reserve(in.rows.size());
        std::size_t k = 0;
        for (const RowRun& run : runs)
            for (std::uint32_t at = run.from; at < run.to; ++at, ++k) {
                const FragRow& was = run.rows[at];
                rows.push_back(FragRow{was.cells, tops[k], in.rows[k].row, in.rows[k].repeated});
            }
        out.frag.cells = FragCells(std::move(rows), in.left);
    }
    const KeptFragment* same_turn = turn < before.fragments.size() ? before.fragments[turn].get() : nullptr;
    out.frag.strokes =
        same_turn && same_strokes(*same_turn, in, out.rows) ? same_turn->frag.strokes : grid_strokes(in);
    out.key = fragment_key(in);
    out.line = placeholder_line(in);
    return out;
}

// Whether the fragments of `kept` were placed from the same table-wide values as those of `now`.
bool comparable_fragments(const KeptFragments* kept, const KeptFragments& now, const Table& t) {
    return kept && kept->table == now.table && kept->columns == now.columns && kept->header == now.header &&
           kept->footer == now.footer && kept->rows == now.rows && kept->options == t.options;
}

// Adds a kept fragment to its frame and to the fragments of this placement.
void take_kept(const std::shared_ptr<const KeptFragment>& kept, FrameText& frame, const FragmentMemo& memo) {
    frame.lines.push_back(kept->line);
    TableFrag frag = kept->frag;
    frag.line = frame.lines.size() - 1;
    frame.tables.push_back(std::move(frag));
    memo.after->fragments.push_back(kept);
}

std::optional<UnchangedFragment> unchanged_fragment(const FragmentInput& in, const FragmentMemo& memo,
                                                    const TableRows& lists, std::size_t from) {
    const KeptFragments* before = memo.before;
    if (!memo.after || !before || !comparable_fragments(before, *memo.after, *in.table)) return std::nullopt;
    const std::size_t turn = memo.after->fragments.size();
    if (turn >= before->fragments.size()) return std::nullopt;
    // The rows changed since the last placement, by the lists it was placed from.
    // Or the rows from which on rows were put in or taken out.
    std::span<const std::size_t> changed;
    std::optional<std::size_t> kept_to;
    if (before->lists == lists.made_from && lists.made_from != 0) changed = lists.changed_rows;
    else if (before->lists == lists.spliced_from && lists.spliced_from != 0) kept_to = lists.rows_kept;
    else if (before->lists != lists.serial || lists.serial == 0) return std::nullopt;
    const std::shared_ptr<const KeptFragment>& kept = before->fragments[turn];
    const FragmentKey& key = kept->key;
    if (key.last || key.frame != in.frame || key.column != in.column || key.position != in.position ||
        key.para != in.para || key.left != in.left || key.top != in.top || key.column_x0 != in.column_x0 ||
        key.column_x1 != in.column_x1 || key.first != in.first ||
        !std::equal(key.edges.begin(), key.edges.end(), in.edges.begin(), in.edges.end()))
        return std::nullopt;
    const Table& t = *in.table;
    const std::size_t nrows = t.rows.size();
    const std::size_t body_end = nrows - lists.footer;
    const std::size_t head = in.rows.size();
    const std::size_t tail = t.options.repeat_footer && lists.footer > 0 ? lists.footer : 0;
    if (key.rows.size() <= head + tail || kept->rows.size() != key.rows.size()) return std::nullopt;
    // The rows of one placement's fragment follow each other: its first and
    // last body rows tell them all.
    const std::size_t last = key.rows.size() - 1 - tail;
    const FragmentKey::KeyRow& first_body = key.rows[head];
    const FragmentKey::KeyRow& last_body = key.rows[last];
    if (first_body.index != from || first_body.repeated || last_body.repeated ||
        last_body.index != from + (last - head) || last_body.index >= body_end)
        return std::nullopt;
    const std::size_t end = last_body.index + 1;
    for (std::size_t n = 0; n < head; ++n)
        if (key.rows[n].index != in.rows[n].row || key.rows[n].repeated != in.rows[n].repeated) return std::nullopt;
    for (std::size_t n = last + 1; n < key.rows.size(); ++n)
        if (!key.rows[n].repeated || key.rows[n].index != body_end + (n - last - 1)) return std::nullopt;
    // None of its rows changed: not its body rows, nor the header and footer rows it repeats.
    const auto changed_in = [&](std::size_t a, std::size_t b) {
        const auto it = std::lower_bound(changed.begin(), changed.end(), a);
        return it != changed.end() && *it < b;
    };
    if (changed_in(from, end) || (head > 0 && changed_in(0, lists.header)) || (tail > 0 && changed_in(body_end, nrows)))
        return std::nullopt;
    // Before rows put in or taken out: its rows, and the header rows it repeats, stand where they stood;
    // the footer rows, after them, moved.
    if (kept_to && (end > *kept_to || (head > 0 && lists.header > *kept_to) || tail > 0)) return std::nullopt;
    std::uint64_t top = 0;
    for (const PlacedRow& pr : in.rows) top = std::max(top, lists.ids[pr.row]);
    for (std::size_t r = from; r < end; ++r) top = std::max(top, lists.ids[r]);
    if (tail > 0)
        for (std::size_t r = body_end; r < nrows; ++r) top = std::max(top, lists.ids[r]);
    return UnchangedFragment{kept, end, kept->rows[last].top + lists.heights[end - 1], top};
}

void take_unchanged(const UnchangedFragment& unchanged, std::size_t frame, std::vector<FrameText>& frames,
                    const FragmentMemo& memo) {
    memo.after->top_id = std::max(memo.after->top_id, unchanged.top_id);
    take_kept(unchanged.kept, frames[frame], memo);
}

// Emits a fragment, or takes the one the last placement emitted at the same
// turn when it was built from the same things, with its cells' row numbers
// moved when the same rows stand at other indices now, or makes it from the
// cells the last placement set for its rows elsewhere; keeps it for the next.
void emit_or_keep(const FragmentInput& in, std::vector<FrameText>& frames, const FragmentMemo& memo) {
    if (!memo.after || in.frame >= frames.size()) {
        emit(in, frames);
        return;
    }
    const Table& t = *in.table;
    const std::size_t turn = memo.after->fragments.size();
    for (const PlacedRow& pr : in.rows)
        if (pr.row < in.ids.size()) memo.after->top_id = std::max(memo.after->top_id, in.ids[pr.row]);
    const KeptFragments* before = memo.before;
    const KeptFragments& now = *memo.after;
    const auto comparable_with = [&](const KeptFragments* kept) { return comparable_fragments(kept, now, t); };
    const bool comparable = comparable_with(before);
    const KeyMatch match = comparable && turn < before->fragments.size()
                               ? match_key(before->fragments[turn]->key, in, !t.options.alt_rows)
                               : KeyMatch::Differs;
    FrameText& frame = frames[in.frame];
    const auto take = [&](const std::shared_ptr<const KeptFragment>& kept) { take_kept(kept, frame, memo); };
    if (match == KeyMatch::Same) {
        take(before->fragments[turn]);
        return;
    }
    // The same rows at the same places as in the placement before the last (an edit undone).
    if (const KeptFragments* earlier = memo.earlier; comparable_with(earlier) && turn < earlier->fragments.size() &&
                                                     match_key(earlier->fragments[turn]->key, in, false) == KeyMatch::Same) {
        take(earlier->fragments[turn]);
        return;
    }
    if (match == KeyMatch::Renumbered) {
        const KeptFragment& kept = *before->fragments[turn];
        auto moved = std::make_shared<KeptFragment>(
            KeptFragment{fragment_key(in), kept.line, renumbered(kept, in), kept.rows});
        frame.lines.push_back(kept.line);
        frame.tables.push_back(moved->frag);
        frame.tables.back().line = frame.lines.size() - 1;
        memo.after->fragments.push_back(std::move(moved));
        return;
    }
    // Rows moved to other tops or fragments: their cells taken from where the last placement set them.
    if (comparable && !t.options.alt_rows && memo.places)
        if (auto moved = moved_fragment(in, *before, turn, *memo.places)) {
            frame.lines.push_back(moved->line);
            frame.tables.push_back(moved->frag);
            frame.tables.back().line = frame.lines.size() - 1;
            memo.after->fragments.push_back(std::make_shared<const KeptFragment>(std::move(*moved)));
            return;
        }
    FragmentKey key = fragment_key(in);
    emit(in, frames);
    auto kept = std::make_shared<KeptFragment>(
        KeptFragment{std::move(key), frame.lines.back(), frame.tables.back(), {}});
    describe(*kept, in);
    memo.after->fragments.push_back(std::move(kept));
}

}  // namespace table_detail

}  // namespace velmora_compose::table
