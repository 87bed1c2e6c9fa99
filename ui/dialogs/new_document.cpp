/*
 * Draws the New Document form and fills its size from presets; creating the document is left to
 * others. The values live in the dialog's fields under the keys of kNewDocumentRows, where the
 * widgets find them in each frame. That one table feeds two layouts: a four-column grid, and for
 * Arabic a run of same-line widgets in mirrored order. The preset row is drawn first, so a pick
 * has already written its size when the rows below are drawn. A refused value comes back in
 * "_fieldError", which is matched against each text field's key.
 */
#include "ui/dialogs/new_document.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "doc/document/build.hpp"
#include "engine/session.hpp"
#include "ui-kit/keys.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Value;

// One pair of a row: a text field, or (without a label cell) a check box.
struct NewDocumentCell {
    // English text, translated when the cell is drawn.
    std::string_view label;
    // The name of the dialog field the control edits; "_fieldError" names its field by the same
    // key.
    std::string_view key;
    bool check = false;
};

// Pairs stand in reading order, and both layouts walk this table, so a new row appears in both. A
// row holds exactly two cells because the grid has four columns, two for each cell.
constexpr NewDocumentCell kNewDocumentRows[6][2] = {
    {{"Width", "width"}, {"Height", "height"}},
    {{"Pages", "pages"}, {"Facing Pages", "facingPages", true}},
    {{"Columns", "columns"}, {"Gutter", "gutter"}},
    {{"Top", "marginTop"}, {"Bottom", "marginBottom"}},
    {{"Inside", "marginInside"}, {"Outside", "marginOutside"}},
    {{"Bleed", "bleed"}, {"Primary Text Frame", "primaryTextFrame", true}},
};

// The range message of a field OK refused, beside that field.
void new_document_field_error(const Dialog& dialog, std::string_view key) {
    // The lookups pass null along: with no problem stored, or one that is not an object, both
    // pointers stay null and the function draws nothing.
    const Value* problem = dialog.fields.find("_fieldError");
    const Value* at = problem != nullptr && problem->is_object() ? problem->find("key") : nullptr;
    const Value* message = problem != nullptr && problem->is_object() ? problem->find("message") : nullptr;
    if (at == nullptr || !at->is_string() || at->as_string() != key || message == nullptr || !message->is_string()) return;
    ImGui::SameLine();
    // The message goes through "%s" so that a percent sign in it is not read as a format.
    ImGui::TextColored(ImVec4(0.85f, 0.2f, 0.2f, 1.0f), "%s", message->as_string().c_str());
}

// In the grid a cell takes two columns whichever kind it is. A check box carries its own label and
// leaves the label column empty, which lines it up with the text fields above and below it.
void new_document_cell(std::string_view language, Dialog& dialog, const NewDocumentCell& cell, bool in_grid) {
    if (cell.check) {
        if (in_grid) ImGui::TableNextColumn();  // the empty label cell
        if (in_grid) ImGui::TableNextColumn();
        check(dialog, cell.key, i18n::tr(language, cell.label));
        return;
    }
    if (in_grid) ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, cell.label));
    if (in_grid)
        ImGui::TableNextColumn();
    else
        ImGui::SameLine();
    text_field(dialog, cell.key, 80);
    new_document_field_error(dialog, cell.key);
}

}  // namespace

void pick_new_document_preset(Dialog& dialog, std::size_t preset) {
    const auto presets = velmora_doc::build::presets();
    // An index past the end changes nothing in the dialog.
    if (preset >= presets.size()) return;
    const auto& chosen = presets[preset];
    dialog.set_field("preset", Value(chosen.name));
    // Sizes are stored as text in the preset's unit, the form in which the text fields edit them.
    dialog.set_field("width", Value(velmora_geom::units::format_measure_prec(chosen.width, chosen.units, 3)));
    dialog.set_field("height", Value(velmora_geom::units::format_measure_prec(chosen.height, chosen.units, 3)));
    // Written for every preset, so picking one that is not for print also clears a tick left by an
    // earlier choice.
    dialog.set_field("facingPages", Value(chosen.intent == velmora_doc::Intent::Print));
}

void new_document_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    const bool arabic = language == "ar";
    const auto presets = velmora_doc::build::presets();
    // A copy taken before the combo runs: a pick changes the field, but the comparisons in this
    // frame still go by the earlier name.
    const std::string current = dialog.s("preset");

    // The preset row; its combo goes first for right-to-left reading.
    const auto preset_combo = [&] {
        ImGui::SetNextItemWidth(180);
        ImGui::PushID("preset");
        (void)focus_stop(dialog, "preset");
        if (ImGui::BeginCombo("##preset", current.c_str())) {
            dialog.focus.held = "preset";
            dialog.focus.to_take = 0;
            for (std::size_t i = 0; i < presets.size(); ++i) {
                // The index as id keeps entries apart even if two presets had the same name.
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(presets[i].name.c_str(), presets[i].name == current))
                    pick_new_document_preset(dialog, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        } else {
            // Arrow keys are read only while the list is closed, so one press cannot both move
            // within an open list and step the preset.
            focus_stop_drawn(dialog, "preset", false);
            // Up and Down pick the preset before or after the current one.
            const int step = !focus_keys_reach(dialog, "preset")         ? 0
                             : kit::key_pressed(ImGuiKey_DownArrow) ? 1
                             : kit::key_pressed(ImGuiKey_UpArrow)   ? -1
                                                                    : 0;
            // Ends at presets.size() when no preset has the current name.
            std::size_t at = 0;
            while (at < presets.size() && presets[at].name != current) ++at;
            if (step != 0 && !presets.empty()) {
                // The test for an empty list comes first, as size() - 1 would wrap around at zero.
                const std::size_t last = presets.size() - 1;
                // Steps stop at the ends instead of wrapping. With five presets, Down at 4 gives
                // min(5, 4) = 4 and Up at 0 stays 0; an unknown name, at 5, goes to 0 for either
                // key.
                const std::size_t next = at >= presets.size() ? 0
                                         : step > 0           ? std::min(at + 1, last)
                                                              : (at == 0 ? 0 : at - 1);
                // At an end nothing is picked again, which would overwrite a width or height typed
                // since.
                if (next != at) pick_new_document_preset(dialog, next);
            }
        }
        ImGui::PopID();
    };
    const auto preset_label = [&] {
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Preset"));
    };
    // ImGui places items from left to right, so drawing the combo first puts the label at the
    // right.
    if (arabic) {
        preset_combo();
        ImGui::SameLine();
        preset_label();
    } else {
        preset_label();
        ImGui::SameLine();
        preset_combo();
    }

    if (arabic) {
        // Six right-to-left rows: the second pair at the left, so the first reads first.
        for (const auto& row : kNewDocumentRows) {
            for (int i = 1; i >= 0; --i) {
                const NewDocumentCell& cell = row[i];
                if (cell.check) {
                    check(dialog, cell.key, i18n::tr(language, cell.label));
                } else {
                    new_document_field_error(dialog, cell.key);
                    text_field(dialog, cell.key, 80);
                    ImGui::SameLine();
                    ImGui::AlignTextToFramePadding();
                    rtl::label(i18n::tr(language, cell.label));
                }
                // Only the pair drawn first keeps the line open; after the second, the next row
                // starts on a new line.
                if (i == 1) ImGui::SameLine(0, 16);
            }
        }
        return;
    }
    if (ImGui::BeginTable("nd", 4, ImGuiTableFlags_SizingFixedFit)) {
        for (const auto& row : kNewDocumentRows) {
            ImGui::TableNextRow();
            new_document_cell(language, dialog, row[0], true);
            new_document_cell(language, dialog, row[1], true);
        }
        ImGui::EndTable();
    }
}

}  // namespace velmora_ui::dialogs
