// The control bar's frame: its strip under the application bar, the
// sideways-scrolling row, the choice of the control set and the pieces the
// three sets share.
#include "ui/chrome/control_bar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::chrome {
namespace {

// The slot is wider than the line in it, which leaves about 4 points of air on each side.
constexpr float kVsepWidth = 9.0F;
constexpr float kVsepHeight = 46.0F;
constexpr float kBarLabelSize = 11.0F;
constexpr float kBarLabelHeight = 21.0F;
// Points the row moves per notch of the wheel.
constexpr float kBarWheelStep = 40.0F;

// The wheel moves the row sideways, a vertical wheel too: the row has no other direction.
void control_bar_wheel() {
    // Child windows count as part of the row, so the wheel also works while the pointer is over a
    // child nested in it.
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) return;
    const ImGuiIO& io = ImGui::GetIO();
    // A horizontal wheel wins when both report movement in the same frame; the two are not added
    // up.
    const float notches = io.MouseWheelH != 0 ? io.MouseWheelH : io.MouseWheel;
    if (notches == 0) return;
    // A positive notch moves back towards the start: from 100 one notch leads to 60, and from 20
    // it would lead to -20, which the clamp turns into 0.
    ImGui::SetScrollX(std::clamp(ImGui::GetScrollX() - notches * kBarWheelStep, 0.0F, ImGui::GetScrollMaxX()));
}

}  // namespace

// The order of the tests decides: with the page tool a text selection does not matter, while with
// another tool it brings up the text controls. An empty tool name falls through to the same rules.
ControlSet control_set(std::string_view tool, bool text_selected) {
    if (tool == "page") return ControlSet::Page;
    if (tool == "type" || tool == "verticalType" || text_selected) return ControlSet::Text;
    return ControlSet::Object;
}

// Without an active document it returns before the strip is taken, so the region is left as it
// was. Once the strip is taken it is painted even if there is no room for the row inside it.
void control_bar(ChromeApp& app, UiRegion& region) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const WindowRect strip = region.take_top(kControlBarHeight);
    const kit::Rect bar{strip.min_x, strip.min_y, strip.max_x, strip.max_y};
    paint::fill(bar, tokens.panel);
    paint::outline(bar, tokens.divider);
    kit::probe::item_rect("control_bar", bar);
    const kit::Rect inner{bar.min_x + kControlBarMarginX, bar.min_y + kControlBarMarginTop,
                          bar.max_x - kControlBarMarginX, bar.max_y - kControlBarMarginBottom};
    // BeginChild reads a zero or negative size as a share of the remaining space, so a bar too
    // small for its margins has to stop here.
    if (inner.width() <= 0 || inner.height() <= 0) return;

    const std::string tool = app.session.tool ? app.session.tool->id() : std::string();
    const ControlSet set = control_set(tool, state->selection.text.has_value());

    // A thin scroll bar over the row that thickens while the pointer is on it.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The key and the storage belong to the surrounding window and are fetched before the child
    // begins. The scroll bar's size must be pushed before BeginChild, yet hovering is only known
    // inside the child, so the thickness follows the pointer one frame late.
    const ImGuiID hover_key = ImGui::GetID("control_bar_hovered");
    const bool was_hovered = storage->GetBool(hover_key, false);
    ImGui::SetCursorScreenPos(ImVec2(inner.min_x, inner.min_y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, was_hovered ? 6.0F : 2.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, 12.0F);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, ImVec4(0, 0, 0, 0));
    // ImGui's own wheel scrolling is switched off for the child because control_bar_wheel moves
    // the row itself.
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse;
    if (ImGui::BeginChild("control_bar_scroll", ImVec2(inner.width(), inner.height()), false, flags)) {
        control_bar_wheel();
        ImGui::BeginGroup();
        switch (set) {
            case ControlSet::Page: control_page(app); break;
            case ControlSet::Text: control_text(app); break;
            case ControlSet::Object: control_object(app); break;
        }
        ImGui::EndGroup();
    }
    // This has to run before EndChild, as it asks about the current window. EndChild and the pops
    // then run even when BeginChild returned false, which ImGui requires.
    storage->SetBool(hover_key, ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows));
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

// It only fills its own slot; the caller puts SameLine before and after it to stay on the row. The
// line is inset by 4 at both ends, so 38 of the 46 points are drawn.
void vsep() {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::Dummy(ImVec2(kVsepWidth, kVsepHeight));
    const kit::Rect slot = paint::item_rect();
    paint::vline((slot.min_x + slot.max_x) / 2, slot.min_y + 4, slot.max_y - 4, tokens.divider);
}

void icon_caption(std::string_view icon, std::string_view text) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    // The empty item gives the icon a place in the layout and something to hover, as painting
    // alone would offer neither.
    ImGui::Dummy(ImVec2(16, 16));
    const kit::Rect slot = paint::item_rect();
    icons::paint(*ImGui::GetWindowDrawList(), slot, icon, tokens.icon);
    if (ImGui::IsItemHovered()) paint::tooltip(text);
}

// The text is laid out at the same size as in bar_label so that the widths match; the colour has
// no bearing on the width.
float bar_label_width(std::string_view text) {
    return paint::width_of(paint::line(text, paint::proportional(kBarLabelSize), kit::Color32{}));
}

// The field callback runs during this call, inside the pushed ID and group. Its index goes row by
// row, so 1 is the width and 2 is Y, and callers must order their own tables the same way.
void xywh_grid(std::string_view language, const char* id, const std::function<void(int)>& field) {
    ImGui::PushID(id);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    ImGui::BeginGroup();
    const std::string_view labels[4] = {i18n::tr(language, "X:"), i18n::tr(language, "W:"), i18n::tr(language, "Y:"),
                                        i18n::tr(language, "H:")};
    // Each column takes the wider of its two labels: if "X:" measures 9 and "Y:" 10, both get 10
    // and the fields below each other line up.
    const float first_column = std::max(bar_label_width(labels[0]), bar_label_width(labels[2]));
    const float third_column = std::max(bar_label_width(labels[1]), bar_label_width(labels[3]));
    for (int k = 0; k < 4; ++k) {
        bar_label(labels[k], k % 2 == 0 ? first_column : third_column);
        ImGui::SameLine();
        field(k);
        // Only the even cells are followed by another on the same line, which breaks the row after
        // W.
        if (k % 2 == 0) ImGui::SameLine();
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void bar_label(std::string_view text, float width) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const kit::GalleyPtr laid = paint::line(text, paint::proportional(kBarLabelSize), tokens.text);
    // The larger width wins, so a long translation widens the cell instead of being cut off.
    ImGui::Dummy(ImVec2(std::max(width, paint::width_of(laid)), kBarLabelHeight));
    const kit::Rect cell = paint::item_rect();
    paint::text_left(laid, cell.min_x, (cell.min_y + cell.max_y) / 2);
}

}  // namespace velmora_ui::chrome
