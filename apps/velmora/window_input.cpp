#include "apps/velmora/window_input.hpp"

#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <set>

#include "tovel-libs/ui/docking/surface.hpp"

namespace velmora::window::input {

namespace {

constexpr Uint16 kChordModifiers = KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI;

bool is_modifier_key(SDL_Scancode code) { return code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI; }

// Whether a key event must wait for the next frame (see Loop::held).
bool key_waits(const Loop& loop, const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
    const auto seen = loop.keys_this_frame.find(event.key.keysym.scancode);
    if (seen != loop.keys_this_frame.end() && seen->second != (event.type == SDL_KEYDOWN)) return true;
    return loop.chord_modifiers && *loop.chord_modifiers != (event.key.keysym.mod & kChordModifiers);
}

// After the back end took a key event: the modifiers it carries, not those SDL holds by the time the
// event is read, which may already include later releases.
void note_key(Loop& loop, const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const SDL_Scancode code = event.key.keysym.scancode;
    const Uint16 mods = event.key.keysym.mod & kChordModifiers;
    const bool down = event.type == SDL_KEYDOWN;
    loop.keys_this_frame[code] = down;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = (mods & KMOD_CTRL) != 0;
    io.KeyShift = (mods & KMOD_SHIFT) != 0;
    io.KeyAlt = (mods & KMOD_ALT) != 0;
    io.KeySuper = (mods & KMOD_GUI) != 0;
    if (!down || is_modifier_key(code)) return;
    loop.chord_modifiers = mods;
    velmora_ui::Modifiers& with = loop.pressed_with[code];
    with = {};
    // The platform's command modifier is Ctrl.
    with.ctrl = with.command = io.KeyCtrl;
    with.shift = io.KeyShift;
    with.alt = io.KeyAlt;
}

int real_button_index(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

bool is_pointer_event(const SDL_Event& event) {
    return (event.type == SDL_MOUSEMOTION && event.motion.which != SDL_TOUCH_MOUSEID) ||
           ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) &&
            event.button.which != SDL_TOUCH_MOUSEID);
}

// The real pointer's place and buttons from one of the window's events.
void track_pointer(Loop& loop, const SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) {
        loop.pointer = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
    } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        loop.pointer = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        const int index = real_button_index(event.button.button);
        if (index >= 0) {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            loop.pointer_held[static_cast<std::size_t>(index)] = down;
            if (down) loop.pointer_pressed[static_cast<std::size_t>(index)] = true;
        }
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) {
        if (std::ranges::none_of(loop.pointer_held, [](bool held) { return held; })) loop.pointer.reset();
    }
}

void keep_minimum(Loop& loop, const SDL_Event& event) {
    const int width = event.window.data1;
    const int height = event.window.data2;
    if (width >= loop.min_width && height >= loop.min_height) {
        loop.minimum_asked = false;
        return;
    }
    if (loop.minimum_refused) return;
    if (loop.minimum_asked) {
        loop.minimum_refused = true;
        return;
    }
    loop.minimum_asked = true;
    SDL_SetWindowSize(loop.window, std::max(width, loop.min_width), std::max(height, loop.min_height));
}

void take_event(Loop& loop, const SDL_Event& event) {
    if (event.type == loop.repaint_event) {
        loop.frame_due = true;
        return;
    }
    track_pointer(loop, event);
    // The real pointer moving or pressing takes the pointer back from synthetic input.
    if (is_pointer_event(event) && loop.synthetic.empty()) {
        loop.synthetic_pointer.reset();
        loop.synthetic_buttons = {};
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) keep_minimum(loop, event);
    if (event.type == SDL_WINDOWEVENT) loop.window_stale = true;
    if (event.type == SDL_TEXTEDITING) loop.preedits.emplace_back(event.edit.text);
    if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
        loop.dropped.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    note_key(loop, event);
    // A drag on the docking surface ends when the window loses the keyboard.
    if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                                          event.window.event == SDL_WINDOWEVENT_FOCUS_LOST))
        tovel_ui::docking::surface::set_window_focused(ImGui::GetCurrentContext(),
                                                       event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
        loop.close_requested = true;
    loop.frame_due = true;
    // Dear ImGui settles hover and focus in the frame after an input.
    loop.settle_frames = std::max(loop.settle_frames, 1);
}

}  // namespace

// Takes an event now, or holds it for the next frame behind the events held already.
void take_or_hold(Loop& loop, const SDL_Event& event) {
    const bool waits = is_pointer_event(event) ? loop.pointer_button_taken : key_waits(loop, event);
    if (loop.held.empty() && !waits) {
        if (is_pointer_event(event)) loop.pointer_button_taken = event.type != SDL_MOUSEMOTION;
        take_event(loop, event);
        return;
    }
    loop.held.push_back(event);
    loop.frame_due = true;
}

namespace {

// SDL takes a key's release for the system's auto-repeat when a press of the same key follows it within 2 ms
// of the X server's time, and drops it: the next press then comes as a repeat of a key held all along. That
// happens whenever the server hands over a burst of queued input at once (a busy machine, or keys sent
// faster than by hand), and the toolkit, which sees the key held since the first press, never hears the
// second (a Return typed after the Ctrl+Return that opened a palette chose nothing). A repeat is the
// system's only when its key was the last one pressed (pressing another key stops the repeating) and came
// later than any repeat delay after that key's own press; any other is a release and a fresh press.
constexpr Uint32 kLeastRepeatDelayMs = 100;

// Whether a key press from the window is one that SDL merged with the release before it (and notes the
// press for those that follow).
bool merged_press(Loop& loop, const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || is_modifier_key(event.key.keysym.scancode)) return false;
    const SDL_Scancode code = event.key.keysym.scancode;
    const auto pressed = loop.fresh_press_at.find(code);
    const bool repeating = event.key.repeat != 0 && loop.last_pressed == code && pressed != loop.fresh_press_at.end() &&
                           event.key.timestamp - pressed->second >= kLeastRepeatDelayMs;
    loop.last_pressed = code;
    if (repeating) return false;
    loop.fresh_press_at[code] = event.key.timestamp;
    return event.key.repeat != 0;
}

}  // namespace

// Takes or holds an event from the window (see `take_or_hold`); a merged press as the release and the
// fresh press it stands for.
void take_window_event(Loop& loop, const SDL_Event& event) {
    if (!merged_press(loop, event)) {
        take_or_hold(loop, event);
        return;
    }
    SDL_Event release = event;
    release.type = SDL_KEYUP;
    release.key.state = SDL_RELEASED;
    release.key.repeat = 0;
    take_or_hold(loop, release);
    SDL_Event press = event;
    press.key.repeat = 0;
    take_or_hold(loop, press);
}

// After the SDL back end has read the frame's input: the pointer and its buttons as the window's events left them.
void apply_real_pointer(Loop& loop) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = loop.pointer.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
    for (std::size_t i = 0; i < loop.pointer_held.size(); ++i) {
        io.MouseDown[i] = loop.pointer_held[i] || loop.pointer_pressed[i];
        // A click shorter than a frame: its release shows in the next one.
        if (loop.pointer_pressed[i] && !loop.pointer_held[i]) loop.settle_frames = std::max(loop.settle_frames, 1);
        loop.pointer_pressed[i] = false;
    }
}

SDL_Scancode scancode_of(velmora_ui::Key key) {
    using velmora_ui::Key;
    const auto index = static_cast<int>(key);
    if (key <= Key::Z) return static_cast<SDL_Scancode>(SDL_SCANCODE_A + index);
    if (key == Key::Num0) return SDL_SCANCODE_0;
    if (key <= Key::Num9) return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + index - static_cast<int>(Key::Num1));
    if (key <= Key::F12) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + index - static_cast<int>(Key::F1));
    switch (key) {
        case Key::Up: return SDL_SCANCODE_UP;
        case Key::Down: return SDL_SCANCODE_DOWN;
        case Key::Left: return SDL_SCANCODE_LEFT;
        case Key::Right: return SDL_SCANCODE_RIGHT;
        case Key::Escape: return SDL_SCANCODE_ESCAPE;
        case Key::Tab: return SDL_SCANCODE_TAB;
        case Key::Backspace: return SDL_SCANCODE_BACKSPACE;
        case Key::Enter: return SDL_SCANCODE_RETURN;
        case Key::Space: return SDL_SCANCODE_SPACE;
        case Key::Delete: return SDL_SCANCODE_DELETE;
        case Key::Insert: return SDL_SCANCODE_INSERT;
        case Key::Home: return SDL_SCANCODE_HOME;
        case Key::End: return SDL_SCANCODE_END;
        case Key::PageUp: return SDL_SCANCODE_PAGEUP;
        case Key::PageDown: return SDL_SCANCODE_PAGEDOWN;
        case Key::Minus: return SDL_SCANCODE_MINUS;
        case Key::Equals: return SDL_SCANCODE_EQUALS;
        case Key::LeftBracket: return SDL_SCANCODE_LEFTBRACKET;
        case Key::RightBracket: return SDL_SCANCODE_RIGHTBRACKET;
        case Key::Semicolon: return SDL_SCANCODE_SEMICOLON;
        case Key::Apostrophe: return SDL_SCANCODE_APOSTROPHE;
        case Key::Comma: return SDL_SCANCODE_COMMA;
        case Key::Period: return SDL_SCANCODE_PERIOD;
        case Key::Slash: return SDL_SCANCODE_SLASH;
        case Key::Backslash: return SDL_SCANCODE_BACKSLASH;
        case Key::Plus: return SDL_SCANCODE_KP_PLUS;
        case Key::KeypadMinus: return SDL_SCANCODE_KP_MINUS;
        default: return SDL_SCANCODE_GRAVE;
    }
}

namespace {

std::size_t button_index(velmora_ui::PointerButton button) {
    switch (button) {
        case velmora_ui::PointerButton::Secondary: return 1;
        case velmora_ui::PointerButton::Middle: return 2;
        default: return 0;
    }
}

}  // namespace

// Gives ImGui the synthetic events of this frame, after the backend has read
// the real input: events in order until one would undo a key or button that
// changed in this frame, which waits for the next frame.
void apply_synthetic_input(Loop& loop) {
    ImGuiIO& io = ImGui::GetIO();
    std::set<int> keys_changed;
    std::array<bool, 3> buttons_changed{};
    while (!loop.synthetic.empty()) {
        const velmora_ui::InputEvent& event = loop.synthetic.front();
        if (const auto* moved = std::get_if<velmora_ui::PointerMoved>(&event)) {
            loop.synthetic_pointer = ImVec2(moved->x, moved->y);
        } else if (const auto* button = std::get_if<velmora_ui::ButtonEvent>(&event)) {
            const std::size_t index = button_index(button->button);
            if (buttons_changed[index]) break;
            buttons_changed[index] = true;
            loop.synthetic_pointer = ImVec2(button->x, button->y);
            loop.synthetic_buttons[index] = button->pressed;
        } else if (const auto* key = std::get_if<velmora_ui::KeyEvent>(&event)) {
            const int code = scancode_of(key->key);
            if (!keys_changed.insert(code).second) break;
            io.KeysDown[code] = key->pressed;
            if (key->pressed) {
                loop.pressed_with[code] = key->modifiers;
                // The platform's command modifier is Ctrl; a Mac's Command key has no role here.
                io.KeyCtrl = key->modifiers.ctrl || key->modifiers.command;
                io.KeyShift = key->modifiers.shift;
                io.KeyAlt = key->modifiers.alt;
            } else {
                const SDL_Keymod real = SDL_GetModState();
                io.KeyCtrl = (real & KMOD_CTRL) != 0;
                io.KeyShift = (real & KMOD_SHIFT) != 0;
                io.KeyAlt = (real & KMOD_ALT) != 0;
            }
        } else if (const auto* text = std::get_if<velmora_ui::TextEvent>(&event)) {
            io.AddInputCharactersUTF8(text->text.c_str());
        }
        loop.synthetic.pop_front();
    }
    if (loop.synthetic_pointer) {
        io.MousePos = *loop.synthetic_pointer;
        for (std::size_t i = 0; i < loop.synthetic_buttons.size(); ++i)
            io.MouseDown[i] = io.MouseDown[i] || loop.synthetic_buttons[i];
    }
    if (!loop.synthetic.empty()) loop.settle_frames = std::max(loop.settle_frames, 1);
}

}  // namespace velmora::window::input
