/*
 * Collects drawing as a list of shapes in screen points, then replays that list into an ImGui draw
 * list. Drawing calls on the sketch append to one shared vector, so the order of calls is the
 * order of painting and later shapes cover earlier ones. The plain shapes go in unchecked;
 * painting is where a shape with a number that is not finite is dropped, the rest are clamped and
 * colours take the form ImGui wants. Only that last step needs ImGui, so a list can be built and
 * looked at without a window.
 */
#include "ui/canvas/sketch.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/canvas/show.hpp"

namespace velmora_ui::canvas {
namespace {

// The farthest from the window a coordinate is drawn: ImGui works out
// differences and areas of what it is given in single precision, so values
// near the float range (or beyond it, as infinities) break its tessellation.
// Everything past this lies far outside any window, so clamping moves nothing
// that shows.
constexpr float kFarthestDrawn = 1e7F;

// std::clamp hands a NaN back unchanged, so this bounds only what sketch_finite has already let
// through. A coordinate of 3e8 becomes 1e7, one of 250 stays.
float sketch_clamped(float v) { return std::clamp(v, -kFarthestDrawn, kFarthestDrawn); }

ImVec2 sketch_vec(ScreenPoint p) { return {sketch_clamped(p.x), sketch_clamped(p.y)}; }

// Whether a shape has only finite numbers; one that has another is not drawn.
bool sketch_finite(const Shape& s) {
    // The test does not look at the kind, so an infinite width drops even a shape that never reads
    // its width. The defaults are finite, so fields a kind leaves alone do no harm.
    if (!std::isfinite(s.width) || !std::isfinite(s.radius) || !std::isfinite(s.size) || !std::isfinite(s.wrap)) {
        return false;
    }
    // An empty point list passes, which the kind Shapes relies on: its nested shapes are tested
    // one by one when they are painted.
    return std::all_of(s.points.begin(), s.points.end(),
                       [](ScreenPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

ImU32 sketch_colour(Rgba c) { return straight_colour(c.r, c.g, c.b, c.a); }

// Counts characters by leaving out UTF-8 continuation bytes, whose top two bits are 10, so the two
// bytes of "»" count once.
std::size_t sketch_utf8_count(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

// The channels are scaled along with the alpha, so the result is premultiplied. Channels get a
// half added before truncation and alpha does not: {200, 100, 0} at 50 percent gives 100, 50, 0
// with alpha 127, from 127.5. The clamps keep a percent outside 0 to 100 within a byte.
Rgba at_opacity(std::array<std::uint8_t, 3> rgb, int percent) {
    const double k = percent / 100.0;
    const auto scaled = [k](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::clamp(std::trunc(c * k + 0.5), 0.0, 255.0));
    };
    return {scaled(rgb[0]), scaled(rgb[1]), scaled(rgb[2]),
            static_cast<std::uint8_t>(std::clamp(std::trunc(255 * k), 0.0, 255.0))};
}

// The fallback ignores the wrap and takes the text as one line: three characters at size 12 come
// out 18 wide and 12 high, an empty text 0 by 0.
ScreenPoint Sketch::text_size(std::string_view text, float size, float wrap) const {
    if (measure) return measure(text, size, wrap);
    return {static_cast<float>(sketch_utf8_count(text)) * size / 2, text.empty() ? 0 : size};
}

void Sketch::line(ScreenPoint a, ScreenPoint b, Rgba colour, float width) {
    shapes.push_back({.kind = Shape::Kind::Polyline, .points = {a, b}, .colour = colour, .width = width});
}

void Sketch::polyline(std::vector<ScreenPoint> points, Rgba colour, float width, bool closed) {
    shapes.push_back({.kind = Shape::Kind::Polyline,
                      .points = std::move(points),
                      .colour = colour,
                      .width = width,
                      .closed = closed});
}

// ImGui fills these points as a convex polygon, so an outline with a dent has to be split into
// convex pieces first.
void Sketch::fill_polygon(std::vector<ScreenPoint> points, Rgba colour) {
    shapes.push_back({.kind = Shape::Kind::FillPolygon, .points = std::move(points), .colour = colour});
}

void Sketch::stroke_rect(ScreenPoint min, ScreenPoint max, Rgba colour, float width, bool inside, float rounding) {
    shapes.push_back({.kind = Shape::Kind::StrokeRect,
                      .points = {min, max},
                      .colour = colour,
                      .width = width,
                      .radius = rounding,
                      .inside = inside});
}

void Sketch::fill_rect(ScreenPoint min, ScreenPoint max, Rgba colour, float rounding) {
    shapes.push_back({.kind = Shape::Kind::FillRect, .points = {min, max}, .colour = colour, .radius = rounding});
}

void Sketch::circle(ScreenPoint centre, float radius, Rgba colour, float width) {
    shapes.push_back(
        {.kind = Shape::Kind::Circle, .points = {centre}, .colour = colour, .width = width, .radius = radius});
}

void Sketch::disc(ScreenPoint centre, float radius, Rgba colour) {
    shapes.push_back({.kind = Shape::Kind::Disc, .points = {centre}, .colour = colour, .radius = radius});
}

void Sketch::text(ScreenPoint top_left, std::string text, float size, Rgba colour, float wrap) {
    shapes.push_back({.kind = Shape::Kind::Text,
                      .points = {top_left},
                      .colour = colour,
                      .text = std::move(text),
                      .size = size,
                      .wrap = wrap});
}

void Sketch::image(ScreenPoint min, ScreenPoint max, std::uintptr_t texture) {
    shapes.push_back({.kind = Shape::Kind::Image, .points = {min, max}, .texture = texture});
}

void Sketch::dashed(ScreenPoint a, ScreenPoint b, Rgba colour, float width, float dash, float gap) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    // A NaN or infinity in either end shows up in the length, and the dash test is written so that
    // a NaN dash fails it too.
    if (!std::isfinite(length) || !(dash > 0) || gap < 0) return;
    // At most a dash per screen point: a line across any window stays cheap.
    const double period = std::max(double{dash} + gap, length / 100000);
    // A length of 0 never enters the loop, so the divisions by it are sound. With length 15, dash
    // 4 and gap 2 the period is 6 and the dashes run 0 to 4, 6 to 10 and 12 to 15, the last one
    // cut short by the min above.
    for (double s = 0; s < length; s += period) {
        const double e = std::min(s + dash, length);
        line({static_cast<float>(a.x + dx * s / length), static_cast<float>(a.y + dy * s / length)},
             {static_cast<float>(a.x + dx * e / length), static_cast<float>(a.y + dy * e / length)}, colour, width);
    }
}

// The least corner comes first, as fill_rect and stroke_rect expect: centre (10, 10) and half 3
// give (7, 7) and (13, 13).
std::array<ScreenPoint, 2> square_at(ScreenPoint c, float half) {
    return {ScreenPoint{c.x - half, c.y - half}, ScreenPoint{c.x + half, c.y + half}};
}

namespace {

// Calls itself for kept lists, whose shapes therefore land at their place in the order, beneath
// whatever follows. A list must not contain itself, or the calls would never end.
void paint_shapes(ImDrawList& draw, ImFont* font, const std::vector<Shape>& shapes) {
    for (const Shape& s : shapes) {
        // Has to come before any clamping. Only this shape is left out; those after it are still
        // drawn.
        if (!sketch_finite(s)) continue;
        const ImU32 col = sketch_colour(s.colour);
        switch (s.kind) {
            case Shape::Kind::Polyline: {
                if (s.points.size() < 2) break;
                std::vector<ImVec2> pts;
                pts.reserve(s.points.size());
                for (ScreenPoint p : s.points) pts.push_back(sketch_vec(p));
                draw.AddPolyline(pts.data(), static_cast<int>(pts.size()), col,
                                 s.closed ? ImDrawFlags_Closed : ImDrawFlags_None, sketch_clamped(s.width));
                break;
            }
            case Shape::Kind::FillPolygon: {
                if (s.points.size() < 3) break;
                std::vector<ImVec2> pts;
                pts.reserve(s.points.size());
                for (ScreenPoint p : s.points) pts.push_back(sketch_vec(p));
                draw.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), col);
                break;
            }
            case Shape::Kind::StrokeRect: {
                // Half the stroke falls on either side of the path, so an inside stroke moves the
                // path in by half its width: at width 4, corners at 0 and 100 become 2 and 98.
                // This counts on points[0] being the least corner.
                const float in = s.inside ? sketch_clamped(s.width) / 2 : 0;
                const ImVec2 min = sketch_vec(s.points[0]);
                const ImVec2 max = sketch_vec(s.points[1]);
                draw.AddRect(ImVec2(min.x + in, min.y + in), ImVec2(max.x - in, max.y - in), col,
                             sketch_clamped(s.radius), ImDrawFlags_None, sketch_clamped(s.width));
                break;
            }
            case Shape::Kind::FillRect:
                draw.AddRectFilled(sketch_vec(s.points[0]), sketch_vec(s.points[1]), col, sketch_clamped(s.radius));
                break;
            case Shape::Kind::Circle:
                // A segment count of 0 lets ImGui choose one to suit the radius.
                draw.AddCircle(sketch_vec(s.points[0]), sketch_clamped(s.radius), col, 0, sketch_clamped(s.width));
                break;
            case Shape::Kind::Disc:
                draw.AddCircleFilled(sketch_vec(s.points[0]), sketch_clamped(s.radius), col);
                break;
            case Shape::Kind::Text:
                if (font == nullptr || s.text.empty()) break;
                draw.AddText(font, sketch_clamped(s.size), sketch_vec(s.points[0]), col, s.text.data(), s.text.data() + s.text.size(),
                             s.wrap);
                break;
            case Shape::Kind::Image:
                draw.AddImage(reinterpret_cast<ImTextureID>(s.texture), sketch_vec(s.points[0]),
                              sketch_vec(s.points[1]));
                break;
            case Shape::Kind::Shapes:
                // The outer shape's own colour and points play no part here, and a null list draws
                // nothing.
                if (s.shapes) paint_shapes(draw, font, *s.shapes);
                break;
        }
    }
}

}  // namespace

// GetFont reads the current ImGui context, so one has to exist by now. All texts of the sketch
// share that font and differ only in size.
void paint(ImDrawList& draw, const Sketch& sketch) { paint_shapes(draw, ImGui::GetFont(), sketch.shapes); }

}  // namespace velmora_ui::canvas
