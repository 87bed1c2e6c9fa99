#include "ui/modal_drag.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "ui-kit/context.hpp"
#include "ui-kit/cursor.hpp"

namespace velmora_ui::modal_drag {
namespace {

constexpr float kModalVisibleWidth = 100;
constexpr ImU32 kModalBackdrop = IM_COL32(0, 0, 0, 100);

struct ModalPlacements {
    std::unordered_map<std::uint32_t, Placement> by_id;
};

// Places the next window at the centre of `content` plus the drag's offset.
void centre_next(const kit::Rect& content, std::array<float, 2> offset, std::array<float, 2> size);

}  // namespace

Placement& placement(ImGuiContext* context, std::uint32_t id) {
    return kit::context_value<ModalPlacements>(context, "modal-placements").by_id[id];
}

std::uint32_t placement_id(std::string_view area, std::string_view kind) {
    const ImGuiID area_id = ImHashStr(area.data(), area.size(), 0);
    return ImHashStr(kind.data(), kind.size(), area_id);
}

std::array<float, 2> settle(Placement& p, std::uint64_t pass, std::array<float, 2> size, const kit::Rect& c) {
    const std::uint64_t next =
        p.last_pass == std::numeric_limits<std::uint64_t>::max() ? p.last_pass : p.last_pass + 1;
    if (next < pass || c.width() != p.content_size[0] || c.height() != p.content_size[1]) {
        p = Placement{};
        p.content_size = {c.width(), c.height()};
        p.last_pass = pass;
        return p.offset;
    }
    p.last_pass = pass;
    const bool measured = size[0] > 0 && size[1] > 0;
    if (!measured || (p.offset[0] == 0 && p.offset[1] == 0)) return p.offset;
    const float w = size[0];
    const float h = size[1];
    const float natural_x = p.top_left ? (*p.top_left)[0] : (c.min_x + c.max_x) / 2 - w / 2;
    const float natural_y = p.top_left ? (*p.top_left)[1] : (c.min_y + c.max_y) / 2 - h / 2;
    const float mx = std::min(w, kModalVisibleWidth);
    const float my = std::min(h, p.title_bottom);
    const float upper_x = c.max_x - mx - natural_x;
    const float upper_y = c.max_y - my - natural_y;
    const float lower_x = c.min_x + mx - w - natural_x;
    const float lower_y = c.min_y - natural_y;
    p.offset[0] = std::max(std::min(p.offset[0], upper_x), lower_x);
    p.offset[1] = std::max(std::min(p.offset[1], upper_y), lower_y);
    return p.offset;
}

std::optional<std::array<float, 2>> corner(Placement& p, std::array<float, 2> size, const kit::Rect& c) {
    const bool measured = size[0] > 0 && size[1] > 0;
    const bool resized = size != p.last_size;
    if (measured && !p.top_left && !resized)
        p.top_left = std::array<float, 2>{(c.min_x + c.max_x) / 2 - size[0] / 2, (c.min_y + c.max_y) / 2 - size[1] / 2};
    if (measured) p.last_size = size;
    if (!p.top_left || !measured || !resized) return p.top_left;
    // Grown past the window's right or bottom edge: back inside as far as it fits, and no further (where the
    // user has dragged it is kept while its size stays).
    std::array<float, 2>& at = *p.top_left;
    at[0] = std::max(std::min(at[0] + p.offset[0], c.max_x - size[0]), c.min_x) - p.offset[0];
    at[1] = std::max(std::min(at[1] + p.offset[1], c.max_y - size[1]), c.min_y) - p.offset[1];
    return p.top_left;
}

void modal(ImGuiContext* context, std::string_view area, std::uint32_t id) {
    ImGuiContext& g = *context;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const kit::Rect content{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkPos.x + viewport->WorkSize.x,
                            viewport->WorkPos.y + viewport->WorkSize.y};
    std::array<float, 2> size{};
    const std::string name(area);
    if (ImGuiWindow* window = ImGui::FindWindowByName(name.c_str()); window != nullptr && window->WasActive)
        size = {window->Size.x, window->Size.y};
    Placement& p = placement(context, id);
    const std::array<float, 2> offset = settle(p, static_cast<std::uint64_t>(g.FrameCount), size, content);
    if (const auto at = corner(p, size, content)) {
        ImGui::SetNextWindowPos(ImVec2((*at)[0] + offset[0], (*at)[1] + offset[1]), ImGuiCond_Always);
    } else {
        centre_next(content, offset, size);
    }
    // The backdrop is drawn when the frame is rendered, from the style of that moment, at once in full
    // (Dear ImGui would fade it in over the first frames).
    g.Style.Colors[ImGuiCol_ModalWindowDimBg] = ImGui::ColorConvertU32ToFloat4(kModalBackdrop);
    g.DimBgRatio = 1.0F;
}

namespace {

void centre_next(const kit::Rect& content, std::array<float, 2> offset, std::array<float, 2> size) {
    ImVec2 anchor((content.min_x + content.max_x) / 2 + offset[0], (content.min_y + content.max_y) / 2 + offset[1]);
    if (offset[0] == 0 && offset[1] == 0 && size[0] > 0) {
        // Centred: kept on the screen as the toolkit keeps windows (its top-left corner inside).
        anchor.x = std::max(anchor.x, content.min_x + size[0] / 2);
        anchor.y = std::max(anchor.y, content.min_y + size[1] / 2);
    }
    ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, ImVec2(0.5F, 0.5F));
}

}  // namespace

void title_drag(std::uint32_t id, const kit::Rect& strip) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The strip's widget: "title_drag" under the placement id, clickable where the region's clip allows.
    ImRect bb(ImVec2(strip.min_x, strip.min_y), ImVec2(strip.max_x, strip.max_y));
    bb.ClipWithFull(window->ClipRect);
    // The strip is no content: the layout's cursor and extent stay as they were (an auto-sized modal would grow).
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 extent = window->DC.CursorMaxPos;
    const ImVec2 previous_line = window->DC.CursorPosPrevLine;
    ImGui::SetCursorScreenPos(bb.Min);
    ImGui::PushOverrideID(id);
    ImGui::InvisibleButton("title_drag", ImVec2(std::max(bb.GetWidth(), 1.0F), std::max(bb.GetHeight(), 1.0F)));
    ImGui::PopID();
    const bool held = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    ImGui::SetCursorScreenPos(cursor);
    window->DC.CursorMaxPos = extent;
    window->DC.CursorPosPrevLine = previous_line;
    const ImVec2 movement = held ? ImGui::GetIO().MouseDelta : ImVec2(0, 0);
    const float top = window->Pos.y;
    Placement& p = placement(context, id);
    p.offset[0] += movement.x;
    p.offset[1] += movement.y;
    p.title_bottom = std::max(0.0F, strip.max_y - top);
    if (held) {
        kit::request_cursor(context, kit::CursorShape::Grabbing);
    } else if (hovered) {
        kit::request_cursor(context, kit::CursorShape::Grab);
    }
}

}  // namespace velmora_ui::modal_drag
