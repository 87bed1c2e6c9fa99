// Tables of the RTF reader: the table a paragraph's depth puts it in,
// opened and closed around the text; each cell a story of its own; rows
// with their cell definitions; and the grid the cells' right edges make,
// with the cells merged across and down and the links into them.
#include <algorithm>
#include <unordered_map>
#include <variant>

#include "textimport/src/rtf_reader.hpp"

namespace velmora_textimport::rtf {

// The table words: a cell's or a row's end, a row's definitions and its
// cells' edges and merges; false for any other word.
bool RtfReader::table_word(std::string_view name, std::optional<std::int64_t> param) {
    if (name == "cell" || name == "nestcell") {
        cell_end();
    } else if (name == "row" || name == "nestrow") {
        row_end();
    } else if (name == "trowd") {
        defs_being_read().clear();
        cell_def_ = RtfCellDef{};
    } else if (name == "clmgf" || name == "clmrg") {
        cell_def_.across = name == "clmgf" ? RtfCellDef::Merge::First : RtfCellDef::Merge::Continues;
    } else if (name == "clvmgf" || name == "clvmrg") {
        cell_def_.down = name == "clvmgf" ? RtfCellDef::Merge::First : RtfCellDef::Merge::Continues;
    } else if (name == "cellx") {
        cell_def_.right = param.value_or(0);
        if (std::vector<RtfCellDef>& defs = defs_being_read(); defs.size() < kMaxRowCells) defs.push_back(cell_def_);
        cell_def_ = RtfCellDef{};
    } else {
        return false;
    }
    return true;
}

// The row definitions \trowd and \cellx write: a nested table's in its
// \nesttableprops, else those of the next row of the outermost table.
std::vector<RtfReader::RtfCellDef>& RtfReader::defs_being_read() {
    return nest_props_depth_ != 0 && tables_.size() > 1 ? tables_.back().defs : row_defs_;
}

// Text of a table paragraph goes into a cell of the table at its depth:
// tables open down to it, and those deeper close into the cells around
// them; text after a table puts the table into the text around it.
void RtfReader::settle_table() {
    const std::size_t depth = std::min(para_.table_depth(), kMaxTableDepth);
    if (depth == tables_.size()) return;
    flush();
    while (tables_.size() > depth) close_table();
    while (tables_.size() < depth) open_table();
}

void RtfReader::open_table() {
    // The table's own paragraph takes no list or style of the one before.
    if (draft_.empty() || draft_.last_byte() == '\n') draft_.paras.back().make_mut() = velmora_doc::story::ParaFormat();
    RtfTable table;
    table.id = ++tables_made_;
    table.mark = draft_.table_mark();
    table.first_link = links_.found.size();
    table.outer = set_aside();
    tables_.push_back(std::move(table));
    begin_cell();
}

// The next cell of the innermost table begins. Until the table is
// placed on its grid, its links name the cell by its row and its place
// among the row's cells.
void RtfReader::begin_cell() {
    const RtfTable& table = tables_.back();
    std::optional<TextPlace> place;
    if (table.outer.place) {
        place = table.outer.place->into(
            velmora_doc::hyperlink::CellStep{table.id, table.rows.size(), table.row.size()}, table.mark);
    }
    begin_text(std::move(place));
}

// The cell being written ends (\cell, \nestcell); the cells of a table
// nested deeper than a cell may hold one run on as text.
void RtfReader::cell_end() {
    settle_table();
    if (para_.table_depth() > kMaxTableDepth) {
        warn_once(kRtfNestedTableWarning);
        deep_cell_ended_ = true;  // a tab before the next cell's text
        return;
    }
    if (tables_.empty()) {
        add("\t");
        return;
    }
    flush();
    end_paragraph();
    finish_cell();
}

void RtfReader::finish_cell() {
    // A line feed that ends the cell's text begins no paragraph (the one after a nested table stays).
    const auto& paras = draft_.paras;
    if (paras.size() > 1 && !paras[paras.size() - 2]->table && draft_.last_byte() == '\n') {
        draft_.drop_final_line_feed();
    }
    RtfTable& table = tables_.back();
    if (++table.cells > velmora_doc::story::kMaxTableCells) {
        table.too_large = true;
        table.rows.clear();
        table.row.clear();
    }
    if (!table.too_large) table.row.push_back(std::move(draft_).finish());
    begin_cell();
}

// The row of the innermost table ends (\row, \nestrow); that of a table
// nested too deep ends a paragraph of its text.
void RtfReader::row_end() {
    if (para_.table_depth() > kMaxTableDepth) {
        warn_once(kRtfNestedTableWarning);
        line_feed(current_);
        return;
    }
    if (tables_.empty()) return;
    flush();
    if (!draft_.empty()) {
        // Text after the row's last cell is one more cell.
        end_paragraph();
        finish_cell();
    }
    end_row();
    begin_cell();
}

void RtfReader::end_row() {
    RtfTable& table = tables_.back();
    if (table.too_large) return;
    const std::vector<RtfCellDef>& defs = tables_.size() == 1 ? row_defs_ : table.defs;
    // Empty cells past those the row defines are no cells of it
    // (LibreOffice ends a row whose cell holds a table with one more \cell).
    while (!defs.empty() && table.row.size() > defs.size() && table.row.back().text.size() == 0) {
        table.row.pop_back();
    }
    table.rows.push_back(RtfRow{std::move(table.row), defs});
    table.row.clear();
}

void RtfReader::close_table() {
    flush();
    if (!draft_.empty()) finish_cell();  // a cell the file did not end
    if (!tables_.back().row.empty()) end_row();
    RtfTable table = std::move(tables_.back());
    tables_.pop_back();
    take_back(std::move(table.outer));
    if (table.rows.empty() && !table.too_large) return;
    std::vector<velmora_doc::table::Region> regions;
    std::vector<std::vector<CellPlace>> places;
    const std::uint64_t columns = rtf_grid(table.rows, places, regions);
    auto made = velmora_doc::table::Table::create(table.id, table.rows.size(), columns, 0, 0, 300.0);
    if (!made || table.too_large) {
        // More cells than a table may hold: the table goes, and the links of its cells with it.
        warn_once(kRtfTableWarning);
        retarget_cell_links(table, {});
        return;
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t k = 0; k < table.rows[r].cells.size(); ++k) {
            const CellPlace& at = places[r][k];
            velmora_doc::story::Story& cell = made->cells[at.row * columns + at.col].text;
            if (at.joined) {
                cell.append_story(std::move(table.rows[r].cells[k]));
            } else {
                cell = std::move(table.rows[r].cells[k]);
            }
        }
    }
    made->set_regions(regions);
    retarget_cell_links(table, places);
    draft_.add_table(std::move(*made));
}

// The links of a closed table's cells now name their cells' grid slots;
// one in a cell merged into another keeps its text but not its target.
void RtfReader::retarget_cell_links(const RtfTable& table, const std::vector<std::vector<CellPlace>>& places) {
    std::vector<LinkRecorder::Found>& found = links_.found;
    const auto gone = std::remove_if(found.begin() + static_cast<std::ptrdiff_t>(table.first_link), found.end(),
                                     [&](LinkRecorder::Found& link) {
        for (velmora_doc::hyperlink::StoryStep& step : link.in) {
            auto* cell = std::get_if<velmora_doc::hyperlink::CellStep>(&step);
            if (cell == nullptr || cell->table != table.id) continue;
            if (cell->row >= places.size() || cell->col >= places[cell->row].size() ||
                places[cell->row][cell->col].joined) {
                ++links_.lost;
                return true;
            }
            const CellPlace& at = places[cell->row][cell->col];
            cell->row = at.row;
            cell->col = at.col;
            return false;
        }
        return false;
    });
    found.erase(gone, found.end());
}

// The place of each row's cells on the grid the right edges of all rows
// make, and the merged cells; the grid's column count. A cell reaches
// from the edge of the one before it to its own, across every column
// between; merged-away cells join their first.
std::uint64_t RtfReader::rtf_grid(const std::vector<RtfRow>& rows, std::vector<std::vector<CellPlace>>& places,
                                   std::vector<velmora_doc::table::Region>& regions) {
    using Merge = RtfCellDef::Merge;
    std::vector<std::int64_t> edges;
    for (const RtfRow& row : rows) {
        for (const RtfCellDef& def : row.defs) edges.push_back(def.right);
    }
    std::ranges::sort(edges);
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    places.assign(rows.size(), {});
    std::uint64_t columns = 1;
    if (!velmora_doc::table::Table::grid_fits(rows.size(), edges.size())) {
        // A grid no table may hold: the cells of each row side by side, as written.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t k = 0; k < rows[r].cells.size(); ++k) places[r].push_back(CellPlace{r, k, false});
            columns = std::max<std::uint64_t>(columns, rows[r].cells.size());
        }
        return columns;
    }
    const auto column_at = [&](std::int64_t edge) {
        return static_cast<std::uint64_t>(std::upper_bound(edges.begin(), edges.end(), edge) - edges.begin());
    };
    // Vertical merges still open, by first column: the region (its column span with it).
    std::unordered_map<std::uint64_t, std::size_t> open;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RtfRow& row = rows[r];
        struct Placed {
            std::uint64_t col = 0;
            std::uint64_t span = 1;
            Merge down = Merge::None;
        };
        std::vector<Placed> placed;
        // Each cell's index in `placed`, and whether it merged into the cell before it.
        std::vector<std::pair<std::size_t, bool>> owner(row.cells.size());
        std::uint64_t next_col = 0;
        for (std::size_t k = 0; k < row.cells.size(); ++k) {
            Placed cell{next_col, 1, Merge::None};
            if (k < row.defs.size()) {
                const RtfCellDef& def = row.defs[k];
                const std::uint64_t end = std::max(column_at(def.right), next_col + 1);
                cell.span = end - next_col;
                cell.down = def.down;
                if (def.across == Merge::Continues && !placed.empty()) {
                    placed.back().span = end - placed.back().col;
                    owner[k] = {placed.size() - 1, true};
                    next_col = end;
                    continue;
                }
            }
            next_col = cell.col + cell.span;
            owner[k] = {placed.size(), false};
            placed.push_back(cell);
        }
        std::unordered_map<std::uint64_t, std::size_t> still_open;
        std::vector<CellPlace> at(placed.size());
        for (std::size_t p = 0; p < placed.size(); ++p) {
            const Placed& cell = placed[p];
            at[p] = CellPlace{r, cell.col, false};
            const auto above = open.find(cell.col);
            if (cell.down == Merge::Continues && above != open.end() && regions[above->second].col_span == cell.span) {
                velmora_doc::table::Region& region = regions[above->second];
                ++region.row_span;
                at[p] = CellPlace{region.row, region.col, true};
                still_open.emplace(cell.col, above->second);
            } else if (cell.span > 1 || cell.down == Merge::First) {
                regions.push_back({r, cell.col, 1, cell.span});
                if (cell.down == Merge::First) still_open.emplace(cell.col, regions.size() - 1);
            }
        }
        for (const auto& [index, across] : owner) {
            CellPlace place = at[index];
            place.joined = place.joined || across;
            places[r].push_back(place);
        }
        if (!placed.empty()) columns = std::max(columns, placed.back().col + placed.back().span);
        open = std::move(still_open);
    }
    std::erase_if(regions, [](const velmora_doc::table::Region& region) {
        return region.row_span == 1 && region.col_span == 1;
    });
    return columns;
}

}  // namespace velmora_textimport::rtf
