/*
 * Opens the Margins and Columns dialog on the current page and draws it. The opener copies the
 * page's margins and columns into dialog fields as text in the document's unit, along with where
 * the page sits in its spread. Each draw then links the margins, shows the controls, links again
 * and hands the fields to the shared preview. No state is kept here between draws; it lives in the
 * dialog's fields, so the keys written by the opener must match those the controls read.
 */
#include "ui/dialogs/margins.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "engine/session.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/dialogs/zavedu.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

constexpr float kMarginFieldWidth = 76;

// A two-column grid of margin rows: label, measure field.
void margins_grid(std::string_view language, Dialog& dialog, const char* id, std::size_t first, bool facing) {
    // Popped after the table whether or not it was begun, whereas EndTable may be called only when
    // BeginTable returned true.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3, 3));
    // As wide as its columns, so the link and the other two rows stand beside it.
    if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX)) {
        // Shows two neighbouring rows of kMarginRows, so the calls with `first` 0 and 2 cover rows
        // 0 to 3. The two grids need different ids because they stand in the same window.
        for (std::size_t i = first; i < first + 2; ++i) {
            const MarginRow& row = kMarginRows[i];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            rtl::label(i18n::tr(language, facing ? row.facing : row.single));
            ImGui::TableNextColumn();
            measure_field(dialog, row.key, kMarginFieldWidth);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void margins_controls(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    const bool facing = margins_facing(app);

    // Groups everything but the Preview box into one item, so that SameLine after the group puts
    // the box to the right of the whole column.
    ImGui::BeginGroup();
    group_box(i18n::tr(language, "Margins"), [&] {
        margins_grid(language, dialog, "mc_margins_a", 0, facing);
        ImGui::SameLine();
        ImGui::BeginGroup();
        // Moves the link button down, so that it stands between the two margin rows rather than
        // beside the upper one.
        ImGui::Dummy(ImVec2(1, 14));
        // Read before the button is drawn, so the icon shows the state before the click. A click
        // stores the opposite, which the second link_margins call of the same draw already sees.
        const bool linked = dialog.b("link");
        if (icons::button(linked ? "link" : "link-broken", 20, linked, i18n::tr(language, "Make all settings the same"))
                .clicked)
            dialog.set_field("link", Value(!linked));
        ImGui::EndGroup();
        ImGui::SameLine();
        margins_grid(language, dialog, "mc_margins_b", 2, facing);
    });
    ImGui::Dummy(ImVec2(1, 8));
    group_box(i18n::tr(language, "Columns"), [&] {
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Number:"));
        ImGui::SameLine();
        text_field(dialog, "columns", kMarginFieldWidth);
        ImGui::SameLine(0, 28);
        rtl::label(i18n::tr(language, "Gutter:"));
        ImGui::SameLine();
        measure_field(dialog, "gutter", kMarginFieldWidth);
    });
    ImGui::Dummy(ImVec2(1, 6));
    check(dialog, "adjustZavedu", i18n::tr(language, "Adjust Zavedu"));
    ImGui::Dummy(ImVec2(1, 4));
    // The last argument is true only for a document page, since the opener stores "parent" just
    // for parent pages.
    target_row(app, dialog, dialog.fields.find("parent") == nullptr);
    ImGui::EndGroup();
    ImGui::SameLine(0, 24);
    check(dialog, "preview", i18n::tr(language, "Preview"));
}

}  // namespace

bool margins_facing(const DialogsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    return state == nullptr || state->doc->settings->facing_pages;
}

velmora_geom::units::Unit layout_unit(const DialogsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    return state != nullptr ? state->doc->settings->horizontal_units : velmora_geom::units::Unit::picas;
}

void margins_and_columns_dialog(DialogsApp& app, Dialog& dialog) {
    // Runs only while the dialog has no "link" field, as on its first draw, so a later choice by
    // the user is kept. The margins start linked when their texts are the same; "3p0" and "36pt"
    // would count as different although the lengths are equal.
    if (dialog.fields.find("link") == nullptr) {
        const std::vector<std::string> texts = margin_texts(dialog);
        const bool equal = std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return t == texts[0]; });
        dialog.set_field("link", Value(equal));
    }
    link_margins(dialog);
    margins_controls(app, dialog);
    // Called again after the controls, so that an edit or a click on the link made in this draw is
    // taken in before the preview reads the fields.
    link_margins(dialog);
    zavedu_dialog_preview(app.session, app.ui.language, dialog, "zavedu.marginsAndColumns", "Margins and Columns");
    status_line(dialog);
}

void open_margins_and_columns(DialogsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const velmora_engine::Document& doc = *state->doc;
    const velmora_geom::units::Unit unit = layout_unit(app);
    const std::size_t global = canvas::current_page(app.canvas_app).value_or(0);

    const velmora_doc::page::Page* page = nullptr;
    Object fields;
    Array spread_pages;
    if (const auto parent = canvas::current_parent_page(app.canvas_app)) {
        const auto [spread, index] = *parent;
        // Checked before the page is taken by index; if the spread or the page does not exist, no
        // dialog opens.
        if (spread >= doc.parents.size() || index >= doc.parents[spread]->pages.size()) return;
        page = &doc.parents[spread]->pages[index];
        // For a parent spread these are positions inside the spread, starting at 0. For a document
        // page they are page indices counted through the whole document.
        for (std::size_t k = 0; k < doc.parents[spread]->pages.size(); ++k) spread_pages.emplace_back(k);
        fields.insert_or_assign("target", "spread");
        fields.insert_or_assign("where", target_description(app.session, true, spread, index));
        fields.insert_or_assign("parent", Value(spread));
        fields.insert_or_assign("parentPage", Value(index));
    } else {
        std::size_t first = 0;
        // Walks the spreads until the one that holds `global`. With spreads of 1, 2 and 2 pages
        // and `global` 3, `first` goes 0, 1, 3, so the page is the first of the third spread and
        // the spread's pages are 3 and 4.
        for (const auto& spread : doc.spreads) {
            const std::size_t count = spread->pages.size();
            if (global < first + count) {
                page = &spread->pages[global - first];
                for (std::size_t k = first; k < first + count; ++k) spread_pages.emplace_back(k);
                break;
            }
            first += count;
        }
        // Reached without a page when the document has no spreads or `global` lies past the last
        // page.
        if (page == nullptr) return;
        fields.insert_or_assign("target", "page");
        fields.insert_or_assign("where", "page " + app.session.page_label(global));
    }
    const auto text = [unit](double points) { return velmora_geom::units::format_measure_prec(points, unit, 3); };
    fields.insert_or_assign("columns", Value(std::uint64_t{page->columns.count}));
    fields.insert_or_assign("gutter", text(page->columns.gutter));
    fields.insert_or_assign("marginTop", text(page->margins.top));
    fields.insert_or_assign("marginBottom", text(page->margins.bottom));
    fields.insert_or_assign("marginInside", text(page->margins.inside));
    fields.insert_or_assign("marginOutside", text(page->margins.outside));
    fields.insert_or_assign("adjustZavedu", false);
    fields.insert_or_assign("page", Value(global));
    fields.insert_or_assign("spreadPages", Value(std::move(spread_pages)));
    // This kind has no defaults in Dialog::create, so the fields its controls need are set above.
    // "link" is left out for the first draw to decide.
    Dialog dialog = Dialog::create("marginsAndColumns", Value(std::move(fields)));
    // Must be the unit the texts were written in, or a bare number would be read back as another
    // length.
    dialog.unit = unit;
    open(app, std::move(dialog));
}

}  // namespace velmora_ui::dialogs
