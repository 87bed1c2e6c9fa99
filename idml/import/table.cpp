// Tables of stories: the grid, the table options and style, the cells with
// their styles, texts, fills, insets and edges, merged spans; and the sparse
// stroke and alternating-pattern readers that tables and their styles share.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/utf8.hpp"
#include "idml/import/importer.hpp"
#include "idml/maps.hpp"

namespace velmora_idml::import {

namespace {

namespace mstyles = velmora_doc::styles;
namespace mtable = velmora_doc::table;

// A number as a count: fraction dropped, negative 0, beyond the range its top.
std::uint64_t table_count64(double v) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0.
    if (!(v > 0)) return 0;
    // The literal rounds to 2 to the power of 64, the first double that no longer fits. Casting it
    // or anything larger would be undefined, so the limit itself is caught too.
    if (v >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(v);
}

// A missing or non-finite number stays empty, so the sparse pattern records nothing for it. Others
// are clamped before the cast: 2.9 gives 2, -1 gives 0 and 5000000000 gives 4294967295.
std::optional<std::uint32_t> table_count32(const El& el, const std::string& name) {
    const auto v = el.finite_num(name);
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(std::clamp(*v, 0.0, 4294967295.0));
}

// Missing and NaN values give an empty result, so a tint set by a style stays in force. Infinity
// is not filtered here and goes on to tint_rule.
std::optional<float> table_tint(const El& el, const std::string& name) {
    if (!el.prop(name)) return std::nullopt;
    const auto v = el.num(name);
    if (!v || std::isnan(*v)) return std::nullopt;
    return tint_rule(v);
}

// Digits with at most one leading "+", nothing else.
std::optional<std::uint64_t> table_index(std::string_view text) {
    // from_chars does not accept a plus sign, so one is removed by hand; a second one, as in
    // "++1", then fails the digit test.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // An index too large for 64 bits is refused, not wrapped, so it cannot land on some other
    // cell.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
}

// A signed 32-bit decimal with one optional sign; anything else 0.
std::int32_t table_priority(std::optional<std::string> text) {
    if (!text) return 0;
    std::string_view t = base::utf8::trim_white_space(*text);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty() || t.starts_with('+')) return 0;
    std::int32_t out = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // Trailing text such as "7px" and numbers out of range give 0, which is also the value for a
    // missing priority and triggers no border override.
    if (ec != std::errc() || end != t.data() + t.size()) return 0;
    return out;
}

}  // namespace

// Reads a sparse stroke: what the element does not state stays empty, so that apply_to can lay it
// over the values of a style. The prefix is joined to each suffix, as in "TopEdge" and
// "StrokeWeight" giving "TopEdgeStrokeWeight".
mstyles::CellStrokeAttrs Importer::cell_stroke_attrs(const El& el, std::string_view prefix) {
    const std::string p(prefix);
    mstyles::CellStrokeAttrs out;
    // A negative weight becomes 0 but still counts as stated.
    if (const auto v = el.finite_num(p + "StrokeWeight")) out.weight = std::max(*v, 0.0);
    if (const auto v = el.prop(p + "StrokeColor")) out.color = swatch_ref(*v);
    out.tint = table_tint(el, p + "StrokeTint");
    if (const auto v = el.prop(p + "StrokeType")) out.kind = names::stroke_type_in(*v);
    return out;
}

// The result follows the order of the given prefixes. The callers pass top, left, bottom, right,
// and code that uses the edges by index relies on it.
mstyles::EdgeAttrs Importer::edge_stroke_attrs(const El& el, const std::array<std::string_view, 4>& prefixes) {
    mstyles::EdgeAttrs out;
    for (std::size_t i = 0; i < 4; ++i) out[i] = cell_stroke_attrs(el, prefixes[i]);
    return out;
}

// The axis is "Row" or "Column" and becomes part of each attribute name: "Row" reads
// "StartRowFillCount" and, with the plural ending, "SkipFirstAlternatingFillRows".
mstyles::AltFillsAttrs Importer::alt_fill_attrs(const El& el, std::string_view axis) {
    const std::string a(axis);
    mstyles::AltFillsAttrs out;
    out.first = table_count32(el, "Start" + a + "FillCount");
    if (const auto v = el.prop("Start" + a + "FillColor")) out.first_color = swatch_ref(*v);
    out.first_tint = table_tint(el, "Start" + a + "FillTint");
    out.next = table_count32(el, "End" + a + "FillCount");
    if (const auto v = el.prop("End" + a + "FillColor")) out.next_color = swatch_ref(*v);
    out.next_tint = table_tint(el, "End" + a + "FillTint");
    out.skip_first = table_count32(el, "SkipFirstAlternatingFill" + a + "s");
    out.skip_last = table_count32(el, "SkipLastAlternatingFill" + a + "s");
    return out;
}

mstyles::AltStrokesAttrs Importer::alt_stroke_attrs(const El& el, std::string_view axis) {
    const std::string a(axis);
    mstyles::AltStrokesAttrs out;
    out.first_stroke = cell_stroke_attrs(el, "Start" + a);
    out.next_stroke = cell_stroke_attrs(el, "End" + a);
    // For columns the end stroke's type can also come from EndColumnLineStyle. It is read after
    // the general stroke reader, so it wins if both are present.
    if (axis == "Column") {
        if (const auto v = el.prop("EndColumnLineStyle")) out.next_stroke.kind = names::stroke_type_in(*v);
    }
    out.first = table_count32(el, "Start" + a + "StrokeCount");
    out.next = table_count32(el, "End" + a + "StrokeCount");
    out.skip_first = table_count32(el, "SkipFirstAlternatingStroke" + a + "s");
    out.skip_last = table_count32(el, "SkipLastAlternatingStroke" + a + "s");
    return out;
}

// Builds the table in layers, each over the one before: grid defaults, the table style with its
// regions, the table's own attributes, then for each cell its style and its own attributes. Moving
// a step changes which value wins.
std::optional<mtable::Table> Importer::table(const El& el) {
    // The id is taken before the grid is checked, so it is used up even if no table is returned.
    const ids::ItemId id = take_id();
    const std::vector<const El*> row_els = el.find_all("Row");
    const std::vector<const El*> column_els = el.find_all("Column");
    // A table without Row or Column elements still gets one row and one column. These keep the
    // defaults from create, since the loops below run only over elements that exist.
    const std::uint64_t rows = std::max<std::uint64_t>(row_els.size(), 1);
    const std::uint64_t columns = std::max<std::uint64_t>(column_els.size(), 1);
    // A grid larger than a table may hold cannot be placed.
    if (!mtable::Table::grid_fits(rows, columns)) return std::nullopt;
    auto made = mtable::Table::create(id, rows, columns, 0, 0, 0.0);
    if (!made) return std::nullopt;
    mtable::Table out = std::move(*made);

    out.options.direction = el.get("TableDirection") == "RightToLeftDirection"
                                ? velmora_doc::attrs::TextDirection::RightToLeft
                                : velmora_doc::attrs::TextDirection::LeftToRight;
    for (std::size_t i = 0; i < row_els.size(); ++i) {
        mtable::Row& row = out.rows[i];
        // Only a stated false fixes the height; a row without AutoGrow can grow. A fixed row
        // without SingleRowHeight is 12 high, a growing one without MinimumHeight at least 3.
        if (row_els[i]->boolean("AutoGrow") == false) {
            row.mode = mtable::RowHeightMode::Exactly;
            row.height = row_els[i]->finite_num("SingleRowHeight").value_or(12.0);
        } else {
            row.mode = mtable::RowHeightMode::AtLeast;
            row.height = row_els[i]->finite_num("MinimumHeight").value_or(3.0);
        }
    }
    for (std::size_t i = 0; i < column_els.size(); ++i) {
        const auto width = column_els[i]->finite_num("SingleColumnWidth");
        // A stated width is raised to at least 3, while a missing one becomes 72.
        out.columns[i].width = width ? std::max(*width, 3.0) : 72.0;
    }
    const std::uint64_t header = table_count64(el.finite_num("HeaderRowCount").value_or(0.0));
    const std::uint64_t footer = table_count64(el.finite_num("FooterRowCount").value_or(0.0));
    // The sum stops at the maximum instead of wrapping; a wrapped, small sum would pass the test
    // below and let the loops run past the rows.
    const std::uint64_t edge_rows = header > UINT64_MAX - footer ? UINT64_MAX : header + footer;
    // At least one body row must remain, otherwise no row is marked. With 5 rows, 2 header and 1
    // footer rows, rows 0 and 1 become header and row 4 footer; with only 3 rows, all keep their
    // kind.
    if (edge_rows < rows) {
        for (std::uint64_t r = 0; r < header; ++r) out.rows[r].kind = mtable::RowKind::Header;
        for (std::uint64_t r = rows - footer; r < rows; ++r) out.rows[r].kind = mtable::RowKind::Footer;
    }

    // The table style with its region cell styles; cells keep what the
    // regions gave them but name no style of their own.
    const std::string style_name =
        el.get("AppliedTableStyle") ? table_style_ref(*el.get("AppliedTableStyle")) : std::string("[Basic Table]");
    // The resolved style is kept because its alternating patterns are needed again further down.
    const mstyles::TableStyle resolved = mstyles::resolve_table_style(styles.table, style_name);
    resolved.apply_to(out, styles.cell);
    // Must follow apply_to and precede the cell loop, which sets the name again for cells with a
    // style of their own.
    out.cells.for_each_mut([](mtable::Cell& cell) { cell.style.clear(); });

    static constexpr std::array<std::string_view, 4> kBorders{"TopBorder", "LeftBorder", "BottomBorder",
                                                              "RightBorder"};
    std::array<mtable::CellStroke, 4> borders;
    for (std::size_t i = 0; i < 4; ++i) {
        // Each side starts from the style's own border for it, or else from the common border, and
        // only then takes the values stated on the table.
        borders[i] = out.options.borders[i].value_or(out.options.border);
        cell_stroke_attrs(el, kBorders[i]).apply_to(borders[i]);
    }
    // The common border takes the top side, while all four sides are also stored one by one, so
    // differing sides are not lost.
    out.options.border = borders[0];
    for (std::size_t i = 0; i < 4; ++i) out.options.borders[i] = borders[i];
    if (const auto v = el.finite_num("SpaceBefore")) out.options.space_before = *v;
    if (const auto v = el.finite_num("SpaceAfter")) out.options.space_after = *v;
    // Any other value, and a missing attribute, means that the rows repeat.
    out.options.repeat_header = el.get("HeaderBehavior") != "RepeatOnce";
    out.options.repeat_footer = el.get("FooterBehavior") != "RepeatOnce";

    // Works on a copy of the style's pattern: the table's attributes are merged into it and the
    // result is applied once. The three blocks after it do the same.
    mstyles::AltFillsAttrs row_fills = resolved.row_fills;
    row_fills.merge(alt_fill_attrs(el, "Row"));
    row_fills.apply_to(out.options.alt_rows);
    mstyles::AltStrokesAttrs row_strokes = resolved.row_strokes;
    row_strokes.merge(alt_stroke_attrs(el, "Row"));
    row_strokes.apply_to(out.options.row_strokes);
    mstyles::AltFillsAttrs column_fills = resolved.column_fills;
    column_fills.merge(alt_fill_attrs(el, "Column"));
    column_fills.apply_to(out.options.alt_cols);
    mstyles::AltStrokesAttrs column_strokes = resolved.column_strokes;
    column_strokes.merge(alt_stroke_attrs(el, "Column"));
    column_strokes.apply_to(out.options.column_strokes);

    static constexpr std::array<std::string_view, 4> kEdges{"TopEdge", "LeftEdge", "BottomEdge", "RightEdge"};
    static constexpr std::array<std::string_view, 4> kInsets{"TopInset", "LeftInset", "BottomInset", "RightInset"};
    // Merges are collected and carried out after the loop, so every cell is filled while the grid
    // is still unmerged.
    std::vector<mtable::CellRange> merges;
    for (const El* cell_el : el.find_all("Cell")) {
        const auto name = cell_el->get("Name");
        if (!name) continue;
        // The name is column first, then row: "2:0" is the third cell of the first row. Cells with
        // a malformed name or a position outside the grid are skipped, which keeps the index into
        // out.cells in range.
        const std::size_t colon = name->find(':');
        if (colon == std::string_view::npos) continue;
        const auto c = table_index(name->substr(0, colon));
        const auto r = table_index(name->substr(colon + 1));
        if (!c || !r || *c >= columns || *r >= rows) continue;
        // A missing span or one below 1 counts as 1, and a large one is cut to the room left.
        // RowSpan 5 in the last row gives 1.
        const auto span = [&](std::string_view attribute, std::uint64_t room) {
            const double v = std::max(cell_el->finite_num(attribute).value_or(1.0), 1.0);
            return std::min(table_count64(v), room);
        };
        const std::uint64_t row_span = span("RowSpan", rows - *r);
        const std::uint64_t col_span = span("ColumnSpan", columns - *c);

        // Cells lie row by row: with 3 columns, "2:1" is index 1 * 3 + 2 = 5.
        mtable::Cell& cell = out.cells[*r * columns + *c];
        const std::string cell_style =
            cell_el->get("AppliedCellStyle") ? cell_style_ref(*cell_el->get("AppliedCellStyle")) : std::string("[None]");
        // A cell without a style of its own keeps the look of its region and an empty style name.
        if (cell_style != "[None]") {
            mstyles::resolve_cell_style(styles.cell, cell_style).apply_to(cell);
            cell.style = cell_style;
        }
        // Copied before cell.text is replaced in the next step; it carries the paragraph format
        // that the styles left in the cell over to the new text.
        const velmora_doc::story::ParaFormat base_para =
            cell.text.paras.size() > 0 ? *cell.text.paras[0] : velmora_doc::story::ParaFormat{};
        cell.text = story_with_para(0, *cell_el, base_para);

        if (const auto v = cell_el->get("FillColor")) cell.fill = swatch_ref(*v);
        if (const auto v = table_tint(*cell_el, "FillTint")) cell.fill_tint = *v;
        for (std::size_t i = 0; i < 4; ++i) {
            if (const auto v = cell_el->finite_num(kInsets[i])) cell.insets[i] = std::max(*v, 0.0);
        }
        if (const auto v = cell_el->get("VerticalJustification")) cell.vj = names::vertical_justification_in(*v);
        if (const auto v = cell_el->finite_num("RotationAngle")) cell.rotation = *v;
        for (std::size_t i = 0; i < 4; ++i) {
            const mstyles::CellStrokeAttrs edge = cell_stroke_attrs(*cell_el, kEdges[i]);
            edge.apply_to(cell.strokes[i]);
            // The flag is only switched on here, so an edge without attributes of its own keeps
            // the flag it had.
            if (!edge.is_empty()) cell.stroke_defined[i] = true;
            const std::int32_t priority = table_priority(cell_el->prop(std::string(kEdges[i]) + "StrokePriority"));
            cell.stroke_priorities[i] = priority;
            // Only a priority above 0 marks the edge as an override; 0 and negative ones are
            // stored without that mark.
            if (priority > 0) cell.border_overrides[i] = true;
        }
        if (row_span > 1 || col_span > 1) {
            // Both corners are inclusive, hence the minus one: a RowSpan of 2 from row 1 ends at
            // row 2.
            merges.push_back({*r, *c, std::min(rows - 1, *r + row_span - 1), std::min(columns - 1, *c + col_span - 1)});
        }
    }
    // The result of merge is discarded, so the table is returned whatever a single range reports.
    for (const mtable::CellRange& range : merges) (void)out.merge(range);
    return out;
}

}  // namespace velmora_idml::import
