// New tables and cells, tables built from texts, and a table's plain text.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "doc/story/table.hpp"

namespace velmora_doc::table {

// Copies the look of the source and the formats of its first paragraph and first character run,
// but no text. The spans are not copied either, so the caller sets them: insert_rows and
// insert_cols leave that to set_regions, and split_cells copies them by hand.
Cell Cell::blank_like(const Cell& source) {
    Cell out;
    out.fill = source.fill;
    out.fill_tint = source.fill_tint;
    out.insets = source.insets;
    out.vj = source.vj;
    out.rotation = source.rotation;
    out.strokes = source.strokes;
    out.border_overrides = source.border_overrides;
    out.stroke_defined = source.stroke_defined;
    out.stroke_priorities = source.stroke_priorities;
    out.style = source.style;
    out.graphic = source.graphic;
    if (!source.text.paras.empty()) {
        // The format is copied so that its table anchor can be dropped; otherwise the blank cell
        // would anchor the same table as the source's paragraph.
        story::ParaFormat format = *source.text.paras[0];
        format.table.reset();
        out.text.paras.set(0, base::Shared<story::ParaFormat>(std::move(format)));
    }
    if (!source.text.chars.empty()) {
        out.text.chars.set(0, base::Shared<story::CharRun>(story::CharRun(0, source.text.chars[0]->shared_format())));
        out.text.chars.mark_tidy();
    }
    return out;
}

std::expected<Cell, TableError> Cell::with_text(std::string_view text, const story::ParaFormat& format) {
    auto story = story::Story::with_text(0, text, format);
    if (!story) return std::unexpected(TableError{story.error().message});
    Cell cell;
    cell.text = std::move(*story);
    return cell;
}

std::expected<void, TableError> Table::grid_fits(std::uint64_t rows, std::uint64_t columns) {
    // The limit is divided instead of multiplying the counts, which could wrap. With a limit of
    // 100 and 7 rows, 100 / 7 is 14, so 14 columns fit (98 cells) and 15 do not (105). Zero rows
    // are tested first to avoid dividing by zero.
    if (rows != 0 && columns > story::kMaxTableCells / rows) {
        return std::unexpected(TableError{fmt::format("a table holds at most {} cells", story::kMaxTableCells)});
    }
    return {};
}

// Lays the rows out as header, body, footer, the order move_row later insists on. There is at
// least one body row and one column even when zero are asked for.
std::expected<Table, TableError> Table::create(std::uint64_t id, std::uint64_t body, std::uint64_t cols,
                                               std::uint64_t header, std::uint64_t footer, double width) {
    const std::uint64_t most = story::kMaxTableCells;
    const std::uint64_t body_rows = std::max<std::uint64_t>(body, 1);
    // Each count alone is compared first, so that their sum cannot wrap.
    if (header > most || body_rows > most || footer > most) return std::unexpected(grid_fits(most + 1, 1).error());
    if (auto fits = grid_fits(header + body_rows + footer, std::max<std::uint64_t>(cols, 1)); !fits) {
        return std::unexpected(fits.error());
    }
    Table t;
    t.id = id;
    t.rows.reserve(header + body_rows + footer);
    t.rows.insert(t.rows.end(), header, Row{3.0, RowHeightMode::AtLeast, RowKind::Header});
    t.rows.insert(t.rows.end(), body_rows, Row{3.0, RowHeightMode::AtLeast, RowKind::Body});
    t.rows.insert(t.rows.end(), footer, Row{3.0, RowHeightMode::AtLeast, RowKind::Footer});
    const std::uint64_t ncols = std::max<std::uint64_t>(cols, 1);
    const double share = std::isfinite(width) ? width / static_cast<double>(ncols) : 0.0;
    // A share under 3.0 is raised to it, so a narrow table comes out wider than asked: width 6
    // over 4 columns gives 1.5 each, raised to 3.0, for 12 in total. A width that is not finite
    // ends at 3.0 a column too.
    t.columns.assign(ncols, Column{std::max(share, 3.0)});
    t.cells.assign(t.rows.size() * ncols, Cell{});
    return t;
}

std::expected<Table, TableError> Table::from_strings(std::uint64_t id,
                                                     const std::vector<std::vector<std::string>>& texts,
                                                     const story::ParaFormat& para, const story::CharFormat& chars,
                                                     double width) {
    if (texts.empty()) return create(id, 1, 1, 0, 0, width);
    std::size_t longest = 1;
    for (const auto& row : texts) longest = std::max(longest, row.size());
    auto made = create(id, texts.size(), longest, 0, 0, width);
    if (!made) return made;
    Table& t = *made;
    story::ParaFormat format = para;
    format.table.reset();
    // Each cell's text starts as a copy of one empty story: the copies share its formats.
    const story::Story empty = story::Story::empty_in(format, chars);
    for (std::size_t r = 0; r < texts.size(); ++r) {
        for (std::size_t c = 0; c < texts[r].size(); ++c) {
            story::Story text = empty;
            if (auto ok = text.insert(0, texts[r][c]); !ok) return std::unexpected(TableError{ok.error().message});
            // Slots past the end of a shorter row are not written and keep the plain cell from
            // create, without the given formats.
            t.cells[r * longest + c].text = std::move(text);
        }
    }
    return made;
}

std::string Table::plain_text() const {
    std::string out;
    const std::size_t ncols = columns.size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) out.push_back('\n');
        for (std::size_t c = 0; c < ncols; ++c) {
            if (c > 0) out.push_back('\t');
            const std::size_t index = r * ncols + c;
            if (index >= cells.size()) continue;
            std::string text = cells[index].text.text.str();
            // Line feeds inside a cell become spaces, so that a line feed in the result marks a
            // new row.
            std::replace(text.begin(), text.end(), '\n', ' ');
            out += text;
        }
    }
    return out;
}

}  // namespace velmora_doc::table
