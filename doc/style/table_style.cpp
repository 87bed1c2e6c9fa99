/*
 * Flattens a chain of sparse table styles into one and writes a style into a table's options and
 * cells. Slot tables drive the merging, applying and emptiness checks of the alternating fills and
 * stroke counts, while the strokes themselves go through CellStrokeAttrs. Resolution walks from
 * the farthest ancestor to the named style, so later writes win, and folds `border` and `alt_rows`
 * into their sparse counterparts. Both resolving and applying write general values before specific
 * ones, an order that must be kept.
 */
#include "doc/style/table_style.hpp"

#include <cstddef>
#include <vector>

#include "doc/attrs/slots.hpp"
#include "doc/style/chain.hpp"
#include "doc/style/style_slots.hpp"

namespace velmora_doc::styles {

// The four counts in both records (the two strokes are CellStrokeAttrs of their own).
#define VELMORA_ALT_STROKES_SLOT(member) VELMORA_ATTR_SLOT(AltStrokesAttrs, table::AltStrokes, member)
// A count takes part in merge, apply_to and is_empty only through its slot here, so a new count
// needs one as well.
inline constexpr auto kAltStrokesCountSlots = attrs::attr_slots<AltStrokesAttrs, table::AltStrokes>(
    VELMORA_ALT_STROKES_SLOT(first), VELMORA_ALT_STROKES_SLOT(next), VELMORA_ALT_STROKES_SLOT(skip_first),
    VELMORA_ALT_STROKES_SLOT(skip_last));
#undef VELMORA_ALT_STROKES_SLOT

namespace {

const attrs::AttrTable& alt_fills_table() { return attrs::attr_table<kAltFillsSlots>(); }
const attrs::AttrTable& alt_stroke_counts_table() { return attrs::attr_table<kAltStrokesCountSlots>(); }

// The sparse fills with every field set from complete ones: what one record
// agrees with itself on.
AltFillsAttrs every_fill_field(const table::AltFills& fills) {
    AltFillsAttrs out;
    // A single record has nothing to disagree with, so every slot comes out set and the result can
    // stand in for the complete fills.
    const void* records[] = {&fills};
    alt_fills_table().common(records, &out);
    return out;
}

}  // namespace

void AltFillsAttrs::merge(const AltFillsAttrs& other) { alt_fills_table().merge(this, &other); }

void AltFillsAttrs::apply_to(std::optional<table::AltFills>& fills) const {
    if (is_empty()) return;
    // Work on a copy, because switching the fills off depends on the merged `first`: a 0 already
    // in the table counts as much as one set by this record.
    table::AltFills result = fills.value_or(table::AltFills{});
    alt_fills_table().apply(&result, this);
    if (result.first == 0) fills.reset();
    else fills = std::move(result);
}

bool AltFillsAttrs::is_empty() const { return alt_fills_table().count(this) == 0; }

void AltStrokesAttrs::merge(const AltStrokesAttrs& other) {
    alt_stroke_counts_table().merge(this, &other);
    first_stroke.merge(other.first_stroke);
    next_stroke.merge(other.next_stroke);
}

void AltStrokesAttrs::apply_to(std::optional<table::AltStrokes>& strokes) const {
    if (is_empty()) return;
    table::AltStrokes result = strokes.value_or(table::AltStrokes{});
    alt_stroke_counts_table().apply(&result, this);
    first_stroke.apply_to(result.first_stroke);
    next_stroke.apply_to(result.next_stroke);
    strokes = std::move(result);
}

bool AltStrokesAttrs::is_empty() const {
    return alt_stroke_counts_table().count(this) == 0 && first_stroke.is_empty() && next_stroke.is_empty();
}

TableStyle resolve_table_style(std::span<const TableStyle> styles, std::string_view name) {
    TableStyle out;
    out.name = std::string(name);
    for (const TableStyle* style : based_on_chain(styles, name)) {
        // Presence decides, not the value: a nearer "[None]" replaces a farther header name, and a
        // nearer false below replaces a farther true.
        if (style->header) out.header = style->header;
        if (style->body) out.body = style->body;
        if (style->footer) out.footer = style->footer;
        if (style->left_column) out.left_column = style->left_column;
        if (style->right_column) out.right_column = style->right_column;
        if (style->header_same_as_body) out.header_same_as_body = style->header_same_as_body;
        if (style->footer_same_as_body) out.footer_same_as_body = style->footer_same_as_body;
        if (style->left_column_same_as_body) out.left_column_same_as_body = style->left_column_same_as_body;
        if (style->right_column_same_as_body) out.right_column_same_as_body = style->right_column_same_as_body;
        // An all-sides border discards the farther sides before this style's own sides merge. With
        // a parent's top weight of 4 and a child's border of weight 1, the top becomes 1, unless
        // the child's own top sets a weight too.
        if (style->border) out.borders.fill(CellStrokeAttrs::from_stroke(*style->border));
        for (std::size_t i = 0; i < 4; ++i) out.borders[i].merge(style->borders[i]);
        // Assignment, not merge: complete fills replace whatever the ancestors gathered, and this
        // style's `row_fills` then refine them.
        if (style->alt_rows) out.row_fills = every_fill_field(*style->alt_rows);
        out.row_fills.merge(style->row_fills);
        out.column_fills.merge(style->column_fills);
        out.row_strokes.merge(style->row_strokes);
        out.column_strokes.merge(style->column_strokes);
        if (style->space_before) out.space_before = style->space_before;
        if (style->space_after) out.space_after = style->space_after;
    }
    return out;
}

namespace {

// The cell style of one region resolved once for the whole table; none for an
// unset region and for "[None]".
std::optional<CellStyle> region_cell_style(const std::optional<std::string>& name,
                                           std::span<const CellStyle> cell_styles) {
    // A name missing from the list still yields a style holding just that name, which the cells
    // then take. Applying "[None]" would clear the name an earlier region wrote, so it yields
    // nothing.
    if (!name || *name == "[None]") return std::nullopt;
    return resolve_cell_style(cell_styles, *name);
}

// Lays the region cell styles on every cell of the grid.
void style_table_regions(const TableStyle& style, table::Table& table, std::span<const CellStyle> cell_styles) {
    const std::size_t rows = table.rows.size();
    const std::size_t cols = table.columns.size();
    if (rows == 0 || cols == 0) return;

    const bool header_body = style.header_same_as_body.value_or(false);
    const bool footer_body = style.footer_same_as_body.value_or(false);
    const std::optional<std::string>& left_name =
        style.left_column_same_as_body.value_or(false) ? style.body : style.left_column;
    const std::optional<std::string>& right_name =
        style.right_column_same_as_body.value_or(false) ? style.body : style.right_column;

    const std::optional<CellStyle> body = region_cell_style(style.body, cell_styles);
    const std::optional<CellStyle> left = region_cell_style(left_name, cell_styles);
    const std::optional<CellStyle> right = region_cell_style(right_name, cell_styles);
    const std::optional<CellStyle> header = region_cell_style(header_body ? style.body : style.header, cell_styles);
    const std::optional<CellStyle> footer = region_cell_style(footer_body ? style.body : style.footer, cell_styles);
    const bool rtl = table.options.direction == attrs::TextDirection::RightToLeft;

    for (std::size_t r = 0; r < rows; ++r) {
        const std::optional<CellStyle>* row_region = nullptr;
        switch (table.rows[r].kind) {
            case table::RowKind::Header:
                row_region = &header;
                break;
            case table::RowKind::Footer:
                row_region = &footer;
                break;
            case table::RowKind::Body:
                break;
        }
        for (std::size_t c = 0; c < cols; ++c) {
            // The walk stops at the end of the list, long before r × cols could wrap.
            const std::size_t index = r * cols + c;
            if (index >= table.cells.size()) return;
            // Right to left, the first stored column counts as the last: with 3 columns, c = 0
            // gives 2 and takes the right column's style.
            const std::size_t logical = rtl ? cols - 1 - c : c;
            // The left column's candidate wins in a one-column table; a left
            // column without a style lets the right one through there.
            const std::optional<CellStyle>* column_region = nullptr;
            // The test is on the name, not on the resolved style: in a one-column table a left
            // name of "[None]" still claims the cell, and the right column's style is not laid.
            if (logical == 0 && left_name) column_region = &left;
            else if (logical == cols - 1) column_region = &right;

            table::Cell& cell = table.cells[index];
            // Each later style overwrites only what it sets, so a header cell in the left column
            // keeps the left style's fill when the header style has none. The last one laid names
            // the cell.
            if (body) body->apply_to(cell);
            if (column_region != nullptr && column_region->has_value()) (*column_region)->apply_to(cell);
            if (row_region != nullptr && row_region->has_value()) (*row_region)->apply_to(cell);
        }
    }
}

}  // namespace

void TableStyle::apply_to(table::Table& table, std::span<const CellStyle> cell_styles) const {
    table::TableOptions& options = table.options;
    if (border) {
        options.border = *border;
        // Sides left from before would otherwise outlive the new border, since the loop below
        // prefers an existing side to `options.border`.
        options.borders.fill(std::nullopt);
    }
    bool any_side = false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (borders[i].is_empty()) continue;
        table::CellStroke side = options.borders[i].value_or(options.border);
        borders[i].apply_to(side);
        options.borders[i] = std::move(side);
        any_side = true;
    }
    if (any_side) {
        // Pin the unset sides to the common border before it is overwritten below. With a border
        // of weight 1 and a top set to 4, the other three stay 1 while `options.border` becomes 4.
        for (std::optional<table::CellStroke>& side : options.borders) {
            if (!side) side = options.border;
        }
        options.border = *options.borders[table::kTop];
    }
    // Must precede `row_fills`, which edits these fills; the reverse order would wipe the edits.
    if (alt_rows) options.alt_rows = alt_rows;
    row_fills.apply_to(options.alt_rows);
    column_fills.apply_to(options.alt_cols);
    row_strokes.apply_to(options.row_strokes);
    column_strokes.apply_to(options.column_strokes);
    if (space_before) options.space_before = *space_before;
    if (space_after) options.space_after = *space_after;

    style_table_regions(*this, table, cell_styles);
    table.style = name == "[Basic Table]" ? std::string() : name;
}

}  // namespace velmora_doc::styles
