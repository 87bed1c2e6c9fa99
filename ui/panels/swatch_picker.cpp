// The swatch drop-down: a chip-and-chevron button, the popup list of the
// document's swatches, and the list's rows.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui-kit/response.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/icons.hpp"
#include "ui/panels/panels.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels {
namespace {

using base::json::Object;
using base::json::Value;
using kit::Color32;

constexpr float kSwatchNameSize = 12.5F;
// The name's left edge in a row, and the room kept after it.
constexpr float kSwatchNameLeft = 28;
constexpr float kSwatchNameAfter = 10;
// Painted in place of the chip when the picker has no current swatch name.
constexpr Color32 kPickerNoSwatchGrey = Color32::rgb(0xA0A0A0);

kit::FontId swatch_name_font() { return {kSwatchNameSize, kit::Family::proportional()}; }

// The room a vertical scroll bar takes beside the list's rows.
float swatch_scroll_bar_full() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The sum is used twice and has to agree: swatch_list_width adds it to the content, and
    // swatch_list takes it off again to get the row width, so a scroll bar doesn't cover the rows.
    return style.ScrollbarSize + style.WindowPadding.x + style.ItemSpacing.x;
}

}  // namespace

// The arguments of the pick's command. With key "fill" and name "Red" this gives {"fill": "Red"},
// or {"attrs": {"fill": "Red"}} when in_attrs is set.
Value SwatchPick::params(std::string_view name) const {
    Object inner{{std::string(key), std::string(name)}};
    if (!in_attrs) return inner;
    return Object{{"attrs", std::move(inner)}};
}

// Lays out each name in the rows' own font to find the widest. A widest name of 100 makes 100 + 28
// + 10 = 138, plus the scroll bar's room, then held between the list's two limits. Without
// swatches the content is just the 38 of margins.
float swatch_list_width(const velmora_doc::Document& doc) {
    float widest = 0;
    bool any = false;
    for (const auto& swatch : *doc.swatches) {
        const kit::GalleyPtr laid =
            rtl::plain(ImGui::GetCurrentContext(), swatch.name, swatch_name_font(), Color32::rgb(0xFFFFFF));
        const float w = laid ? laid->width() : 0.0F;
        // A NaN width would spoil the maximum and then the clamp, so that name is left out of the
        // measure.
        if (std::isnan(w)) continue;
        widest = any ? std::max(widest, w) : w;
        any = true;
    }
    const float content = widest + kSwatchNameLeft + kSwatchNameAfter;
    return std::clamp(swatch_scroll_bar_full() + content, kSwatchListMinWidth, kSwatchListMaxWidth);
}

bool swatch_menu_row(const velmora_doc::Document& doc, std::string_view name, std::string_view current, float width) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    // The name is the row's ImGui ID, as the button label is the same in each row; two rows of one
    // name in a list would share an ID.
    ImGui::PushID(name.data(), name.data() + name.size());
    // ImGui asserts on an invisible button of zero size, hence the floor of 1.
    const bool clicked = ImGui::InvisibleButton("##row", ImVec2(std::max(width, 1.0F), kSwatchRowHeight));
    ImGui::PopID();
    const kit::Response row = kit::last_item_response(clicked);
    // An empty current means nothing is picked, so it marks no row.
    const bool is_current = !current.empty() && name == current;
    kit::probe::item(name, {}, is_current);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const kit::Rect& r = row.rect;
    // Hover wins over the current mark, and the name turns white below to go with the stronger
    // fill.
    if (row.hovered) {
        draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.selection));
    } else if (is_current) {
        draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.selection_soft));
    }
    const kit::Rect chip{r.min_x + 4, r.min_y + 3, r.min_x + 20, r.min_y + 19};
    widgets::paint_chip(draw, chip, widgets::swatch_colors(doc, name, 1.0F));
    const kit::GalleyPtr text = rtl::plain(ImGui::GetCurrentContext(), name, swatch_name_font(),
                                           row.hovered ? Color32::rgb(0xFFFFFF) : tokens.text);
    if (text) {
        // A long name is cut at the row's edge. The max keeps the clip rectangle from turning
        // inside out when the row is narrower than 4.
        draw.PushClipRect(ImVec2(r.min_x + 2, r.min_y), ImVec2(std::max(r.min_x + 2, r.max_x - 2), r.max_y), true);
        // The text's middle sits 11 below the row's top, level with the chip, which spans 3 to 19.
        kit::paint(ImGui::GetCurrentContext(), draw, *text, r.min_x + kSwatchNameLeft, r.min_y + 11 - text->height() / 2);
        draw.PopClipRect();
    }
    return clicked;
}

// Must be called inside an open popup, which a pick closes. Returns a copy of the picked name, or
// nothing in a frame without a click.
std::optional<std::string> swatch_list(const velmora_doc::Document& doc, std::string_view current) {
    const float width = swatch_list_width(doc);
    const float row_width = width - swatch_scroll_bar_full();
    const auto& swatches = *doc.swatches;
    const float content = kSwatchRowHeight * static_cast<float>(swatches.size());
    std::optional<std::string> picked;
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    // With no vertical gap the rows take exactly kSwatchRowHeight apiece, which the content height
    // above relies on.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0));
    if (ImGui::BeginChild("swatch-list", ImVec2(width, std::min(content, kSwatchListMaxHeight)), false)) {
        for (const auto& swatch : swatches) {
            if (swatch_menu_row(doc, swatch.name, current, row_width)) {
                picked = swatch.name;
                ImGui::CloseCurrentPopup();
            }
        }
    }
    // ImGui needs EndChild even when BeginChild returned false.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    return picked;
}

void swatch_picker(PanelsApp& app, std::string_view id, std::optional<std::string_view> current,
                   const SwatchPick& pick) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // The frame's own hold on the snapshot: a pick's command replaces it.
    const base::Shared<velmora_doc::Document> doc = state->doc;
    const std::string_view name = current.value_or(std::string_view());
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());

    // Keeps the button and the popup of one picker apart from those of another in the same window.
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("##picker", ImVec2(kPickerWidth, kPickerHeight));
    const kit::Response button = kit::last_item_response(clicked);
    kit::probe::item(id, name);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const kit::Rect& r = button.rect;
    const kit::Rect chip{r.min_x, r.min_y, r.min_x + 18, r.min_y + 18};
    if (name.empty()) {
        draw.AddRectFilled(ImVec2(chip.min_x, chip.min_y), ImVec2(chip.max_x, chip.max_y),
                           kit::to_imgui(kPickerNoSwatchGrey));
    } else {
        widgets::paint_chip(draw, chip, widgets::swatch_colors(*doc, name, 1.0F));
    }
    icons::paint(draw, {r.min_x + 18, r.min_y + 3, r.min_x + 30, r.min_y + 15}, "chevron-down", tokens.icon);

    // The popup's ID is taken inside the pushed ID, and opening and beginning must use this same
    // value.
    const ImGuiID popup = ImGui::GetID("swatch-popup");
    if (clicked) ImGui::OpenPopupEx(popup);
    std::optional<std::string> picked;
    // Opens the list right under the button. When the popup is closed, BeginPopupEx drops this
    // position, so it doesn't reach a later window.
    ImGui::SetNextWindowPos(ImVec2(r.min_x, r.max_y));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        picked = swatch_list(*doc, name);
        ImGui::EndPopup();
    }
    ImGui::PopID();
    // The command waits until the popup and the ID scope are closed, so it can't disturb the list
    // while its rows are still being drawn.
    if (picked) (void)app.run(pick.command, pick.params(*picked));
}

}  // namespace velmora_ui::panels
