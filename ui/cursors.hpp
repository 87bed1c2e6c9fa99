// The pointer over the canvas: the current tool names a cursor kind; the
// arrow, hollow arrow, rotate and pen kinds are vector glyphs drawn here at
// the pointer, on top of everything, with the system cursor hidden; every
// other kind is one of the system's standard cursors.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "engine/tooling.hpp"
#include "ui-kit/cursor.hpp"
#include "ui-kit/text.hpp"

struct ImGuiContext;
struct ImDrawList;

namespace velmora_ui::cursors {

using velmora_engine::tooling::Cursor;

// A point in cursor-local points: the hot spot is the origin, y grows downwards.
struct Pt {
    float x = 0;
    float y = 0;
    friend bool operator==(const Pt&, const Pt&) = default;
};

// One shape of a glyph: a polyline (open or closed) or a circle, with an optional fill and stroke.
struct Shape {
    enum class Kind : std::uint8_t { Polyline, Circle };
    Kind kind = Kind::Polyline;
    std::vector<Pt> points;  // polyline points, or the circle's centre
    bool closed = false;
    float radius = 0;
    std::optional<kit::Color32> fill;
    float stroke_width = 0;  // 0: no stroke
    kit::Color32 stroke;
    friend bool operator==(const Shape&, const Shape&) = default;
};

// A glyph under construction: the white halo first, then the ink over it.
struct Ink {
    std::vector<Shape> halo;
    std::vector<Shape> ink;

    // A line: 3-point white in the halo, 1.2-point black in the ink.
    void line(Pt a, Pt b);
    // A closed polygon: its 3-point white outline in the halo; filled black, then outlined 1-point black, in the ink.
    void poly(std::vector<Pt> points);
    // The halo, then the ink.
    [[nodiscard]] std::vector<Shape> finished() const;
};

// The glyph of a kind in cursor-local points; nothing for the kinds the system draws.
[[nodiscard]] std::optional<std::vector<Shape>> glyph(Cursor kind);
// The system cursor of a kind that has no glyph (Default for the glyph kinds).
[[nodiscard]] kit::CursorShape system_cursor(Cursor kind);
// Paints the glyph's shapes scaled by `scale` about the hot spot, placed at `at`.
void paint_glyph(ImDrawList& draw, const std::vector<Shape>& shapes, std::array<float, 2> at, float scale);

// For this frame: draws the kind's glyph at the pointer on the top layer
// ("tool-cursor"), keeping its size on the screen whatever the interface's
// zoom, and answers the cursor to set (Hidden for a glyph).
kit::CursorShape show(ImGuiContext* context, Cursor kind, std::array<float, 2> pointer);

}  // namespace velmora_ui::cursors
