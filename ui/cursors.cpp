/*
 * Turns a cursor kind into either a vector glyph painted at the pointer or a standard system
 * cursor. The show function asks glyph for shapes first: with none it answers from system_cursor,
 * otherwise paint_glyph draws them on the foreground list and the answer is Hidden. The glyph
 * builders collect shapes in an Ink, whose halo list goes before its ink list, and the order of
 * the finished list is the order of painting. Shapes are rebuilt on each call, so nothing is kept
 * between frames.
 */
#include "ui/cursors.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora_ui::cursors {
namespace {

constexpr kit::Color32 kGlyphWhite = kit::Color32::rgb(0xFFFFFF);
constexpr kit::Color32 kGlyphBlack = kit::Color32::rgb(0x000000);

// Leaves fill empty, so paint_glyph only strokes the result, even when it is closed.
Shape glyph_polyline(std::vector<Pt> points, bool closed, float width, kit::Color32 colour) {
    Shape shape;
    shape.points = std::move(points);
    shape.closed = closed;
    shape.stroke_width = width;
    shape.stroke = colour;
    return shape;
}

// Leaves stroke_width at 0, so no outline is drawn; callers that want an edge add a polyline over
// the same points.
Shape glyph_fill(std::vector<Pt> points, kit::Color32 colour) {
    Shape shape;
    shape.points = std::move(points);
    shape.closed = true;
    shape.fill = colour;
    return shape;
}

// The points list holds just the centre, where paint_glyph looks for it. A width of 0 leaves only
// the fill; an empty fill leaves only the ring.
Shape glyph_circle(Pt centre, float radius, std::optional<kit::Color32> fill, float width, kit::Color32 stroke) {
    Shape shape;
    shape.kind = Shape::Kind::Circle;
    shape.points = {centre};
    shape.radius = radius;
    shape.fill = fill;
    shape.stroke_width = width;
    shape.stroke = stroke;
    return shape;
}

// The tip is the origin, so it sits exactly on the hot spot. The two fills share the edge from
// (3.8, 11.4) to (6.1, 10.6), which the outline does not follow, so no line shows between them.
// The black outline comes after the fills to stay whole. Both outlines are centred on the same
// path, so the white one at width 3 shows (3 - 1) / 2 = 1 point outside the black one at width 1.
std::vector<Shape> glyph_arrow(bool hollow) {
    const std::vector<Pt> outline{{0, 0}, {0, 15}, {3.8F, 11.4F}, {6.4F, 17}, {8.6F, 16}, {6.1F, 10.6F}, {11, 10.6F}};
    const kit::Color32 fill = hollow ? kGlyphWhite : kGlyphBlack;
    Ink ink;
    ink.halo.push_back(glyph_polyline(outline, true, 3, kGlyphWhite));
    ink.ink.push_back(glyph_fill({{0, 0}, {0, 15}, {3.8F, 11.4F}, {6.1F, 10.6F}, {11, 10.6F}}, fill));
    ink.ink.push_back(glyph_fill({{3.8F, 11.4F}, {6.4F, 17}, {8.6F, 16}, {6.1F, 10.6F}}, fill));
    ink.ink.push_back(glyph_polyline(outline, true, 1, kGlyphBlack));
    return ink.finished();
}

std::vector<Shape> glyph_rotate() {
    std::vector<Pt> arc;
    const float pi = std::numbers::pi_v<float>;
    for (int k = 0; k <= 12; ++k) {
        // Thirteen points run from 0.12 to 0.88 of a half turn on a circle of radius 8. The minus
        // on the sine puts the arc above the hot spot, as y grows downwards: k = 0 gives about
        // (7.4, -2.9), k = 6 gives (0, -8), and k = 12 mirrors the first point.
        const float theta = 0.12F * pi + static_cast<float>(k) * 0.76F * pi / 12.0F;
        arc.push_back({8 * std::cos(theta), -8 * std::sin(theta)});
    }
    Ink ink;
    ink.halo.push_back(glyph_polyline(arc, false, 3.2F, kGlyphWhite));
    ink.ink.push_back(glyph_polyline(arc, false, 1.3F, kGlyphBlack));
    ink.poly({{9.095F, 1.239F}, {5.212F, -3.677F}, {8.56F, -5.002F}});
    // The first arrowhead mirrored in x, with its last two points swapped so that both triangles
    // run the same way round. A change to one must be repeated in the other.
    ink.poly({{-9.095F, 1.239F}, {-8.56F, -5.002F}, {-5.212F, -3.677F}});
    return ink.finished();
}

// The kind only selects the badge; the pen itself is the same for all of them, with its tip on the
// hot spot. Each badge's points stay within x 16 to 22 and y 14 to 20, clear of the body. Plain
// Pen takes the default branch and gets no badge.
std::vector<Shape> glyph_pen(Cursor kind) {
    Ink ink;
    ink.poly({{0, 0}, {4, 12}, {8, 16}, {16, 8}, {12, 4}});
    // The white slit and hole go straight into the ink list, after the black body. In the halo
    // list, or before the body, they would be covered by its fill.
    ink.ink.push_back(glyph_polyline({{1, 1}, {5.5F, 5.5F}}, false, 1, kGlyphWhite));
    ink.ink.push_back(glyph_circle({6.5F, 6.5F}, 1.4F, kGlyphWhite, 0, kGlyphWhite));
    ink.line({10, 14}, {14, 18});
    switch (kind) {
        case Cursor::PenAdd:
            ink.line({16, 17}, {22, 17});
            ink.line({19, 14}, {19, 20});
            break;
        case Cursor::PenDelete: ink.line({16, 17}, {22, 17}); break;
        case Cursor::PenClose:
            // Ink has no helper for circles, so the ring adds its halo and its ink by hand.
            // Without a fill its middle stays open.
            ink.halo.push_back(glyph_circle({19, 17}, 3, std::nullopt, 3, kGlyphWhite));
            ink.ink.push_back(glyph_circle({19, 17}, 3, std::nullopt, 1.2F, kGlyphBlack));
            break;
        case Cursor::PenConvert:
            ink.line({16, 20}, {19, 14});
            ink.line({19, 14}, {22, 20});
            break;
        default: break;
    }
    return ink.finished();
}

}  // namespace

void Ink::line(Pt a, Pt b) {
    halo.push_back(glyph_polyline({a, b}, false, 3, kGlyphWhite));
    ink.push_back(glyph_polyline({a, b}, false, 1.2F, kGlyphBlack));
}

void Ink::poly(std::vector<Pt> points) {
    halo.push_back(glyph_polyline(points, true, 3, kGlyphWhite));
    ink.push_back(glyph_fill(points, kGlyphBlack));
    // The points are moved only at their last use; moving them earlier would leave the later
    // shapes empty.
    ink.push_back(glyph_polyline(std::move(points), true, 1, kGlyphBlack));
}

// Two lists are needed because a halo added late must still lie under earlier ink. In the PenAdd
// badge, the upright's 3-point halo would otherwise cut a gap in the middle of the crossbar.
std::vector<Shape> Ink::finished() const {
    std::vector<Shape> all = halo;
    all.insert(all.end(), ink.begin(), ink.end());
    return all;
}

// An empty optional is the signal for show to use a system cursor, so a new drawn kind needs a
// case here. PenContinue is not among the pens and gets the system crosshair.
std::optional<std::vector<Shape>> glyph(Cursor kind) {
    switch (kind) {
        case Cursor::Arrow: return glyph_arrow(false);
        case Cursor::ArrowHollow: return glyph_arrow(true);
        case Cursor::Rotate: return glyph_rotate();
        case Cursor::Pen:
        case Cursor::PenAdd:
        case Cursor::PenDelete:
        case Cursor::PenClose:
        case Cursor::PenConvert: return glyph_pen(kind);
        default: return std::nullopt;
    }
}

kit::CursorShape system_cursor(Cursor kind) {
    using kit::CursorShape;
    switch (kind) {
        case Cursor::Move: return CursorShape::Move;
        case Cursor::Crosshair:
        case Cursor::PenContinue:
        case Cursor::Eyedropper: return CursorShape::Crosshair;
        case Cursor::ResizeH: return CursorShape::ResizeHorizontal;
        case Cursor::ResizeV: return CursorShape::ResizeVertical;
        case Cursor::ResizeNwSe: return CursorShape::ResizeNwSe;
        case Cursor::ResizeNeSw: return CursorShape::ResizeNeSw;
        case Cursor::PathBracket: return CursorShape::ResizeColumn;
        case Cursor::Text: return CursorShape::Text;
        case Cursor::Hand: return CursorShape::Grab;
        case Cursor::HandGrab: return CursorShape::Grabbing;
        case Cursor::ZoomIn: return CursorShape::ZoomIn;
        case Cursor::ZoomOut: return CursorShape::ZoomOut;
        case Cursor::LoadedText:
        case Cursor::LoadedGraphic: return CursorShape::Copy;
        case Cursor::ThreadLink: return CursorShape::Alias;
        case Cursor::Unthread: return CursorShape::NoDrop;
        case Cursor::NotAllowed: return CursorShape::NotAllowed;
        // Catches the kinds that have a glyph as well as any without a case; show does not get
        // here for the former.
        default: return CursorShape::Default;
    }
}

// Points, radii and stroke widths all take the same scale, so proportions hold. With at = (100,
// 50) and scale 0.5, the point (8, 16) lands on (104, 58). Shapes are painted in list order, each
// with its fill below its stroke.
void paint_glyph(ImDrawList& draw, const std::vector<Shape>& shapes, std::array<float, 2> at, float scale) {
    std::vector<ImVec2> screen;
    for (const Shape& shape : shapes) {
        screen.clear();
        for (const Pt& p : shape.points) screen.emplace_back(at[0] + p.x * scale, at[1] + p.y * scale);
        if (shape.kind == Shape::Kind::Circle) {
            // A circle without a centre is skipped, since screen[0] would not exist.
            if (screen.empty()) continue;
            if (shape.fill) draw.AddCircleFilled(screen[0], shape.radius * scale, kit::to_imgui(*shape.fill));
            if (shape.stroke_width > 0)
                draw.AddCircle(screen[0], shape.radius * scale, kit::to_imgui(shape.stroke), 0,
                               shape.stroke_width * scale);
            continue;
        }
        const int n = static_cast<int>(screen.size());
        // Fills are convex by construction (the arrow is filled as its head and its tail).
        if (shape.fill) draw.AddConvexPolyFilled(screen.data(), n, kit::to_imgui(*shape.fill));
        if (shape.stroke_width > 0)
            draw.AddPolyline(screen.data(), n, kit::to_imgui(shape.stroke),
                             shape.closed ? ImDrawFlags_Closed : ImDrawFlags_None, shape.stroke_width * scale);
    }
}

kit::CursorShape show(ImGuiContext* context, Cursor kind, std::array<float, 2> pointer) {
    const auto shapes = glyph(kind);
    if (!shapes) return system_cursor(kind);
    // The inverse of the zoom cancels it: at zoom 2 the glyph is drawn at 0.5. The floor of 0.01
    // prevents a division by zero and caps the scale at 100.
    const float scale = 1.0F / std::max(kit::ui_zoom(context), 0.01F);
    // The top layer: above panels, windows, popups and tooltips, clipped to the whole window.
    ImDrawList& draw = *ImGui::GetForegroundDrawList();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Passing false replaces the current clip rectangle rather than intersecting with it. The pop
    // after painting restores the list for whatever draws on it next.
    draw.PushClipRect(viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
                      false);
    paint_glyph(draw, *shapes, pointer, scale);
    draw.PopClipRect();
    return kit::CursorShape::Hidden;
}

}  // namespace velmora_ui::cursors
