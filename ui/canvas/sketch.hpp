// What the canvas draws over the rendered spreads, as plain shapes in screen
// points: the marks are worked out into a sketch first (testable without a
// window), then painted in order by the window's painter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas/xf.hpp"

struct ImDrawList;

namespace velmora_ui::canvas {

// A screen rectangle: its least and greatest corners.
using ScreenBox = std::array<ScreenPoint, 2>;

// An 8-bit colour, premultiplied where alpha is below 255.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// An opaque colour at `percent` opacity: each channel × p/100 + 0.5 and the
// alpha 255 × p/100, truncated.
[[nodiscard]] Rgba at_opacity(std::array<std::uint8_t, 3> rgb, int percent);

struct Shape {
    enum class Kind : std::uint8_t {
        Polyline,     // points, open or closed, `width` wide
        FillPolygon,  // points, filled
        StrokeRect,   // points[0] min, points[1] max; centred or inside; `radius` rounds the corners
        FillRect,     // points[0] min, points[1] max; `radius` rounds the corners
        Circle,       // points[0] centre, `radius`, `width` wide
        Disc,         // points[0] centre, `radius`
        Text,         // points[0] top-left, `size` font size, `wrap` (0: none)
        Image,        // points[0] min, points[1] max, `texture`
        Shapes,       // the shapes of `shapes`, in order
    };
    Kind kind = Kind::Polyline;
    std::vector<ScreenPoint> points;
    Rgba colour;
    float width = 1;
    float radius = 0;
    bool closed = false;
    bool inside = false;
    std::string text;
    float size = 0;
    float wrap = 0;
    std::uintptr_t texture = 0;
    // Shapes worked out in an earlier frame and kept.
    std::shared_ptr<const std::vector<Shape>> shapes;
};

class Sketch {
public:
    std::vector<Shape> shapes;
    // Physical pixels per point: a line of one pixel is 1 / ppp wide.
    float ppp = 1;
    // The size of a text at a font size, wrapped at `wrap` points when it is
    // above 0. Without one, every character counts half the font size.
    std::function<ScreenPoint(std::string_view text, float size, float wrap)> measure;

    [[nodiscard]] float pixel() const { return 1 / (ppp > 0 ? ppp : 1); }
    [[nodiscard]] ScreenPoint text_size(std::string_view text, float size, float wrap = 0) const;

    void line(ScreenPoint a, ScreenPoint b, Rgba colour, float width);
    void polyline(std::vector<ScreenPoint> points, Rgba colour, float width, bool closed = false);
    void fill_polygon(std::vector<ScreenPoint> points, Rgba colour);
    void stroke_rect(ScreenPoint min, ScreenPoint max, Rgba colour, float width, bool inside = false,
                     float rounding = 0);
    void fill_rect(ScreenPoint min, ScreenPoint max, Rgba colour, float rounding = 0);
    void circle(ScreenPoint centre, float radius, Rgba colour, float width);
    void disc(ScreenPoint centre, float radius, Rgba colour);
    void text(ScreenPoint top_left, std::string text, float size, Rgba colour, float wrap = 0);
    void image(ScreenPoint min, ScreenPoint max, std::uintptr_t texture);
    // A dashed line from a to b starting with a dash at a; the last dash is cut at b.
    void dashed(ScreenPoint a, ScreenPoint b, Rgba colour, float width, float dash, float gap);
};

// A square of half-size `half` centred on `c`.
[[nodiscard]] std::array<ScreenPoint, 2> square_at(ScreenPoint c, float half);

// Paints the shapes in order; translucent colours reach the painter with
// straight alpha.
void paint(ImDrawList& draw, const Sketch& sketch);

}  // namespace velmora_ui::canvas
