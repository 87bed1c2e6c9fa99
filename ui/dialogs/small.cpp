/*
 * Draws the bodies of several small dialogs, chosen by the dialog's id, with input fields bound to
 * the dialog's fields by key. Simple bodies are a labelled field with an optional hint; the
 * polygon and table bodies lay out label and field pairs in an ImGui table. Values stay in the
 * dialog until parameters are made from them, which for the polygon settings happens at the end of
 * this code.
 */
#include "ui/dialogs/small.hpp"

#include <imgui.h>

#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// The alignment call must come before the label: it lowers the text to the baseline of the framed
// field that follows on the same line.
void small_labelled_field(std::string_view label, Dialog& dialog, std::string_view key, float width) {
    ImGui::AlignTextToFramePadding();
    rtl::label(label);
    ImGui::SameLine();
    text_field(dialog, key, width);
}

// Fills two table columns, label then field, so a table using it needs two columns for each pair
// in a row.
void small_grid_cell(std::string_view label, Dialog& dialog, std::string_view key) {
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(label);
    ImGui::TableNextColumn();
    text_field(dialog, key, 60);
}

void polygon_settings_dialog(std::string_view language, Dialog& dialog) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("poly", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        small_grid_cell(i18n::tr(language, "Number of Sides:"), dialog, "sides");
        ImGui::TableNextRow();
        small_grid_cell(i18n::tr(language, "Star Inset:"), dialog, "starInset");
        // Keeps the percent sign in the field's own cell, to its right; it is a label and not part
        // of the stored text.
        ImGui::SameLine();
        rtl::label("%");
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void insert_table_dialog(std::string_view language, Dialog& dialog) {
    sized_label(i18n::tr(language, "Table Dimensions"), 12, true);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    // Four columns hold two pairs per row: body rows beside columns, header rows beside footer
    // rows.
    if (ImGui::BeginTable("ins_table", 4, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        small_grid_cell(i18n::tr(language, "Body Rows"), dialog, "bodyRows");
        // The context "table" lets this word be translated separately from other uses of
        // "Columns".
        small_grid_cell(i18n::tr_context(language, "Columns", "table"), dialog, "columns");
        ImGui::TableNextRow();
        small_grid_cell(i18n::tr(language, "Header Rows"), dialog, "headerRows");
        small_grid_cell(i18n::tr(language, "Footer Rows"), dialog, "footerRows");
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace

bool small_dialog_body(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    if (dialog.id == "newWorkspace") {
        small_labelled_field(i18n::tr(language, "Name:"), dialog, "name", 220);
        sized_label(i18n::tr(language, "Saves which bars show and where the panels are."), 10.5F);
    } else if (dialog.id == "goToPage") {
        small_labelled_field(i18n::tr(language, "Page"), dialog, "page", 80);
    } else if (dialog.id == "ruby") {
        small_labelled_field(i18n::tr(language, "Ruby:"), dialog, "text", 200);
        sized_label(i18n::tr(language, "Set over the selected text; empty removes it."), 11);
    } else if (dialog.id == "polygonSettings") {
        polygon_settings_dialog(language, dialog);
    } else if (dialog.id == "insertTable") {
        insert_table_dialog(language, dialog);
    } else {
        // Nothing has been drawn at this point, so the caller can still draw another body for the
        // dialog.
        return false;
    }
    return true;
}

Value polygon_settings_params(const Dialog& dialog) {
    // Both read a number or a numeric text; anything else takes the default.
    const std::optional<double> n = dialog.n("sides");
    const std::optional<double> star = dialog.n("starInset");
    // With both fields empty this gives 6 sides and a star inset of 0. A side count that reads
    // goes through confirm_count first, while the inset is passed on as read.
    return Value(Object{{"sides", Value(n ? confirm_count(*n) : std::uint64_t{6})},
                        {"starInset", Value(star.value_or(0.0))}});
}

}  // namespace velmora_ui::dialogs
