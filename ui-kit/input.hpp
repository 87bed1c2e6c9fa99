// Input events of a frame as the application sees them, the keys they name,
// and the queue of synthetic events that the control port feeds into frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora_ui {

// The keys a key event can name.
enum class Key : std::uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Escape, Tab, Backspace, Enter, Space, Delete, Insert, Home, End, PageUp, PageDown,
    Minus, Equals, LeftBracket, RightBracket, Semicolon, Apostrophe, Comma, Period, Slash, Backslash, Grave,
    Plus,         // the keypad's + key
    KeypadMinus,  // the keypad's - key
};

// The key of a name in the window system's key-name table ("A" or "a",
// "5", "F5", "Return", "Escape", "Up", "PageDown", "-", ...), exact case
// apart from the letters.
[[nodiscard]] std::optional<Key> key_from_name(std::string_view name);
// The key's name in that table ("A", "Return", ...).
[[nodiscard]] std::string_view key_name(Key key);

// Modifier keys of an event: `command` is the platform's command modifier
// (Ctrl here), `mac_cmd` the Command key of a Mac keyboard.
struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };

struct KeyEvent {
    Key key = Key::A;
    bool pressed = false;
    bool repeat = false;
    Modifiers modifiers;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct TextEvent {
    std::string text;
    friend bool operator==(const TextEvent&, const TextEvent&) = default;
};

// Positions are window points.
struct PointerMoved {
    float x = 0;
    float y = 0;
    friend bool operator==(const PointerMoved&, const PointerMoved&) = default;
};

struct ButtonEvent {
    float x = 0;
    float y = 0;
    PointerButton button = PointerButton::Primary;
    bool pressed = false;
    Modifiers modifiers;
    friend bool operator==(const ButtonEvent&, const ButtonEvent&) = default;
};

using InputEvent = std::variant<KeyEvent, TextEvent, PointerMoved, ButtonEvent>;

// The events a frame adds to what the window system delivered, in order.
struct RawInput {
    std::vector<InputEvent> events;
};

// A frame captured for a screenshot request: straight RGBA, rows from the top.
struct CapturedFrame {
    std::uint64_t number = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Synthetic events waiting for delivery, with the bytes of text they hold.
class InputQueue {
public:
    [[nodiscard]] std::size_t size() const { return events_.size(); }
    [[nodiscard]] bool empty() const { return events_.empty(); }
    [[nodiscard]] std::size_t text_bytes() const { return text_bytes_; }
    [[nodiscard]] const InputEvent& operator[](std::size_t i) const { return events_[i]; }

    void push(InputEvent event);

    // The next batch of one frame: a leading pointer move or button alone,
    // else every event up to and including the first key release (all of
    // them when none is a release).
    std::vector<InputEvent> take_batch();

private:
    std::deque<InputEvent> events_;
    std::size_t text_bytes_ = 0;
};

}  // namespace velmora_ui
