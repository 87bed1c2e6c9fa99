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

// Emits a fragment, or takes the one the last placement emitted at the same
// turn when it was built from the same things, with its cells' row numbers
// moved when the same rows stand at other indices now; either way keeps it for the next.
void emit_or_keep(const FragmentInput& in, std::vector<FrameText>& frames, const FragmentMemo& memo) {
    if (!memo.after || in.frame >= frames.size()) {
        emit(in, frames);
        return;
    }
    const Table& t = *in.table;
    const std::size_t turn = memo.after->fragments.size();
    const KeptFragments* before = memo.before;
    const KeptFragments& now = *memo.after;
    const KeyMatch match =
        before && before->table == now.table && before->columns == now.columns && before->header == now.header &&
                before->footer == now.footer && before->rows == now.rows && turn < before->fragments.size() &&
                before->options == t.options
            ? match_key(before->fragments[turn]->key, in, !t.options.alt_rows)
            : KeyMatch::Differs;
    FrameText& frame = frames[in.frame];
    if (match == KeyMatch::Same) {
        const KeptFragment& kept = *before->fragments[turn];
        frame.lines.push_back(kept.line);
        TableFrag frag = kept.frag;
        frag.line = frame.lines.size() - 1;
        frame.tables.push_back(std::move(frag));
        memo.after->fragments.push_back(before->fragments[turn]);
        return;
    }
    if (match == KeyMatch::Renumbered) {
        const KeptFragment& kept = *before->fragments[turn];
        auto moved = std::make_shared<KeptFragment>(KeptFragment{fragment_key(in), kept.line, renumbered(kept, in)});
        frame.lines.push_back(kept.line);
        frame.tables.push_back(moved->frag);
        frame.tables.back().line = frame.lines.size() - 1;
        memo.after->fragments.push_back(std::move(moved));
        return;
    }
    FragmentKey key = fragment_key(in);
    emit(in, frames);
    memo.after->fragments.push_back(
        std::make_shared<const KeptFragment>(KeptFragment{std::move(key), frame.lines.back(), frame.tables.back()}));
}

}  // namespace table_detail

}  // namespace velmora_compose::table
