#include "ui/widgets/panel_focus.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "ui-kit/context.hpp"
#include "ui-kit/keys.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::widgets::panel_focus {
namespace {

struct Ring {
    // The panel and stop holding the focus; whether that stop still has to take the keyboard (1: ask in this
    // drawing; 2: asked, until its editor is active).
    std::string panel;
    std::uint32_t held = 0;
    int to_take = 0;
    // The panel being drawn now, and its stops so far.
    std::optional<std::string> drawing;
    std::vector<Stop> stops;
    // The panels drawn in this frame (`now`, from the frame `frame`).
    std::vector<PanelStops> now;
    int frame = -1;
    // The last frame with a click, and the last in which the click reached a stop.
    int clicked = -1;
    int claimed = -1;
};

Ring& ring() { return kit::context_value<Ring>(ImGui::GetCurrentContext(), "panel-focus"); }

// The first drawing of a frame: a click of the frame before that no stop took lets go of the focus.
void new_frame(Ring& r) {
    const int frame = ImGui::GetFrameCount();
    if (r.frame == frame) return;
    if (r.clicked == r.frame && r.claimed != r.clicked) {
        r.panel.clear();
        r.held = 0;
        r.to_take = 0;
    }
    r.now.clear();
    r.frame = frame;
}

// Whether the stop `id` of the panel being drawn holds the focus (ids are the toolkit's, unique across windows,
// so a panel shown twice has the focus in one of them).
bool holds(const Ring& r, std::uint32_t id) { return r.drawing && r.held != 0 && r.held == id; }

}  // namespace

void begin(std::string_view panel) {
    Ring& r = ring();
    new_frame(r);
    r.drawing = std::string(panel);
    r.stops.clear();
    if (ImGui::IsAnyMouseDown() && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                                    ImGui::IsMouseClicked(ImGuiMouseButton_Right)))
        r.clicked = r.frame;
    // Tab is the ring's within a panel, not the toolkit's own tabbing among text entries.
    ImGui::PushAllowKeyboardFocus(false);
}

void end() {
    Ring& r = ring();
    ImGui::PopAllowKeyboardFocus();
    if (!r.drawing) return;
    const ImGuiIO& io = ImGui::GetIO();
    const auto at = std::ranges::find(r.stops, r.held, &Stop::id);
    // Tab in a modal dialog over the panels is the dialog's.
    const bool under_modal = ImGui::GetTopMostPopupModal() != nullptr;
    const bool tab_elsewhere = under_modal || (at != r.stops.end() && at->keeps_tab && ImGui::GetActiveID() == r.held);
    if (r.held != 0 && at != r.stops.end() && !tab_elsewhere && kit::key_pressed(ImGuiKey_Tab) && !io.KeyCtrl &&
        !io.KeyAlt) {
        const int step = io.KeyShift ? -1 : 1;
        const auto count = static_cast<std::ptrdiff_t>(r.stops.size());
        const auto next = ((at - r.stops.begin() + step) % count + count) % count;
        const Stop& reached = r.stops[static_cast<std::size_t>(next)];
        // An editor holding the keyboard lets go of it for the next stop.
        if (at->editor && ImGui::GetActiveID() != 0) ImGui::ClearActiveID();
        r.held = reached.id;
        r.to_take = reached.editor ? 1 : 0;
    }
    r.now.push_back({*r.drawing, std::move(r.stops)});
    r.stops.clear();
    r.drawing.reset();
}

bool takes_keyboard(std::uint32_t id) {
    const Ring& r = ring();
    return holds(r, id) && r.to_take == 1;
}

bool drawn(std::uint32_t id, std::string_view label, bool editor, std::optional<std::array<float, 4>> box) {
    Ring& r = ring();
    // A control in a popup over the panel (a combo box's list, a menu) is the popup's, not one of the panel's stops.
    if (!r.drawing || (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup) != 0) return false;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 size = ImGui::GetItemRectSize();
    const std::array<float, 4> shown = box.value_or(std::array<float, 4>{min.x, min.y, size.x, size.y});
    r.stops.push_back({id, std::string(label), shown, editor});
    if (ImGui::IsItemActivated() || ImGui::IsItemClicked(ImGuiMouseButton_Left) ||
        ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        r.panel = *r.drawing;
        r.held = id;
        r.to_take = 0;
        r.claimed = r.frame;
    }
    if (!holds(r, id)) return false;
    if (r.to_take == 1) r.to_take = editor ? 2 : 0;
    if (r.to_take == 2 && ImGui::IsItemActive()) r.to_take = 0;
    // A text entry let go of by a click elsewhere has no keyboard to show; Tab still goes on from it.
    if (!(editor && r.to_take == 0 && !ImGui::IsItemActive())) {
        const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
        ImGui::GetWindowDrawList()->AddRect(ImVec2(shown[0] - 2, shown[1] - 2),
                                            ImVec2(shown[0] + shown[2] + 2, shown[1] + shown[3] + 2),
                                            kit::to_imgui(tokens.accent), 2.0F, 0, 2.0F);
    }
    return r.to_take == 0 && !ImGui::GetIO().WantTextInput;
}

void item(std::string_view label, bool editor, bool keeps_tab) {
    Ring& r = ring();
    if (!r.drawing || (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0) return;  // a disabled control is no stop
    const ImGuiID id = ImGui::GetItemID();
    const bool reached = holds(r, id) && r.to_take == 1;
    if (drawn(id, label, editor) && kit::key_pressed(ImGuiKey_Space, false)) ImGui::ActivateItem(id);
    if (!r.stops.empty() && r.stops.back().id == id) r.stops.back().keeps_tab = keeps_tab;
    // An entry that types Tab itself waits for Space to edit, so that Tab goes on past it.
    if (reached && editor && !keeps_tab) ImGui::ActivateItem(id);
}

bool held() {
    const Ring& r = ring();
    if (r.held == 0) return false;
    return std::ranges::any_of(r.now, [&](const PanelStops& p) {
        return std::ranges::any_of(p.stops, [&](const Stop& s) { return s.id == r.held; });
    });
}

std::vector<PanelStops> drawn_stops() { return ring().now; }

std::pair<std::string, std::uint32_t> holder() {
    const Ring& r = ring();
    return {r.panel, r.held};
}

void hold(std::string_view panel, std::uint32_t id) {
    Ring& r = ring();
    r.panel = std::string(panel);
    r.held = id;
    r.to_take = 0;
}

}  // namespace velmora_ui::widgets::panel_focus
