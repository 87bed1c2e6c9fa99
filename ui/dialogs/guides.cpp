/*
 * Builds the Create Guides dialog from the spread and page in view, draws its controls and feeds
 * them to a live preview. The opener writes the starting values into the dialog's JSON fields, and
 * the body then reads and changes those same fields on each draw. Rows and columns share one
 * layout helper and differ just in the field names passed to it. The controls come before the
 * preview call, so the preview is handed the edits made in the same frame.
 */
#include "ui/dialogs/guides.hpp"

#include <imgui.h>

#include "engine/session.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/margins.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/dialogs/zavedu.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

constexpr float kGuideFieldWidth = 70;

// "Number:" and "Gutter:" of one direction.
void guides_group(std::string_view language, Dialog& dialog, const char* id, std::string_view count,
                 std::string_view gutter) {
    // The padding is pushed before the table begins because a table takes its cell padding at that
    // point. The pop stands outside the if, since the push must be undone even when BeginTable
    // returns false.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3, 3));
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        rtl::label(i18n::tr(language, "Number:"));
        ImGui::TableNextColumn();
        text_field(dialog, count, kGuideFieldWidth);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        rtl::label(i18n::tr(language, "Gutter:"));
        ImGui::TableNextColumn();
        measure_field(dialog, gutter, kGuideFieldWidth);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void guides_controls(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    // The group makes the boxes and the target row count as one item, so the SameLine after
    // EndGroup puts the Preview box to the right of them all, not beside the last row.
    ImGui::BeginGroup();
    group_box(i18n::tr(language, "Rows"), [&] { guides_group(language, dialog, "cg_rows", "rows", "rowGutter"); });
    ImGui::SameLine(0, 8);
    group_box(i18n::tr(language, "Columns"),
              [&] { guides_group(language, dialog, "cg_columns", "columns", "columnGutter"); });
    ImGui::Dummy(ImVec2(1, 8));
    group_box(i18n::tr(language, "Options"), [&] {
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Fit Guides to:"));
        // Read once before either button is drawn, so both show the same state in the frame of a
        // click. A value other than "page" shows as Margins.
        const bool page = dialog.s("fitTo") == "page";
        ImGui::SameLine();
        const std::string margins_label = std::string(i18n::tr(language, "Margins")) + "##fit_margins";
        if (radio_stop(dialog, "fitTo.margins", margins_label, !page)) dialog.set_field("fitTo", Value("margins"));
        ImGui::SameLine();
        const std::string page_label = std::string(i18n::tr(language, "Page")) + "##fit_page";
        if (radio_stop(dialog, "fitTo.page", page_label, page)) dialog.set_field("fitTo", Value("page"));
        check(dialog, "removeExisting", i18n::tr(language, "Remove Existing Ruler Guides"));
    });
    ImGui::Dummy(ImVec2(1, 4));
    target_row(app, dialog, false);
    ImGui::EndGroup();
    ImGui::SameLine(0, 24);
    check(dialog, "preview", i18n::tr(language, "Preview"));
}

}  // namespace

void create_guides_dialog(DialogsApp& app, Dialog& dialog) {
    guides_controls(app, dialog);
    zavedu_dialog_preview(app.session, app.ui.language, dialog, "zavedu.createGuides", "Create Guides");
    status_line(dialog);
}

void open_create_guides(DialogsApp& app) {
    const auto in_view = canvas::current_spread_page(app.canvas_app);
    if (!in_view) return;
    const velmora_geom::units::Unit unit = layout_unit(app);
    const bool parent = in_view->spread.is_parent();
    const std::uint64_t index = in_view->spread.position();
    // The gutter is stored as text written in the layout unit, so the dialog must carry that same
    // unit below for the text to be read back correctly.
    const std::string gutter = velmora_geom::units::format_measure_prec(12, unit, 3);
    // Both counts start at zero and both gutters at the same text. On a parent spread the target
    // starts as "spread", on a document spread as "page"; the page index is stored in either case.
    Object fields{{"rows", Value(std::uint64_t{0})},
                  {"columns", Value(std::uint64_t{0})},
                  {"rowGutter", gutter},
                  {"columnGutter", gutter},
                  {"fitTo", "margins"},
                  {"removeExisting", false},
                  {"spread", Value(Object{{"kind", parent ? "parent" : "doc"}, {"index", Value(index)}})},
                  {"page", Value(std::uint64_t{in_view->page})},
                  {"target", parent ? "spread" : "page"},
                  {"where", target_description(app.session, parent, index, in_view->page)}};
    Dialog dialog = Dialog::create("createGuides", Value(std::move(fields)));
    dialog.unit = unit;
    open(app, std::move(dialog));
}

}  // namespace velmora_ui::dialogs
