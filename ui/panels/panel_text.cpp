/*
 * Lays out, paints and reserves the space of one label per call, keeping no state between calls.
 */
#include "ui/panels/panel_text.hpp"

#include <imgui.h>

#include <cmath>

#include "ui-kit/probe.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui::panels {

kit::Rect panel_label(std::string_view text, float size, kit::Color32 colour, std::string_view id, bool italics) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    kit::TextFormat format;
    format.font = {size, kit::Family::proportional()};
    format.color = colour;
    format.italics = italics;
    const kit::GalleyPtr laid_out = rtl::zavedu(context, kit::LayoutJob::single(std::string(text), format, INFINITY));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = laid_out ? laid_out->width() : 0.0F;
    // At least `size` tall, so a label without a layout still takes a line: a 9-high layout at
    // size 12 takes 12.
    const float height = laid_out ? std::max(laid_out->height(), size) : size;
    if (laid_out) kit::paint(context, *ImGui::GetWindowDrawList(), *laid_out, at.x, at.y);
    // Painting into the draw list does not move the cursor; this item does. It is at least 1 wide,
    // while `rect` keeps the measured width, even 0.
    ImGui::Dummy(ImVec2(std::max(width, 1.0F), height));
    const kit::Rect rect{at.x, at.y, at.x + width, at.y + height};
    if (!id.empty()) kit::probe::item_rect(id, rect, text);
    return rect;
}

}  // namespace velmora_ui::panels
