/*
 * Runs a split's divider for one frame and reports the movement asked for. After checking its
 * settings, show registers a hit area wider than the visible bar, then gathers pointer movement,
 * arrow keys and accessibility requests into one delta. The response, the accessibility
 * description and the highlight follow from that state. The delta is not applied here, and range
 * limits only the set-value request, not dragging or stepping.
 */
#include "tovel-libs/ui/layout/resize_handle.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "tovel-libs/ui/access.hpp"
#include "tovel-libs/ui/widget_imgui.hpp"

namespace tovel_ui::layout::geometry {
namespace {

constexpr float kHandleMaxMargin = 4096.0F;

bool handle_interactive(const ResizeHandle& h) {
    const Rect& r = h.rect;
    const bool rect_ok = std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) &&
                         std::isfinite(r.max_y) && r.max_x >= r.min_x && r.max_y >= r.min_y &&
                         std::isfinite(r.width()) && std::isfinite(r.height());
    // A NaN margin fails both comparisons, so it needs no separate finite test.
    const bool margin_ok = h.margin >= 0 && h.margin <= kHandleMaxMargin;
    const bool step_ok = std::isfinite(h.step) && h.step > 0;
    const bool range_ok = !h.range || (std::isfinite(h.range->first) && std::isfinite(h.range->second) &&
                                       h.range->first <= h.range->second);
    return rect_ok && margin_ok && step_ok && range_ok;
}

}  // namespace

ResizeHandle::Shown ResizeHandle::show(ImGuiContext* ui) const {
    const CurrentContext current(ui);
    ImGuiContext& g = *ui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const bool horizontal = axis == SplitAxis::Horizontal;
    Shown out;
    out.response.id = id;

    // Unusable settings still register an empty item under the same id and describe it, but no
    // input is read and delta stays 0.
    if (!handle_interactive(*this)) {
        const ImRect empty(rect.min_x, rect.min_y, rect.min_x, rect.min_y);
        ImGui::ItemAdd(empty, id, nullptr, ImGuiItemFlags_NoNav);
        out.response.rect = from_imrect(empty);
        out.response.hovered = ImGui::IsItemHovered();
        access::describe(ui, {id, access::Role::Control, label, std::nullopt, std::nullopt});
        return out;
    }

    // The margin widens the hit area only across the divider. The highlight is drawn from rect, so
    // the extra area stays invisible.
    ImRect hit(rect.min_x, rect.min_y, rect.max_x, rect.max_y);
    if (horizontal) {
        hit.Min.x -= margin;
        hit.Max.x += margin;
    } else {
        hit.Min.y -= margin;
        hit.Max.y += margin;
    }
    out.response.rect = from_imrect(hit);
    add_live_item(hit, id);
    bool hovered = false;
    bool held = false;
    // PressedOnClick reports the press when the button goes down, so clicked is set at the start
    // of a drag and not on release.
    const bool pressed = ImGui::ButtonBehavior(hit, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    // True only in the frame the hold begins. Taking focus then lets the arrow keys carry on after
    // a drag.
    if (held && g.ActiveIdIsJustActivated) {
        ImGui::SetFocusID(id, window);
        out.response.drag_started = true;
    }

    double delta = 0;
    if (held) delta += horizontal ? g.IO.MouseDelta.x : g.IO.MouseDelta.y;

    const bool focused = ImGui::GetFocusID() == id && g.NavWindow == window;
    if (focused) {
        const bool own_dir = horizontal ? (g.NavMoveDir == ImGuiDir_Left || g.NavMoveDir == ImGuiDir_Right)
                                        : (g.NavMoveDir == ImGuiDir_Up || g.NavMoveDir == ImGuiDir_Down);
        // Arrows along the divider's direction of travel would otherwise also move keyboard focus
        // away. Arrows in the other direction keep navigating.
        if ((g.NavMoveSubmitted || g.NavMoveScoringItems) && own_dir) ImGui::NavMoveRequestCancel();
        const ImGuiIO& io = g.IO;
        if (!io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper) {
            const ImGuiKey less = horizontal ? ImGuiKey_LeftArrow : ImGuiKey_UpArrow;
            const ImGuiKey more = horizontal ? ImGuiKey_RightArrow : ImGuiKey_DownArrow;
            // IsKeyPressedMap repeats by default, so a held arrow keeps stepping.
            if (ImGui::IsKeyPressedMap(less)) delta -= step;
            if (ImGui::IsKeyPressedMap(more)) delta += step;
        }
    }

    for (const access::Request& r : access::take_requests(ui, id)) {
        switch (r.act) {
            case access::Act::Increment: delta += step; break;
            case access::Act::Decrement: delta -= step; break;
            case access::Act::SetValue:
                // Assigns rather than adds, replacing movement gathered so far this frame, while
                // later requests still add to it. With a range of 50 to 240 and a current value of
                // 120, a request for 300 is clamped to 240 and gives a delta of 120.
                if (range && r.value && std::isfinite(*r.value)) {
                    delta = std::clamp(*r.value, static_cast<double>(range->first),
                                       static_cast<double>(range->second)) -
                            static_cast<double>(value);
                }
                break;
        }
    }
    out.delta = static_cast<float>(delta);
    // Large steps can add up to more than a float holds, and such a sum counts as no movement.
    if (!std::isfinite(out.delta)) out.delta = 0;

    out.response.hovered = hovered;
    out.response.clicked = pressed;
    out.response.dragged = held;
    out.response.has_focus = focused;
    out.response.changed = out.delta != 0;

    if (range) access::describe(ui, {id, access::Role::Slider, label, static_cast<double>(value), std::nullopt});
    else access::describe(ui, {id, access::Role::Control, label, std::nullopt, std::nullopt});

    // Held wins over focused, and focused over hovered. At rest nothing is painted.
    const Color32* fill = held ? &active_color : focused ? &focus_color : hovered ? &hover_color : nullptr;
    if (fill != nullptr) {
        window->DrawList->AddRectFilled(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y),
                                        to_imgui_color(*fill));
    }
    // Testing held as well keeps the resize cursor when a drag runs ahead of the hit area.
    if (hovered || held) ImGui::SetMouseCursor(horizontal ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    return out;
}

}  // namespace tovel_ui::layout::geometry
