/*
 * Reads the toolkit's last-item state, so it must run before another item is placed; `changed`
 * stays false for the caller to set.
 */
#include "ui-kit/response.hpp"

#include <imgui.h>

namespace velmora_ui::kit {

Response last_item_response(bool clicked) {
    Response response;
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    response.rect = {lo.x, lo.y, hi.x, hi.y};
    response.hovered = ImGui::IsItemHovered();
    response.pressed = ImGui::IsItemActive();
    response.clicked = clicked;
    return response;
}

}  // namespace velmora_ui::kit
