// The table's codec: the full form everywhere, and the compact form of native
// files from kCompactTablesVersion on.
//
// The compact form is the full one with "rows" and "cells" replaced:
//   "rowRuns"    the rows, each run of equal rows as one object: "count" (left
//                out when 1) and the row's members, each left out when it has
//                its default;
//   "cellForms"  what runs of cells share: a cell's attributes (each left out
//                when it has its default), the paragraph format ("para") and
//                character format ("charStyle", "charOver") of a short text and
//                its revision ("rev", left out when 0); the form used most
//                first, the others as the cells first use them;
//   "grid"       the cells, row-major: a cell of form 0 whose spans are 1 × 1,
//                which has no graphic and whose story is short is its text
//                alone; any other cell is an object of "form" (left out when
//                0), "rowSpan" and "colSpan" (left out when 1), "text" (the
//                text of a short story, else the whole story) and "graphic".
// A story is short when it is exactly what its text gives in its form: each
// paragraph in the form's paragraph format, one run of the form's character
// format over the whole text, the form's revision and nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/json/record.hpp"
#include "doc/story/anchored.hpp"
#include "doc/codec/chunked_vec_json.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::table {

namespace {

// What cells share in the compact form: the attributes of Cell (its spans,
// text and graphic stay at their defaults) and the formats and revision of a
// short text.
struct CellForm : Cell {
    story::ParaFormat para;
    std::string char_style = "[None]";
    attrs::CharAttrs char_over;
    std::uint64_t rev = 0;

    friend bool operator==(const CellForm& a, const CellForm& b) {
        return a.rev == b.rev && a.char_style == b.char_style && static_cast<const Cell&>(a) == b &&
               a.para == b.para && a.char_over == b.char_over;
    }
};

// The attributes of Cell are those of its full form, but for the spans, the
// text and the graphic, which each cell of the grid has for itself.
constexpr auto json_form(base::json::Tag<CellForm>) {
    using namespace base::json;
    using F = CellForm;
    return record<F>(
        "CellForm", field("fill", &Cell::fill).or_default().skip_if_default(),
        field("fillTint", &Cell::fill_tint).or_default().skip_if_default(),
        field("insets", &Cell::insets).or_default().skip_if_default(),
        field("vj", &Cell::vj).or_default().skip_if_default(),
        field("rotation", &Cell::rotation).or_default().skip_if_default(),
        field("strokes", &Cell::strokes).or_default().skip_if_default(),
        field("borderOverrides", &Cell::border_overrides).or_default().skip_if_default(),
        field("strokeDefined", &Cell::stroke_defined).or_default().skip_if_default(),
        field("strokePriorities", &Cell::stroke_priorities).or_default().skip_if_default(),
        field("style", &Cell::style).or_default().skip_if_empty(), field("para", &F::para).or_default(),
        field("charStyle", &F::char_style).or_default(),
        field("charOver", &F::char_over).or_default().buffered().skip_if([](const attrs::CharAttrs& a) {
            return a.is_empty();
        }),
        field("rev", &F::rev).or_default().skip_if_zero());
}

// The members of a grid cell written as an object, but for its text.
struct GridCell {
    std::uint64_t form = 0;
    std::uint32_t row_span = 1;
    std::uint32_t col_span = 1;
    std::optional<item::Graphic> graphic;
};

constexpr auto json_form(base::json::Tag<GridCell>) {
    using namespace base::json;
    using G = GridCell;
    return record<G>("GridCell", field("form", &G::form).or_default().skip_if_zero(),
                     field("rowSpan", &G::row_span).or_default().skip_if_default(),
                     field("colSpan", &G::col_span).or_default().skip_if_default(),
                     field("graphic", &G::graphic).skip_if_none());
}

// A run of equal rows.
struct RowRun : Row {
    std::uint64_t count = 1;
};

constexpr auto json_form(base::json::Tag<RowRun>) {
    using namespace base::json;
    return record<RowRun>("RowRun", field("count", &RowRun::count).or_default().skip_if_default(),
                          field("height", &Row::height).or_default().skip_if_default(),
                          field("mode", &Row::mode).or_default().skip_if_default(),
                          field("kind", &Row::kind).or_default().skip_if_default());
}

std::vector<RowRun> row_runs(const std::vector<Row>& rows) {
    std::vector<RowRun> runs;
    for (const Row& row : rows) {
        if (!runs.empty() && static_cast<const Row&>(runs.back()) == row) ++runs.back().count;
        else runs.push_back(RowRun{row, 1});
    }
    return runs;
}

// The rows of runs; refused beyond the rows a table may hold, before any is made.
bool rows_of_runs(std::span<const RowRun> runs, std::vector<Row>& rows, base::json::detail::Ctx& cx) {
    std::uint64_t total = 0;
    for (const RowRun& run : runs) {
        total += std::min<std::uint64_t>(run.count, story::kMaxTableCells + 1);
        if (total > story::kMaxTableCells) {
            cx.error = base::json::Error(Table::grid_fits(total, 1).error().text());
            return false;
        }
    }
    rows.clear();
    rows.reserve(total);
    for (const RowRun& run : runs) rows.insert(rows.end(), run.count, run);
    return true;
}

// The full form's members but for the rows and cells, which the compact form reads.
constexpr auto kCompactTableHead = [] {
    using namespace base::json;
    return record<Table>("Table", field("id", &Table::id), field("columns", &Table::columns),
                         field("options", &Table::options).or_default(),
                         field("style", &Table::style).or_default().skip_if_empty());
}();

// The attributes of a cell that its form holds, in field order.
template <class C>
auto cell_attributes(C& cell) {
    return std::tie(cell.fill, cell.fill_tint, cell.insets, cell.vj, cell.rotation, cell.strokes,
                    cell.border_overrides, cell.stroke_defined, cell.stroke_priorities, cell.style);
}

// The members of Cell and of Story as this form knows them. A member added to
// either changes its size: it then belongs in cell_attributes or the grid
// cells (Cell), or in is_short (Story), and here.
struct KnownCellMembers {
    std::uint32_t row_span, col_span;
    story::Story text;
    std::string fill;
    float fill_tint;
    std::array<double, 4> insets;
    item::VerticalJustification vj;
    double rotation;
    Strokes strokes;
    SideFlags border_overrides, stroke_defined;
    std::array<std::int32_t, 4> stroke_priorities;
    std::string style;
    std::optional<item::Graphic> graphic;
};
static_assert(sizeof(KnownCellMembers) == sizeof(Cell), "a member of Cell the compact form does not know");
struct KnownStoryMembers {
    ids::StoryId id;
    story::ChunkedText text;
    story::ParaList paras;
    story::RunList chars;
    base::CowVec<ids::ItemId> frames;
    attrs::TextDirection direction;
    bool vertical;
    std::uint64_t rev;
    story::TableMap tables;
    story::SharedList<notes::Footnote> notes, endnotes;
    story::SharedList<xref::TextAnchor> anchors;
    story::SharedList<xref::CrossRef> xrefs;
    story::SharedList<index::IndexRef> index_refs;
    story::SharedList<anchored::AnchoredObject> objects;
    story::SharedList<endnotes::EditorialNote> editorial;
    std::optional<std::pair<ids::StoryId, std::uint64_t>> link;
    std::optional<base::Shared<story::TextFileLink>> file_link;
    story::TextJournal journal;  // never written
};
static_assert(sizeof(KnownStoryMembers) == sizeof(story::Story), "a member of Story the compact form does not know");

// A story with no text, as a new cell has it.
const story::Story& no_text() {
    static const story::Story empty;
    return empty;
}

// The form of a cell's attributes and of the first paragraph and run of its text.
CellForm form_of(const Cell& cell) {
    CellForm form;
    cell_attributes(form) = cell_attributes(cell);
    if (!cell.text.paras.empty()) form.para = *cell.text.paras[0];
    if (!cell.text.chars.empty()) {
        form.char_style = cell.text.chars[0]->format().style;
        form.char_over = cell.text.chars[0]->format().over;
    }
    form.rev = cell.text.rev;
    return form;
}

bool same_para(const base::Shared<story::ParaFormat>& para, const base::Shared<story::ParaFormat>& form_para) {
    return para.ptr_eq(form_para) || *para == *form_para;
}

// Whether form_of(cell) would be `form`, whose first cell's paragraph format is `form_para`.
bool has_form(const Cell& cell, const CellForm& form, const base::Shared<story::ParaFormat>& form_para) {
    const story::Story& text = cell.text;
    if (text.rev != form.rev || text.paras.empty() || text.chars.empty()) return false;
    if (cell_attributes(cell) != cell_attributes(form)) return false;
    const story::CharRun& run = *text.chars[0];
    return run.format().style == form.char_style && same_para(text.paras[0], form_para) &&
           run.format().over == form.char_over;
}

// Whether a story is short in its cell's form: exactly what its text gives,
// every paragraph in the form's paragraph format, one run of the form's
// character format over the whole text, the form's revision, nothing else.
bool is_short(const story::Story& s, const CellForm& form, const base::Shared<story::ParaFormat>& form_para) {
    const story::Story& plain = no_text();
    if (s.id != plain.id || s.rev != form.rev || s.vertical != plain.vertical || s.direction != plain.direction ||
        !s.frames.empty() || s.link || s.file_link) {
        return false;
    }
    if (!s.tables.empty() || !s.notes.empty() || !s.endnotes.empty() || !s.anchors.empty() || !s.xrefs.empty() ||
        !s.index_refs.empty() || !s.objects.empty() || !s.editorial.empty()) {
        return false;
    }
    if (s.chars.size() != 1 || s.paras.size() != s.paragraph_count()) return false;
    const story::CharRun& run = *s.chars[0];
    if (run.len != s.text.size() || run.format().style != form.char_style || !(run.format().over == form.char_over)) {
        return false;
    }
    for (const base::Shared<story::ParaFormat>& para : s.paras) {
        if (!same_para(para, form_para)) return false;
    }
    return true;
}

// A form's formats as the short texts of its cells hold them, shared by them.
struct ShortFormats {
    story::Story empty;  // the short story of no text
    base::Shared<story::ParaFormat> para;
    base::Shared<story::CharFormat> chars;
    std::unordered_map<std::uint64_t, base::Shared<story::CharRun>> runs;  // by length
};

ShortFormats short_formats(const CellForm& form) {
    ShortFormats out{story::Story(0), base::Shared<story::ParaFormat>(form.para), {}, {}};
    story::CharFormat& chars = out.chars.make_mut();
    chars.style = form.char_style;
    chars.over = form.char_over;
    out.empty.paras = story::ParaList(std::vector{out.para});
    out.empty.chars = story::RunList(std::vector{base::Shared<story::CharRun>(story::CharRun(0, out.chars))});
    out.empty.rev = form.rev;
    return out;
}

// The short story of `text` in a form's formats.
story::Story short_story(std::string_view text, ShortFormats& formats) {
    story::Story out = formats.empty;
    if (text.empty()) return out;
    out.text = story::ChunkedText(text);
    const std::size_t paragraphs = out.paragraph_count();
    if (paragraphs > 1) out.paras = story::ParaList(std::vector(paragraphs, formats.para));
    auto [run, added] = formats.runs.try_emplace(text.size(), base::Shared<story::CharRun>());
    if (added) run->second = base::Shared<story::CharRun>(story::CharRun(text.size(), formats.chars));
    out.chars = story::RunList(std::vector{run->second});
    return out;
}

// The distinct forms of a table's cells, the most used first, with the first
// paragraph format of each form's first cell, and the form of each cell.
struct TableForms {
    std::vector<CellForm> forms;
    std::vector<base::Shared<story::ParaFormat>> paras;
    std::vector<std::uint32_t> of_cell;
};

// How many distinct forms met last a cell is compared with before its form is
// looked up by its text.
constexpr std::size_t kRecentCellForms = 8;

// The form of each cell; forms numbered as the cells first use them.
void number_forms(const Table& table, TableForms& out, std::vector<std::size_t>& uses) {
    std::unordered_map<std::string, std::uint32_t> by_text;
    std::vector<std::uint32_t> recent;  // most recent last
    out.of_cell.reserve(table.cells.size());
    for (const Cell& cell : table.cells) {
        std::optional<std::uint32_t> index;
        for (auto it = recent.rbegin(); it != recent.rend() && !index; ++it) {
            if (has_form(cell, out.forms[*it], out.paras[*it])) index = *it;
        }
        if (!index) {
            CellForm form = form_of(cell);
            auto [at, added] = by_text.try_emplace(base::json::write_compact(form).value_or(std::string()),
                                                   static_cast<std::uint32_t>(out.forms.size()));
            // Forms of equal texts that still differ (never, with finite numbers) stay apart.
            if (!added && !(out.forms[at->second] == form)) {
                at->second = static_cast<std::uint32_t>(out.forms.size());
                added = true;
            }
            index = at->second;
            if (added) {
                out.forms.push_back(std::move(form));
                out.paras.push_back(cell.text.paras.empty() ? base::Shared<story::ParaFormat>(out.forms.back().para)
                                                            : cell.text.paras[0]);
                uses.push_back(0);
            }
            if (recent.size() == kRecentCellForms) recent.erase(recent.begin());
            recent.push_back(*index);
        }
        ++uses[*index];
        out.of_cell.push_back(*index);
    }
}

TableForms table_forms(const Table& table) {
    TableForms out;
    std::vector<std::size_t> uses;
    number_forms(table, out, uses);
    // The most used form becomes form 0 (the first of them on a tie); the rest keep their order.
    const std::size_t most =
        static_cast<std::size_t>(std::max_element(uses.begin(), uses.end()) - uses.begin());
    if (most != 0 && most < uses.size()) {
        std::rotate(out.forms.begin(), out.forms.begin() + static_cast<std::ptrdiff_t>(most),
                    out.forms.begin() + static_cast<std::ptrdiff_t>(most + 1));
        std::rotate(out.paras.begin(), out.paras.begin() + static_cast<std::ptrdiff_t>(most),
                    out.paras.begin() + static_cast<std::ptrdiff_t>(most + 1));
        for (std::uint32_t& index : out.of_cell) {
            index = index == most ? 0 : index < most ? index + 1 : index;
        }
    }
    return out;
}

void write_grid_cell(base::json::Writer& w, const Cell& cell, std::uint32_t form, bool short_text) {
    std::string text = short_text ? cell.text.text.str() : std::string();
    if (form == 0 && cell.row_span == 1 && cell.col_span == 1 && !cell.graphic && short_text) {
        w.string(text);
        return;
    }
    w.begin_object();
    if (form != 0) {
        w.key("form");
        w.u64(form);
    }
    if (cell.row_span != 1) {
        w.key("rowSpan");
        w.u64(cell.row_span);
    }
    if (cell.col_span != 1) {
        w.key("colSpan");
        w.u64(cell.col_span);
    }
    w.key("text");
    if (short_text) w.string(text);
    else base::json::write(w, cell.text);
    if (cell.graphic) {
        w.key("graphic");
        base::json::write(w, *cell.graphic);
    }
    w.end_object();
}

void write_compact_table(base::json::Writer& w, const Table& table) {
    const TableForms forms = table_forms(table);
    w.begin_object();
    w.key("id");
    w.u64(table.id);
    w.key("rowRuns");
    base::json::write(w, row_runs(table.rows));
    w.key("columns");
    base::json::write(w, table.columns);
    w.key("cellForms");
    base::json::write(w, forms.forms);
    w.key("grid");
    w.begin_array();
    std::size_t i = 0;
    for (const Cell& cell : table.cells) {
        const std::uint32_t form = forms.of_cell[i++];
        write_grid_cell(w, cell, form, is_short(cell.text, forms.forms[form], forms.paras[form]));
    }
    w.end_array();
    w.key("options");
    base::json::write(w, table.options);
    if (!table.style.empty()) {
        w.key("style");
        w.string(table.style);
    }
    w.end_object();
}

bool read_failed(base::json::detail::Ctx& cx, base::json::Error error) {
    cx.error = std::move(error);
    return false;
}

// Reads cell i of the grid from `v` with the forms read before.
bool read_grid_cell(const base::json::Value& v, std::size_t i, std::span<const CellForm> forms,
                    std::span<ShortFormats> formats, std::vector<Cell>& cells, base::json::detail::Ctx& cx) {
    const base::json::Value* text = &v;
    GridCell grid;
    if (!v.is_string()) {
        if (!v.is_object()) return read_failed(cx, base::json::invalid_type(v, "a table cell: a text or an object"));
        auto read = base::json::read<GridCell>(v, cx.options);
        if (!read) return read_failed(cx, std::move(read.error()));
        grid = std::move(*read);
        text = v.find("text");
        if (text == nullptr) return read_failed(cx, base::json::missing_field("text"));
    }
    if (grid.form >= forms.size()) {
        return read_failed(cx, base::json::Error(fmt::format("table cell {} has form {}, but the table has {} cell forms",
                                                             i, grid.form, forms.size())));
    }
    story::Story story;
    if (const auto* plain = text->if_string()) {
        story = short_story(plain->view(), formats[grid.form]);
    } else {
        auto full = base::json::read<story::Story>(*text, cx.options);
        if (!full) return read_failed(cx, std::move(full.error()));
        story = std::move(*full);
    }
    Cell& cell = cells.emplace_back(Cell{.row_span = grid.row_span, .col_span = grid.col_span, .text = std::move(story)});
    cell_attributes(cell) = cell_attributes(forms[grid.form]);
    cell.graphic = std::move(grid.graphic);
    return true;
}

bool read_compact(const base::json::Value& v, Table& out, base::json::detail::Ctx& cx) {
    auto head = base::json::read_as<Table>(kCompactTableHead, v, cx.options);
    if (!head) return read_failed(cx, std::move(head.error()));
    out = std::move(*head);
    const base::json::Value* runs = v.find("rowRuns");
    if (runs == nullptr) return read_failed(cx, base::json::missing_field("rowRuns"));
    auto read_runs = base::json::read<std::vector<RowRun>>(*runs, cx.options);
    if (!read_runs) return read_failed(cx, std::move(read_runs.error()));
    if (!rows_of_runs(*read_runs, out.rows, cx)) return false;
    std::vector<CellForm> forms;
    if (const base::json::Value* listed = v.find("cellForms")) {
        auto read = base::json::read<std::vector<CellForm>>(*listed, cx.options);
        if (!read) return read_failed(cx, std::move(read.error()));
        forms = std::move(*read);
    }
    std::vector<ShortFormats> formats;
    formats.reserve(forms.size());
    for (const CellForm& form : forms) formats.push_back(short_formats(form));
    const base::json::Value& listed = *v.find("grid");
    const base::json::Array* grid = listed.if_array();
    if (grid == nullptr) return read_failed(cx, base::json::invalid_type(listed, "a sequence"));
    std::vector<Cell> cells;
    cells.reserve(grid->size());
    for (std::size_t i = 0; i < grid->size(); ++i) {
        if (!read_grid_cell((*grid)[i], i, forms, formats, cells, cx)) return false;
    }
    out.cells = CellList(std::move(cells));
    return true;
}

}  // namespace

// A table in a file of the compact form's versions is read in that form when
// it has a grid; anything else is read in the full form.
bool json_codec_read(base::json::Tag<Table>, const base::json::Value& v, Table& out, base::json::detail::Ctx& cx) {
    if (cx.options.form_version >= kCompactTablesVersion && v.is_object() && v.find("grid") != nullptr) {
        return read_compact(v, out, cx);
    }
    return base::json::detail::read_declared(v, out, cx);
}

void json_codec_write(base::json::Tag<Table>, base::json::detail::Sink& s, const Table& x) {
    if (base::json::Writer* w = s.text(); w != nullptr && w->form_version() >= kCompactTablesVersion) {
        write_compact_table(*w, x);
        return;
    }
    base::json::detail::write_declared(s, x);
}

std::string json_codec_expecting(base::json::Tag<Table>) { return base::json::detail::expecting_declared<Table>(); }

}  // namespace velmora_doc::table
