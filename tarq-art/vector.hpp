// Vector marks: pictures made of a few shapes in unit space ((0, 0) top left,
// (1, 1) bottom right of the rectangle they are painted into), painted each
// frame through Dear ImGui's draw list with an optional build-up animation
// (outlines drawn progressively, then filled).
#pragma once

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "ui-kit/text.hpp"

struct ImDrawList;

namespace tarq_art {

namespace kit = velmora_ui::kit;

struct Point {
    float x = 0;
    float y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The animation state of one frame (see `header_frame`).
struct HeaderFrame {
    std::vector<float> stroke;  // outline progress per shape, 0..1
    std::vector<float> fill;    // fill strength per shape, 0..1
    float fade = 0;             // fade-in of the header decorations
    float spin = 0;             // lattice rotation, radians
    float pulse = 0;            // position of the travelling highlight, 0..1
};

// The colours of the current style that the art reads.
struct ArtStyle {
    bool dark = true;
    kit::Color32 text;
    kit::Color32 weak;
    kit::Color32 faint;
};

// The style of the current Dear ImGui context: dark when the window
// background is dark; text, weak text (disabled text) and faint background
// (alternate row) colours, premultiplied.
[[nodiscard]] ArtStyle current_style();

// Each channel times `f`, plus 0.5, clamped to 0..255 and truncated.
[[nodiscard]] kit::Color32 multiply(kit::Color32 color, float f);

namespace vector {

struct RoundRect {
    float radius = 0;
    float rotation = 0;  // radians, about the rectangle's centre
    float min_x = 0;
    float min_y = 0;
    float max_x = 0;
    float max_y = 0;
};
struct Circle {
    float radius = 0;
    float cx = 0;
    float cy = 0;
};
struct Polygon {
    std::vector<Point> points;  // always closed
};
struct Polyline {
    std::vector<Point> points;  // open, never filled
};

struct Geometry {
    std::variant<RoundRect, Circle, Polygon, Polyline> shape;

    // The unit-space outline: closed for every kind but a polyline.
    [[nodiscard]] std::vector<Point> points() const;
    [[nodiscard]] bool open() const { return std::holds_alternative<Polyline>(shape); }
};

// Without points within 1e-7 of the point kept before them, without trailing
// points on the first one, and closed by a copy of the first point; empty
// when nothing is left.
[[nodiscard]] std::vector<Point> close(const std::vector<Point>& points);

// The triangles of a closed outline by ear clipping (a closing copy of the
// first point is ignored); empty when the outline has fewer than three
// points or some scan finds no ear.
[[nodiscard]] std::vector<std::array<std::uint32_t, 3>> triangulate(const std::vector<Point>& points);

// The first `progress` (0..1) of the outline's length.
[[nodiscard]] std::vector<Point> partial_outline(const std::vector<Point>& points, float progress);

struct MarkShape {
    Geometry geometry;
    kit::Color32 color;
    float stroke = 0;  // outline width as a fraction of the target's shorter side
    float opacity = 1;
    bool fill = true;
};

// Painted first to last: the first shape is at the back.
struct Mark {
    std::vector<MarkShape> shapes;

    // Paints the mark stretched over `rect` at the frame's progress; nothing
    // for an empty rectangle or an opacity that is not positive.
    void paint(ImDrawList& draw, const kit::Rect& rect, const HeaderFrame& frame, float opacity) const;
    // The same with an explicit style.
    void paint(ImDrawList& draw, const kit::Rect& rect, const HeaderFrame& frame, float opacity,
               const ArtStyle& style) const;
};

}  // namespace vector

namespace marks {

// The product mark: an orange square with two bars and a page of picture and text lines.
[[nodiscard]] vector::Mark saldine();

}  // namespace marks

}  // namespace tarq_art
