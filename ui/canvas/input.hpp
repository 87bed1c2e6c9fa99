// Input reaching the canvas: scrolling and zooming the view, panning with a
// temporary hand, pointer events and keys for the current tool, typed text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui-kit/cursor.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/region.hpp"

namespace velmora_ui {
class Frame;
}  // namespace velmora_ui

namespace velmora_ui::canvas {

class CanvasApp;

// What the canvas widget reported this frame.
struct CanvasResponse {
    WindowRect rect;
    bool hovered = false;
    bool active = false;     // held (pressed on the canvas and not yet released)
    bool activated = false;  // pressed this frame
    bool released = false;   // let go this frame, after it was held
    bool focused = false;
};

// A key or text of the frame, in order.
struct CanvasKey {
    // Typed text is the commit of a composition while one is under way.
    // Copy, Cut and Paste (with the clipboard's text in `name`) come from the
    // clipboard chords.
    enum class Kind : std::uint8_t { Key, Text, Preedit, Copy, Cut, Paste };
    Kind kind = Kind::Key;
    std::string name;  // the key's name ("Escape", "Up", ...) or the text
    bool shift = false, alt = false, cmd = false, ctrl = false;
};

// The frame's input as the canvas reads it.
struct InputFrame {
    CanvasResponse response;
    std::optional<ScreenPoint> pointer;
    std::optional<ScreenPoint> press;  // where the primary button went down
    ScreenPoint movement;
    bool primary_pressed = false;
    bool primary_released = false;
    bool primary_down = false;
    bool middle_down = false;
    bool middle_released = false;
    bool shift = false, alt = false, cmd = false, ctrl = false;
    bool space_down = false;
    float scroll_x = 0;  // points; positive: the picture moves right / down
    float scroll_y = 0;
    double zoom_factor = 1;
    double time = 0;  // seconds
    double double_click_time = 0.3;
    float click_distance = 6;
    double scroll_zoom_speed = 1.0 / 200;
    bool text_field_focused = false;
    bool keyboard = true;  // keys and text may reach the canvas this frame
    std::vector<CanvasKey> keys;
};

// A ruler guide being dragged: which one (kind 0 a document spread's, 1 a
// parent spread's, 2 a new guide pulled from a ruler, whose indices are
// unused), the last known pointer position and its orientation.
struct GuideDrag {
    std::uint8_t kind = 2;
    std::uint64_t spread = 0;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    std::optional<ScreenPoint> pointer;
    bool vertical = false;
    friend bool operator==(const GuideDrag&, const GuideDrag&) = default;
};

// What the canvas remembers between frames, per pane.
struct CanvasInputMemory {
    bool pointer_down = false;
    bool alt_hand = false;
    struct Clicks {
        double time = 0;
        ScreenPoint at;
        std::uint8_t count = 0;
    };
    std::optional<Clicks> clicks;
    struct Hold {
        double start = 0;
        bool fired = false;
    };
    std::optional<Hold> hold;
    // An input-method composition is under way.
    bool ime_composing = false;
    // The caret of the text selection from its top to its bottom point, for
    // the input method's window.
    std::optional<std::array<ScreenPoint, 2>> ime_caret;
    // From the press that starts a guide drag to the frame of its release.
    std::optional<GuideDrag> guide_drag;
};

// What the routing asks of the frame.
struct InputOutcome {
    bool focus = false;         // the canvas takes the keyboard
    bool repaint_soon = false;  // a press-and-hold is timing
    // Where the input method's window goes while the tool takes text: the
    // canvas and the caret (a zero-size box at the canvas's corner without
    // one); `ime_reset` when a composition ended without the input method.
    std::optional<std::array<WindowRect, 2>> ime_area;
    bool ime_reset = false;
    // The pointer's shape while a guide is dragged.
    std::optional<kit::CursorShape> cursor;
};

// Routes one frame of input on the logical canvas rectangle `logical`.
InputOutcome route_input(CanvasApp& app, const InputFrame& in, const WindowRect& logical);

// Reads the frame's input from the toolkit and routes it.
void handle_input(CanvasApp& app, Frame& frame, const CanvasResponse& response, const WindowRect& logical);

}  // namespace velmora_ui::canvas
