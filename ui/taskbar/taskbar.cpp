// The task bar's placement, its floating area, the grip, the More menu and
// the separator.
#include "ui/taskbar/taskbar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui-kit/cursor.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/panels.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/taskbar/taskbar_app.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::taskbar {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

constexpr float kTaskbarItemGap = 6.0F;
// The window itself has no padding, so `show` adds this space by hand after the row's first,
// zero-width item.
constexpr float kTaskbarPadLeft = 4.0F;
constexpr float kTaskbarPadRight = 8.0F;
constexpr float kTaskbarGripWidth = 12.0F;
constexpr float kTaskbarGripHeight = 20.0F;

// Coordinates go into commands as JSON numbers; one that is not finite becomes an empty Value
// instead.
Value taskbar_number(float v) { return std::isfinite(v) ? Value(static_cast<double>(v)) : Value(); }

Value taskbar_point(float x, float y) { return Value(Array{taskbar_number(x), taskbar_number(y)}); }

// Whether the pointer is over a window floating above the one the canvas is
// drawn in (a popup, a menu, a tooltip, a panel, the bar itself).
bool taskbar_pointer_over_floating() {
    // Must be called before the bar's own `Begin`, while the current window is still the canvas's.
    // Root windows are compared, so a child window of the canvas's host does not count as
    // floating.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.HoveredWindow == nullptr) return false;
    const ImGuiWindow* host = ImGui::GetCurrentWindowRead();
    return host == nullptr || g.HoveredWindow->RootWindow != host->RootWindow;
}

// A shadow under the bar, offset by 2 down: a few translucent, growing rounded rectangles.
void taskbar_shadow(ImDrawList& draw, const ImVec2& lo, const ImVec2& hi) {
    // The layers overlap, so the shadow is darkest next to the bar. From the outside in, i = 4, 3,
    // 2, 1 grows by 8, 6, 4, 2 with an alpha of 8, 16, 24, 32.
    constexpr int kLayers = 4;
    for (int i = kLayers; i >= 1; --i) {
        const float grow = 2.0F * static_cast<float>(i);
        const auto alpha = static_cast<int>(80.0F / (kLayers + 1) * (kLayers + 1 - i) / 2.0F);
        draw.AddRectFilled(ImVec2(lo.x - grow, lo.y + 2 - grow), ImVec2(hi.x + grow, hi.y + 2 + grow),
                           IM_COL32(0, 0, 0, alpha), 6 + grow);
    }
}

}  // namespace

// The right and bottom limits are applied first and the left and top ones last, so the latter win
// when both cannot hold. For a canvas from 0 to 300 and a bar 420 wide, the right limit gives -128
// and the left one then brings x to 8, which leaves the grip at the bar's left end in view.
BarPos pinned_position(const WindowRect& c, std::array<float, 2> pin, float width) {
    float x = c.min_x + pin[0];
    float y = c.min_y + pin[1];
    x = std::min(x, c.max_x - width - kEdgeInset);
    y = std::min(y, c.max_y - kBarHeight - kEdgeInset);
    x = std::max(x, c.min_x + kEdgeInset);
    y = std::max(y, c.min_y + kEdgeInset);
    return {x, y};
}

BarPos following_position(const WindowRect& c, const WindowRect& s, float width) {
    const float centre = (s.min_x + s.max_x) / 2;
    // `std::clamp` needs its upper bound to be no less than its lower one. The inner `max` ensures
    // this on a canvas narrower than the bar, where x becomes the left inset.
    const float x = std::clamp(centre - width / 2, c.min_x + kEdgeInset,
                               std::max(c.max_x - width - kEdgeInset, c.min_x + kEdgeInset));
    float y = s.max_y + kSelectionGap;
    // With the canvas's bottom at 800, a selection ending at 760 would put the bar at 774 to 810,
    // past 792. If that selection starts at 700, the bar goes to 700 - 14 - 36 = 650 instead.
    if (y + kBarHeight > c.max_y - kEdgeInset) y = std::max(s.min_y - kSelectionGap - kBarHeight, c.min_y + kEdgeInset);
    // Reached when even the place above is too low, as for a selection starting below the canvas.
    // With the bottom at 800 and a selection top at 900, the bar would start at 850; it is set to
    // 800 - 36 - 8 = 756.
    if (y + kBarHeight > c.max_y - 4) y = c.max_y - kBarHeight - kEdgeInset;
    return {x, y};
}

// Sets y only, as a whole number of points. Call it after `SameLine`, which puts the cursor back
// at the previous item's y and would undo it.
void centre_next(float height) { ImGui::SetCursorPosY(std::floor((kBarHeight - height) / 2)); }

// Draws the chip, toggles its popup and, while that is open, asks the swatch list for a pick. It
// runs no command itself: the caller decides which one the returned name goes to. Without an
// active document nothing is drawn and the cursor stays where it was.
std::optional<std::string> chip_menu(TaskbarApp& app, std::string_view label, std::string_view role,
                                     std::string_view current, bool stroke) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    // The frame's own hold on the snapshot: a pick's command replaces it.
    const base::Shared<velmora_doc::Document> doc = state->doc;
    const widgets::ChipColors colors = widgets::swatch_colors(*doc, current, 1.0F);
    // The label scopes both "##chip" and the popup's ID, so several chips in one bar keep separate
    // popups. The matching `PopID` must come after the popup has been drawn.
    ImGui::PushID(label.data(), label.data() + label.size());
    centre_next(17);
    const bool clicked = ImGui::InvisibleButton("##chip", ImVec2(17, 17));
    kit::probe::item(label, current);
    const kit::Rect r = chrome::paint::item_rect();
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    if (stroke) {
        std::optional<kit::Color32> ink = colors.solid;
        // A stroke chip is painted in a single ink, so a gradient is represented by its first
        // colour. With neither a solid colour nor a gradient, the ink stays empty.
        if (!ink && colors.gradient) ink = colors.gradient->first;
        widgets::paint_stroke_chip(draw, r, ink, kit::Color32::rgb(0x141414));
    } else {
        widgets::paint_chip(draw, r, colors);
    }
    if (ImGui::IsItemHovered()) chrome::paint::tooltip(fmt::format("{}: {}", i18n::tr(app.ui.language, role), i18n::builtin_name(app.ui.language, current)));
    const ImGuiID popup = ImGui::GetID("chip_swatches");
    if (clicked) {
        if (ImGui::IsPopupOpen(popup, 0)) {
            // The size of the begin stack is the level at which a popup opened from here sits.
            // Closing to that level shuts this popup and any opened from it, but none that
            // encloses the bar.
            ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
        } else {
            ImGui::OpenPopupEx(popup);
        }
    }
    std::optional<std::string> picked;
    // Places the popup's top-left corner at the chip's lower left. ImGui drops this position again
    // when the popup is not open, so it does not leak to another window.
    ImGui::SetNextWindowPos(ImVec2(r.min_x, r.max_y));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        picked = panels::swatch_list(*doc, current);
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::SameLine();
    return picked;
}

// The one-point item reserves the room and the line is drawn through its middle. Unlike
// `chip_menu`, this does not end with `SameLine`, so the caller must add it to stay on the row.
void sep() {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    centre_next(24);
    ImGui::Dummy(ImVec2(1, 24));
    const kit::Rect r = chrome::paint::item_rect();
    chrome::paint::vline((r.min_x + r.max_x) / 2, r.min_y, r.max_y, tokens.divider);
}

// Draws the button by hand, then the menu below it while that is open. `at` is used only when the
// user pins the bar from the menu.
void more(TaskbarApp& app, std::array<float, 2> at) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    centre_next(21);
    const bool clicked = ImGui::InvisibleButton("task_bar_more", ImVec2(22, 21));
    kit::probe::item("task_bar_more");
    const kit::Rect r = chrome::paint::item_rect();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) chrome::paint::fill(r, tokens.hover, 2);
    const float cy = (r.min_y + r.max_y) / 2;
    // The dots lie symmetrically in the 22-wide button: 11 is its middle, and 4 and 18 are 7 to
    // either side.
    for (const float dx : {4.0F, 11.0F, 18.0F})
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(r.min_x + dx, cy), 1.8F, kit::to_imgui(tokens.icon));
    if (hovered) chrome::paint::tooltip(i18n::tr(language, "More Options"));
    const ImGuiID popup = ImGui::GetID("task_bar_more_menu");
    if (clicked) {
        if (ImGui::IsPopupOpen(popup, 0)) {
            ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
        } else {
            ImGui::OpenPopupEx(popup);
        }
    }
    ImGui::SetNextWindowPos(ImVec2(r.min_x, r.max_y));
    // Nothing has been pushed at this point, so returning early leaves no ImGui stack unbalanced.
    if (!ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                        ImGuiWindowFlags_NoSavedSettings))
        return;
    // Read once before the items, so the tick, the pin command and the disabled state agree within
    // the frame even when a click changes the pin.
    const bool pinned = app.ui.task_bar_pin.has_value();
    // The probe gets the untranslated `key`, which stays the same in every language, while the
    // button shows the translated label.
    const auto item = [&](std::string_view key, const std::string& label) {
        kit::note_text(ImGui::GetCurrentContext(), label);
        const bool pressed = ImGui::Button(label.c_str());
        kit::probe::item(key, label);
        return pressed;
    };
    if (item("Hide Bar", std::string(i18n::tr(language, "Hide Bar")))) {
        // Takes effect in the next frame, when `show` returns at its first check; the rest of this
        // frame's bar is still drawn.
        app.ui.task_bar = false;
        ImGui::CloseCurrentPopup();
    }
    // The spaces stand in for the tick, so the row keeps its indent when unpinned. The format
    // string is chosen at run time, which is why it needs `fmt::runtime`.
    const std::string pin_label =
        fmt::format(fmt::runtime(pinned ? "\u2713 {}" : "   {}"), i18n::tr(language, "Pin Bar Position"));
    if (item("Pin Bar Position", pin_label)) {
        // Pinning sends the place the bar has now, so it stays put instead of jumping; unpinning
        // needs no place.
        if (pinned) {
            (void)app.run("window.taskBarPin", Value(Object{{"on", false}}));
        } else {
            (void)app.run("window.taskBarPin", Value(Object{{"on", true}, {"at", taskbar_point(at[0], at[1])}}));
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::BeginDisabled(!pinned);
    if (item("Reset Bar Position", std::string(i18n::tr(language, "Reset Bar Position")))) {
        (void)app.run("window.taskBarReset", Value(Object{}));
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

namespace {

// The bar belongs to the canvas it floats over: it lies right above the canvas's window and beneath every other
// window (floating panels, the flyout, menus, dialogs), whichever appeared or was clicked last.
void keep_beneath_the_rest(ImGuiContext& g, ImGuiWindow* bar, ImGuiWindow* host) {
    // ImGui keeps its windows from back to front, so the search starts just after the host. The
    // first other root window found must lie above the bar; if the bar comes first, it is already
    // in place. From host, panel, bar the result is host, bar, panel. Child windows are skipped,
    // as they are not their own root.
    const int from = ImGui::FindWindowDisplayIndex(host);
    if (from < 0) return;
    for (int i = from + 1; i < g.Windows.Size; ++i) {
        ImGuiWindow* above = g.Windows[i];
        if (above == bar) return;  // nothing but the host's own children lies beneath it
        if (above->RootWindow == above && above->RootWindow != host) {
            ImGui::BringWindowToDisplayBehind(bar, above);
            return;
        }
    }
}

}  // namespace

// Called while the canvas's window is current. It settles whether a bar is due, places it by last
// frame's width, draws grip, middle and More button in one row, and finally corrects the window
// order.
void show(TaskbarApp& app, ImGuiContext* context, const WindowRect& selection, const WindowRect& canvas) {
    if (!app.ui.task_bar) return;
    ImGuiContext& g = *context;
    const std::uint8_t pane = app.active_pane;
    // The canvas's root window and the pane both go into the name, so each pane gets a bar window
    // of its own with its own remembered size.
    const std::string name = fmt::format("task_bar##{}-{}", ImGui::GetCurrentWindow()->RootWindow->ID, pane);
    ImGuiWindow* remembered = ImGui::FindWindowByName(name.c_str());
    // The grip's id, made from the window's own as the grip's button makes it: the bar's ID stack is not
    // asked, since the toolkit frees it (with the window's other buffers) once the bar has gone undrawn for
    // a while.
    const ImGuiID grip_id = remembered != nullptr ? ImHashStr("task_bar_grip", 0, remembered->ID) : 0;
    const bool grip_dragged = grip_id != 0 && g.ActiveId == grip_id;
    // The bar is hidden while a mouse button is held over the canvas, so it is out of the way of a
    // drag there. A grip drag is exempt: the pointer may run ahead of the bar onto the canvas, and
    // hiding the bar would break off the drag.
    if (ImGui::IsAnyMouseDown() && !taskbar_pointer_over_floating() && !grip_dragged) return;
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const bool in_text = state->selection.text.has_value();
    if (!in_text && state->selection.items.empty()) return;

    // The window sizes itself to its contents, so its width is known only once it has been drawn.
    // Placement therefore uses the previous width, and a change of controls reaches the position a
    // frame later.
    const float width = remembered != nullptr && remembered->Size.x > 0 ? remembered->Size.x : kFirstWidth;
    const BarPos at = app.ui.task_bar_pin ? pinned_position(canvas, *app.ui.task_bar_pin, width)
                                          : following_position(canvas, selection, width);
    const std::array<float, 2> from_canvas = {at.x - canvas.min_x, at.y - canvas.min_y};
    // Every pane may draw a bar, but only the one last pressed records its place, so the others do
    // not overwrite it.
    if (pane == app.wanted_pane) app.ui.task_bar_shown = from_canvas;

    const theme::Tokens tokens = theme::Tokens::get(context);
    // Drawn into the canvas window's list before `Begin`, so the shadow lies over the canvas and
    // under the bar.
    taskbar_shadow(*ImGui::GetWindowDrawList(), ImVec2(at.x, at.y), ImVec2(at.x + width, at.y + kBarHeight));
    ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kTaskbarItemGap, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kit::to_imgui(tokens.panel));
    ImGui::PushStyleColor(ImGuiCol_Border, kit::to_imgui(tokens.divider));
    // The position is set each frame, so ImGui must not move the window itself. Appearing must not
    // take focus from the canvas, and a click must not raise the bar above panels, which would
    // work against `keep_beneath_the_rest`.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    // Must be read before `Begin`, after which the current window is the bar.
    ImGuiWindow* host = ImGui::GetCurrentWindow()->RootWindow;
    const bool open = ImGui::Begin(name.c_str(), nullptr, flags);
    // Popped right after `Begin`, so the menus and swatch lists opened from the bar do not inherit
    // its zero padding and colours.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(5);
    if (open) {
        kit::probe::item_rect("task_bar", {at.x, at.y, at.x + width, at.y + kBarHeight});
        // A zero-width item of full height gives the row, and with no padding the window, its 36
        // points whichever controls follow.
        ImGui::Dummy(ImVec2(0, kBarHeight));
        ImGui::SameLine(0, kTaskbarPadLeft);

        // The grip.
        centre_next(kTaskbarGripHeight);
        ImGui::InvisibleButton("task_bar_grip", ImVec2(kTaskbarGripWidth, kTaskbarGripHeight));
        kit::probe::item("task_bar_grip");
        const bool dragging = ImGui::IsItemActive();
        const bool hovered = ImGui::IsItemHovered();
        icons::paint(*ImGui::GetWindowDrawList(), chrome::paint::item_rect(), "grip",
                     dragging || hovered ? tokens.text_strong : tokens.icon);
        if (dragging) {
            kit::request_cursor(context, kit::CursorShape::Grabbing);
        } else if (hovered) {
            kit::request_cursor(context, kit::CursorShape::Grab);
        }
        // A press without movement does not pin the bar. Movement adds the frame's delta to the
        // current place, limits it to the canvas and sends it relative to the canvas's corner.
        // With the canvas at 100, the bar at 300 and a delta of 5, the bar goes to 305 and 205 is
        // sent.
        if (dragging && (g.IO.MouseDelta.x != 0 || g.IO.MouseDelta.y != 0)) {
            const BarPos moved = pinned_position(
                canvas, {at.x + g.IO.MouseDelta.x - canvas.min_x, at.y + g.IO.MouseDelta.y - canvas.min_y}, width);
            (void)app.run("window.taskBarPin",
                          Value(Object{{"at", taskbar_point(moved.x - canvas.min_x, moved.y - canvas.min_y)}}));
        }
        ImGui::SameLine();

        // The middle: text controls for text and for a lone text frame, else object controls.
        const auto info = app.sel_info();
        // Without a summary, only text being edited counts as text. Several selected text frames
        // get the object controls.
        const bool text = info ? in_text || (info->count == 1 && info->is_text) : in_text;
        if (text) {
            text_controls(app, in_text);
        } else {
            object_controls(app);
        }
        more(app, from_canvas);
        ImGui::SameLine(0, 0);
        ImGui::Dummy(ImVec2(kTaskbarPadRight, 1));
    }
    // Fetched before `End`, which makes the canvas's window current again. `End` is due even when
    // `Begin` returned false.
    ImGuiWindow* bar = ImGui::GetCurrentWindow();
    ImGui::End();
    keep_beneath_the_rest(g, bar, host);
}

}  // namespace velmora_ui::taskbar
