// Fragments of a table's last placement taken again: what a fragment was
// built from, compared with what the placement has in hand, so an unchanged
// fragment is copied instead of built.
#include <memory>
#include <vector>

#include "compose/flow/table_place.hpp"

namespace velmora_compose::table {

using velmora_doc::table::Cell;
using velmora_doc::table::Slot;
using velmora_doc::table::Table;

namespace table_detail {

const Cell& cell_at(const Table& t, Slot s);

// The cell of a slot, through the input's list of cells when it has one.
const Cell& input_cell(const FragmentInput& in, Slot s) {
    const std::size_t i = s.first * in.table->columns.size() + s.second;
    return i < in.cells.size() ? *in.cells[i] : cell_at(*in.table, s);
}

FragmentKey fragment_key(const FragmentInput& in) {
    const Table& t = *in.table;
    const std::size_t ncols = t.columns.size();
    FragmentKey key{in.frame,     in.column, in.position, in.para,  in.left, in.top, in.bottom,
                    in.column_x0, in.column_x1, in.first, in.last, {},      {},     {}, {}, {}};
    key.edges.assign(in.edges.begin(), in.edges.end());
    key.rows.reserve(in.rows.size() * 4);
    key.owners.reserve(in.rows.size() * ncols);
    key.cells.reserve(in.rows.size() * ncols);
    key.layouts.reserve(in.rows.size() * ncols);
    for (const PlacedRow& pr : in.rows) {
        key.rows.insert(key.rows.end(), {static_cast<double>(pr.row), pr.top, pr.repeated ? 1.0 : 0.0,
                                         pr.row < in.heights.size() ? in.heights[pr.row] : -1.0});
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::size_t i = pr.row * ncols + c;
            const Slot owner = i < in.owners.size() ? in.owners[i] : Slot{pr.row, c};
            key.owners.push_back(owner);
            key.cells.push_back(&input_cell(in, owner));
            key.layouts.push_back(i < in.layouts.size() ? in.layouts[i] : nullptr);
        }
    }
    return key;
}

// Whether `fragment_key(in)` would equal `kept`, read in place: the fragments
// an edit did not reach are compared without building their keys.
bool same_key(const FragmentKey& kept, const FragmentInput& in) {
    const Table& t = *in.table;
    const std::size_t ncols = t.columns.size();
    const std::size_t slots = in.rows.size() * ncols;
    if (kept.frame != in.frame || kept.column != in.column || kept.position != in.position || kept.para != in.para ||
        kept.left != in.left || kept.top != in.top || kept.bottom != in.bottom || kept.column_x0 != in.column_x0 ||
        kept.column_x1 != in.column_x1 || kept.first != in.first || kept.last != in.last ||
        kept.rows.size() != in.rows.size() * 4 || kept.owners.size() != slots || kept.cells.size() != slots ||
        kept.layouts.size() != slots ||
        !std::equal(kept.edges.begin(), kept.edges.end(), in.edges.begin(), in.edges.end()))
        return false;
    std::size_t k = 0;
    for (std::size_t n = 0; n < in.rows.size(); ++n) {
        const PlacedRow& pr = in.rows[n];
        const double height = pr.row < in.heights.size() ? in.heights[pr.row] : -1.0;
        if (kept.rows[n * 4] != static_cast<double>(pr.row) || kept.rows[n * 4 + 1] != pr.top ||
            kept.rows[n * 4 + 2] != (pr.repeated ? 1.0 : 0.0) || kept.rows[n * 4 + 3] != height)
            return false;
        for (std::size_t c = 0; c < ncols; ++c, ++k) {
            const std::size_t i = pr.row * ncols + c;
            const Slot owner = i < in.owners.size() ? in.owners[i] : Slot{pr.row, c};
            const CellZavedu* layout = i < in.layouts.size() ? in.layouts[i].get() : nullptr;
            if (kept.owners[k] != owner || kept.cells[k] != &input_cell(in, owner) || kept.layouts[k].get() != layout)
                return false;
        }
    }
    return true;
}

// Emits a fragment, or takes the one the last placement emitted at the same
// turn when it was built from the same things; either way keeps it for the next.
void emit_or_keep(const FragmentInput& in, std::vector<FrameText>& frames, const FragmentMemo& memo) {
    if (!memo.after || in.frame >= frames.size()) {
        emit(in, frames);
        return;
    }
    const Table& t = *in.table;
    const std::size_t turn = memo.after->fragments.size();
    const KeptFragments* before = memo.before;
    if (before && before->table == t.id && before->rows == t.rows.size() && turn < before->fragments.size() &&
        before->options == t.options && same_key(before->fragments[turn]->key, in)) {
        const KeptFragment& kept = *before->fragments[turn];
        FrameText& frame = frames[in.frame];
        frame.lines.push_back(kept.line);
        TableFrag frag = kept.frag;
        frag.line = frame.lines.size() - 1;
        frame.tables.push_back(std::move(frag));
        memo.after->fragments.push_back(before->fragments[turn]);
        return;
    }
    FragmentKey key = fragment_key(in);
    emit(in, frames);
    const FrameText& frame = frames[in.frame];
    memo.after->fragments.push_back(
        std::make_shared<const KeptFragment>(KeptFragment{std::move(key), frame.lines.back(), frame.tables.back()}));
}

}  // namespace table_detail

}  // namespace velmora_compose::table
