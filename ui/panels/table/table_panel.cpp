/*
 * Draws the table panel from the answer of the "table.get" query and turns clicks into engine
 * commands. In a frame, show takes the kept answer, table_panel_read gathers it with the
 * document's style names and units into a TablePanelView, and table_panel_rows draws from that
 * view alone. When the query fails, a hint with a create button is drawn instead. Commands do not
 * touch the view: their effect appears once the document or selection differs and kept_query asks
 * again. The view points into the kept answer, so it must not outlive the frame.
 */
#include "ui/panels/table/table_panel.hpp"

#include <imgui.h>

#include <vector>

#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/table/kept_query.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::table {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

constexpr float kTablePanelSectionSize = 11;
// Shared empty array, so that rows and columns are never null and an answer without them simply
// counts zero.
const Array kTablePanelNoRecords;
constexpr float kTablePanelGridSpacing = 6;

// What the panel reads of the table each frame.
struct TablePanelView {
    // Into the query's answer, which outlives the view.
    const Array* rows = &kTablePanelNoRecords;
    const Array* columns = &kTablePanelNoRecords;
    // Zero-based row and column where the answer's range starts; the panel shows the cell there
    // and moves that row or column.
    std::uint64_t r0 = 0;
    std::uint64_t c0 = 0;
    // A copy, unlike the arrays above, handed on to the style menus and the sizes grid.
    Value table;
    // The cell at r0, c0, pointing into the answer; null when the answer lists no such cell.
    const Value* focus = nullptr;
    std::string table_style;
    std::string cell_style;
    std::vector<std::string> table_styles;
    std::vector<std::string> cell_styles;
    velmora_geom::units::Unit unit = velmora_geom::units::Unit::points;
    std::vector<double> insets;
    bool right_to_left = false;
    bool alt_rows = false;
    bool repeat_header = true;
    // Empty when the answer gives no number, which is kept apart from a count of 0.
    std::optional<double> header_rows;
    std::optional<double> footer_rows;
};

void table_panel_section(std::string_view text) { bits::label(text, kTablePanelSectionSize, bits::ink(bits::Ink::Text)); }

// Every member of the answer is optional here: one that is missing or of the wrong kind leaves the
// view's default or gets a fallback below. The view keeps pointers into got, so got must stay
// unchanged while the view is used.
TablePanelView table_panel_read(const PanelsApp& app, const Value& got) {
    TablePanelView view;
    if (const Value* rows = got.find("rows"); rows != nullptr && rows->is_array()) view.rows = &rows->as_array();
    if (const Value* cols = got.find("columns"); cols != nullptr && cols->is_array()) view.columns = &cols->as_array();
    if (const Value* range = got.find("range"); range != nullptr) {
        view.r0 = bits::unsigned_of(range->find("r0")).value_or(0);
        view.c0 = bits::unsigned_of(range->find("c0")).value_or(0);
    }
    if (const Value* table = got.find("table")) view.table = *table;
    if (const Value* cells = got.find("cells"); cells != nullptr && cells->is_array()) {
        for (const Value& cell : cells->as_array()) {
            if (!cell.is_object()) continue;
            // A cell without a readable row or column yields an empty optional, which equals no
            // number, so it can't be mistaken for cell 0, 0.
            if (bits::unsigned_of(cell.find("row")) == view.r0 && bits::unsigned_of(cell.find("col")) == view.c0) {
                view.focus = &cell;
                break;
            }
        }
    }
    view.table_style = bits::string_of(got.find("style"));
    if (view.table_style.empty()) view.table_style = "[Basic Table]";
    view.cell_style = view.focus != nullptr ? bits::string_of(view.focus->find("style")) : std::string();
    if (view.cell_style.empty()) view.cell_style = "[None]";
    if (const velmora_engine::DocState* state = app.session.active_doc()) {
        const auto& doc = *state->doc;
        view.unit = doc.settings->horizontal_units;
        // The names come from the document, since the answer only tells which style is in use.
        for (const auto& style : doc.styles->table) view.table_styles.push_back(style.name);
        for (const auto& style : doc.styles->cell) view.cell_styles.push_back(style.name);
    }
    const Value* insets = view.focus != nullptr ? view.focus->find("insets") : nullptr;
    if (insets != nullptr && insets->is_array()) {
        for (const Value& side : insets->as_array())
            if (side.is_number()) view.insets.push_back(side.as_f64());
    } else {
        // Used without a focused cell or when its insets are not an array, so the grid still has
        // four sides to show.
        view.insets = {4, 4, 4, 4};
    }
    if (const Value* options = got.find("options")) {
        // Any other direction, or none, counts as left to right.
        view.right_to_left = bits::string_of(options->find("direction")) == "rightToLeft";
        const Value* alt = options->find("altRows");
        // Whatever is stored here counts as on unless it is null; the pattern's own colours and
        // counts are not read.
        view.alt_rows = alt != nullptr && !alt->is_null();
        if (const Value* repeat = options->find("repeatHeader"); repeat != nullptr && repeat->is_bool())
            view.repeat_header = repeat->as_bool();
    }
    view.header_rows = bits::number_of(got.find("headerRows"));
    view.footer_rows = bits::number_of(got.find("footerRows"));
    return view;
}

void table_panel_none(PanelsApp& app) {
    bits::wrapped(i18n::tr(app.ui.language, "Place the insertion point in a table, or create one."), 0,
                  bits::ink(bits::Ink::Muted), "tp_none");
    ImGui::Dummy(ImVec2(0, 6));
    // The English text is the identity and only the shown text is translated, so the button is
    // reported the same way in every language.
    if (bits::button("Create Table…", i18n::tr(app.ui.language, "Create Table…"))) (void)app.run("app.insertTableDialog", Object{});
}

// A table or cell style row: its label, the style box and the add button.
void table_panel_style_row(PanelsApp& app, std::string_view label, std::string_view kind, const std::vector<std::string>& names,
               const std::string& current, const Value& table) {
    table_panel_section(i18n::tr(app.ui.language, label));
    ImGui::SameLine();
    // The table row and the cell row use the same inner labels; the kind keeps their ImGui
    // identities apart.
    ImGui::PushID(kind.data(), kind.data() + kind.size());
    ImGui::PushID("tp_style");
    ImGui::SetNextItemWidth(130);
    // True only while the list is open, and EndCombo may be called only then. The probe and focus
    // calls in between run in both cases.
    const bool open = ImGui::BeginCombo("##box", current.c_str());
    kit::probe::item("tp_style:" + std::string(kind), current);
    widgets::panel_focus::item("tp_style:" + std::string(kind));
    if (open) {
        style_menu(names, current, app, kind, table);
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::SameLine();
    const std::string tip = "New " + std::string(label);
    if (icons::button("plus", 20, false, tip).clicked) {
        // Only a new cell style asks to be built from the selection; any other kind creates a
        // table style from a name alone.
        if (kind == "cell")
            app.run("style.cell.create", Object{{"name", "Cell Style 1"}, {"fromSelection", true}});
        else
            app.run("style.table.create", Object{{"name", "Table Style 1"}});
    }
    kit::probe::item("tp_new:" + std::string(kind), tip);
    ImGui::PopID();
}

bool table_panel_begin_grid(const char* id) {
    // Half the spacing goes on each side of a cell: 3 and 3 put neighbouring columns 6 apart. The
    // style is popped here whether or not the table opened, so the caller owes just an EndTable,
    // and only after true.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(kTablePanelGridSpacing / 2, kTablePanelGridSpacing / 2));
    const bool open = ImGui::BeginTable(id, 4, ImGuiTableFlags_SizingFixedFit);
    ImGui::PopStyleVar();
    return open;
}

void table_panel_band_field(PanelsApp& app, std::string_view id, std::string_view key, std::optional<double> value) {
    widgets::NumField field;
    // The id tells the fields on one row apart and key names the option written, so one function
    // serves header and footer rows.
    field.salt = std::string(id);
    field.value = value;
    field.kind = widgets::NumKind::plain("", 0);
    field.width = 40;
    const widgets::NumOutcome outcome = field.show_or_clear();
    if (outcome.set()) app.run("table.options", Object{{std::string(key), committed_band(outcome.value)}});
}

// Commands run in the middle of drawing, while the rows below still show the values read at the
// start of the frame. Nothing called from here may ask kept_query for "table.get" or forget the
// kept answers, since view.rows, view.columns and view.focus point into that answer.
void table_panel_rows(PanelsApp& app, const TablePanelView& view) {
    const std::string& language = app.ui.language;
    const auto tr = [&](std::string_view text) { return i18n::tr(language, text); };

    table_panel_section(tr("Cell Type"));
    ImGui::SameLine();
    // Where run_or_report is used, a failure appears in the status message after "Table: "; the
    // plain app.run calls leave the message to others.
    if (bits::button("Graphic…", tr("Graphic…"))) bits::run_or_report(app, "Table", "app.graphicCell", Object{});
    ImGui::SameLine();
    if (bits::button("Text", tr("Text"))) app.run("table.textCell", Object{});

    table_panel_section(tr("Move"));
    const auto move = [&](std::string_view id, bool enabled, std::string_view command, std::uint64_t from,
                          std::uint64_t to) {
        ImGui::SameLine();
        if (bits::button(id, id, enabled, true))
            bits::run_or_report(app, "Table", command, Object{{"from", from}, {"to", to}});
    };
    // At row 0 the target wraps round to a huge unsigned number, but the button is then disabled
    // and cannot send it. The column move to the left relies on the same guard.
    move("Row ↑", view.r0 > 0, "table.moveRow", view.r0, view.r0 - 1);
    // Adding 1 on the left avoids subtracting from an unsigned size, which would wrap for an empty
    // list. With 5 rows, row 3 can move to 4, while row 4 gives 5 < 5 and is disabled.
    move("Row ↓", view.r0 + 1 < view.rows->size(), "table.moveRow", view.r0, view.r0 + 1);
    move("Col ←", view.c0 > 0, "table.moveColumn", view.c0, view.c0 - 1);
    move("Col →", view.c0 + 1 < view.columns->size(), "table.moveColumn", view.c0, view.c0 + 1);

    table_panel_style_row(app, "Table Style", "table", view.table_styles, view.table_style, view.table);
    table_panel_style_row(app, "Cell Style", "cell", view.cell_styles, view.cell_style, view.table);

    if (table_panel_begin_grid("table_panel")) {
        sizes_grid(app, *view.rows, view.table, *view.columns, view.r0, view.c0, view.unit);
        ImGui::EndTable();
    }
    if (bits::button("Distribute Rows Evenly", tr("Distribute Rows Evenly")))
        bits::run_or_report(app, "Table", "table.distributeRows", Object{});
    // Belongs to the item drawn last, so no other item may be drawn between the button and this
    // call.
    bits::tooltip("Equal fixed heights for the selected rows; cell text may become overset.");

    ImGui::Dummy(ImVec2(0, 8));
    widgets::rule();
    table_panel_section(tr("Cell Text"));
    static constexpr std::pair<std::string_view, std::string_view> kJustify[] = {
        {"top", "Top"}, {"center", "Center"}, {"bottom", "Bottom"}, {"justify", "Justify"}};
    const std::string vj = view.focus != nullptr ? bits::string_of(view.focus->find("vj")) : std::string();
    for (std::size_t i = 0; i < std::size(kJustify); ++i) {
        if (i > 0) ImGui::SameLine();
        const auto& [value, label] = kJustify[i];
        // A focused cell without a "vj" string gives an empty text that matches none of the four,
        // so no button is lit.
        if (bits::selectable("tp_vj:" + std::string(value), tr(label), view.focus != nullptr && vj == value))
            app.run("table.setCell", Object{{"vj", value}});
    }
    ImGui::Dummy(ImVec2(0, 4));
    if (table_panel_begin_grid("table_insets")) {
        insets_grid(app, view.insets, view.unit);
        ImGui::EndTable();
    }

    ImGui::Dummy(ImVec2(0, 8));
    widgets::rule();
    const auto pair_row = [&](std::string_view left, std::string_view left_command, std::string_view right,
                              std::string_view right_command) {
        if (bits::button(left, tr(left))) app.run(left_command, Object{});
        ImGui::SameLine();
        if (bits::button(right, tr(right))) app.run(right_command, Object{});
    };
    pair_row("Merge Cells", "table.merge", "Unmerge", "table.unmerge");
    pair_row("Insert Row", "table.insertRowBelow", "Insert Column", "table.insertColumnRight");
    pair_row("Delete Row", "table.deleteRow", "Delete Column", "table.deleteColumn");

    ImGui::Dummy(ImVec2(0, 8));
    widgets::rule();
    table_panel_section(tr("Direction"));
    ImGui::SameLine();
    // A click on the direction already in force is dropped, so it sends no command.
    if (bits::selectable("Left to Right", tr("Left to Right"), !view.right_to_left) && view.right_to_left)
        app.run("table.options", Object{{"direction", "leftToRight"}});
    ImGui::SameLine();
    if (bits::selectable("Right to Left", tr("Right to Left"), view.right_to_left) && !view.right_to_left)
        app.run("table.options", Object{{"direction", "rightToLeft"}});

    // The checkbox writes through a reference, so it gets a copy and the view stays as it was
    // read.
    bool alt = view.alt_rows;
    if (bits::checkbox("Alternating Row Fills", tr("Alternating Row Fills"), alt)) {
        // Switching on sends this fixed pattern, replacing whatever pattern was stored; switching
        // off sends a value without content, matching the null test in table_panel_read.
        Value pattern = alt ? Value(Object{{"first", 1},
                                           {"firstColor", "[Black]"},
                                           {"firstTint", 0.1},
                                           {"next", 1},
                                           {"nextColor", "[None]"}})
                            : Value();
        app.run("table.options", Object{{"altRows", std::move(pattern)}});
    }
    bool repeat = view.repeat_header;
    if (bits::checkbox("Repeat Header Rows", tr("Repeat Header Rows"), repeat))
        app.run("table.options", Object{{"repeatHeader", repeat}});

    table_panel_section(tr("Header Rows"));
    ImGui::SameLine();
    table_panel_band_field(app, "tp_hdr", "headerRows", view.header_rows);
    ImGui::SameLine();
    table_panel_section(tr("Footer Rows"));
    ImGui::SameLine();
    table_panel_band_field(app, "tp_ftr", "footerRows", view.footer_rows);
}

}  // namespace

void show(PanelsApp& app) {
    // Kept between frames while the document and its selection stay the same:
    // a large table answers thousands of cells.
    const auto& got = bits::kept_query(app, "table.get");
    if (!got) {
        table_panel_none(app);
        return;
    }
    // Built afresh each frame, because the reference behind got is only good until the next
    // kept_query call for this name.
    const TablePanelView view = table_panel_read(app, *got);
    table_panel_rows(app, view);
}

}  // namespace velmora_ui::panels::table
