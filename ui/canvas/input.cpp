/*
 * Turns one frame of ImGui mouse, wheel and keyboard state into canvas actions. handle_input
 * gathers the state into an InputFrame, route_input offers it in a fixed order to scrolling, the
 * temporary hands, the ruler guides, the tool and at last the keys, and handle_input then applies
 * the InputOutcome to the frame. A temporary hand or a guide step that takes the input ends the
 * routing, so neither the tool nor the keys see that frame. What must outlive a frame, such as the
 * click count, a press in progress, the long-press timer and a composition, sits in
 * app.canvas.input.
 */
#include "ui/canvas/input.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui-kit/keys.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/pointer.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

namespace tooling = velmora_engine::tooling;

// Window points one notch of the wheel scrolls.
constexpr float kWheelNotch = 50;
// How long the Hand tool's press is held still before it turns into a power zoom.
constexpr double kHoldSeconds = 0.5;
// Screen points the pointer may lie from the press and still count as held still; at 3 or more the
// long press does not fire.
constexpr float kHoldSlack = 3;

// The names must match the ones handle_input puts in its key table; any other name gives nullopt
// and canvas_key ignores the key.
std::optional<tooling::ToolKey> input_tool_key(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, tooling::ToolKey>, 11> kKeys = {{
        {"Enter", tooling::ToolKey::Enter},
        {"Escape", tooling::ToolKey::Escape},
        {"Backspace", tooling::ToolKey::Backspace},
        {"Delete", tooling::ToolKey::Delete},
        {"Up", tooling::ToolKey::ArrowUp},
        {"Down", tooling::ToolKey::ArrowDown},
        {"Left", tooling::ToolKey::ArrowLeft},
        {"Right", tooling::ToolKey::ArrowRight},
        {"Home", tooling::ToolKey::Home},
        {"End", tooling::ToolKey::End},
        {"Tab", tooling::ToolKey::Tab},
    }};
    for (const auto& [key_name, key] : kKeys)
        if (key_name == name) return key;
    return std::nullopt;
}

// Moves the origin against the movement, so the content follows the pointer. The movement is
// turned back by the view's rotation first, then divided by the zoom: at zoom 2 an unrotated 10
// points to the right lowers origin.x by 5.
void input_pan(CanvasApp& app, const Xf& xf, ScreenPoint movement) {
    View* view = app.view_mut();
    if (view == nullptr) return;
    const ScreenPoint d = xf.unrotate_delta(movement);
    view->origin.x -= d.x / view->zoom;
    view->origin.y -= d.y / view->zoom;
}

float input_distance(ScreenPoint a, ScreenPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// One pointer event waiting to be sent. A single frame can yield several, such as Down and Drag,
// or Drag and Up, and they go out in the order queued.
struct QueuedPointer {
    ScreenPoint at;
    std::uint8_t clicks = 1;
    tooling::Phase phase = tooling::Phase::Move;
    // Kept per event instead of read from the keyboard, because a long press sends a Down with Alt
    // that nobody is holding.
    bool alt = false;
};

}  // namespace

namespace {

// The wheel and the trackpad under the pointer: zoom with a pinch, Ctrl or Alt,
// else scroll.
void scroll_or_zoom(CanvasApp& app, const InputFrame& in, const Xf& xf) {
    const float dx = in.scroll_x;
    const float dy = in.scroll_y;
    // A pinch wins over the wheel, and a factor that is zero, negative or not finite is skipped so
    // it can't spoil the zoom. With Ctrl a notch of 50 gives exp(0.15), about 1.16; the limits 0.5
    // and 2 are reached at about 231 points in one frame.
    if (in.zoom_factor != 1 && std::isfinite(in.zoom_factor) && in.zoom_factor > 0) {
        zoom_at(app, *in.pointer, in.zoom_factor);
    } else if (dy != 0 && in.cmd) {
        // Exponential in the wheel's travel, so a notch back undoes a notch forward.
        zoom_at(app, *in.pointer, std::max(0.5, std::min(2.0, std::exp(0.003 * dy))));
    } else if ((dx != 0 || dy != 0) && in.alt) {
        zoom_at(app, *in.pointer, std::exp(in.scroll_zoom_speed * (dx + dy)));
    } else if (dx != 0 || dy != 0) {
        input_pan(app, xf, {dx, dy});
    }
}

// The pointer's presses, drags, releases and moves over the canvas, sent to the
// tool in order (a hand tool's long press turns into an Alt press).
void tool_pointer_events(CanvasApp& app, const InputFrame& in, const WindowRect& logical, bool space,
                         InputOutcome& outcome) {
    CanvasInputMemory& memory = app.canvas.input;
    const View* view = app.view();
    const CanvasResponse& response = in.response;
    const bool held = response.active || response.released;
    std::vector<QueuedPointer> queued;
    bool active = false;
    // The press point is tested, not the pointer, which may have moved on within the frame. The
    // logical window is tested too only when the rotation is a multiple of 4.
    const bool inside_press = in.press && response.rect.contains(in.press->x, in.press->y) &&
                              (view->rotation % 4 != 0 || logical.contains(in.press->x, in.press->y));
    if (!space && in.primary_pressed && in.press && response.hovered && inside_press) {
        // The count grows when the press comes soon enough after the last release and close enough
        // to it: a release with count 1 at 10.0 s and a press at 10.2 s give 2 when the
        // double-click time is 0.3 s. It stops at 255 instead of wrapping to 0.
        std::uint8_t count = 1;
        if (memory.clicks && in.time - memory.clicks->time <= in.double_click_time &&
            input_distance(memory.clicks->at, *in.press) <= in.click_distance)
            count = memory.clicks->count == 255 ? 255 : static_cast<std::uint8_t>(memory.clicks->count + 1);
        // The time stays at minus infinity until the release fills it in, so the double-click time
        // runs from release to press, and a press with no release recorded before it starts again
        // at 1.
        memory.clicks = CanvasInputMemory::Clicks{-INFINITY, *in.press, count};
        queued.push_back({*in.press, count, tooling::Phase::Down, in.alt});
        active = true;
    } else {
        active = memory.pointer_down;
    }
    // Taken before the release clears active, so that the frame of a release sends its Up without
    // a Move after it.
    const bool owned = active;
    if (active && held && (in.movement.x != 0 || in.movement.y != 0) && in.pointer)
        queued.push_back({*in.pointer, 1, tooling::Phase::Drag, in.alt});
    const bool hand = app.session.tool && app.session.tool->id() == "hand";
    // The timer starts on the first frame of the press with the hand tool and without Alt, and is
    // dropped once any of these conditions ends.
    if (active && !in.primary_released && hand && !in.alt) {
        CanvasInputMemory::Hold hold = memory.hold.value_or(CanvasInputMemory::Hold{in.time, false});
        if (in.press && in.pointer && input_distance(*in.press, *in.pointer) < kHoldSlack && !hold.fired &&
            in.time - hold.start >= kHoldSeconds) {
            // The Up closes the plain press the tool already has before the Down with Alt opens
            // the new one. The fired flag keeps this from repeating for as long as the button
            // stays down.
            queued.push_back({*in.pointer, 1, tooling::Phase::Up, false});
            queued.push_back({*in.pointer, 1, tooling::Phase::Down, true});
            hold.fired = true;
        }
        memory.hold = hold;
        // A pointer at rest brings no events of its own, so frames are asked for until the half
        // second is over.
        if (!hold.fired) outcome.repaint_soon = true;
    } else {
        memory.hold.reset();
    }
    if (in.primary_released && active) {
        // The tool must get its Up even when the pointer has no valid position; the middle of the
        // window stands in then.
        const ScreenPoint at = in.pointer.value_or(ScreenPoint{(logical.min_x + logical.max_x) / 2,
                                                              (logical.min_y + logical.max_y) / 2});
        if (memory.clicks) {
            const ScreenPoint place = in.pointer.value_or(memory.clicks->at);
            // A release too far from the press stores 0, so the next press counts as 1 and a drag
            // never begins a double click.
            const std::uint8_t count =
                input_distance(place, memory.clicks->at) > in.click_distance ? 0 : memory.clicks->count;
            memory.clicks = CanvasInputMemory::Clicks{in.time, place, count};
        }
        queued.push_back({at, 1, tooling::Phase::Up, in.alt});
        active = false;
    }
    if (!owned && response.hovered && in.pointer) queued.push_back({*in.pointer, 1, tooling::Phase::Move, in.alt});
    memory.pointer_down = active;

    for (const QueuedPointer& q : queued) {
        // The view is read again for each event, so if one event pans or zooms, the next is
        // converted with the new view. Without a view the remaining events are dropped.
        const View* now = app.view();
        if (now == nullptr) break;
        const CanvasPoint p = Xf::of(*now, logical).to_canvas(q.at);
        tooling::PointerEvent event;
        event.pos = on_pasteboard(app, {p.x, p.y});
        event.clicks = q.clicks;
        event.phase = q.phase;
        event.mods = tooling::Mods{in.shift, q.alt, in.cmd, in.ctrl, space};
        // A failed event only shows its message in the status; the events after it are still sent,
        // so a Down that fails is still followed by its Up.
        if (auto sent = app.session.pointer(event, app.view_info()); !sent) app.ui.status = sent.error().text();
        app.after_engine();
    }
    // The loop calls after_engine after each event it sends; this covers the frames with nothing
    // to send.
    if (queued.empty()) app.after_engine();
}

// One key or piece of typed text for the canvas: clipboard keys, an input
// method's pre-edit and commit, typed text, and the tool's keys.
void canvas_key(CanvasApp& app, const CanvasKey& key) {
    CanvasInputMemory& memory = app.canvas.input;
    if (key.kind == CanvasKey::Kind::Copy || key.kind == CanvasKey::Kind::Cut ||
        key.kind == CanvasKey::Kind::Paste) {
        const bool paste = key.kind == CanvasKey::Kind::Paste;
        const std::string_view name = key.kind == CanvasKey::Kind::Copy ? "edit.copy"
                                      : key.kind == CanvasKey::Kind::Cut ? "edit.cut"
                                                                          : "edit.paste";
        // While the tool takes text, copy, cut and paste go straight to the session's text, with
        // Shift making a paste drop the formatting. For a paste, key.name holds the clipboard
        // text. Otherwise the command runs here only when there is no native menu.
        if (app.session.wants_text()) {
            base::json::Object params;
            if (paste) params.insert_or_assign("text", key.name);
            (void)app.run(paste && key.shift ? "edit.pasteWithoutFormatting" : name, std::move(params));
        } else if (!app.native_menu) {
            // The menu's own route.
            (void)app.run(name, paste ? base::json::Value(base::json::Object{{"text", key.name}})
                                      : base::json::Value());
        }
        return;
    }
    if (key.kind == CanvasKey::Kind::Preedit) {
        if (!app.session.wants_text()) return;
        (void)app.run("text.compose", base::json::Object{{"text", key.name}});
        // An empty pre-edit means the composition has ended without a commit.
        memory.ime_composing = !key.name.empty();
        return;
    }
    if (key.kind == CanvasKey::Kind::Text) {
        if (!app.session.wants_text()) return;
        if (memory.ime_composing) {
            // The commit of the composition: the pre-edit goes, the committed text is typed.
            memory.ime_composing = false;
            (void)app.run("text.compose", base::json::Object{{"text", ""}});
        }
        if (!key.name.empty()) (void)app.run("text.insert", base::json::Object{{"text", key.name}});
        return;
    }
    const auto tool_key = input_tool_key(key.name);
    if (!tool_key) return;
    const auto handled = app.session.tool_key(*tool_key, tooling::Mods{key.shift, key.alt, key.cmd, key.ctrl, false},
                                              app.view_info());
    // Escape falls back to clearing the selection when the tool fails or reports that it did not
    // use the key.
    if (*tool_key == tooling::ToolKey::Escape && (!handled || !*handled))
        (void)app.run("edit.deselectAll", base::json::Object{});
    app.after_engine();
}

}  // namespace

InputOutcome route_input(CanvasApp& app, const InputFrame& in, const WindowRect& logical) {
    InputOutcome outcome;
    const View* view = app.view();
    if (app.session.active_doc() == nullptr || view == nullptr) return outcome;
    CanvasInputMemory& memory = app.canvas.input;
    const Xf xf = Xf::of(*view, logical);
    const bool wants = app.session.wants_text();
    // Space is a hand only when it can't be meant as a typed character.
    const bool space = in.space_down && !wants && !in.text_field_focused;
    const CanvasResponse& response = in.response;
    // Held now, or until this frame: the frame of a release may carry the last
    // of the movement too (the pointer's events came together), which is the
    // drag's as much as any before it.
    const bool held = response.active || response.released;

    // Scrolling and zooming under the pointer.
    if (response.hovered && in.pointer) scroll_or_zoom(app, in, xf);

    // A temporary hand: Space or the middle button.
    if (!memory.pointer_down && held && (space || in.middle_down || in.middle_released)) {
        // The transform is built anew because the scroll or zoom above may just have changed the
        // view. A press the tool already owns never gets here, so pressing Space in mid-drag
        // doesn't take the drag away from it.
        input_pan(app, Xf::of(*app.view(), logical), in.movement);
        return outcome;
    }
    // Alt with a text tool: a hand while the button is held.
    const bool alt_start =
        wants && !memory.pointer_down && in.primary_pressed && in.alt && (response.hovered || memory.alt_hand);
    if (alt_start || memory.alt_hand) {
        if (held) input_pan(app, Xf::of(*app.view(), logical), in.movement);
        // Latched on the button, not on Alt: letting go of Alt in mid-drag keeps panning. The
        // release frame still pans and returns, so the tool never sees an Up without its Down.
        memory.alt_hand = in.primary_down;
        return outcome;
    }

    // Ruler guides: pulled out of the rulers, moved and deleted.
    if (!space && view->rotation % 4 == 0 && guide_step(app, in, logical, outcome)) return outcome;

    // Pointer events for the tool.
    tool_pointer_events(app, in, logical, space, outcome);

    outcome.focus = response.activated;

    // Keys and typed text.
    if (app.active_pane != app.wanted_pane || !in.keyboard) return outcome;
    if (in.text_field_focused && !response.focused) return outcome;
    // The session can end a composition by itself; the input method must then be told to drop its
    // own pre-edit.
    if (memory.ime_composing && !app.session.composition) {
        memory.ime_composing = false;
        outcome.ime_reset = true;
    }
    if (app.session.wants_text()) {
        WindowRect caret{logical.min_x, logical.min_y, logical.min_x, logical.min_y};
        if (memory.ime_caret) {
            const auto& [top, bottom] = *memory.ime_caret;
            // The caret's ends can lie either way round on both axes, so they are sorted into a
            // proper rectangle. With no caret known, an empty one at the window's top left is
            // used.
            caret = {std::min(top.x, bottom.x), std::min(top.y, bottom.y), std::max(top.x, bottom.x),
                     std::max(top.y, bottom.y)};
        }
        outcome.ime_area = std::array<WindowRect, 2>{logical, caret};
    } else {
        memory.ime_composing = false;
    }
    for (const CanvasKey& key : in.keys) canvas_key(app, key);
    return outcome;
}

void handle_input(CanvasApp& app, Frame& frame, const CanvasResponse& response, const WindowRect& logical) {
    const ImGuiIO& io = ImGui::GetIO();
    std::vector<std::string> preedits = frame.take_preedits();
    InputFrame in;
    in.response = response;
    if (ImGui::IsMousePosValid(&io.MousePos)) in.pointer = ScreenPoint{io.MousePos.x, io.MousePos.y};
    // The press point is filled in on the press, while the button is down and on the release,
    // since the long press compares against it in later frames.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseDown(ImGuiMouseButton_Left) ||
        ImGui::IsMouseReleased(ImGuiMouseButton_Left))
        in.press = ScreenPoint{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
    in.movement = {io.MouseDelta.x, io.MouseDelta.y};
    // A movement that is not finite would end up in the view's origin and stay there.
    if (!std::isfinite(in.movement.x) || !std::isfinite(in.movement.y) || !in.pointer) in.movement = {0, 0};
    in.primary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    in.primary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    in.primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    in.middle_down = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    in.middle_released = ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
    in.shift = io.KeyShift;
    in.alt = io.KeyAlt;
    in.cmd = io.KeyCtrl || io.KeySuper;
    in.ctrl = io.KeyCtrl;
    in.space_down = kit::key_down(ImGuiKey_Space);
    in.scroll_x = io.MouseWheelH * kWheelNotch;
    in.scroll_y = io.MouseWheel * kWheelNotch;
    in.time = ImGui::GetTime();
    in.double_click_time = io.MouseDoubleClickTime;
    in.click_distance = io.MouseDoubleClickMaxDist;
    in.text_field_focused = frame.text_field_focused();
    // A dialog, the quick apply or a popup modal takes the keyboard; pre-edits already taken from
    // the frame are then dropped.
    in.keyboard = !app.dialog_open() && !app.ui.quick_apply && ImGui::GetTopMostPopupModal() == nullptr;
    if (in.keyboard) {
        static constexpr std::array<std::pair<ImGuiKey, std::string_view>, 11> kNamed = {{
            {ImGuiKey_Enter, "Enter"},
            {ImGuiKey_Escape, "Escape"},
            {ImGuiKey_Backspace, "Backspace"},
            {ImGuiKey_Delete, "Delete"},
            {ImGuiKey_UpArrow, "Up"},
            {ImGuiKey_DownArrow, "Down"},
            {ImGuiKey_LeftArrow, "Left"},
            {ImGuiKey_RightArrow, "Right"},
            {ImGuiKey_Home, "Home"},
            {ImGuiKey_End, "End"},
            {ImGuiKey_Tab, "Tab"},
        }};
        for (const auto& [key, name] : kNamed) {
            // Repeats are wanted here, so a held arrow or Backspace keeps acting; the clipboard
            // chords below fire once per press.
            if (!kit::key_pressed(key, true)) continue;
            in.keys.push_back({CanvasKey::Kind::Key, std::string(name), io.KeyShift, io.KeyAlt,
                               io.KeyCtrl || io.KeySuper, io.KeyCtrl});
        }
        // The clipboard chords while the tool takes text (the menus' shortcuts leave them to the canvas then).
        if (!in.text_field_focused && (io.KeyCtrl || io.KeySuper) && app.session.wants_text()) {
            static constexpr std::array<std::pair<ImGuiKey, CanvasKey::Kind>, 3> kClipboard = {{
                {ImGuiKey_C, CanvasKey::Kind::Copy},
                {ImGuiKey_X, CanvasKey::Kind::Cut},
                {ImGuiKey_V, CanvasKey::Kind::Paste},
            }};
            for (const auto& [key, kind] : kClipboard) {
                if (!kit::key_pressed(key, false)) continue;
                std::string text;
                if (kind == CanvasKey::Kind::Paste)
                    if (const char* clip = ImGui::GetClipboardText()) text = clip;
                in.keys.push_back({kind, std::move(text), io.KeyShift, io.KeyAlt, true, io.KeyCtrl});
            }
        }
        if (!in.text_field_focused)
            for (std::string& preedit : preedits) in.keys.push_back({CanvasKey::Kind::Preedit, std::move(preedit)});
        if (!io.InputQueueCharacters.empty() && !in.text_field_focused && !io.KeyCtrl && !io.KeySuper) {
            std::string typed;
            for (const ImWchar c : io.InputQueueCharacters) {
                // Control characters are left out because Enter, Tab, Backspace and the like
                // already arrive as named keys and would otherwise act twice.
                if (c < 0x20 || c == 0x7F) continue;
                // Room for the four bytes of the longest UTF-8 character and the closing zero.
                char bytes[5] = {};
                ImTextCharToUtf8(bytes, c);
                typed += bytes;
            }
            if (!typed.empty()) in.keys.push_back({CanvasKey::Kind::Text, std::move(typed)});
        }
    }
    const InputOutcome outcome = route_input(app, in, logical);
    if (outcome.cursor) kit::request_cursor(ImGui::GetCurrentContext(), *outcome.cursor);
    if (outcome.ime_area) {
        const auto box = [](const WindowRect& r) { return std::array<float, 4>{r.min_x, r.min_y, r.max_x, r.max_y}; };
        frame.set_ime_area(box((*outcome.ime_area)[0]), box((*outcome.ime_area)[1]), outcome.ime_reset);
    }
    // Wakes the next frame within about 100 ms, so a long press fires at most about that much
    // late.
    if (outcome.repaint_soon) frame.request_repaint_after(std::chrono::milliseconds(100));
}

}  // namespace velmora_ui::canvas
