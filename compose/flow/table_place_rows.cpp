// The lists a table placement reads, made once per table version and carried
// over to the next version for the cells and rows an edit did not reach.
#include "compose/flow/table_place_rows.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <unordered_map>

#include "compose/flow/compose.hpp"

namespace velmora_compose::table {

using velmora_doc::table::Cell;
using velmora_doc::table::RowHeightMode;
using velmora_doc::table::Slot;
using velmora_doc::table::Table;
using velmora_geom::Rect;

namespace table_detail {

const Cell& cell_at(const Table& t, Slot s);
std::vector<const Cell*> slot_cells(const Table& t);
std::vector<CellChunk> cell_chunks(const Table& t);
std::pair<std::size_t, std::size_t> header_footer(const Table& t);

namespace {

// Row identities are unique in the process, so that rows of lists made apart
// (another width, a table made anew) never pass for each other.
std::atomic<std::uint64_t> next_row_id{1};

std::uint64_t take_row_ids(std::size_t count) { return next_row_id.fetch_add(count, std::memory_order_relaxed); }

std::atomic<std::uint64_t> next_lists_serial{1};

}  // namespace

// Where the cells of an earlier version of a table are: an edit leaves the
// cells before it at their slots and those after it moved by as many slots as
// it added or took away, so those two places are tried before a lookup by
// address (made once, when many cells were not found there).
class EarlierCells {
public:
    EarlierCells(std::size_t slots, const TableRows* earlier, std::size_t ncols) {
        if (earlier && earlier->table->columns.size() == ncols && !earlier->cells.empty()) {
            old_ = earlier->cells;
            moved_ = static_cast<std::ptrdiff_t>(old_.size()) - static_cast<std::ptrdiff_t>(slots);
            ncols_ = ncols;
        }
    }

    // The earlier slot of `cell`, standing at slot i now, when it stood in the same column.
    std::optional<std::size_t> find(const Cell& cell, std::size_t i) {
        if (old_.empty()) return std::nullopt;
        std::optional<std::size_t> at;
        const auto j = static_cast<std::ptrdiff_t>(i) + moved_;
        const bool j_in = j >= 0 && static_cast<std::size_t>(j) < old_.size();
        if (i < old_.size() && old_[i] == &cell) at = i;
        else if (j_in && old_[static_cast<std::size_t>(j)] == &cell) at = static_cast<std::size_t>(j);
        else if (i < old_.size() && *old_[i] == cell) at = i;
        else if (j_in && *old_[static_cast<std::size_t>(j)] == cell) at = static_cast<std::size_t>(j);
        else if (++misses_ > kMissesBeforeLookup) {
            // Cells moved some other way (rows sorted or moved): found by address.
            if (!by_address_) {
                by_address_.emplace();
                by_address_->reserve(old_.size());
                for (std::size_t k = 0; k < old_.size(); ++k) by_address_->emplace(old_[k], k);
            }
            if (const auto it = by_address_->find(&cell); it != by_address_->end()) at = it->second;
        }
        if (!at || *at % ncols_ != i % ncols_) return std::nullopt;
        return at;
    }

private:
    // The cells of a few chunks an edit copied or made are compared without
    // the lookup, which reads every cell of the earlier version.
    static constexpr std::size_t kMissesBeforeLookup = 128;

    std::span<const Cell* const> old_;
    std::ptrdiff_t moved_ = 0;
    std::size_t ncols_ = 1;
    std::size_t misses_ = 0;
    std::optional<std::unordered_map<const Cell*, std::size_t>> by_address_;
};

// A cell's text composed into its column span's width.
std::shared_ptr<const CellZavedu> compose_cell(const velmora_doc::Document& doc, const Cell& cell, std::size_t c,
                                               std::size_t ncols, std::span<const double> edges, bool vertical,
                                               const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db) {
    const std::size_t e = std::min<std::size_t>(c + std::max<std::uint32_t>(cell.col_span, 1), ncols);
    FrameSpec spec;
    const double width = std::max(edges[e] - edges[c] - cell.insets[1] - cell.insets[3], 1.0);
    spec.area = Rect{0, 0, width, 1'000'000};
    spec.options.columns = 1;
    spec.vertical = vertical;
    const std::array<FrameSpec, 1> one{spec};
    CellZavedu layout;
    layout.story = std::make_shared<const ComposedStory>(compose_nested(doc, cell.text, one, options, db));
    layout.text = std::make_shared<const std::string>(cell.text.text.str());
    if (!layout.story->frames.empty()) {
        const FrameText& frame = layout.story->frames.front();
        for (std::size_t l = 0; l < frame.lines.size(); ++l) {
            const Line& line = frame.lines[l];
            double bottom = line.baseline + line.descent;
            for (const PlacedObject& o : frame.objects)
                if (o.line == l) bottom = std::max(bottom, o.pos.y + o.size.height);
            layout.needs.push_back(std::max(line.baseline, bottom - cell.insets[2]));
            layout.height = std::max(layout.height, layout.needs.back());
        }
    }
    return std::make_shared<const CellZavedu>(std::move(layout));
}

// The owner of every slot of rows [from, to) under the spans (as
// Table::owners reads them), no cell of those rows spanning past them.
void fill_owners(TableRows& out, std::size_t nrows, std::size_t ncols, std::size_t from, std::size_t to) {
    out.owners.resize(nrows * ncols);
    for (std::size_t r = from; r < to; ++r)
        for (std::size_t c = 0; c < ncols; ++c) out.owners[r * ncols + c] = Slot{r, c};
    for (std::size_t i = from * ncols; i < to * ncols; ++i) {
        const std::size_t r = i / ncols, c = i % ncols;
        if (out.owners[i] != Slot{r, c}) continue;
        const std::size_t rs = std::max<std::uint32_t>(out.row_spans[i], 1);
        const std::size_t cs = std::max<std::uint32_t>(out.col_spans[i], 1);
        if (rs == 1 && cs == 1) continue;
        const std::size_t bottom = std::min(to, r + rs), right = std::min(ncols, c + cs);
        for (std::size_t rr = r; rr < bottom; ++rr)
            for (std::size_t cc = c; cc < right; ++cc) out.owners[rr * ncols + cc] = Slot{r, c};
    }
}

// Heights of rows [from, to), grown for the cells' texts and for cells
// spanning rows, and their row groups; no cell of those rows spans past them.
void fill_heights(TableRows& out, const Table& t, std::size_t ncols, std::size_t from, std::size_t to) {
    const std::size_t nrows = t.rows.size();
    out.heights.resize(nrows, 0.0);
    for (std::size_t r = from; r < to; ++r) {
        const auto& row = t.rows[r];
        out.heights[r] = std::max(row.height, 0.0);
        if (row.mode == RowHeightMode::Exactly) continue;
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::size_t i = r * ncols + c;
            if (!out.layouts[i] || out.row_spans[i] >= 2) continue;
            out.heights[r] = std::max(out.heights[r], out.needs[i]);
        }
    }
    for (std::size_t i = from * ncols; i < to * ncols; ++i) {
        if (!out.layouts[i] || out.row_spans[i] <= 1) continue;
        const std::size_t r = i / ncols;
        const std::size_t last = std::min<std::size_t>(r + out.row_spans[i], to);
        double spanned = 0.0;
        for (std::size_t k = r; k < last; ++k) spanned += out.heights[k];
        if (spanned >= out.needs[i]) continue;
        for (std::size_t k = last; k-- > r;)
            if (t.rows[k].mode == RowHeightMode::AtLeast) {
                out.heights[k] += out.needs[i] - spanned;
                break;
            }
    }
    out.group_end.resize(nrows, 0);
    for (std::size_t r = from; r < to;) {
        std::size_t end = r + 1;
        for (std::size_t k = r; k < end; ++k)
            for (std::size_t c = 0; c < ncols; ++c) {
                const std::size_t i = k * ncols + c;
                if (out.owners[i] == Slot{k, c})
                    end = std::max(end, std::min<std::size_t>(k + std::max<std::uint32_t>(out.row_spans[i], 1), to));
            }
        for (std::size_t k = r; k < end; ++k) out.group_end[k] = end;
        r = end;
    }
}

// Whether new row r shows what earlier row q showed: the same cells from the
// same slots, the same owners as seen from the row, the same texts, record and height.
bool same_row(const TableRows& now, const Table& t, std::size_t r, const TableRows& before, std::size_t q,
              std::span<const std::size_t> from, std::span<const char> taken, std::size_t ncols) {
    if (q >= before.heights.size() || !(t.rows[r] == before.table->rows[q]) || now.heights[r] != before.heights[q])
        return false;
    for (std::size_t c = 0; c < ncols; ++c) {
        const std::size_t i = r * ncols + c, j = q * ncols + c;
        if (from[i] != j) return false;
        const Slot a = now.owners[i], b = before.owners[j];
        if (r - a.first != q - b.first || a.second != b.second) return false;
        // The owner is the same cell, or one holding what it held.
        if (from[a.first * ncols + a.second] != b.first * ncols + b.second) return false;
        // A layout taken over is the one the earlier slot had; one made anew is another text
        // (with the same owners, a slot has a layout in both versions or in neither).
        if (now.layouts[i] && !taken[i]) return false;
    }
    return true;
}

// Takes the earlier lists over as this version's, all but the slots' cells
// (this version's own): the earlier cells are returned, for comparisons with
// them, and `earlier` is left empty.
std::vector<const Cell*> take_lists(TableRows& out, TableRows& earlier) {
    std::vector<const Cell*> was = std::move(earlier.cells);
    out.layouts = std::move(earlier.layouts);
    out.owners = std::move(earlier.owners);
    out.row_spans = std::move(earlier.row_spans);
    out.col_spans = std::move(earlier.col_spans);
    out.needs = std::move(earlier.needs);
    out.heights = std::move(earlier.heights);
    out.group_end = std::move(earlier.group_end);
    out.ids = std::move(earlier.ids);
    out.spanning = earlier.spanning;
    earlier = TableRows{};
    return was;
}

// The slots [from, to) where `now` may hold other cells than `before`, of
// as many slots: those of the chunks the two do not both hold at the same
// slot (a chunk both hold is the very same cells).
std::vector<std::pair<std::size_t, std::size_t>> unshared_slots(const TableRows& now, const TableRows& before,
                                                                std::size_t slots) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (now.chunks.empty() || before.chunks.empty()) {
        if (slots > 0) out.emplace_back(0, slots);
        return out;
    }
    const auto add = [&](std::size_t from, std::size_t to) {
        to = std::min(to, slots);
        if (from >= to) return;
        if (!out.empty() && out.back().second == from) out.back().second = to;
        else out.emplace_back(from, to);
    };
    // Slots before the first chunk and after the last are blank in both.
    std::size_t j = 0;
    for (std::size_t k = 0; k < now.chunks.size(); ++k) {
        const CellChunk& chunk = now.chunks[k];
        const std::size_t end = k + 1 < now.chunks.size() ? now.chunks[k + 1].first : slots;
        while (j < before.chunks.size() && before.chunks[j].first < chunk.first) ++j;
        const bool shared = j < before.chunks.size() && before.chunks[j] == chunk &&
                            (j + 1 < before.chunks.size() ? before.chunks[j + 1].first : slots) == end;
        if (!shared) add(chunk.first, end);
    }
    // A list shorter in `before`: its slots past its last chunk are blank there.
    return out;
}

// A version with the grid of the earlier one and a few cells changed in
// place, none of them in its spans: the earlier lists taken over, with only
// the changed cells and the rows they show in read again. False (and
// `earlier` untouched) for any other change.
bool update_in_place(TableRows& out, const velmora_doc::Document& doc, const Table& t, TableRows& earlier,
                     const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db) {
    const std::size_t nrows = t.rows.size(), ncols = t.columns.size(), slots = nrows * ncols;
    const Table& old = *earlier.table;
    if (old.rows.size() != nrows || old.columns.size() != ncols || earlier.cells.size() != slots ||
        out.header != earlier.header || out.footer != earlier.footer)
        return false;
    // Only the slots of chunks the versions do not share can hold other cells.
    const auto unshared = unshared_slots(out, earlier, slots);
    const std::size_t most = std::max<std::size_t>(slots / 4, 64);
    std::size_t reading = 0;
    for (const auto& [from, to] : unshared) reading += to - from;
    if (reading > most + velmora_doc::story::ChunkedVec<Cell>::kMaxChunk) return false;
    struct Changed {
        std::size_t slot;
        const Cell* now;
        const Cell* was;
    };
    std::vector<Changed> changed;
    const Cell* blank = &cell_at(t, {nrows, 0});
    for (const auto& [from, to] : unshared)
        for (std::size_t i = from; i < to; ++i) {
            const Cell* cell = i < t.cells.size() ? &t.cells[i] : blank;
            if (cell == earlier.cells[i]) continue;
            const Cell& was = *earlier.cells[i];
            if (cell->row_span != was.row_span || cell->col_span != was.col_span) return false;
            changed.push_back({i, cell, &was});
            if (changed.size() > most) return false;
        }
    // From here on the earlier lists are this version's, the cells too with the changed ones put in.
    const base::Shared<Table> keep = earlier.table;  // its cells, for the comparisons below
    const std::uint64_t made_from = earlier.serial;
    out.cells = take_lists(out, earlier);
    for (const Changed& c : changed) out.cells[c.slot] = c.now;

    std::vector<char> touched(nrows, 0);
    for (std::size_t r = 0; r < nrows; ++r)
        if (!(t.rows[r] == old.rows[r])) touched[r] = 1;
    for (const auto& [i, now, was] : changed) {
        const Cell& cell = *now;
        if (cell == *was) continue;  // a copy of what it was
        const std::size_t r = i / ncols, c = i % ncols;
        // The rows the cell's rectangle covers show it.
        const std::size_t last = std::min<std::size_t>(r + std::max<std::uint32_t>(cell.row_span, 1), nrows);
        for (std::size_t k = r; k < last; ++k) touched[k] = 1;
        if (out.owners[i] != Slot{r, c}) continue;
        out.layouts[i] = compose_cell(doc, cell, c, ncols, out.edges, out.vertical, options, db);
        out.needs[i] = out.layouts[i]->height + cell.insets[0] + cell.insets[2];
    }
    if (out.spanning > 0) {
        // Heights of rows spanned by cells depend on the rows around them: all made again.
        const std::vector<double> before = out.heights;
        fill_heights(out, t, ncols, 0, nrows);
        for (std::size_t r = 0; r < nrows; ++r)
            if (out.heights[r] != before[r]) touched[r] = 1;
    } else {
        for (std::size_t r = 0; r < nrows; ++r) {
            if (!touched[r]) continue;
            const auto& row = t.rows[r];
            out.heights[r] = std::max(row.height, 0.0);
            if (row.mode == RowHeightMode::Exactly) continue;
            for (std::size_t c = 0; c < ncols; ++c) {
                const std::size_t i = r * ncols + c;
                if (out.layouts[i]) out.heights[r] = std::max(out.heights[r], out.needs[i]);
            }
        }
    }
    const auto count = static_cast<std::size_t>(std::count(touched.begin(), touched.end(), 1));
    std::uint64_t fresh = count > 0 ? take_row_ids(count) : 0;
    out.changed_rows.reserve(count);
    for (std::size_t r = 0; r < nrows; ++r)
        if (touched[r]) {
            out.ids[r] = fresh++;
            out.changed_rows.push_back(r);
        }
    out.made_from = made_from;
    return true;
}

// Replaces `removed` items of `v` from `at` by `added` copies of `fill`.
template <class T>
void splice_items(std::vector<T>& v, std::size_t at, std::size_t removed, std::size_t added, const T& fill) {
    const std::size_t common = std::min(removed, added);
    std::fill(v.begin() + static_cast<std::ptrdiff_t>(at), v.begin() + static_cast<std::ptrdiff_t>(at + common), fill);
    if (removed > common)
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(at + common), v.begin() + static_cast<std::ptrdiff_t>(at + removed));
    else if (added > common)
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(at + common), added - common, fill);
}

// How many slots from the start, and from the end, two versions of a table's
// cells hold in the very same chunks: a chunk both hold at the same slot
// (from the end: as far from the last slot) is the very same cells.
std::pair<std::size_t, std::size_t> shared_chunk_slots(std::span<const CellChunk> now, std::span<const CellChunk> was,
                                                       std::size_t slots, std::size_t was_slots) {
    std::size_t lead = 0;
    std::size_t k = 0;
    while (k < now.size() && k < was.size() && now[k] == was[k]) ++k;
    if (k > 0) {
        // Up to the start of the first chunk that differs; to the last slot when none did.
        const std::size_t end = k < now.size() ? now[k].first : slots;
        const std::size_t was_end = k < was.size() ? was[k].first : was_slots;
        lead = std::min(end, was_end);
    }
    std::size_t trail = 0;
    for (std::size_t j = 0; j < now.size() && j < was.size(); ++j) {
        const CellChunk& a = now[now.size() - 1 - j];
        const CellChunk& b = was[was.size() - 1 - j];
        if (a.chunk != b.chunk || a.first > slots || b.first > was_slots || slots - a.first != was_slots - b.first)
            break;
        trail = slots - a.first;
    }
    return {std::min(lead, slots), std::min(trail, slots)};
}

// A version that shows the rows of the earlier one with one run of rows put
// in, taken out or changed (rows inserted or deleted, cells merged or split
// in a row), no cell spanning rows across the run's edges: the earlier lists
// taken over, the rows before the run as they were, those after it moved by
// as many rows as were put in or taken out, and only the run's cells read
// again. False (and `earlier` untouched) for any other change.
bool splice_rows(TableRows& out, const velmora_doc::Document& doc, const Table& t, TableRows& earlier,
                 const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db) {
    const std::size_t nrows = t.rows.size(), ncols = t.columns.size();
    const Table& old = *earlier.table;
    const std::size_t old_rows = old.rows.size();
    if (old.columns.size() != ncols || earlier.cells.size() != old_rows * ncols ||
        earlier.heights.size() != old_rows || earlier.group_end.size() != old_rows || ncols == 0)
        return false;
    const auto same_cells = [&](std::size_t r, std::size_t q) {
        if (!(t.rows[r] == old.rows[q])) return false;
        for (std::size_t c = 0; c < ncols; ++c) {
            const Cell* a = out.cells[r * ncols + c];
            const Cell* b = earlier.cells[q * ncols + c];
            if (a != b && !(*a == *b)) return false;
        }
        return true;
    };
    const std::size_t most = std::min(nrows, old_rows);
    // The rows both versions hold in the very same chunks of cells, at the
    // same slots from the start and from the end, are the same cells unread.
    const auto [lead, trail] = shared_chunk_slots(out.chunks, earlier.chunks, nrows * ncols, old_rows * ncols);
    const auto same_records = [&](std::size_t from, std::size_t to, std::size_t old_from) {
        return std::equal(t.rows.begin() + static_cast<std::ptrdiff_t>(from), t.rows.begin() + static_cast<std::ptrdiff_t>(to),
                          old.rows.begin() + static_cast<std::ptrdiff_t>(old_from));
    };
    std::size_t before = std::min(lead / ncols, most);  // rows before the run
    if (!same_records(0, before, 0)) before = 0;
    while (before < most && same_cells(before, before)) ++before;
    std::size_t after = std::min(trail / ncols, most - before);  // rows after it
    if (!same_records(nrows - after, nrows, old_rows - after)) after = 0;
    while (before + after < most && same_cells(nrows - 1 - after, old_rows - 1 - after)) ++after;
    const std::size_t end = nrows - after, old_end = old_rows - after;  // the run: [before, end), was [before, old_end)
    if ((end - before) * ncols > std::max<std::size_t>(nrows * ncols / 4, 64)) return false;
    // No group of rows tied by spans crosses an edge of the run, in either version.
    if (before > 0 && (earlier.group_end[before - 1] != before || (before == old_rows && earlier.spanning > 0)))
        return false;
    if (after > 0 && old_end > 0 && earlier.group_end[old_end - 1] != old_end) return false;
    for (std::size_t i = before * ncols; i < end * ncols; ++i) {
        const std::size_t span = std::max<std::uint32_t>(out.cells[i]->row_span, 1);
        if (after > 0 && i / ncols + span > end) return false;
    }

    // From here on the earlier lists are this version's.
    const base::Shared<Table> keep = earlier.table;  // its cells, for the comparisons below
    out.spliced_from = earlier.serial;
    out.rows_kept = before;
    const std::vector<const Cell*> was = take_lists(out, earlier);

    const std::size_t at = before * ncols, removed = (old_end - before) * ncols, added = (end - before) * ncols;
    // The run's old layouts, for the cells it kept in their slots.
    CellLayouts old_layouts(std::make_move_iterator(out.layouts.begin() + static_cast<std::ptrdiff_t>(at)),
                            std::make_move_iterator(out.layouts.begin() + static_cast<std::ptrdiff_t>(at + removed)));
    const std::vector<double> old_needs(out.needs.begin() + static_cast<std::ptrdiff_t>(at),
                                        out.needs.begin() + static_cast<std::ptrdiff_t>(at + removed));
    const std::vector<std::uint32_t> old_cols(out.col_spans.begin() + static_cast<std::ptrdiff_t>(at),
                                              out.col_spans.begin() + static_cast<std::ptrdiff_t>(at + removed));
    const auto spanning_in = [&](std::size_t from, std::size_t count) {
        return static_cast<std::size_t>(std::count_if(out.row_spans.begin() + static_cast<std::ptrdiff_t>(from),
                                                      out.row_spans.begin() + static_cast<std::ptrdiff_t>(from + count),
                                                      [](std::uint32_t s) { return s >= 2; }));
    };
    // Cells spanning rows: the earlier count, less the run's old cells and plus its new ones.
    out.spanning -= spanning_in(at, removed);
    splice_items(out.layouts, at, removed, added, std::shared_ptr<const CellZavedu>());
    splice_items(out.owners, at, removed, added, Slot{});
    splice_items(out.row_spans, at, removed, added, std::uint32_t{1});
    splice_items(out.col_spans, at, removed, added, std::uint32_t{1});
    splice_items(out.needs, at, removed, added, 0.0);
    splice_items(out.heights, before, old_end - before, end - before, 0.0);
    splice_items(out.group_end, before, old_end - before, end - before, std::size_t{0});
    splice_items(out.ids, before, old_end - before, end - before, std::uint64_t{0});
    // The rows after the run moved.
    if (end != old_end) {
        const std::uint64_t moved = end - old_end;  // wraps when rows were taken out; the sums are right
        for (std::size_t i = end * ncols; i < nrows * ncols; ++i) out.owners[i].first += moved;
        for (std::size_t r = end; r < nrows; ++r) out.group_end[r] += moved;
    }

    for (std::size_t i = at; i < at + added; ++i) {
        out.row_spans[i] = out.cells[i]->row_span;
        out.col_spans[i] = out.cells[i]->col_span;
    }
    fill_owners(out, nrows, ncols, before, end);
    for (std::size_t i = at; i < at + added; ++i) {
        const std::size_t r = i / ncols, c = i % ncols;
        if (out.owners[i] != Slot{r, c}) continue;
        const Cell& cell = *out.cells[i];
        // A cell left in its slot of the run, with its spans, keeps its text.
        const std::size_t k = i - at;
        if (k < removed && old_layouts[k] && old_cols[k] == cell.col_span &&
            (was[i] == &cell || *was[i] == cell)) {
            out.layouts[i] = std::move(old_layouts[k]);
            out.needs[i] = old_needs[k];
            continue;
        }
        out.layouts[i] = compose_cell(doc, cell, c, ncols, out.edges, out.vertical, options, db);
        out.needs[i] = out.layouts[i]->height + cell.insets[0] + cell.insets[2];
    }
    fill_heights(out, t, ncols, before, end);
    out.spanning += spanning_in(at, added);
    if (end > before) {
        std::uint64_t fresh = take_row_ids(end - before);
        for (std::size_t r = before; r < end; ++r) out.ids[r] = fresh++;
    }
    return true;
}

}  // namespace table_detail

using namespace table_detail;

std::shared_ptr<TableRows> table_rows(const velmora_doc::Document& doc, const base::Shared<Table>& table,
                                      std::span<const double> edges, bool vertical, const ComposeOptions& options,
                                      velmora_fonts::fontdb::FontDb& db, TableRows* earlier) {
    const Table& t = *table;
    const std::size_t nrows = t.rows.size(), ncols = t.columns.size();
    const std::size_t slots = nrows * ncols;
    auto made = std::make_shared<TableRows>();
    TableRows& out = *made;
    out.serial = next_lists_serial.fetch_add(1, std::memory_order_relaxed);
    out.table = table;
    out.edges.assign(edges.begin(), edges.end());
    out.vertical = vertical;
    std::tie(out.header, out.footer) = header_footer(t);
    if (earlier && (earlier->vertical != vertical || earlier->table->id != t.id ||
                    !std::equal(edges.begin(), edges.end(), earlier->edges.begin(), earlier->edges.end())))
        earlier = nullptr;

    // Each slot's cell, and where it stood in the earlier version: a few
    // cells changed are found by the chunks the versions do not share.
    out.chunks = cell_chunks(t);
    if (earlier && update_in_place(out, doc, t, *earlier, options, db)) return made;
    out.cells = slot_cells(t);
    if (earlier && splice_rows(out, doc, t, *earlier, options, db)) return made;
    // Room for rows put in later: the lists then grow where they stand, and
    // a first row put in does not move every list to memory of its own.
    const auto with_room = [](auto& list, std::size_t n) { list.reserve(n + n / 32 + 64); };
    with_room(out.layouts, slots);
    with_room(out.owners, slots);
    with_room(out.row_spans, slots);
    with_room(out.col_spans, slots);
    with_room(out.needs, slots);
    with_room(out.heights, nrows);
    with_room(out.group_end, nrows);
    with_room(out.ids, nrows);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> from(slots, kNone);
    {
        EarlierCells before(slots, earlier, ncols);
        for (std::size_t i = 0; i < slots; ++i)
            if (const auto at = before.find(*out.cells[i], i)) from[i] = *at;
    }
    out.row_spans.resize(slots);
    out.col_spans.resize(slots);
    out.needs.assign(slots, 0.0);
    for (std::size_t i = 0; i < slots; ++i) {
        if (from[i] != kNone) {
            out.row_spans[i] = earlier->row_spans[from[i]];
            out.col_spans[i] = earlier->col_spans[from[i]];
        } else {
            out.row_spans[i] = out.cells[i]->row_span;
            out.col_spans[i] = out.cells[i]->col_span;
        }
    }
    out.spanning = static_cast<std::size_t>(
        std::count_if(out.row_spans.begin(), out.row_spans.end(), [](std::uint32_t s) { return s >= 2; }));
    fill_owners(out, nrows, ncols, 0, nrows);

    // Cell texts: taken over from the slot the cell stood in when it owned it there.
    out.layouts.resize(slots);
    std::vector<char> taken(slots, 0);
    for (std::size_t i = 0; i < slots; ++i) {
        const std::size_t r = i / ncols, c = i % ncols;
        if (out.owners[i] != Slot{r, c}) continue;
        if (from[i] != kNone && earlier->layouts[from[i]]) {
            out.layouts[i] = std::move(earlier->layouts[from[i]]);
            out.needs[i] = earlier->needs[from[i]];
            taken[i] = 1;
            continue;
        }
        const Cell& cell = *out.cells[i];
        out.layouts[i] = compose_cell(doc, cell, c, ncols, edges, vertical, options, db);
        out.needs[i] = out.layouts[i]->height + cell.insets[0] + cell.insets[2];
    }
    fill_heights(out, t, ncols, 0, nrows);

    // Row identities: kept where the row shows what it showed.
    out.ids.resize(nrows);
    std::uint64_t fresh = 0;
    std::size_t fresh_left = 0;
    for (std::size_t r = 0; r < nrows; ++r) {
        const std::size_t j = from[r * ncols];
        if (earlier && j != kNone && same_row(out, t, r, *earlier, j / ncols, from, taken, ncols)) {
            out.ids[r] = earlier->ids[j / ncols];
            continue;
        }
        if (fresh_left == 0) {
            fresh_left = std::max<std::size_t>(nrows - r, 1);
            fresh = take_row_ids(fresh_left);
        }
        out.ids[r] = fresh++;
        --fresh_left;
    }
    if (earlier) *earlier = TableRows{};
    return made;
}

}  // namespace velmora_compose::table
