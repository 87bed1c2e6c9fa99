/*
 * Text is first laid out through rtl::plain, since its measured size decides where it goes, and
 * then painted on the current window's draw list. text_at leaves the layout cursor alone, while
 * caption reserves its space and stays on the line. menu_entry keeps its popup open when chosen,
 * so the caller decides when to call close_menus.
 */
#include "ui/panels/swatches/draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ui-kit/probe.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui::panels::swatches::draw {

void text_at(std::string_view text, float size, kit::Color32 colour, float x, float cy, Align align) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const kit::GalleyPtr laid = rtl::plain(context, text, {size, kit::Family::proportional()}, colour);
    if (!laid) return;
    const float left = align == Align::Left ? x : x - laid->width();
    kit::paint(context, *ImGui::GetWindowDrawList(), *laid, left, cy - laid->height() / 2);
}

void caption(std::string_view text, float size, kit::Color32 colour) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const kit::GalleyPtr laid = rtl::plain(context, text, {size, kit::Family::proportional()}, colour);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = laid ? laid->width() : 0.0F;
    const float height = ImGui::GetFrameHeight();
    // As tall as a framed widget, so the caption lines up with a field beside it.
    ImGui::Dummy(ImVec2(width, height));
    if (laid) kit::paint(context, *ImGui::GetWindowDrawList(), *laid, at.x, at.y + (height - laid->height()) / 2);
    ImGui::SameLine();
}

bool menu_entry(std::string_view label, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const std::string shown(label);
    const bool chosen = ImGui::Selectable(shown.c_str(), false, ImGuiSelectableFlags_DontClosePopups);
    kit::probe::item(label);
    ImGui::EndDisabled();
    return chosen && enabled;
}

void close_menus() {
    // ClosePopupToLevel needs an open popup at the level given, so an empty stack is skipped.
    if (GImGui->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, true);
}

bool double_clicked() { return ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left); }

}  // namespace velmora_ui::panels::swatches::draw
