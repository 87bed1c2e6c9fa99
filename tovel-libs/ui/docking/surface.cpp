#include "tovel-libs/ui/docking/surface.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "tovel-libs/ui/context.hpp"

namespace tovel_ui::docking::surface {
namespace {

// The frame's registered widgets, with a set for the no-repeat rule.
struct SurfaceInteractions {
    std::vector<std::uint32_t> ids;
    std::unordered_set<std::uint32_t> seen;
};

template <class T>
std::optional<T>& surface_slot(ImGuiContext* context, const std::string& id) {
    return context_value<std::optional<T>>(context, id);
}

bool surface_key_pressed(ImGuiKey key) {
    const int index = ImGui::GetIO().KeyMap[key];
    return index >= 0 && ImGui::IsKeyPressed(index, false);
}

}  // namespace

bool FrameInput::consume(Key key) {
    auto found = std::find(presses.begin(), presses.end(), KeyPress{key, false});
    if (found == presses.end()) return false;
    presses.erase(found);
    return true;
}

FrameInput FrameInput::of(ImGuiContext* context) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    const ImGuiIO& io = ImGui::GetIO();
    FrameInput input;
    if (ImGui::IsMousePosValid(&io.MousePos)) input.pointer = Point{io.MousePos.x, io.MousePos.y};
    input.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
    input.primary_down = io.MouseDown[0];
    input.primary_released = io.MouseReleased[0];
    const bool modified = io.KeyShift || io.KeyCtrl || io.KeyAlt || io.KeySuper;
    const std::pair<ImGuiKey, Key> keys[] = {{ImGuiKey_Escape, Key::Escape},
                                             {ImGuiKey_LeftArrow, Key::Left},
                                             {ImGuiKey_RightArrow, Key::Right},
                                             {ImGuiKey_UpArrow, Key::Up},
                                             {ImGuiKey_DownArrow, Key::Down}};
    for (const auto& [toolkit_key, key] : keys)
        if (surface_key_pressed(toolkit_key)) input.presses.push_back({key, modified});
    ImGui::SetCurrentContext(previous);
    return input;
}

std::string drag_id(std::string_view surface) { return std::string(surface) + "/drag"; }
std::string group_drag_id(std::string_view surface) { return std::string(surface) + "/group-drag"; }
std::string interactions_id(std::string_view surface) { return std::string(surface) + "/owned-interactions"; }

void begin_drag(ImGuiContext* context, std::string_view surface, Drag drag) {
    surface_slot<Drag>(context, drag_id(surface)) = std::move(drag);
}

std::optional<Drag> current_drag(ImGuiContext* context, std::string_view surface) {
    return surface_slot<Drag>(context, drag_id(surface));
}

bool cancel_drag(ImGuiContext* context, std::string_view surface) {
    return std::exchange(surface_slot<Drag>(context, drag_id(surface)), std::nullopt).has_value();
}

DragStep finish_drag(ImGuiContext* context, std::string_view surface, FrameInput& input) {
    std::optional<Drag>& slot = surface_slot<Drag>(context, drag_id(surface));
    if (!slot) return {};
    if (input.pointer) slot->current = *input.pointer;
    if (input.consume(Key::Escape)) return {DragStep::Kind::Cancelled, std::exchange(slot, std::nullopt)};
    if (input.primary_released) return {DragStep::Kind::Dropped, std::exchange(slot, std::nullopt)};
    return {DragStep::Kind::Moving, slot};
}

void begin_group_drag(ImGuiContext* context, std::string_view surface, GroupDrag drag) {
    surface_slot<GroupDrag>(context, group_drag_id(surface)) = std::move(drag);
}

std::optional<GroupDrag> current_group_drag(ImGuiContext* context, std::string_view surface) {
    return surface_slot<GroupDrag>(context, group_drag_id(surface));
}

std::optional<GroupDrag> group_drag_step(ImGuiContext* context, std::string_view surface, FrameInput& input) {
    std::optional<GroupDrag>& slot = surface_slot<GroupDrag>(context, group_drag_id(surface));
    if (!slot) return std::nullopt;
    if (input.consume(Key::Escape)) return std::exchange(slot, std::nullopt);
    slot->min[0] += input.pointer_delta[0];
    slot->min[1] += input.pointer_delta[1];
    if (!input.primary_down) return std::exchange(slot, std::nullopt);
    return slot;
}

std::string layer_name(const model::Floating& window) {
    return window.panels.empty() ? std::string() : "floating" + window.panels.front();
}

std::vector<std::size_t> drawing_order(
    const std::vector<model::Floating>& windows,
    const std::function<std::optional<std::size_t>(std::string_view layer)>& layer_index) {
    std::vector<std::pair<std::size_t, std::size_t>> keyed;
    keyed.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::optional<std::size_t> index;
        if (!windows[i].panels.empty()) index = layer_index(layer_name(windows[i]));
        keyed.emplace_back(index.value_or(std::numeric_limits<std::size_t>::max()), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [key, i] : keyed) order.push_back(i);
    return order;
}

std::optional<std::size_t> toolkit_layer_index(ImGuiContext* context, std::string_view layer) {
    if (context == nullptr) return std::nullopt;
    const ImVector<ImGuiWindow*>& windows = context->Windows;  // back to front
    for (int i = 0; i < windows.Size; ++i)
        if (std::string_view(windows[i]->Name) == layer) return static_cast<std::size_t>(i);
    return std::nullopt;
}

std::string tab_id(std::string_view panel) { return "tab" + std::string(panel); }

std::optional<std::string> show_floating_panel(ImGuiContext* context, const model::Floating& window,
                                               std::string_view panel) {
    if (window.panels.empty() || context == nullptr) return std::nullopt;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    const bool held = std::find(window.panels.begin(), window.panels.end(), panel) != window.panels.end();
    const std::string tab = tab_id(held ? panel : std::string_view(window.panels.front()));
    ImGuiWindow* shown = ImGui::FindWindowByName(layer_name(window).c_str());
    if (shown != nullptr) {
        ImGui::BringWindowToDisplayFront(shown);
        ImGui::SetFocusID(shown->GetID(tab.c_str()), shown);
    }
    ImGui::SetCurrentContext(previous);
    return tab;
}

void keyboard_resize(model::FloatRect& rect, FrameInput& input) {
    while (input.consume(Key::Left)) rect[2] -= kKeyboardResizeStep;
    while (input.consume(Key::Right)) rect[2] += kKeyboardResizeStep;
    while (input.consume(Key::Up)) rect[3] -= kKeyboardResizeStep;
    while (input.consume(Key::Down)) rect[3] += kKeyboardResizeStep;
}

void begin_frame(ImGuiContext* context, std::string_view surface) {
    context_value<SurfaceInteractions>(context, interactions_id(surface)) = {};
}

void register_interaction(ImGuiContext* context, std::string_view surface, std::uint32_t id) {
    auto& list = context_value<SurfaceInteractions>(context, interactions_id(surface));
    if (list.ids.size() >= kMostInteractions || !list.seen.insert(id).second) return;
    list.ids.push_back(id);
}

const std::vector<std::uint32_t>& interactions(ImGuiContext* context, std::string_view surface) {
    return context_value<SurfaceInteractions>(context, interactions_id(surface)).ids;
}

float tab_menu_height(float content_height) { return std::clamp(content_height, 0.0F, kTabMenuMostHeight); }

}  // namespace tovel_ui::docking::surface
