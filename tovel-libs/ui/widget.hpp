// What the widgets of this library share: what a widget senses, what it
// reports for the frame, colours and strokes.
#pragma once

#include <cstdint>

#include "tovel-libs/ui/layout/geometry.hpp"

struct ImGuiContext;

namespace tovel_ui {

// A colour, 8 bits per channel, straight alpha.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Color32&, const Color32&) = default;
};

struct Stroke {
    float width = 1;
    Color32 color;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// What a widget reacts to.
struct Sense {
    bool click = false;
    bool drag = false;
    bool focusable = false;  // takes keyboard focus
    friend bool operator==(const Sense&, const Sense&) = default;
};

// What a widget reports for the frame.
struct Response {
    std::uint32_t id = 0;
    layout::geometry::Rect rect;  // the registered rectangle
    bool hovered = false;
    bool clicked = false;
    bool drag_started = false;
    bool dragged = false;  // held by the pointer this frame
    bool has_focus = false;
    bool changed = false;
};

}  // namespace tovel_ui
