// Fragments of a table's last placement taken again: what a fragment was
// built from, compared with what the placement has in hand, so an unchanged
// fragment is copied instead of built.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compose/flow/table_place.hpp"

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
    std::size_t n = 0;
    for (PlacedCell& cell : frag.cells) {
        while (n < kept.key.rows.size() && kept.key.rows[n].index != cell.row) ++n;
        if (n < in.rows.size()) cell.row = in.rows[n].row;
    }
    return frag;
}

// Whether a cell's sides are those of a default cell.
bool default_sides(const Cell& cell) {
    static const Cell plain{};
    return cell.strokes == plain.strokes && cell.border_overrides == plain.border_overrides &&
           cell.stroke_defined == plain.stroke_defined && cell.stroke_priorities == plain.stroke_priorities;
}

// The rows and cells of a fragment just built from `in`, as setting them again elsewhere reads them.
void describe(KeptFragment& kept, const FragmentInput& in) {
    const std::size_t ncols = in.table->columns.size();
    const SharedList<PlacedCell>& cells = kept.frag.cells;
    kept.rows.reserve(in.rows.size());
    kept.cells.reserve(cells.size());
    std::size_t at = 0;
    for (const PlacedRow& pr : in.rows) {
        KeptRow row;
        row.top = pr.top;
        bool movable = pr.row < in.heights.size();
        row.height = movable ? in.heights[pr.row] : 0.0;
        row.first_cell = static_cast<std::uint32_t>(at);
        bool plain = true;
        for (std::size_t c = 0; c < ncols && movable; ++c) {
            const std::size_t i = pr.row * ncols + c;
            if (i >= in.owners.size() || in.owners[i] != Slot{pr.row, c}) {
                movable = false;
                break;
            }
            const Cell& cell = input_cell(in, {pr.row, c});
            movable = cell.row_span <= 1 && cell.col_span <= 1;
            plain = plain && default_sides(cell);
        }
        for (; at < cells.size() && cells[at].row == pr.row; ++at) {
            const PlacedCell& placed = cells[at];
            movable = movable && !placed.overset;
            const std::size_t index = pr.row * ncols + placed.column;
            const Cell& cell = input_cell(in, {pr.row, placed.column});
            const CellZavedu* layout = index < in.layouts.size() ? in.layouts[index].get() : nullptr;
            kept.cells.push_back({layout ? layout->height : 0.0, cell.insets[0], cell.insets[2], cell.insets[1],
                                  cell.insets[3], cell.vj});
        }
        row.cells = static_cast<std::uint32_t>(at - row.first_cell);
        row.movable = movable;
        row.plain_sides = movable && plain;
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

// Asks for the memory of a shared object made by make_shared and of the
// count of its holders just before it, ahead of its being copied.
void fetch_holders(const void* object) {
    if (object == nullptr) return;
    const char* at = static_cast<const char*>(object);
    __builtin_prefetch(at - sizeof(void*), 1);
    __builtin_prefetch(at, 0);
}

// How many rows on from the one being set a moved fragment fetches the cells of.
inline constexpr std::size_t kCellsFetchedAhead = 3;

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

// The fragment `in` made from the cells the last placement set for the same
// rows elsewhere (other tops, other indices, other fragments), with the
// strokes of the fragment it emitted at the same turn when they are alike;
// none when a row was not set there, or not in a way that can be moved.
std::optional<KeptFragment> moved_fragment(const FragmentInput& in, const KeptFragments& before, std::size_t turn,
                                           RowPlaces& places) {
    // Its rows stood in the fragments about its own turn, or later.
    if (turn > 0 && places.fragment + 1 < turn) {
        places.fragment = static_cast<std::uint32_t>(turn - 1);
        places.row = 0;
    }
    const auto [header, footer] = header_footer(*in.table);
    const std::size_t body_end = in.table->rows.size() - footer;
    std::vector<std::pair<const KeptFragment*, std::size_t>> from;
    from.reserve(in.rows.size());
    std::size_t count = 0;
    const KeptFragment* last_source = nullptr;
    for (const PlacedRow& pr : in.rows) {
        if (pr.row >= in.ids.size() || pr.row >= in.heights.size()) return std::nullopt;
        const auto place = find_place(before, places, in.ids[pr.row], pr.repeated);
        if (!place) return std::nullopt;
        const KeptFragment& kept = *before.fragments[place->first];
        const std::size_t n = place->second;
        const KeptRow& row = kept.rows[n];
        // Its cells are set again in the same columns (at this fragment's left).
        const bool same_columns =
            &kept == last_source ||
            std::equal(kept.key.edges.begin(), kept.key.edges.end(), in.edges.begin(), in.edges.end());
        if (!row.movable || !same_columns || kept.key.rows[n].body != (pr.row >= header && pr.row < body_end) ||
            row.height != in.heights[pr.row])
            return std::nullopt;
        last_source = &kept;
        from.emplace_back(&kept, n);
        count += row.cells;
    }
    const std::size_t ncols = in.table->columns.size();
    if (in.edges.size() != ncols + 1) return std::nullopt;
    const bool rtl = in.table->options.direction == velmora_doc::attrs::TextDirection::RightToLeft;
    const double total = in.edges.back();
    KeptFragment out;
    out.frag = fragment_head(in);
    std::vector<PlacedCell> cells;
    cells.reserve(count);
    out.cells.reserve(count);
    out.rows.reserve(in.rows.size());
    for (std::size_t k = 0; k < in.rows.size(); ++k) {
        const PlacedRow& pr = in.rows[k];
        const auto [kept, n] = from[k];
        KeptRow row = kept->rows[n];
        const std::size_t first = row.first_cell;
        row.top = pr.top;
        row.first_cell = static_cast<std::uint32_t>(cells.size());
        // As the fragment is built: the row's cells from its top to its top and height.
        const double y1 = pr.top + in.heights[pr.row];
        // Copying a cell reads it where the last placement set it, and counts
        // one more holder of its composed text and its text, which stand apart
        // in memory: the cells of a row a few rows on, and the holders of the
        // next row's cells (read by now), are fetched meanwhile.
        if (k + kCellsFetchedAhead < in.rows.size()) {
            const auto [later, m] = from[k + kCellsFetchedAhead];
            const KeptRow& ahead = later->rows[m];
            const PlacedCell* cells_ahead = later->frag.cells.begin() + ahead.first_cell;
            const char* bytes = reinterpret_cast<const char*>(cells_ahead);
            for (std::size_t at = 0; at < ahead.cells * sizeof(PlacedCell); at += 64) __builtin_prefetch(bytes + at, 0);
        }
        if (k + 1 < in.rows.size()) {
            const auto [next, m] = from[k + 1];
            const KeptRow& after = next->rows[m];
            for (std::size_t j = after.first_cell; j < after.first_cell + after.cells; ++j) {
                const PlacedCell& ahead = next->frag.cells[j];
                fetch_holders(ahead.story.get());
                fetch_holders(ahead.text.get());
            }
        }
        for (std::size_t j = first; j < first + row.cells; ++j) {
            const KeptCell& fit = kept->cells[j];
            const CellRise rise = cell_rise(pr.top, y1, fit.inset_top, fit.inset_bottom, fit.height, fit.vj);
            // Overset here: its text would be cut to the room, which is built.
            if (rise.free < -0.01) return std::nullopt;
            PlacedCell placed = kept->frag.cells[j];
            const std::size_t c = placed.column;
            if (c >= ncols) return std::nullopt;
            const double x0 = rtl ? in.left + total - in.edges[c + 1] : in.left + in.edges[c];
            const double x1 = rtl ? in.left + total - in.edges[c] : in.left + in.edges[c + 1];
            placed.row = pr.row;
            placed.cell_box = Rect{x0, pr.top, x1, y1};
            placed.content_box = Rect{x0 + fit.inset_left, rise.top, x1 - fit.inset_right, rise.bottom};
            placed.text_origin = velmora_geom::Point{placed.content_box.x0, rise.origin};
            cells.push_back(std::move(placed));
            out.cells.push_back(fit);
        }
        out.rows.push_back(row);
    }
    out.frag.cells = std::move(cells);
    const KeptFragment* same_turn = turn < before.fragments.size() ? before.fragments[turn].get() : nullptr;
    out.frag.strokes =
        same_turn && same_strokes(*same_turn, in, out.rows) ? same_turn->frag.strokes : grid_strokes(in);
    out.key = fragment_key(in);
    out.line = placeholder_line(in);
    return out;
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
    const auto comparable_with = [&](const KeptFragments* kept) {
        return kept && kept->table == now.table && kept->columns == now.columns && kept->header == now.header &&
               kept->footer == now.footer && kept->rows == now.rows && kept->options == t.options;
    };
    const bool comparable = comparable_with(before);
    const KeyMatch match = comparable && turn < before->fragments.size()
                               ? match_key(before->fragments[turn]->key, in, !t.options.alt_rows)
                               : KeyMatch::Differs;
    FrameText& frame = frames[in.frame];
    const auto take = [&](const std::shared_ptr<const KeptFragment>& kept) {
        frame.lines.push_back(kept->line);
        TableFrag frag = kept->frag;
        frag.line = frame.lines.size() - 1;
        frame.tables.push_back(std::move(frag));
        memo.after->fragments.push_back(kept);
    };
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
            KeptFragment{fragment_key(in), kept.line, renumbered(kept, in), kept.rows, kept.cells});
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
        KeptFragment{std::move(key), frame.lines.back(), frame.tables.back(), {}, {}});
    describe(*kept, in);
    memo.after->fragments.push_back(std::move(kept));
}

}  // namespace table_detail

}  // namespace velmora_compose::table
