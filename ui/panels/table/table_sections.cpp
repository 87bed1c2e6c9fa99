/*
 * Draws label and field pairs into an ImGui table that the caller has already begun, and turns
 * each committed value into a document command through app.run. Nothing is stored here between
 * calls: the fields show what the JSON rows, columns and insets passed in say. A typed count goes
 * through committed_count and becomes an insert or a delete at the end of the table, while a typed
 * length goes through sections_length, so a value that isn't finite is sent as null. The menus
 * compare nothing before sending: a picked entry leads straight to its command.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/panels/table/table_panel.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::table {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

constexpr float kTableSectionTextSize = 11;

void sections_label(std::string_view text) { bits::label(text, kTableSectionTextSize, bits::ink(bits::Ink::Text)); }

// A length for a command: null when it is no finite number.
Value sections_length(double points) { return std::isfinite(points) ? Value(points) : Value(); }

// Commits a new row or column count for a table of `current` rows or columns.
void sections_resize(PanelsApp& app, const Value& table, bool rows, std::uint64_t current, double typed) {
    // The limit of at least 1 in committed_count matters for the delete below: it keeps index 0
    // out of the range, so typing 0 still leaves one row or column. A count equal to the current
    // one sends no command.
    const std::uint64_t wanted = committed_count(typed);
    const std::string key = rows ? "rows" : "cols";
    if (wanted > current) {
        // An empty table has no last index, and 0 - 1 would wrap round to a huge unsigned number,
        // so 0 stands in.
        const std::uint64_t last = current > 0 ? current - 1 : 0;
        // New rows go below the last one and new columns to its right. With 3 rows and 5 typed,
        // the range is 2 to 2 and the count is 2.
        app.run(rows ? "table.insertRow" : "table.insertColumn",
                Object{{"table", table},
                       {key, Array{Value(last), Value(last)}},
                       {"where", rows ? "below" : "right"},
                       {"count", wanted - current}});
    } else if (wanted < current) {
        // Removes from the end, with both ends of the range included: 5 rows and 3 typed gives the
        // range 3 to 4, which leaves rows 0 to 2.
        app.run(rows ? "table.deleteRow" : "table.deleteColumn",
                Object{{"table", table}, {key, Array{Value(wanted), Value(current - 1)}}});
    }
}

// A field of the grid; the committed value, if any.
std::optional<double> sections_field(std::string_view id, std::optional<double> value, widgets::NumKind kind,
                                     float width) {
    widgets::NumField field;
    field.salt = std::string(id);
    field.value = value;
    field.kind = std::move(kind);
    field.width = width;
    const widgets::NumOutcome outcome = field.show_or_clear();
    // Without a commit in this frame the caller gets nullopt and sends nothing, so drawing a field
    // alone never edits the document.
    if (!outcome.set()) return std::nullopt;
    return outcome.value;
}

}  // namespace

std::uint64_t committed_count(double value) {
    // NaN and minus infinity give 1, plus infinity the largest count. This has to come before the
    // cast, which is undefined for such values.
    if (!std::isfinite(value)) return value > 0 ? std::numeric_limits<std::uint64_t>::max() : 1;
    const double rounded = std::round(value);
    if (rounded < 1) return 1;
    // As a double this literal is 2 to the power 64, one more than the integer type holds, so the
    // comparison must be >= to keep that value away from the cast.
    if (rounded >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

std::uint64_t committed_band(double value) {
    // Written as a negated comparison so that NaN, which fails each comparison, also ends up as 0.
    // Positive infinity passes here and is caught by the next test. A value such as 2.9 becomes 2.
    if (!(value > 0)) return 0;
    if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(std::trunc(value));
}

void sizes_grid(PanelsApp& app, const Array& rows, const Value& table, const Array& columns, std::uint64_t r0,
                std::uint64_t c0, velmora_geom::units::Unit unit) {
    const std::string& language = app.ui.language;
    const widgets::NumKind count_kind = widgets::NumKind::plain("", 0);

    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    sections_label(i18n::tr(language, "Rows"));
    ImGui::TableNextColumn();
    if (auto typed = sections_field("tp_rows", static_cast<double>(rows.size()), count_kind, 52))
        sections_resize(app, table, true, rows.size(), *typed);
    ImGui::TableNextColumn();
    sections_label(i18n::tr_context(language, "Columns", "table"));
    ImGui::TableNextColumn();
    if (auto typed = sections_field("tp_cols", static_cast<double>(columns.size()), count_kind, 52))
        sections_resize(app, table, false, columns.size(), *typed);

    // r0 may lie past the end, for example when the table has no rows. The mode then reads as "At
    // Least" and the height field stays empty.
    const Value* row = r0 < rows.size() ? &rows[r0] : nullptr;
    const bool exactly = row != nullptr && row->is_object() && bits::string_of(row->find("mode")) == "exactly";
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    sections_label(i18n::tr(language, "Row Height"));
    ImGui::TableNextColumn();
    const std::string mode_shown(i18n::tr(language, exactly ? "Exactly" : "At Least"));
    ImGui::SetNextItemWidth(70);
    // The text after ## is the ImGui ID and isn't shown. EndCombo may only be called when this
    // returned true, hence the stored result.
    const bool mode_open = ImGui::BeginCombo("##tp_rowmode", mode_shown.c_str());
    kit::probe::item("tp_rowmode", mode_shown);
    widgets::panel_focus::item("tp_rowmode");
    if (mode_open) {
        row_mode_menu(exactly, app);
        ImGui::EndCombo();
    }
    ImGui::TableNextColumn();
    const std::optional<double> height = row != nullptr ? bits::number_of(row->find("height")) : std::nullopt;
    // Sends the height alone, without a table or row index, unlike the count commands above.
    if (auto typed = sections_field("tp_rowh", height, widgets::NumKind::measure(unit), 64))
        app.run("table.setRowHeight", Object{{"height", sections_length(*typed)}});

    const Value* column = c0 < columns.size() ? &columns[c0] : nullptr;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    sections_label(i18n::tr(language, "Column Width"));
    ImGui::TableNextColumn();
    // An empty cell in the place of the mode box keeps the width field in the same grid column as
    // the height field above it.
    sections_label("");
    ImGui::TableNextColumn();
    const std::optional<double> width = column != nullptr ? bits::number_of(column->find("width")) : std::nullopt;
    if (auto typed = sections_field("tp_colw", width, widgets::NumKind::measure(unit), 64))
        app.run("table.setColumnWidth", Object{{"width", sections_length(*typed)}});
}

void insets_grid(PanelsApp& app, std::span<const double> insets, velmora_geom::units::Unit unit) {
    static constexpr std::string_view kSides[] = {"Top", "Left", "Bottom", "Right"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Two label and field pairs fill one grid row, so a new row starts at Top and at Bottom.
        if (i % 2 == 0) ImGui::TableNextRow();
        ImGui::TableNextColumn();
        sections_label(i18n::tr(app.ui.language, kSides[i]));
        ImGui::TableNextColumn();
        const std::optional<double> shown = i < insets.size() ? std::optional<double>(insets[i]) : std::nullopt;
        auto typed = sections_field("tp_inset" + std::to_string(i), shown, widgets::NumKind::measure(unit), 56);
        if (!typed) continue;
        // The command carries all four insets even when one was edited. Missing ones are filled
        // with 4: insets of 2 and 3 with 6 typed for Right are sent as 2, 3, 4, 6.
        std::vector<double> four(insets.begin(), insets.end());
        while (four.size() < 4) four.push_back(4);
        // Negative input becomes 0. NaN passes through std::max in this argument order and is
        // turned into null by sections_length below.
        four[i] = std::max(*typed, 0.0);
        Array sent;
        for (std::size_t k = 0; k < 4; ++k) sent.push_back(sections_length(four[k]));
        app.run("table.setCell", Object{{"insets", std::move(sent)}});
    }
}

void row_mode_menu(bool exactly, PanelsApp& app) {
    if (bits::selectable("tp_rowmode:atLeast", i18n::tr(app.ui.language, "At Least"), !exactly))
        app.run("table.setRowHeight", Object{{"mode", "atLeast"}});
    if (bits::selectable("tp_rowmode:exactly", i18n::tr(app.ui.language, "Exactly"), exactly))
        app.run("table.setRowHeight", Object{{"mode", "exactly"}});
}

void style_menu(std::span<const std::string> names, std::string_view current, PanelsApp& app, std::string_view kind,
                const Value& table) {
    // The kind selects both the command and the ID prefix: "cell" gives "style.cell.apply" and
    // "tp_style:cell:". Style names are shown as they are, without translation, and are sent back
    // unchanged.
    const std::string command = "style." + std::string(kind) + ".apply";
    const std::string id_prefix = "tp_style:" + std::string(kind) + ":";
    for (const std::string& name : names) {
        if (bits::selectable(id_prefix + name, name, name == current))
            app.run(command, Object{{"name", name}, {"table", table}});
    }
}

}  // namespace velmora_ui::panels::table
