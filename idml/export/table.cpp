// Tables with their rows, columns and cells, and the cell-stroke and
// alternating-pattern writers that tables and table styles share.
#include <fmt/format.h>

#include <algorithm>

#include "doc/story/table.hpp"
#include "doc/style/cell_style.hpp"
#include "doc/style/table_style.hpp"
#include "idml/export/exporter.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace table = velmora_doc::table;
namespace styles = velmora_doc::styles;

namespace {

// A 32-bit fraction widened to 64 bits, then as a percentage.
std::string table_percent(float fraction) { return names::num(static_cast<double>(fraction) * 100.0); }

// Each enumerator returns from the switch, so the return after it serves a value outside the four
// and gives the same word as Top. The views point at string literals and stay valid after the
// call.
std::string_view table_vj(velmora_doc::item::VerticalJustification vj) {
    using V = velmora_doc::item::VerticalJustification;
    switch (vj) {
        case V::Top: return "TopAlign";
        case V::Center: return "CenterAlign";
        case V::Bottom: return "BottomAlign";
        case V::Justify: return "JustifyAlign";
    }
    return "TopAlign";
}

// The position of a side here is also its index into borders, insets, strokes, stroke priorities
// and the other per-side arrays, so index 1 is Left in every one of them. Reordering the names
// would write one side's values under another side's attribute.
constexpr std::string_view kTableSides[] = {"Top", "Left", "Bottom", "Right"};

}  // namespace

// Gives code outside this unit the same words that cells use, as an owned string, since table_vj
// is visible only here.
std::string vertical_justification_name(velmora_doc::item::VerticalJustification vj) {
    return std::string(table_vj(vj));
}

// The prefix is joined straight onto the attribute names: "TopEdge" gives TopEdgeStrokeWeight, and
// "StartRow" gives StartRowStrokeWeight. All four attributes are written whatever their values,
// which suits a table or cell whose stroke is fully known.
void Ex::cell_stroke_attrs(xml::El& el, std::string_view prefix, const table::CellStroke& stroke) const {
    const std::string p(prefix);
    el.set(p + "StrokeWeight", names::num(stroke.weight));
    el.set(p + "StrokeColor", sw(stroke.color));
    el.set(p + "StrokeTint", table_percent(stroke.tint));
    el.set(p + "StrokeType", stroke_type_name(stroke.kind));
}

// The counterpart for styles, where an unset field means the style says nothing about it. Such a
// field gets no attribute, while a weight that is set to 0 is still written, so "not set" and
// "zero" stay apart.
void Ex::partial_cell_stroke_attrs(xml::El& el, std::string_view prefix, const styles::CellStrokeAttrs& stroke) const {
    const std::string p(prefix);
    if (stroke.weight) el.set(p + "StrokeWeight", names::num(*stroke.weight));
    if (stroke.color) el.set(p + "StrokeColor", sw(*stroke.color));
    if (stroke.tint) el.set(p + "StrokeTint", table_percent(*stroke.tint));
    if (stroke.kind) el.set(p + "StrokeType", stroke_type_name(*stroke.kind));
}

// The pattern is "Row" or "Column" and lands in the middle of each name; the skip names also take
// a plural s. "Row" gives StartRowFillCount and SkipFirstAlternatingFillRows.
void Ex::partial_alt_fill_attrs(xml::El& el, std::string_view pattern, const styles::AltFillsAttrs& fills) const {
    const std::string n(pattern);
    if (fills.first) el.set("Start" + n + "FillCount", *fills.first);
    if (fills.first_color) el.set("Start" + n + "FillColor", sw(*fills.first_color));
    if (fills.first_tint) el.set("Start" + n + "FillTint", table_percent(*fills.first_tint));
    if (fills.next) el.set("End" + n + "FillCount", *fills.next);
    if (fills.next_color) el.set("End" + n + "FillColor", sw(*fills.next_color));
    if (fills.next_tint) el.set("End" + n + "FillTint", table_percent(*fills.next_tint));
    if (fills.skip_first) el.set("SkipFirstAlternatingFill" + n + "s", *fills.skip_first);
    if (fills.skip_last) el.set("SkipLastAlternatingFill" + n + "s", *fills.skip_last);
}

void Ex::partial_alt_stroke_attrs(xml::El& el, std::string_view pattern, const styles::AltStrokesAttrs& strokes) const {
    const std::string n(pattern);
    if (strokes.first) el.set("Start" + n + "StrokeCount", *strokes.first);
    if (strokes.next) el.set("End" + n + "StrokeCount", *strokes.next);
    partial_cell_stroke_attrs(el, "Start" + n, strokes.first_stroke);
    partial_cell_stroke_attrs(el, "End" + n, strokes.next_stroke);
    // The end stroke type of a column pattern goes by the name EndColumnLineStyle, unlike the
    // other three start and end types. The shared writer has just added it as EndColumnStrokeType,
    // so that entry is taken out and the value written again. Without a kind the writer added
    // nothing, and there is nothing to rename.
    if (pattern == "Column" && strokes.next_stroke.kind) {
        std::erase_if(el.attrs, [](const auto& attr) { return attr.first == "EndColumnStrokeType"; });
        el.set("EndColumnLineStyle", stroke_type_name(*strokes.next_stroke.kind));
    }
    if (strokes.skip_first) el.set("SkipFirstAlternatingStroke" + n + "s", *strokes.skip_first);
    if (strokes.skip_last) el.set("SkipLastAlternatingStroke" + n + "s", *strokes.skip_last);
}

xml::El Ex::table_el(const table::Table& grid) {
    // Table ids are local to their story: each table takes a fresh Self so
    // that no two tables, rows or cells of a package share one.
    const std::string self = mint();
    const std::size_t row_count = grid.rows.size();
    const std::size_t columns = grid.columns.size();
    // Headers are the unbroken run of header rows from the top. A header row that comes after
    // another kind of row is not counted here and falls into the body count.
    std::size_t headers = 0;
    while (headers < row_count && grid.rows[headers].kind == table::RowKind::Header) ++headers;
    std::size_t footers = 0;
    // Footers are the unbroken run from the bottom. Stopping at row_count - headers keeps the
    // index from wrapping below zero when every row is a footer. Rows of header, body, body,
    // footer, footer give 1 header, 2 footers and 5 - 1 - 2 = 2 body rows.
    while (footers < row_count - headers && grid.rows[row_count - 1 - footers].kind == table::RowKind::Footer) {
        ++footers;
    }
    const table::TableOptions& options = grid.options;

    xml::El el("Table");
    el.set("Self", self);
    el.set("HeaderRowCount", static_cast<std::uint64_t>(headers));
    el.set("FooterRowCount", static_cast<std::uint64_t>(footers));
    el.set("BodyRowCount", static_cast<std::uint64_t>(row_count - headers - footers));
    el.set("ColumnCount", static_cast<std::uint64_t>(columns));
    el.set("AppliedTableStyle", style_ref(StyleKind::Table, grid.style.empty() ? std::string_view("[Basic Table]") : grid.style));
    el.set("TableDirection", options.direction == velmora_doc::attrs::TextDirection::RightToLeft
                                 ? "RightToLeftDirection"
                                 : "LeftToRightDirection");
    el.set("SpaceBefore", names::num(options.space_before));
    el.set("SpaceAfter", names::num(options.space_after));
    el.set("HeaderBehavior", options.repeat_header ? "RepeatOnEachTextColumn" : "RepeatOnce");
    el.set("FooterBehavior", options.repeat_footer ? "RepeatOnEachTextColumn" : "RepeatOnce");
    for (std::size_t side = 0; side < 4; ++side) {
        // A side without a border of its own takes the border common to the table.
        cell_stroke_attrs(el, std::string(kTableSides[side]) + "Border", options.borders[side].value_or(options.border));
    }
    // The pairs hold pointers to the two options, so one loop body serves rows and columns without
    // copying either pattern.
    for (const auto& [n, fills] : {std::pair<std::string_view, const std::optional<table::AltFills>*>{"Row", &options.alt_rows},
                                   {"Column", &options.alt_cols}}) {
        const std::string name(n);
        if (const auto& f = *fills) {
            el.set("Start" + name + "FillColor", sw(f->first_color));
            el.set("Start" + name + "FillCount", f->first);
            el.set("Start" + name + "FillTint", table_percent(f->first_tint));
            el.set("End" + name + "FillColor", sw(f->next_color));
            el.set("End" + name + "FillCount", f->next);
            el.set("End" + name + "FillTint", table_percent(f->next_tint));
            el.set("SkipFirstAlternatingFill" + name + "s", f->skip_first);
            el.set("SkipLastAlternatingFill" + name + "s", f->skip_last);
        } else {
            // An absent pattern is still stated, as two zero counts; its colors, tints and skips
            // are left out.
            el.set("Start" + name + "FillCount", std::uint64_t{0});
            el.set("End" + name + "FillCount", std::uint64_t{0});
        }
    }
    for (const auto& [n, strokes] :
         {std::pair<std::string_view, const std::optional<table::AltStrokes>*>{"Row", &options.row_strokes},
          {"Column", &options.column_strokes}}) {
        const std::string name(n);
        if (const auto& s = *strokes) {
            el.set("Start" + name + "StrokeCount", s->first);
            el.set("End" + name + "StrokeCount", s->next);
            cell_stroke_attrs(el, "Start" + name, s->first_stroke);
            cell_stroke_attrs(el, "End" + name, s->next_stroke);
            // The same renaming as in partial_alt_stroke_attrs, but without a test for the kind,
            // because cell_stroke_attrs always writes a type.
            if (name == "Column") {
                std::erase_if(el.attrs, [](const auto& attr) { return attr.first == "EndColumnStrokeType"; });
                el.set("EndColumnLineStyle", stroke_type_name(s->next_stroke.kind));
            }
            el.set("SkipFirstAlternatingStroke" + name + "s", s->skip_first);
            el.set("SkipLastAlternatingStroke" + name + "s", s->skip_last);
        } else {
            el.set("Start" + name + "StrokeCount", std::uint64_t{0});
            el.set("End" + name + "StrokeCount", std::uint64_t{0});
        }
    }

    for (std::size_t i = 0; i < row_count; ++i) {
        const table::Row& row = grid.rows[i];
        xml::El r("Row");
        r.set("Self", fmt::format("{}Row{}", self, i));
        r.set("Name", static_cast<std::uint64_t>(i));
        // The two heights have different floors: a row of 1.5 is written as a single height of 3
        // and a minimum of 1.5, and a negative height gives 3 and 0.
        r.set("SingleRowHeight", names::num(std::max(row.height, 3.0)));
        r.set("MinimumHeight", names::num(std::max(row.height, 0.0)));
        r.set("AutoGrow", row.mode == table::RowHeightMode::AtLeast);
        el.push(std::move(r));
    }
    for (std::size_t i = 0; i < columns; ++i) {
        xml::El c("Column");
        c.set("Self", fmt::format("{}Column{}", self, i));
        c.set("Name", static_cast<std::uint64_t>(i));
        c.set("SingleColumnWidth", names::num(grid.columns[i].width));
        el.push(std::move(c));
    }
    // The slot arithmetic below divides by the column count, so a table without columns ends here,
    // with its rows but no cells.
    if (columns == 0) return el;
    const std::vector<table::Slot> owners = grid.owners();
    // Both lengths bound the loop, so owners and cells can each be indexed by slot even if they
    // differ in size.
    for (std::size_t slot = 0; slot < owners.size() && slot < grid.cells.size(); ++slot) {
        // Slots run along each row in turn: with 3 columns, slot 5 is row 1, column 2.
        const std::size_t r = slot / columns;
        const std::size_t c = slot % columns;
        // A slot covered by a spanning cell names that cell's first slot as its owner. Only a slot
        // that owns itself is written, so each span appears once.
        if (owners[slot] != table::Slot{r, c}) continue;
        const table::Cell& cell = grid.cells[slot];
        xml::El x("Cell");
        x.set("Self", fmt::format("{}i{}", self, slot));
        // The column comes before the row, so slot 5 of a 3-column table is named "2:1".
        x.set("Name", fmt::format("{}:{}", c, r));
        x.set("RowSpan", cell.row_span);
        x.set("ColumnSpan", cell.col_span);
        x.set("AppliedCellStyle", style_ref(StyleKind::Cell, cell.style.empty() ? std::string_view("[None]") : cell.style));
        x.set("FillColor", sw(cell.fill));
        x.set("FillTint", table_percent(cell.fill_tint));
        for (std::size_t side = 0; side < 4; ++side) {
            x.set(std::string(kTableSides[side]) + "Inset", names::num(cell.insets[side]));
        }
        x.set("VerticalJustification", table_vj(cell.vj));
        x.set("RotationAngle", names::num(cell.rotation));
        for (std::size_t side = 0; side < 4; ++side) {
            const std::string edge = std::string(kTableSides[side]) + "Edge";
            const std::int32_t priority = cell.stroke_priorities[side];
            // An edge is left out only if nothing marks it as set and its stroke equals the
            // default. If any one of the four tests fails, the whole stroke is written, even where
            // it looks like the default.
            const bool plain = !cell.stroke_defined[side] && !cell.border_overrides[side] && priority == 0 &&
                               cell.strokes[side] == table::CellStroke::make_default();
            if (!plain) cell_stroke_attrs(x, edge, cell.strokes[side]);
            // An override on an edge not marked as defined gets a priority of at least 1: 0
            // becomes 1, and 5 stays 5. On other edges a priority is written as it is, and 0 is
            // left out.
            if (cell.border_overrides[side] && !cell.stroke_defined[side]) {
                x.set(edge + "StrokePriority", std::max(priority, std::int32_t{1}));
            } else if (priority != 0) {
                x.set(edge + "StrokePriority", priority);
            }
        }
        // The paragraphs are a temporary list that lives until the loop ends, so each one can be
        // moved into the cell instead of copied.
        for (xml::El& para : story_paras(cell.text)) x.push(std::move(para));
        el.push(std::move(x));
    }
    return el;
}

}  // namespace velmora_idml::export_
