/*
 * Draws the frame fitting options and turns them into command parameters. The widgets keep their
 * state in the Dialog: "autoFit", "fitting" as a rule name, "align" as a cell number and four crop
 * texts. fitting_options_dialog draws and edits these fields, and fitting_options_params reads the
 * same ones later. Cell numbers run row by row through a three-by-three grid, from 0 at the top
 * left to 8 at the bottom right.
 */
#include "ui/dialogs/fitting.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "engine/session.hpp"
#include "geom/units.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// Each pair holds the stored value and then its label before translation. The order is that of the
// combo, and the index it returns is looked up here again, so labels and values must stay in step.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFittingRules{{
    {"none", "None"},
    {"fillProportionally", "Fill Frame Proportionally"},
    {"fitProportionally", "Fit Content Proportionally"},
    {"fitContentToFrame", "Fit Content to Frame"},
    {"centerContent", "Center Content"},
}};

// Side of one cell of the picker; with gaps of 2 the whole grid is 3 * 14 + 2 * 2 = 46 wide and
// high.
constexpr float kFittingCell = 14;

// A crop side: only a text is read, bare numbers in points; 0 otherwise.
double fitting_crop_side(const Dialog& dialog, std::string_view key) {
    const Value* field = dialog.fields.find(key);
    if (field == nullptr || !field->is_string()) return 0.0;
    auto parsed = velmora_geom::units::parse_measure_rel(field->as_string(), velmora_geom::units::Unit::points,
                                                         std::nullopt);
    // Text that cannot be read gives 0, as a missing field does, so the crop list still gets a
    // number for this side.
    return parsed ? *parsed : 0.0;
}

// The three-by-three reference point picker bound to "align".
void fitting_reference_point(Dialog& dialog) {
    // Read once before the cells: a click changes "align" at once, but the filled square moves on
    // the next draw.
    const std::uint64_t current = fitting_align_shown(dialog);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImGui::PushID("ff_align");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    (void)focus_stop(dialog, "ff_align");
    // The group makes the nine cells one item, matching the single focus stop they share.
    ImGui::BeginGroup();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (column > 0) ImGui::SameLine();
            const int index = row * 3 + column;
            ImGui::PushID(index);
            if (ImGui::InvisibleButton("cell", ImVec2(kFittingCell, kFittingCell)))
                set_fitting_align(dialog, row, column);
            // The rectangle is that of the last item, so it must be read right after the button.
            // An InvisibleButton paints nothing, hence the drawing here: a filled square of 10 for
            // the chosen cell, an outline of 8 for the others.
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            if (static_cast<std::uint64_t>(index) == current)
                draw->AddRectFilled(ImVec2(min.x + 2, min.y + 2), ImVec2(max.x - 2, max.y - 2), colour, 2.0F);
            else
                draw->AddRect(ImVec2(min.x + 3, min.y + 3), ImVec2(max.x - 3, max.y - 3), colour, 0.0F, 0, 1.0F);
            ImGui::PopID();
        }
    }
    ImGui::EndGroup();
    // The arrows move the point while the picker holds the focus.
    focus_stop_drawn(dialog, "ff_align", false);
    const int across = focus_arrows(dialog, "ff_align", ImGuiKey_LeftArrow, ImGuiKey_RightArrow);
    const int down = focus_arrows(dialog, "ff_align", ImGuiKey_UpArrow, ImGuiKey_DownArrow);
    if (across != 0 || down != 0) {
        // The number is split into row and column, moved and held at the edges without wrapping.
        // From 5, which is row 1 and column 2, down leads to 8, while right stays at 5.
        const int row = std::clamp(static_cast<int>(current / 3) + down, 0, 2);
        const int column = std::clamp(static_cast<int>(current % 3) + across, 0, 2);
        set_fitting_align(dialog, row, column);
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void fitting_crop_cell(std::string_view language, Dialog& dialog, std::string_view label, std::string_view key) {
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, label));
    ImGui::TableNextColumn();
    text_field(dialog, key, 70);
}

}  // namespace

std::string fitting_label(std::string_view language, const Dialog& dialog) {
    const std::string fitting = dialog.s("fitting");
    for (const auto& [value, label] : kFittingRules)
        if (value == fitting) return std::string(i18n::tr(language, label));
    // An empty or unknown rule is shown as "None"; the field itself is not changed.
    return std::string(i18n::tr(language, "None"));
}

std::uint64_t fitting_align_shown(const Dialog& dialog) {
    const std::optional<double> align = dialog.n("align");
    // Without a value the centre is shown, 1 * 3 + 1 = 4. A stored number is limited to 0 to 255,
    // not to the grid, so one above 8 fills no cell.
    return align ? confirm_count(std::clamp(*align, 0.0, 255.0)) : 4;
}

// Row and column must each be 0 to 2; nothing is checked here, and a negative result would turn
// into a huge unsigned number. Row 1 and column 2 store 5.
void set_fitting_align(Dialog& dialog, int row, int column) {
    dialog.set_field("align", Value(static_cast<std::uint64_t>(row * 3 + column)));
}

void fitting_options_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    check(dialog, "autoFit", i18n::tr(language, "Auto-Fit"));
    ImGui::Dummy(ImVec2(1, 4));
    section_heading(i18n::tr(language, "Content Fitting"));

    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, "Fitting:"));
    ImGui::SameLine();
    const std::string fitting = dialog.s("fitting");
    std::vector<std::string> labels;
    // Built in the order of kFittingRules, so the position picked in the combo is also the
    // position of the rule to store.
    for (const auto& rule : kFittingRules) labels.emplace_back(i18n::tr(language, rule.second));
    const auto picked = choice_combo(dialog, "ff_fit", fitting_label(language, dialog), labels,
                                     [&](std::size_t i) { return kFittingRules[i].first == fitting; }, 200);
    if (picked) dialog.set_field("fitting", Value(std::string(kFittingRules[*picked].first)));

    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, "Align From:"));
    ImGui::SameLine();
    fitting_reference_point(dialog);

    section_heading(i18n::tr(language, "Crop Amount"));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("ff_crop", 4, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        fitting_crop_cell(language, dialog, "Top:", "cropTop");
        fitting_crop_cell(language, dialog, "Left:", "cropLeft");
        ImGui::TableNextRow();
        fitting_crop_cell(language, dialog, "Bottom:", "cropBottom");
        fitting_crop_cell(language, dialog, "Right:", "cropRight");
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

Value fitting_options_params(const Dialog& dialog) {
    const std::optional<double> align = dialog.n("align");
    Array crop;
    // The order is fixed, since the list carries no names: top, left, bottom, right. A "cropTop"
    // of "12" with the other fields absent gives 12, 0, 0, 0.
    for (std::string_view key : {"cropTop", "cropLeft", "cropBottom", "cropRight"})
        crop.emplace_back(fitting_crop_side(dialog, key));
    return Value(Object{{"autoFit", Value(dialog.b("autoFit"))},
                        {"fitting", dialog.s("fitting")},
                        {"align", Value(align ? confirm_count(*align) : std::uint64_t{4})},
                        {"crop", Value(std::move(crop))}});
}

}  // namespace velmora_ui::dialogs
