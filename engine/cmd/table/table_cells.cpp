// What the cells of a table hold and how large they are: fills, insets,
// vertical justification, texts and strokes of cells ("table.setCell"),
// graphic cells, row heights and column widths.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "compose/view/cache.hpp"
#include "doc/document/assets.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/file/formats.hpp"
#include "engine/cmd/table/table_ops.hpp"
#include "engine/reach.hpp"
#include "images/images.hpp"
#include "render/pdf/pdf_page.hpp"

namespace velmora_engine::cmd::table {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::StrokeType;
using velmora_doc::item::VerticalJustification;
using velmora_doc::table::Cell;

// --- cell strokes ------------------------------------------------------------------

CellStroke parse_stroke(CellStroke base, const Value& value) {
    // Every key is optional, so a partial object changes only what it names: {"weight": 2} on a
    // red stroke of weight 1 gives a red stroke of weight 2. A value that is not an object returns
    // base as it came.
    if (!value.is_object()) return base;
    if (const Value* weight = value.find("weight"); weight && weight->is_number()) {
        base.weight = std::max(weight->as_f64(), 0.0);
    }
    if (const Value* color = value.find("color"); color && color->is_string()) base.color = color->as_string();
    if (const Value* tint = value.find("tint"); tint && tint->is_number()) {
        base.tint = static_cast<float>(std::clamp(tint->as_f64(), 0.0, 1.0));
    }
    if (const Value* type = value.find("type"); type && type->is_string()) {
        const std::string& kind = type->as_string();
        if (kind == "solid") {
            base.kind = StrokeType{};
        } else if (kind == "dashed") {
            // Uses the weight set a few lines up, so the type has to be read after it. Weight 2
            // gives the pattern {6, 4}; weights under 1 count as 1, so 0.25 gives {3, 2} and a
            // weight of 0 does not yield a pattern of zero lengths.
            const double w = std::max(base.weight, 1.0);
            base.kind = StrokeType::dashed({3.0 * w, 2.0 * w});
        } else if (kind == "dotted") {
            // Any other type name falls through and leaves the kind that base had.
            base.kind = StrokeType::Dotted{};
        }
    }
    return base;
}

// Builds a whole stroke from defaults (weight 1, "[Black]", tint 1), where parse_stroke patches an
// existing one. Only weight, color and tint are read, so the kind stays at the default of
// CellStroke. An absent or non-object value gives nullopt, which tells the caller that no stroke
// was given.
std::optional<CellStroke> stroke_param(const Value* value) {
    if (!value || !value->is_object()) return std::nullopt;
    CellStroke stroke;
    stroke.weight = std::max(f64_or(*value, "weight", 1.0), 0.0);
    stroke.color = std::string(str_param(*value, "color").value_or("[Black]"));
    stroke.tint = static_cast<float>(std::clamp(f64_or(*value, "tint", 1.0), 0.0, 1.0));
    return stroke;
}

// Returns a number above every priority now in the table, so the sides stroked next outnumber all
// earlier ones. The table is taken as mutable because the priorities may have to be renumbered to
// make room. A table without cells starts at 1.
std::int32_t next_cell_stroke_priority(Table& table) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    if (table.cells.empty()) return 1;
    std::int32_t largest = std::numeric_limits<std::int32_t>::min();
    for (const Cell& cell : table.cells) {
        for (const std::int32_t p : cell.stroke_priorities) largest = std::max(largest, p);
    }
    // The test against kMax keeps the + 1 from overflowing. Zero and negative priorities do not
    // push the result below 1: a largest value of -5 gives 1, and 7 gives 8.
    if (largest < kMax) return std::max(largest, 0) + 1;
    // Compact the positive priorities to 1, 2, 3, … keeping their order.
    std::vector<std::int32_t> used;
    for (const Cell& cell : table.cells) {
        for (const std::int32_t p : cell.stroke_priorities) {
            if (p > 0) used.push_back(p);
        }
    }
    // Sorted and without duplicates, the place of a value in the list is its new rank. Priorities
    // 5, kMax, 5 and 9 become the list 5, 9, kMax, so the cells get 1, 3, 1 and 2 and the function
    // returns 4. Equal priorities stay equal.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    table.cells.for_each_mut([&](Cell& cell) {
        for (std::int32_t& p : cell.stroke_priorities) {
            // The search always hits an exact match, since the list was collected from these same
            // cells. Zero and negative values are not in the list and keep their value.
            if (p > 0) p = static_cast<std::int32_t>(std::lower_bound(used.begin(), used.end(), p) - used.begin()) + 1;
        }
    });
    return static_cast<std::int32_t>(used.size()) + 1;
}

// Copies one side of the cell at (row, col) onto the side of a neighbour that faces it, so that
// both cells describe their shared edge alike. It does nothing when the two slots do not qualify,
// so callers can walk a whole boundary without checking for merged cells first.
void mirror_cell_edge(Table& table, std::span<const Slot> owners, std::uint64_t row, std::uint64_t col,
                      std::size_t side, std::uint64_t row2, std::uint64_t col2, std::size_t side2) {
    const std::uint64_t ncols = table.column_count();
    const std::uint64_t from = row * ncols + col;
    const std::uint64_t to = row2 * ncols + col2;
    // Both lists are indexed row by row and checked separately, because either may be shorter than
    // the slot number asks for.
    if (from >= owners.size() || to >= owners.size() || from >= table.cells.size() || to >= table.cells.size()) return;
    // A slot covered by a merged cell is owned by another slot, and the cell stored at its index
    // is not the one that shows there.
    if (owners[from] != Slot{row, col} || owners[to] != Slot{row2, col2}) return;
    const Cell& source = table.cells[from];
    Cell& target = table.cells[to];
    // A spanning cell keeps one stroke per side but can face several neighbours along it, so no
    // single neighbour can stand for that side.
    if (source.row_span > 1 || source.col_span > 1 || target.row_span > 1 || target.col_span > 1) return;
    // The four arrays describe one side together and must be copied together. With the stroke
    // alone, the target would keep its old priority and override flag, and the two sides of the
    // edge would disagree.
    target.strokes[side2] = source.strokes[side];
    target.border_overrides[side2] = source.border_overrides[side];
    target.stroke_defined[side2] = source.stroke_defined[side];
    target.stroke_priorities[side2] = source.stroke_priorities[side];
}

// Has three outcomes: an error for an inset out of range, nullopt for "leave the insets alone",
// and four values in the order of the side constants. A single number fills all four sides.
std::expected<std::optional<std::array<double, 4>>, std::string> cell_insets_param(const Value* value) {
    if (!value) return std::nullopt;
    std::array<double, 4> out{};
    if (value->is_number()) {
        out.fill(std::max(value->as_f64(), 0.0));
    } else if (const auto* list = value->if_array(); list && list->size() == 4) {
        // Negative entries are raised to 0 before the range check, and entries that are not
        // numbers count as 0: [4, -2, "x", 6] becomes 4, 0, 0, 6.
        for (std::size_t i = 0; i < 4; ++i) out[i] = (*list)[i].is_number() ? std::max((*list)[i].as_f64(), 0.0) : 0.0;
    } else {
        // A list of another length or a value of another type is treated like an absent one, not
        // reported.
        return std::nullopt;
    }
    for (const double inset : out) {
        if (auto fits = reach::in_range(inset, reach::kCellInset); !fits) return std::unexpected(fits.error());
    }
    return out;
}

namespace {

using velmora_doc::table::kBottom;
using velmora_doc::table::kLeft;
using velmora_doc::table::kRight;
using velmora_doc::table::kTop;

// Names are matched exactly; set_cell turns nullopt into an error that quotes the name.
std::optional<VerticalJustification> cell_vj_named(std::string_view name) {
    if (name == "top") return VerticalJustification::Top;
    if (name == "center") return VerticalJustification::Center;
    if (name == "bottom") return VerticalJustification::Bottom;
    if (name == "justify") return VerticalJustification::Justify;
    return std::nullopt;
}

// Which sides of the target cells one stroke object sets, and which range
// boundaries it copies outward.
struct CellEdgeChoice {
    // None is what an unknown edge name becomes. The side field matters only for One.
    enum class Kind : std::uint8_t { All, Outer, Inner, One, None };
    Kind kind = Kind::All;
    std::size_t side = kTop;  // for One

    // on_boundary tells whether side s of the cell at hand lies on the outline of the target
    // range. Only Outer and Inner depend on it; One takes the named side of each target cell,
    // including those in the middle of the range.
    [[nodiscard]] bool selects(std::size_t s, bool on_boundary) const {
        switch (kind) {
            case Kind::All: return true;
            case Kind::Outer: return on_boundary;
            case Kind::Inner: return !on_boundary;
            case Kind::One: return s == side;
            case Kind::None: return false;
        }
        return false;
    }
    // Inner sides have no neighbour outside the range, so Inner copies nothing outward. One copies
    // only along the boundary of its own side.
    [[nodiscard]] bool mirrors(std::size_t s) const {
        return kind == Kind::All || kind == Kind::Outer || (kind == Kind::One && s == side);
    }
};

// A stroke without "edges" means all sides. An unknown name selects no side at all instead of
// falling back to all.
CellEdgeChoice cell_edges_of(const Value& stroke) {
    const auto edges = stroke.is_object() ? str_param(stroke, "edges") : std::nullopt;
    if (!edges || *edges == "all") return {};
    if (*edges == "outer") return {CellEdgeChoice::Kind::Outer};
    if (*edges == "inner") return {CellEdgeChoice::Kind::Inner};
    if (*edges == "top") return {CellEdgeChoice::Kind::One, kTop};
    if (*edges == "left") return {CellEdgeChoice::Kind::One, kLeft};
    if (*edges == "bottom") return {CellEdgeChoice::Kind::One, kBottom};
    if (*edges == "right") return {CellEdgeChoice::Kind::One, kRight};
    return {CellEdgeChoice::Kind::None};
}

// Strokes the chosen sides of the cell whose top-left slot is (row, col).
void stroke_cell_sides(Table& table, std::uint64_t row, std::uint64_t col, const CellRange& range,
                       const std::array<CellStroke, 4>& borders, const Value& stroke, const CellEdgeChoice& edges,
                       std::int32_t priority) {
    // The slot must lie in the table and own its cell; set_cell checks the bounds before calling.
    Cell& cell = table.cells[row * table.column_count() + col];
    const std::uint64_t rows = table.row_count();
    const std::uint64_t cols = table.column_count();
    // Last row and column the cell covers, inclusive: row 2 with a row span of 3 ends at row 4. A
    // span of 0 counts as 1, which also keeps the unsigned subtraction from wrapping.
    const std::uint64_t last_row = row + std::max<std::uint64_t>(cell.row_span, 1) - 1;
    const std::uint64_t last_col = col + std::max<std::uint64_t>(cell.col_span, 1) - 1;
    const bool rtl = table.options.direction == velmora_doc::attrs::TextDirection::RightToLeft;
    // Visual left faces column c0 in a left-to-right table and c1 in a right-to-left one.
    const bool low_left = !rtl;
    // The two sets of flags serve different questions: on_range decides whether an outer or inner
    // choice takes the side, on_table decides which stroke the change starts from.
    std::array<bool, 4> on_range{};
    std::array<bool, 4> on_table{};
    on_range[kTop] = row == range.r0;
    on_table[kTop] = row == 0;
    on_range[kBottom] = last_row == range.r1;
    on_table[kBottom] = last_row == rows - 1;
    const bool low_range = col == range.c0;
    const bool low_table = col == 0;
    const bool high_range = last_col == range.c1;
    const bool high_table = last_col == cols - 1;
    // The sides are visual while columns are counted in logical order. In a right-to-left table
    // with a range of columns 1 to 3, a cell at column 1 is on the boundary with its right side,
    // not its left.
    on_range[kLeft] = low_left ? low_range : high_range;
    on_table[kLeft] = low_left ? low_table : high_table;
    on_range[kRight] = low_left ? high_range : low_range;
    on_table[kRight] = low_left ? high_table : low_table;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!edges.selects(s, on_range[s])) continue;
        // On the table's outline a side without an override starts from the table border, so
        // changing only the color of an edge under a border of weight 2 keeps weight 2. Other
        // sides start from the stroke of the cell itself. parse_stroke takes its base by value, so
        // the reference into the cell does no harm here.
        const CellStroke& base = on_table[s] && !cell.border_overrides[s] ? borders[s] : cell.strokes[s];
        cell.strokes[s] = parse_stroke(base, stroke);
        cell.stroke_defined[s] = true;
        cell.stroke_priorities[s] = priority;
        // Has to follow the choice of base, which reads this flag. From now on further changes to
        // this side build on the stroke of the cell and no longer on the table border.
        cell.border_overrides[s] = true;
    }
}

// Copies the range's boundary sides into the facing sides of the cells around it.
void mirror_range_boundary(Table& table, const CellRange& range, const CellEdgeChoice& edges) {
    // One snapshot is enough for all four sides, since mirroring changes strokes but no spans.
    const auto owners = table.owners();
    const std::uint64_t rows = table.row_count();
    const std::uint64_t cols = table.column_count();
    const bool rtl = table.options.direction == velmora_doc::attrs::TextDirection::RightToLeft;
    // The visual side that faces the lower columns, and the one facing the higher.
    const std::size_t low_side = rtl ? kRight : kLeft;
    const std::size_t high_side = rtl ? kLeft : kRight;
    // The test for r0 > 0 also guards r0 - 1, which would wrap around in unsigned arithmetic. The
    // other three sides have the matching limit.
    if (edges.mirrors(kTop) && range.r0 > 0) {
        for (std::uint64_t c = range.c0; c <= range.c1; ++c) {
            mirror_cell_edge(table, owners, range.r0, c, kTop, range.r0 - 1, c, kBottom);
        }
    }
    if (edges.mirrors(kBottom) && range.r1 + 1 < rows) {
        for (std::uint64_t c = range.c0; c <= range.c1; ++c) {
            mirror_cell_edge(table, owners, range.r1, c, kBottom, range.r1 + 1, c, kTop);
        }
    }
    if (edges.mirrors(low_side) && range.c0 > 0) {
        for (std::uint64_t r = range.r0; r <= range.r1; ++r) {
            mirror_cell_edge(table, owners, r, range.c0, low_side, r, range.c0 - 1, high_side);
        }
    }
    if (edges.mirrors(high_side) && range.c1 + 1 < cols) {
        for (std::uint64_t r = range.r0; r <= range.r1; ++r) {
            mirror_cell_edge(table, owners, r, range.c1, high_side, r, range.c1 + 1, low_side);
        }
    }
}

// The cell box of the cell at (row, col) less its insets, each side at least 1.
std::pair<double, double> cell_inner_box(const Table& table, std::uint64_t row, std::uint64_t col) {
    // Adds up the stored widths and heights of all columns and rows the cell spans, cut off at the
    // end of the table. These are the set sizes, not those of the layout.
    const Cell& cell = table.cells[row * table.column_count() + col];
    const std::uint64_t row_end = std::min<std::uint64_t>(row + std::max<std::uint32_t>(cell.row_span, 1),
                                                          table.row_count());
    const std::uint64_t col_end = std::min<std::uint64_t>(col + std::max<std::uint32_t>(cell.col_span, 1),
                                                          table.column_count());
    double width = 0.0;
    for (std::uint64_t c = col; c < col_end; ++c) width += table.columns[c].width;
    double height = 0.0;
    for (std::uint64_t r = row; r < row_end; ++r) height += table.rows[r].height;
    // A width of 100 with insets of 4 on both sides gives 92, and a width of 6 gives 1 instead of
    // -2. place_graphic divides this box by the image size, so the floor keeps its scale positive.
    return {std::max(width - cell.insets[kLeft] - cell.insets[kRight], 1.0),
            std::max(height - cell.insets[kTop] - cell.insets[kBottom], 1.0)};
}

// A key that counts only as a non-negative whole JSON number.
bool table_whole_or_absent(const Value& params, std::string_view key) {
    // An absent key passes; a negative or fractional number, or a string, fails.
    const Value* v = params.find(key);
    return !v || v->kind() == base::json::Kind::U64;
}

}  // namespace

// --- "table.setCell" ------------------------------------------------------------------

Result set_cell(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.setCell";
    // All parameters are read and checked before edit_table is entered, so a bad inset or an
    // unknown justification is refused without touching the document.
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    const auto fill = str_param(params, "fill");
    const Value* tint_value = params.find("tint");
    // An empty optional means "leave as it is" in the edit below; a tint that is not a number is
    // ignored in the same way.
    const std::optional<float> tint =
        tint_value && tint_value->is_number()
            ? std::optional<float>(static_cast<float>(std::clamp(tint_value->as_f64(), 0.0, 1.0)))
            : std::nullopt;
    const auto read_insets = cell_insets_param(params.find("insets"));
    if (!read_insets) return std::unexpected(bad(kName, read_insets.error()));
    const auto& insets = *read_insets;
    std::optional<VerticalJustification> vj;
    // The short key wins when both are present; the long one is only looked up without it.
    auto vj_name = str_param(params, "vj");
    if (!vj_name) vj_name = str_param(params, "verticalJustification");
    if (vj_name) {
        vj = cell_vj_named(*vj_name);
        if (!vj) return std::unexpected(bad(kName, fmt::format("unknown vj `{}`", *vj_name)));
    }
    const Value* text_value = params.find("text");
    const std::optional<std::string> text =
        text_value && text_value->is_string() ? std::optional<std::string>(text_param(params, "text")) : std::nullopt;
    const Value* stroke = params.find("stroke");

    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        std::array<CellStroke, 4> borders;
        // A side without a border of its own falls back to the common table border.
        for (std::size_t s = 0; s < 4; ++s) borders[s] = table.options.borders[s].value_or(table.options.border);
        // Taken once, before the loop, so all sides stroked by this command share one priority and
        // none outranks another within the range. It is skipped without a stroke because the call
        // may renumber the whole table.
        const std::int32_t priority = stroke ? next_cell_stroke_priority(table) : 0;
        const CellEdgeChoice edges = stroke ? cell_edges_of(*stroke) : CellEdgeChoice{};
        const std::uint64_t ncols = table.column_count();
        // The range is walked by owning slots, so a merged cell is changed as one cell and not
        // once per slot it covers.
        for (const auto& [row, col] : table.selected_owners(t->range)) {
            const std::uint64_t index = row * ncols + col;
            if (row >= table.row_count() || col >= ncols || index >= table.cells.size()) continue;
            Cell& cell = table.cells[index];
            if (fill) cell.fill = std::string(*fill);
            if (tint) cell.fill_tint = *tint;
            if (insets) cell.insets = *insets;
            if (vj) cell.vj = *vj;
            if (text) {
                // Replaces the full length of the old text, so nothing of it remains beside the
                // new one. A failure ends the command with that error.
                if (auto ok = cell.text.replace(0, cell.text.text.size(), *text); !ok) {
                    return std::unexpected(EngineError::from(ok.error()));
                }
            }
            if (stroke) stroke_cell_sides(table, row, col, t->range, borders, *stroke, edges, priority);
        }
        // Must come after the loop, because it copies the finished strokes of the boundary cells
        // to their neighbours.
        if (stroke) mirror_range_boundary(table, t->range, edges);
        return Value();
    });
}

// --- graphic cells ------------------------------------------------------------------------

Result place_graphic(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.placeGraphic";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    auto source = file::read_source(params, kName);
    if (!source) return std::unexpected(source.error());
    const auto size = velmora_render::image_size(source->bytes);
    // A zero width or height is refused here because both are divisors in the scale computation
    // below.
    if (!size || size->first == 0 || size->second == 0) {
        return std::unexpected(bad(kName, file::unread_format(source->bytes).value_or("unsupported or corrupt image")));
    }
    // Anything but "fill", including an absent key, means fitting the whole image into the cell.
    const bool fill = str_param(params, "fit") == "fill";
    const double w = size->first;
    const double h = size->second;

    velmora_doc::Asset asset;
    asset.name = std::move(source->name);
    // The type is detected from the bytes, so this has to happen before they are moved into the
    // asset.
    asset.mime = std::string(velmora_images::mime(source->bytes));
    asset.link = std::move(source->link);
    asset.pixels = *size;
    asset.bytes = velmora_doc::Bytes(std::move(source->bytes));

    // Edits the document directly instead of through edit_table, because the asset goes into the
    // document's own list and not into the table. The selection is therefore clamped by hand at
    // the end.
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        asset.id = doc.take_id();
        // The id returned here, not the one taken above, is what the graphic refers to and what
        // the caller receives.
        auto id = velmora_doc::assets::insert_asset(doc.assets, asset);
        if (!id) return std::unexpected(EngineError::from(id.error()));
        auto* story = doc.story_mut(t->story);
        if (!story) return std::unexpected(bad(kName, "no story"));
        Table* table = story->table_mut(t->table);
        if (!table) return std::unexpected(bad(kName, "no table"));
        const auto owners = table->owners();
        const std::uint64_t first = t->range.r0 * table->column_count() + t->range.c0;
        if (first >= owners.size()) return std::unexpected(bad(kName, "no cell"));
        // Only the first slot of the range counts, and it is resolved to its owner. With 3
        // columns, row 1 and column 2 give slot 5; if a merged cell at (0, 1) owns it, the graphic
        // goes into that cell.
        const auto [row, col] = owners[first];
        const std::uint64_t index = row * table->column_count() + col;
        if (row >= table->row_count() || index >= table->cells.size()) return std::unexpected(bad(kName, "no cell"));
        const auto [iw, ih] = cell_inner_box(*table, row, col);
        const double sx = iw / w;
        const double sy = ih / h;
        // The smaller ratio shows the whole image, the larger covers the whole box. A 400 x 100
        // image in a 200 x 100 box has ratios 0.5 and 1: fitting scales by 0.5 to 200 x 50,
        // filling by 1 to 400 x 100.
        const double s = fill ? std::max(sx, sy) : std::min(sx, sy);
        velmora_doc::item::Graphic graphic;
        graphic.asset = *id;
        graphic.size = {w, h};
        // Scales evenly and centres the result. In that example fitting shifts the image down by
        // 25, while filling shifts it by -100 in x so that it overhangs equally on both sides.
        graphic.xf = velmora_geom::Affine::from_coeffs(s, 0.0, 0.0, s, (iw - s * w) / 2.0, (ih - s * h) / 2.0);
        graphic.auto_fit =
            fill ? velmora_doc::item::Fitting::FillProportionally : velmora_doc::item::Fitting::FitProportionally;
        graphic.fit_align = 4;
        graphic.crop = {0.0, 0.0, 0.0, 0.0};
        table->cells[index].graphic = std::move(graphic);
        clamp_selection(doc, sel);
        // Reports the owning cell, which can differ from the slot the caller named when cells are
        // merged.
        return Value(Object{{"asset", std::uint64_t{*id}}, {"row", row}, {"col", col}});
    });
}

Result text_cell(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.textCell";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        const std::uint64_t ncols = table.column_count();
        for (const auto& [row, col] : table.selected_owners(t->range)) {
            const std::uint64_t index = row * ncols + col;
            // Drops only the graphic; the text of the cell is not touched, and a cell without a
            // graphic stays as it is.
            if (row < table.row_count() && col < ncols && index < table.cells.size()) table.cells[index].graphic.reset();
        }
        return Value();
    });
}

// --- row heights and column widths ---------------------------------------------------------

Result set_row_height(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.setRowHeight";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    // A height past the row height range is refused, not clamped.
    const auto given_height = reach::number_param(params, "height", reach::kRowHeight);
    // The outer result carries a range error, the inner optional tells whether a height was given
    // at all.
    if (!given_height) return std::unexpected(bad(kName, given_height.error()));
    const std::optional<double> height = *given_height;
    std::optional<velmora_doc::table::RowHeightMode> mode;
    if (const auto given = str_param(params, "mode")) {
        if (*given == "exactly") mode = velmora_doc::table::RowHeightMode::Exactly;
        else if (*given == "atLeast") mode = velmora_doc::table::RowHeightMode::AtLeast;
        else return std::unexpected(bad(kName, fmt::format("unknown mode `{}`", *given)));
    }
    // Either key is enough: a mode alone keeps the heights, a height alone keeps the modes. Only a
    // call with neither is refused.
    if (!mode && !height) return std::unexpected(bad(kName, "missing height"));
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        for (std::uint64_t r = t->range.r0; r <= t->range.r1 && r < table.row_count(); ++r) {
            if (height) table.rows[r].height = *height;
            if (mode) table.rows[r].mode = *mode;
        }
        return Value();
    });
}

Result set_column_width(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.setColumnWidth";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    // A width past the column width range is refused, not clamped.
    const auto given_width = reach::number_param(params, "width", reach::kColumnWidth);
    if (!given_width) return std::unexpected(bad(kName, given_width.error()));
    // Columns have no mode, so unlike the height of a row the width is required.
    if (!*given_width) return std::unexpected(bad(kName, "missing width"));
    const double width = **given_width;
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        for (std::uint64_t c = t->range.c0; c <= t->range.c1 && c < table.column_count(); ++c) {
            table.columns[c].width = width;
        }
        return Value();
    });
}

Result distribute_columns(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.distributeColumns";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        // Cuts the range at the last column, so the mean below divides by the columns really added
        // up.
        const std::uint64_t last = std::min<std::uint64_t>(t->range.c1, table.column_count() - 1);
        if (t->range.c0 > last) return Value();
        double total = 0.0;
        for (std::uint64_t c = t->range.c0; c <= last; ++c) total += table.columns[c].width;
        // Widths of 30, 60 and 90 become 60 each, which leaves the total width of the range at
        // 180.
        const double width = total / static_cast<double>(last - t->range.c0 + 1);
        // The mean of widths the table holds; past the range (or not finite) only
        // where they were, and then it is not stored.
        if (!(width >= 0 && width <= reach::kColumnWidth.high)) {
            // The test is written as a negation so that NaN, which fails every comparison, ends
            // here as well.
            return std::unexpected(bad(kName, fmt::format("{}: the columns' mean width would be {} pt",
                                                          reach::in_range(width, reach::kColumnWidth).error(), width)));
        }
        for (std::uint64_t c = t->range.c0; c <= last; ++c) table.columns[c].width = width;
        return Value();
    });
}

Result distribute_rows(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.distributeRows";
    if (!params.is_object()) return std::unexpected(bad(kName, "parameters must be an object"));
    // Malformed row indices are refused before the target is resolved; an absent key is left to
    // target.
    if (const Value* rows = params.find("rows")) {
        const auto* pair = rows->if_array();
        const bool ok = pair && pair->size() == 2 && (*pair)[0].kind() == base::json::Kind::U64 &&
                        (*pair)[1].kind() == base::json::Kind::U64;
        if (!ok) return std::unexpected(bad(kName, "rows must be two non-negative row indices"));
    }
    for (const std::string_view key : {"row", "story", "table"}) {
        if (!table_whole_or_absent(params, key)) {
            return std::unexpected(bad(kName, fmt::format("{} must be a non-negative integer", key)));
        }
    }
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    // The heights come from the layout, so they are measured first on the read-only document. The
    // edit starts only once all of them are valid.
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const auto* story = doc.story(t->story);
    const auto* found = story ? story->tables.find(t->table) : nullptr;
    if (!found) return std::unexpected(bad(kName, "no table"));
    const Table& table = **found;
    // The box of a cell spanning rows would count the height of several rows towards one. The
    // whole table is checked, not just the selected rows.
    if (std::any_of(table.cells.begin(), table.cells.end(), [](const Cell& c) { return c.row_span > 1; })) {
        return std::unexpected(bad(kName, "unmerge cells that span rows first"));
    }
    const auto composed = session.cache->get(doc, t->story);
    double total = 0.0;
    for (std::uint64_t r = t->range.r0; r <= t->range.r1; ++r) {
        // Finds the tallest laid-out cell of row r over all frames, because pieces of one table
        // can sit in several of them. It stays empty if the row appears nowhere or there is no
        // layout.
        std::optional<double> tallest;
        if (composed) {
            for (const auto& frame : composed->frames) {
                for (const auto& frag : frame.tables) {
                    if (frag.table != t->table) continue;
                    const auto& rows = frag.cells.rows();
                    for (std::size_t n = 0; n < rows.size(); ++n) {
                        // rows[n].row is the row number in the table, while n is its position
                        // within this piece; the cell lookup below needs the latter.
                        if (rows[n].row != r) continue;
                        for (std::size_t k = 0; k < rows[n].cells->size(); ++k) {
                            const auto placed = frag.cells.cell(n, k);
                            const double h = placed.cell_box.y1 - placed.cell_box.y0;
                            // A NaN height is taken over on purpose and then sticks, since no
                            // later height compares greater than NaN. The check after the loops
                            // can thus reject it.
                            if (!tallest || h > *tallest || std::isnan(h)) tallest = h;
                        }
                    }
                }
            }
        }
        if (!tallest) {
            return std::unexpected(
                bad(kName, "all selected rows must be laid out; enlarge or thread the text frame first"));
        }
        if (!std::isfinite(*tallest) || *tallest <= 0.0) return std::unexpected(bad(kName, "invalid composed row height"));
        total += *tallest;
    }
    // Both ends of the range are included. Rows laid out at 20, 40 and 30 add up to 90 and get 30
    // each.
    const std::uint64_t n = t->range.r1 - t->range.r0 + 1;
    const double height = total / static_cast<double>(n);
    // Finite heights can still add up to infinity.
    if (!std::isfinite(height)) return std::unexpected(bad(kName, "invalid total row height"));
    if (auto fits = reach::in_range(height, reach::kRowHeight); !fits) {
        return std::unexpected(bad(kName, fmt::format("{}: the rows' mean height would be {} pt", fits.error(), height)));
    }
    return edit_table(session, *t, kName, [&](Table& edited) -> Result {
        for (std::uint64_t r = t->range.r0; r <= t->range.r1 && r < edited.row_count(); ++r) {
            edited.rows[r].height = height;
            // Each row of the range ends up as Exactly whatever its mode was, whereas
            // set_row_height leaves the mode alone unless it is given one.
            edited.rows[r].mode = velmora_doc::table::RowHeightMode::Exactly;
        }
        return Value(Object{{"rows", n}, {"height", height}});
    });
}

}  // namespace velmora_engine::cmd::table
