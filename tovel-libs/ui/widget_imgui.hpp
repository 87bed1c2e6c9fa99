// Helpers of the widgets' Dear ImGui side; included by sources only.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "tovel-libs/ui/widget.hpp"

namespace tovel_ui {

// Makes `context` current for the life of the scope.
class CurrentContext {
public:
    explicit CurrentContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    ImGuiContext* previous_;
};

inline layout::geometry::Rect from_imrect(const ImRect& r) { return {r.Min.x, r.Min.y, r.Max.x, r.Max.y}; }

// Registers an item and keeps it the active item from frame to frame while
// it is held: a drag that lasts many frames keeps its widget.
inline bool add_live_item(const ImRect& bb, ImGuiID id, ImGuiItemFlags flags = ImGuiItemFlags_None) {
    ImGui::KeepAliveID(id);
    return ImGui::ItemAdd(bb, id, nullptr, flags);
}

inline ImU32 to_imgui_color(Color32 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

}  // namespace tovel_ui
