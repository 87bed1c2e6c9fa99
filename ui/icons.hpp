// Icons drawn in code, every frame, by name: a handful of primitives placed on
// a 20 × 20 grid that is mapped onto the largest square centred in the target
// rectangle, in the caller's colour. A name outside the catalogue draws an
// empty square, so a misspelt name shows on screen.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "ui-kit/response.hpp"
#include "ui-kit/text.hpp"

struct ImDrawList;

namespace velmora_ui::icons {

using kit::Color32;

// A point of the icon grid.
struct Pt {
    float x = 0;
    float y = 0;
};

// The drawing state of one icon: the painter, the target rectangle, the
// colour and the stroke width in grid units. Strokes are centred on their
// outline; a stroke of no width and anything in a fully transparent colour
// draws nothing.
class Pen {
public:
    Pen(ImDrawList& painter, const kit::Rect& rect, Color32 colour);

    ImDrawList* painter;
    // The target rectangle in screen points (named apart from the `rect` primitive).
    kit::Rect area;
    Color32 colour;
    float width = 1.3F;

    // Screen points per grid unit: the smaller side over 20 (a side that is not a number is ignored).
    [[nodiscard]] float unit() const { return unit_; }
    // The screen point of a grid point.
    [[nodiscard]] Pt at(Pt grid) const { return {origin_x_ + grid.x * unit_, origin_y_ + grid.y * unit_}; }
    // The same pen in another colour.
    [[nodiscard]] Pen in(Color32 other) const;

    void fill(Pt a, Pt b, Pt c) const;
    void line(std::initializer_list<Pt> points) const { line(std::span<const Pt>(points.begin(), points.size())); }
    void line(std::span<const Pt> points) const;
    void closed(std::initializer_list<Pt> points) const {
        closed(std::span<const Pt>(points.begin(), points.size()));
    }
    void closed(std::span<const Pt> points) const;
    void rect(float x0, float y0, float x1, float y1) const;
    void frect(float x0, float y0, float x1, float y1) const;
    void circle(float x, float y, float r) const;
    void fcircle(float x, float y, float r) const;
    // A closed outline of 32 points around the grid centre.
    void ellipse(float rx, float ry) const;
    // The text centred on (x, y) in the "semibold" family at `size` grid units.
    void text(std::string_view text, float x, float y, float size) const;

private:
    void stroke(std::span<const Pt> points, bool close) const;
    float unit_ = 0;
    float origin_x_ = 0;
    float origin_y_ = 0;
};

// Each premultiplied channel times `factor`, rounded, kept within 0..255.
[[nodiscard]] Color32 scaled(Color32 colour, float factor);

// Draws the icon of `name` into `rect` (screen points) in `colour`.
void paint(ImDrawList& painter, const kit::Rect& rect, std::string_view name, Color32 colour);

// The pointer arrow of the two selection tools: filled, or outlined when hollow.
void arrow(const Pen& pen, bool hollow);

// Whether the catalogue has a drawing for `name`.
[[nodiscard]] bool known(std::string_view name);
// Every name of the catalogue, in catalogue order.
[[nodiscard]] std::span<const std::string_view> catalogue();

// A square icon button of side `size` at the layout cursor: `pressed` behind
// the icon when selected, `hover` while hovered; a non-empty tooltip shows on
// hover. The id comes from the name: callers push an id of their own to show
// one icon twice in a region.
kit::Response button(std::string_view name, float size, bool selected, std::string_view tooltip);

}  // namespace velmora_ui::icons
