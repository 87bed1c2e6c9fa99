// The keyboard shortcuts of every frame: a key press bound to an action runs
// it; a plain key nobody claims picks a tool; Escape returns to the
// selection tool.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"
#include "engine/tooling.hpp"
#include "tools/catalog.hpp"
#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/menus/menus.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::menus {

namespace {

// Whether the shortcut `bound` answers the press `press`; `exact`, only with the key and Shift it names.
bool key_matcher_fits(const KeyEvent& press, const ParsedShortcut& bound, bool wants_text, bool exact) {
    const Modifiers& pressed = press.modifiers;
    const Modifiers& wanted = bound.modifiers;
    const bool same_key = press.key == bound.key;
    // The keypad's + key also answers an = shortcut ("Cmd+=" zooms in for Cmd and +, shown as "Ctrl++"), and
    // its - key a - shortcut.
    const bool keypad = (press.key == Key::Plus && bound.key == Key::Equals) ||
                        (press.key == Key::KeypadMinus && bound.key == Key::Minus);
    if (!same_key && !keypad) return false;
    if (pressed.command != wanted.command || pressed.alt != wanted.alt) return false;
    if (exact) {
        if (!same_key || pressed.shift != wanted.shift) return false;
    } else if (same_key) {
        // + is Shift with = on most keyboards: Shift+= answers an = shortcut without Shift that no shortcut
        // with Shift took first.
        const bool plus_by_shift =
            (press.key == Key::Plus || (press.key == Key::Equals && wanted.command)) && !wanted.shift;
        if (pressed.shift != wanted.shift && !plus_by_shift) return false;
    } else if (wanted.shift && !pressed.shift) {
        return false;
    }
    // While text is typed, only Cmd and Option combinations are shortcuts.
    return !wants_text || wanted.command || wanted.alt;
}

// The keys the canvas or the edited text answer for themselves.
bool key_matcher_reserved(std::string_view action, bool wants_text) {
    if (action == "edit.clear") return true;
    return wants_text &&
           (action == "edit.cut" || action == "edit.copy" || action == "edit.paste" || action == "edit.pasteInPlace");
}

// The text the tool catalogue knows a key by: "V", "7", "\", "F5", with
// "Shift+" before it while Shift is held.
std::string key_matcher_lookup(const KeyEvent& press) {
    std::string text = press.modifiers.shift ? "Shift+" : "";
    text += key_name(press.key);
    return text;
}

// One key press: at most one thing happens.
void key_matcher_press(MenusApp& app, Frame& frame, std::size_t index, const KeyEvent& press, bool wants_text) {
    // A shortcut that names the key and Shift as pressed comes before one the press answers otherwise.
    for (const bool exact : {true, false}) {
        for (const auto& [action, text] : effective_shortcuts(app.ui)) {
            const auto bound = parse_shortcut(text);
            if (!bound || !key_matcher_fits(press, *bound, wants_text, exact) ||
                key_matcher_reserved(action, wants_text))
                continue;
            // A system menu bar delivers its own key equivalents.
            if (app.native_shortcut_keys.contains(action) && !app.ui.shortcuts.contains(action)) return;
            frame.consume(index);
            activate(app, action, base::json::Value());
            return;
        }
    }
    if (press.modifiers.command || press.modifiers.alt || wants_text) return;

    const std::string lookup = key_matcher_lookup(press);
    if (const auto tool = velmora_tools::catalog::tool_for_shortcut(lookup)) {
        base::log::debug("velmora_ui::menus", "tool shortcut {} -> {}", lookup, *tool);
        if (std::getenv("VELMORA_DEBUG_KEYS") != nullptr) {
            const Modifiers& m = press.modifiers;
            const std::string line =
                fmt::format("tool shortcut {} ({}, alt={} ctrl={} shift={} command={}) -> {}\n", lookup,
                            key_name(press.key), m.alt, m.ctrl, m.shift, m.command, *tool);
            std::fputs(line.c_str(), stderr);
        }
        app.select_tool(*tool);
        return;
    }
    if (press.key != Key::Escape) return;
    const velmora_engine::tooling::Tool* current = app.session.tool.get();
    if (current != nullptr && (current->id() == "selection" || current->busy())) return;
    app.select_tool("selection");
}

// Undo and Redo while a text field holds the keyboard: a numeric field's typing not yet committed is taken back
// whole (its committed value put back), and one that holds its committed value passes them to the document;
// another field's own, while it has something to take back or make again. The document's undo lets the field
// go of the keyboard first so it shows what the document then holds (and puts back nothing of its own).
void undo_beyond_field(MenusApp& app, Frame& frame) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return;
    const std::vector<InputEvent> events = frame.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* press = std::get_if<KeyEvent>(&events[i]);
        if (press == nullptr || !press->pressed || press->key != Key::Z || !press->modifiers.command ||
            press->modifiers.alt)
            continue;
        const bool redo = press->modifiers.shift;
        const ImGuiInputTextState& field = context->InputTextState;
        if (const std::optional<bool> typed = widgets::typed_in_field(context->ActiveId)) {
            if (*typed && !redo) {
                frame.consume(i);
                widgets::restore_committed(context->ActiveId);
                return;
            }
        } else {
            const bool own = context->ActiveId != 0 && field.ID == context->ActiveId &&
                             (redo ? field.GetRedoAvailCount() > 0 : field.GetUndoAvailCount() > 0);
            if (own) continue;
        }
        frame.consume(i);
        ImGui::ClearActiveID();
        widgets::forget_typed_numbers();
        activate(app, redo ? "edit.redo" : "edit.undo", base::json::Value());
        return;
    }
}

}  // namespace

void shortcuts(MenusApp& app, Frame& frame) {
    if (app.dialog || app.ui.quick_apply) return;
    if (frame.text_field_focused()) {
        undo_beyond_field(app, frame);
        return;
    }
    const bool wants_text = app.session.wants_text();
    const std::vector<InputEvent> events = frame.events();
    // An open menu takes Escape, the arrows and Return (the toolkit moves through it with them).
    const bool in_menu = menu_open();
    const auto menu_key = [](Key key) {
        return key == Key::Escape || key == Key::Up || key == Key::Down || key == Key::Left || key == Key::Right ||
               key == Key::Enter;
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* press = std::get_if<KeyEvent>(&events[i]);
        if (press == nullptr || !press->pressed) continue;
        if (in_menu && menu_key(press->key)) {
            frame.consume(i);
            continue;
        }
        if (press->repeat) continue;
        // While a panel's control holds the focus, Tab walks the panel's controls.
        if (press->key == Key::Tab && widgets::panel_focus::held()) continue;
        key_matcher_press(app, frame, i, *press, wants_text);
    }
}

}  // namespace velmora_ui::menus
