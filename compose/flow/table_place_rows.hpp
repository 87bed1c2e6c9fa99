// What a placement reads of every slot and row of one version of a table,
// kept between compositions: the cells' composed texts, the owners of the
// slots, the row heights and row groups, and for each row an identity that
// changes whenever anything a fragment shows of the row changes. The lists of
// the next version are made from the last ones: the cells an edit did not
// reach keep their values without being read again, so that after an edit of
// one cell the placement reads only that cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/shared.hpp"
#include "compose/flow/compose_options.hpp"
#include "compose/flow/table_cell.hpp"
#include "doc/story/table.hpp"

namespace velmora_compose::table {

// A chunk of a table version's cells: its address, which stands for it as
// long as a version holds it, and the slot of its first cell.
struct CellChunk {
    const void* chunk = nullptr;
    std::size_t first = 0;
    friend bool operator==(const CellChunk&, const CellChunk&) = default;
};

// Per slot unless said otherwise, row-major.
struct TableRows {
    base::Shared<velmora_doc::table::Table> table;  // the version; it holds the cells `cells` points to
    std::vector<double> edges;                      // running column edges the texts were composed for
    bool vertical = false;
    CellLayouts layouts;                           // the composed text of the cell a slot owns
    std::vector<const velmora_doc::table::Cell*> cells;
    std::vector<CellChunk> chunks;  // the chunks `cells` points into, in order
    std::vector<velmora_doc::table::Slot> owners;
    std::vector<std::uint32_t> row_spans;  // the slot's cell's own spans, at least 1
    std::vector<std::uint32_t> col_spans;
    std::vector<double> needs;               // the height its text needs with the cell's insets
    std::vector<double> heights;             // per row
    std::vector<std::size_t> group_end;      // per row: the end of the rows tied to it by spans
    std::vector<std::uint64_t> ids;          // per row
    std::size_t header = 0;
    std::size_t footer = 0;
    std::size_t spanning = 0;  // slots whose cell spans rows
    // What tells these lists from those they were made from: their own
    // number, unique in the process; the number of the lists they were made
    // from when only the cells of some rows changed, no row put in, taken out
    // or moved (else 0); and those rows, ascending, each with a new identity.
    std::uint64_t serial = 0;
    std::uint64_t made_from = 0;
    std::vector<std::size_t> changed_rows;
    // The number of the lists these were made from when the rows of one run
    // were put in, taken out or changed (else 0), and how many rows before
    // the run show what they showed there, at the same indices.
    std::uint64_t spliced_from = 0;
    std::size_t rows_kept = 0;
};

// The lists of `table` for the given column edges and direction of text.
// With `earlier` (the lists of another version of the table), the cells that
// are the very objects it held, or hold what they held, in the same columns
// take their values from it, and the rows whose slots, heights and records
// all stayed keep their identities; `earlier` is left empty when it was
// taken over, which it is for the same width and direction of text.
[[nodiscard]] std::shared_ptr<TableRows> table_rows(const velmora_doc::Document& doc,
                                                    const base::Shared<velmora_doc::table::Table>& table,
                                                    std::span<const double> edges, bool vertical,
                                                    const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db,
                                                    TableRows* earlier);

}  // namespace velmora_compose::table
