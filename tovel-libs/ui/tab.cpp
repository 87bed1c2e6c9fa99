// The tab widget of tab strips.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "tovel-libs/ui/access.hpp"
#include "tovel-libs/ui/tabs.hpp"
#include "tovel-libs/ui/widget_imgui.hpp"

namespace tovel_ui::tabs {
namespace {

constexpr float kTabMaxSide = 1'000'000.0F;
constexpr float kTabFocusInset = 2.0F;

// Sides must be strictly positive, and width and height are tested for finiteness apart from the
// corners because their subtraction can overflow.
bool tab_rect_usable(const layout::geometry::Rect& r) {
    const float w = r.width();
    const float h = r.height();
    return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y) &&
           std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= kTabMaxSide && h <= kTabMaxSide;
}

}  // namespace

Response Tab::show_at(ImGuiContext* ui, const layout::geometry::Rect& rect, const Paint& paint) const {
    const CurrentContext current(ui);
    ImGuiContext& g = *ui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    Response response;
    response.id = id;

    // The id is still registered, as an empty item that navigation skips, but the tab is neither
    // painted nor described, and the response reports no interaction.
    if (!tab_rect_usable(rect)) {
        const ImRect empty(0, 0, 0, 0);
        ImGui::ItemAdd(empty, id, nullptr, ImGuiItemFlags_NoNav);
        response.rect = from_imrect(empty);
        return response;
    }

    const ImRect bb(rect.min_x, rect.min_y, rect.max_x, rect.max_y);
    response.rect = rect;
    add_live_item(bb, id, sense.focusable ? ImGuiItemFlags_None : ImGuiItemFlags_NoNav);
    if (sense.click || sense.drag) {
        bool hovered = false;
        bool held = false;
        // One button serves both senses, and clicked arrives on release over the tab.
        const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease);
        response.hovered = hovered;
        response.clicked = sense.click && pressed;
        // dragged means the tab is being held, even if the pointer has not moved. drag_started
        // marks only the first such frame.
        if (sense.drag && held) {
            response.drag_started = g.ActiveIdIsJustActivated;
            response.dragged = true;
        }
    } else {
        // A tab that senses neither click nor drag reports hovering without ever becoming the
        // active item.
        response.hovered = ImGui::ItemHoverable(bb, id);
    }
    response.has_focus = sense.focusable && ImGui::GetFocusID() == id && g.NavWindow == window;
    access::describe(ui, {id, access::Role::Tab, label, std::nullopt, selected, true});

    // Runs once the response is complete, so the painter can style by hover, drag and focus, and
    // before the focus outline, which therefore lies on top.
    if (paint) paint(response, rect);

    // The outline needs room inside the inset, so a tab 4 points or less in either direction gets
    // none.
    if (response.has_focus && rect.width() > 2 * kTabFocusInset && rect.height() > 2 * kTabFocusInset) {
        const ImRect inset(bb.Min.x + kTabFocusInset, bb.Min.y + kTabFocusInset, bb.Max.x - kTabFocusInset,
                           bb.Max.y - kTabFocusInset);
        const ImVec4 nav = ImGui::GetStyleColorVec4(ImGuiCol_NavHighlight);
        // Without a stroke of its own, the tab uses the style's navigation colour. Adding 0.5
        // rounds to the nearest byte, so a channel of 0.5 becomes 128.
        const Stroke stroke =
            focus_stroke.value_or(Stroke{1.0F, Color32{static_cast<std::uint8_t>(nav.x * 255.0F + 0.5F),
                                                       static_cast<std::uint8_t>(nav.y * 255.0F + 0.5F),
                                                       static_cast<std::uint8_t>(nav.z * 255.0F + 0.5F),
                                                       static_cast<std::uint8_t>(nav.w * 255.0F + 0.5F)}});
        // Limits the stroke to half the shorter inset side: a 100 by 24 tab has a 96 by 20 inset
        // and a limit of 10. A NaN width passes through std::min and is caught by the test below.
        const float width = std::min(stroke.width, std::min(inset.GetWidth(), inset.GetHeight()) / 2);
        if (std::isfinite(width) && width > 0) {
            window->DrawList->AddRect(inset.Min, inset.Max, to_imgui_color(stroke.color), 0.0F, 0, width);
        }
    }
    return response;
}

}  // namespace tovel_ui::tabs
