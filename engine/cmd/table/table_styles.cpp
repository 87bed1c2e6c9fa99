// How a table looks as a whole: its options (direction, border, spacing,
// header and footer rows, alternating fills), and the cell and table styles
// that give cells and tables a named look which follows the styles' edits.
#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json/record.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/cmd/table/table_ops.hpp"
#include "engine/reach.hpp"

namespace velmora_engine::cmd::table {

using base::json::Object;
using base::json::Value;
using velmora_doc::styles::CellStyle;
using velmora_doc::styles::Styles;
using velmora_doc::styles::TableStyle;
using velmora_doc::table::AltFills;
using velmora_doc::table::Cell;
using velmora_doc::table::RowKind;

// Writes the present look of the named styles into the cells that carry them, in all stories. The
// styles are resolved once at the start, so a caller has to change the style list before calling
// this.
void reapply_cell_styles(Document& doc, std::span<const std::string> names) {
    std::vector<CellStyle> resolved;
    resolved.reserve(names.size());
    for (const std::string& name : names) resolved.push_back(velmora_doc::styles::resolve_cell_style(doc.styles->cell, name));
    // Answers null for a cell whose style is not among the names, which leaves that cell
    // untouched. The pointer leads into `resolved`, so applying a style can't change what it
    // points to.
    auto style_for = [&](const std::string& name) {
        return style::find_style(std::span<const CellStyle>(resolved), name);
    };
    for (const StoryId id : doc.stories.keys()) {
        auto* story = doc.story_mut(id);
        if (!story) continue;
        // Kept so that the story's revision ends exactly one above its starting value, however
        // many of its tables were changed on the way.
        const std::uint64_t rev = story->rev;
        for (const std::uint64_t key : story->tables.keys()) {
            const auto* shared = story->tables.find(key);
            if (!shared) continue;
            const auto& cells = (*shared)->cells;
            // The test reads the shared table. table_mut gives a table of the document's own, so
            // it is asked for only when at least one cell will change.
            if (std::none_of(cells.begin(), cells.end(), [&](const Cell& c) { return style_for(c.style) != nullptr; })) {
                continue;
            }
            Table* table = story->table_mut(key);
            if (!table) continue;
            for (std::size_t i = 0; i < table->cells.size(); ++i) {
                // The style name is read through a const view, and only a cell that matches is
                // reached through the mutable access.
                if (const CellStyle* style = style_for(std::as_const(table->cells)[i].style)) {
                    style->apply_to(table->cells[i]);
                }
            }
        }
        story->rev = rev + 1;
    }
}

namespace {

// A non-negative whole JSON number, saturated to 32 bits.
std::optional<std::uint32_t> table_style_count(const Value& object, std::string_view key) {
    const auto n = id_param(object, key);
    if (!n) return std::nullopt;
    // Saturating before the cast keeps a large count large: 5000000000 becomes 4294967295, where a
    // plain cast would wrap to 705032704.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, std::numeric_limits<std::uint32_t>::max()));
}

// A tint taken unclamped, but never past the finite range of a 32-bit float.
std::optional<float> table_style_float(const Value& object, std::string_view key) {
    const Value* v = object.find(key);
    if (!v || !v->is_number()) return std::nullopt;
    constexpr double kMax = std::numeric_limits<float>::max();
    // Converting a double outside the range of float is undefined in C++, so the clamp has to come
    // before the cast; 1e300 ends as the largest finite float.
    return static_cast<float>(std::clamp(v->as_f64(), -kMax, kMax));
}

// The alternating fills of "table.options": null removes them; an object
// sets each key it holds over the defaults (first 1 in "[Black]" at 0.2,
// next 1 in "[None]" at 1, no skips), anything else gives the defaults.
std::optional<AltFills> parse_alt(const Value& value) {
    if (value.is_null()) return std::nullopt;
    // Starts from the defaults and not from the table's present fills, so a key left out is reset:
    // {"first": 2} gives 2 rows or columns at first, but puts the first tint back to 0.2.
    AltFills fills;
    if (!value.is_object()) return fills;
    if (auto n = table_style_count(value, "first")) fills.first = *n;
    if (auto c = str_param(value, "firstColor")) fills.first_color = std::string(*c);
    if (auto t = table_style_float(value, "firstTint")) fills.first_tint = *t;
    if (auto n = table_style_count(value, "next")) fills.next = *n;
    if (auto c = str_param(value, "nextColor")) fills.next_color = std::string(*c);
    if (auto t = table_style_float(value, "nextTint")) fills.next_tint = *t;
    if (auto n = table_style_count(value, "skipFirst")) fills.skip_first = *n;
    if (auto n = table_style_count(value, "skipLast")) fills.skip_last = *n;
    return fills;
}

// The alternating row fills of a table style, from an object: first and next
// 1, both "[None]" at tint 1 (tints clamped to 0..1), no skips, unless given.
AltFills table_style_alt_rows(const Value& value) {
    AltFills fills;
    fills.first = table_style_count(value, "first").value_or(1);
    fills.first_color = std::string(str_param(value, "firstColor").value_or("[None]"));
    // Clamped here, while parse_alt keeps the tint as given: 1.5 is stored as 1 in a table style
    // and as 1.5 in a table's own options.
    fills.first_tint = static_cast<float>(std::clamp(f64_or(value, "firstTint", 1.0), 0.0, 1.0));
    fills.next = table_style_count(value, "next").value_or(1);
    fills.next_color = std::string(str_param(value, "nextColor").value_or("[None]"));
    fills.next_tint = static_cast<float>(std::clamp(f64_or(value, "nextTint", 1.0), 0.0, 1.0));
    fills.skip_first = table_style_count(value, "skipFirst").value_or(0);
    fills.skip_last = table_style_count(value, "skipLast").value_or(0);
    return fills;
}

// The rows counted from the top while their kind is `kind` (header), or from
// the bottom (footer).
std::uint64_t table_run_length(const Table& table, RowKind kind) {
    // Only an unbroken run at the edge counts: kinds Header, Header, Body, Header give 2 headers.
    // For footers, count < n is tested before n - 1 - count is used as an index, so the
    // subtraction can't wrap, even with no rows.
    const std::size_t n = table.rows.size();
    std::uint64_t count = 0;
    if (kind == RowKind::Header) {
        while (count < n && table.rows[count].kind == RowKind::Header) ++count;
    } else {
        while (count < n && table.rows[n - 1 - count].kind == RowKind::Footer) ++count;
    }
    return count;
}

Value table_options_json(const Table& table) {
    // Options that can't be written as JSON are answered as null instead of failing the command.
    auto written = base::json::to_value(table.options);
    return Value(Object{{"options", written ? std::move(*written) : Value()}});
}

// A text key sets the name; any other value of a present key removes it.
void table_style_name_field(const Value& params, std::string_view key, std::optional<std::string>& field) {
    // Tells three cases apart: a missing key keeps the field, so an edit can name just what it
    // changes; a string sets it; null or any other type clears it.
    const Value* v = params.find(key);
    if (!v) return;
    if (v->is_string()) field = v->as_string();
    else field.reset();
}

// The style attribute parameters of "style.cell.create" and "style.cell.edit".
std::expected<void, EngineError> cell_style_fields(CellStyle& style, const Value& params, std::string_view command) {
    // Parameters that are no object succeed and change nothing. Otherwise the fields are handled
    // one after another, and the insets and vj can refuse the command.
    if (!params.is_object()) return {};
    table_style_name_field(params, "basedOn", style.based_on);
    if (auto fill = str_param(params, "fill")) style.fill = std::string(*fill);
    if (const Value* tint = params.find("tint"); tint && tint->is_number()) {
        style.fill_tint = static_cast<float>(std::clamp(tint->as_f64(), 0.0, 1.0));
    }
    {
        // Two layers to check: the outer one holds a refusal, the inner one is empty when there
        // are no insets to set.
        const auto read = cell_insets_param(params.find("insets"));
        if (!read) return std::unexpected(bad(command, read.error()));
        if (*read) {
            style.insets = **read;
            // New insets drop the earlier entries of inset_overrides, so that none of them stands
            // against the new value. The stroke below does the same with `strokes`.
            style.inset_overrides.fill(std::nullopt);
        }
    }
    if (const Value* vj = params.find("vj")) {
        // A vj that can't be read refuses the command, whereas a tint that is no number is passed
        // over.
        auto read = base::json::read<velmora_doc::item::VerticalJustification>(*vj);
        if (!read) return std::unexpected(bad(command, fmt::format("vj: {}", read.error().text())));
        style.vj = *read;
    }
    if (auto stroke = stroke_param(params.find("stroke"))) {
        style.stroke = *stroke;
        style.strokes.fill(velmora_doc::styles::CellStrokeAttrs{});
    }
    if (auto paragraph = str_param(params, "paragraphStyle")) style.paragraph_style = std::string(*paragraph);
    return {};
}

// The space before or after a table under `key`: none when the key holds no
// number, the refusal when the number lies past reach::kTableSpace.
std::expected<std::optional<double>, std::string> table_space(const Value& params, std::string_view key) {
    const Value* v = params.find(key);
    if (!v || !v->is_number()) return std::nullopt;
    if (auto fits = reach::in_range(v->as_f64(), reach::kTableSpace); !fits) return std::unexpected(fits.error());
    return v->as_f64();
}

// The style parameters of "style.table.create" and "style.table.edit".
std::expected<void, EngineError> table_style_fields(TableStyle& style, const Value& params, std::string_view command) {
    if (!params.is_object()) return {};
    // Both spaces are checked before the first field is written, so a refusal leaves the style as
    // it was.
    const auto before = table_space(params, "spaceBefore");
    if (!before) return std::unexpected(bad(command, before.error()));
    const auto after = table_space(params, "spaceAfter");
    if (!after) return std::unexpected(bad(command, after.error()));
    table_style_name_field(params, "basedOn", style.based_on);
    // These fields hold names, and whether such a cell style exists is not checked here. The cell
    // style list comes in only when the table style is applied.
    table_style_name_field(params, "header", style.header);
    table_style_name_field(params, "body", style.body);
    table_style_name_field(params, "footer", style.footer);
    table_style_name_field(params, "leftColumn", style.left_column);
    table_style_name_field(params, "rightColumn", style.right_column);
    if (auto border = stroke_param(params.find("border"))) {
        style.border = *border;
        style.borders.fill(velmora_doc::styles::CellStrokeAttrs{});
    }
    // An object replaces the alternating rows as a whole: keys it leaves out get the defaults of
    // table_style_alt_rows, not the style's earlier values. A value that is no object changes
    // nothing.
    if (const Value* alt = params.find("altRows"); alt && alt->is_object()) style.alt_rows = table_style_alt_rows(*alt);
    // The refusal was ruled out above, so only the inner optional is tested; when it is empty the
    // style keeps its space.
    if (*before) style.space_before = **before;
    if (*after) style.space_after = **after;
    return {};
}

template <class Style>
bool table_style_taken(const std::vector<Style>& list, std::string_view name) {
    return style::find_style(std::span<const Style>(list), name) != nullptr;
}

// Adds a cell or table style under a name no other style of its kind has,
// answering the name it took.
template <class Style>
Result table_style_add(Session& session, std::vector<Style> Styles::*kind, Style style) {
    // `kind` points to the member of Styles to extend, so one body serves both the cell and the
    // table list.
    return session.edit([&](Document& doc, Selection&) -> Result {
        auto& list = doc.styles_mut().*kind;
        // Must run before the style joins the list, or it would find its own name taken. The
        // wanted name goes in and the free one replaces it.
        style.name = Styles::unique_name([&](std::string_view n) { return table_style_taken(list, n); }, style.name);
        // Added as a copy, so style.name can still be read for the answer.
        list.push_back(style);
        return Value(Object{{"name", style.name}});
    });
}

}  // namespace

// --- "table.options" -------------------------------------------------------------------

Result options(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.options";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        // Without a parameter object nothing is set and the present options are the answer.
        if (!params.is_object()) return table_options_json(table);
        auto& options = table.options;
        if (const Value* direction = params.find("direction")) {
            auto read = base::json::read<velmora_doc::attrs::TextDirection>(*direction);
            if (!read) return std::unexpected(bad(kName, read.error().text()));
            options.direction = *read;
        }
        if (const Value* border = params.find("border")) {
            // parse_stroke is handed the current border along with the parameter. Clearing
            // `borders` then removes the separate entries set earlier, so that they don't stand
            // against the new border.
            options.border = parse_stroke(options.border, *border);
            options.borders.fill(std::nullopt);
        }
        // Pairs each key with the option it sets. A missing key leaves that option alone; a number
        // out of range ends the change with a refusal.
        for (const auto& [key, space] :
             {std::pair{"spaceBefore", &options.space_before}, std::pair{"spaceAfter", &options.space_after}}) {
            const auto given = table_space(params, key);
            if (!given) return std::unexpected(bad(kName, given.error()));
            if (*given) *space = **given;
        }
        if (auto repeat = bool_param(params, "repeatHeader")) options.repeat_header = *repeat;
        if (auto repeat = bool_param(params, "repeatFooter")) options.repeat_footer = *repeat;
        // Being present is enough to replace the fills, since parse_alt turns null into no fills
        // and an object into fresh ones.
        if (const Value* alt = params.find("altRows")) options.alt_rows = parse_alt(*alt);
        if (const Value* alt = params.find("altCols")) options.alt_cols = parse_alt(*alt);

        const auto header_given = id_param(params, "headerRows");
        const auto footer_given = id_param(params, "footerRows");
        // Row kinds are touched only when a count is given. The count left out is taken from the
        // table: with 5 rows, the last a footer, "headerRows" 2 gives two headers, two body rows
        // and the footer.
        if (header_given || footer_given) {
            // Capping a given count at 100 limits how many rows the command can add, and keeps the
            // sum below from overflowing.
            const std::uint64_t header = header_given ? std::min<std::uint64_t>(*header_given, 100)
                                                      : table_run_length(table, RowKind::Header);
            const std::uint64_t footer = footer_given ? std::min<std::uint64_t>(*footer_given, 100)
                                                      : table_run_length(table, RowKind::Footer);
            const std::uint64_t rows = table.row_count();
            // Grows the table so that at least one body row remains: 3 rows with 2 headers and 2
            // footers need 5, so 2 are added at the end. This also guarantees footer < n below, so
            // n - footer can't wrap.
            if (header + footer + 1 > rows) {
                if (auto ok = table.insert_rows(rows, header + footer + 1 - rows); !ok) {
                    return std::unexpected(bad(kName, ok.error().text()));
                }
            }
            const std::uint64_t n = table.row_count();
            // Sets the kind of every row, the new ones included, so headers or footers beyond the
            // counts turn into body rows. With 5 rows, 2 headers and 2 footers, rows 0 and 1 are
            // headers, 2 is body, 3 and 4 are footers.
            for (std::uint64_t r = 0; r < n; ++r) {
                table.rows[r].kind = r < header ? RowKind::Header : r >= n - footer ? RowKind::Footer : RowKind::Body;
            }
        }
        return table_options_json(table);
    });
}

// --- cell styles -------------------------------------------------------------------------

Result cell_style_create(Session& session, const Value& params) {
    constexpr std::string_view kName = "style.cell.create";
    CellStyle style;
    style.name = std::string(str_param(params, "name").value_or("Cell Style 1"));
    // Takes the look of a single cell, the one that owns the first slot of the target, however
    // many cells are selected.
    if (true_param(params, "fromSelection")) {
        auto t = target(session, params, kName);
        if (!t) return std::unexpected(t.error());
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        const auto* story = state->doc->story(t->story);
        const auto* found = story ? story->tables.find(t->table) : nullptr;
        if (!found) return std::unexpected(bad(kName, "no cell"));
        const Table& table = **found;
        const auto owners = table.owners();
        const std::uint64_t first = t->range.r0 * table.column_count() + t->range.c0;
        if (first >= owners.size()) return std::unexpected(bad(kName, "no cell"));
        // The slot may be covered by another cell, and the look is that of the owner. With 4
        // columns, row 1 and column 2 give slot 6; if its owner is {1, 1}, the cell read is 5.
        const std::uint64_t index = owners[first].first * table.column_count() + owners[first].second;
        if (index >= table.cells.size()) return std::unexpected(bad(kName, "no cell"));
        const Cell& cell = table.cells[index];
        style.fill = cell.fill;
        style.fill_tint = cell.fill_tint;
        style.insets = cell.insets;
        style.vj = cell.vj;
        // The style's stroke is a single value, so the cell's top edge supplies it and the other
        // edges are not looked at.
        style.stroke = cell.strokes[velmora_doc::table::kTop];
        // The first paragraph decides; a cell without paragraphs leaves the style's paragraph
        // style unset.
        if (cell.text.paras.size() > 0) style.paragraph_style = cell.text.paras[0]->style;
    }
    // Comes after the copy from the cell, so that a parameter given explicitly wins over the
    // cell's value.
    if (auto ok = cell_style_fields(style, params, kName); !ok) return std::unexpected(ok.error());
    return table_style_add(session, &Styles::cell, std::move(style));
}

Result cell_style_edit(Session& session, const Value& params) {
    constexpr std::string_view kName = "style.cell.edit";
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(kName, "missing name"));
    // The order matters: the style is changed in the list, then its dependents are collected, then
    // the cells are rewritten. Rewriting first would spread the old look.
    return session.edit([&](Document& doc, Selection&) -> Result {
        auto& list = doc.styles_mut().cell;
        auto it = std::find_if(list.begin(), list.end(), [&](const CellStyle& s) { return s.name == *name; });
        if (it == list.end()) return std::unexpected(bad(kName, fmt::format("no cell style `{}`", *name)));
        if (auto ok = cell_style_fields(*it, params, kName); !ok) return std::unexpected(ok.error());
        // Collected after the edit, so that a changed "basedOn" is already taken into account.
        const auto names = dependent_styles(*name, std::span<const CellStyle>(list));
        reapply_cell_styles(doc, names);
        return Value();
    });
}

Result cell_style_apply(Session& session, const Value& params) {
    constexpr std::string_view kName = "style.cell.apply";
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(kName, "missing name"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& cell_styles = state->doc->styles->cell;
    // Tested before the target is resolved, so an unknown style is reported even when no table can
    // be found.
    if (!style::find_style(std::span<const CellStyle>(cell_styles), *name)) {
        return std::unexpected(bad(kName, fmt::format("no cell style `{}`", *name)));
    }
    // Resolved into a value before the edit starts, so the change below holds no reference into
    // the document being edited.
    const CellStyle resolved = velmora_doc::styles::resolve_cell_style(cell_styles, *name);
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        std::uint64_t count = 0;
        const std::uint64_t ncols = table.column_count();
        for (const auto& [row, col] : table.selected_owners(t->range)) {
            const std::uint64_t index = row * ncols + col;
            // The column needs its own test, because a column past the edge would run into the
            // next row: with 4 columns, {0, 5} gives index 5, which is row 1, column 1. Skipped
            // positions are not counted.
            if (row >= table.row_count() || col >= ncols || index >= table.cells.size()) continue;
            resolved.apply_to(table.cells[index]);
            ++count;
        }
        return Value(Object{{"cells", count}});
    });
}

// --- table styles ------------------------------------------------------------------------

Result table_style_create(Session& session, const Value& params) {
    TableStyle style;
    style.name = std::string(str_param(params, "name").value_or("Table Style 1"));
    // Runs on a local style before any edit begins, so refused parameters add nothing to the
    // document.
    if (auto read = table_style_fields(style, params, "style.table.create"); !read) return std::unexpected(read.error());
    return table_style_add(session, &Styles::table, std::move(style));
}

Result table_style_edit(Session& session, const Value& params) {
    constexpr std::string_view kName = "style.table.edit";
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(kName, "missing name"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        Styles& styles = doc.styles_mut();
        auto it = std::find_if(styles.table.begin(), styles.table.end(),
                               [&](const TableStyle& s) { return s.name == *name; });
        if (it == styles.table.end()) return std::unexpected(bad(kName, fmt::format("no table style `{}`", *name)));
        if (auto read = table_style_fields(*it, params, kName); !read) return std::unexpected(read.error());
        // Resolved after the fields were changed, so each dependent carries the new values when it
        // is applied below.
        std::vector<TableStyle> resolved;
        for (const std::string& dependent : dependent_styles(*name, std::span<const TableStyle>(styles.table))) {
            resolved.push_back(styles.resolve_table_style(dependent));
        }
        // apply_to needs the cell styles besides the table style. A copy keeps the list
        // independent of the document while its tables are changed.
        const std::vector<CellStyle> cell_styles = styles.cell;
        auto style_for = [&](const std::string& of) {
            return style::find_style(std::span<const TableStyle>(resolved), of);
        };
        for (const StoryId id : doc.stories.keys()) {
            auto* story = doc.story_mut(id);
            if (!story) continue;
            const std::uint64_t rev = story->rev;
            for (const std::uint64_t key : story->tables.keys()) {
                const auto* shared = story->tables.find(key);
                // Null both for a missing table and for one whose style is not affected. Testing
                // this on the shared table spares the others a call to table_mut.
                const TableStyle* style = shared ? style_for((*shared)->style) : nullptr;
                if (!style) continue;
                if (Table* table = story->table_mut(key)) style->apply_to(*table, cell_styles);
            }
            // As in reapply_cell_styles, the story moves on by one revision in total, whatever the
            // number of its tables restyled.
            story->rev = rev + 1;
        }
        return Value();
    });
}

Result table_style_apply(Session& session, const Value& params) {
    constexpr std::string_view kName = "style.table.apply";
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(kName, "missing name"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Styles& styles = *state->doc->styles;
    if (!style::find_style(std::span<const TableStyle>(styles.table), *name)) {
        return std::unexpected(bad(kName, fmt::format("no table style `{}`", *name)));
    }
    // The resolved style and the list of cell styles are both copied out before the edit, since
    // `styles` refers to the document as it was before the change.
    const TableStyle resolved = styles.resolve_table_style(*name);
    const std::vector<CellStyle> cell_styles = styles.cell;
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, *t, kName, [&](Table& table) -> Result {
        // The range of the target plays no part: the style is applied to the table as a whole,
        // even when only some cells are selected.
        resolved.apply_to(table, cell_styles);
        return Value();
    });
}

}  // namespace velmora_engine::cmd::table
