// Outlines as DrawingML geometry: the preset rectangle and ellipse where the
// outline is one, a custom path otherwise, and the transform box that places it.
#include <cmath>

#include <fmt/format.h>

#include "doc/item/item.hpp"
#include "geom/corners.hpp"
#include "pptx/slide.hpp"

namespace velmora_pptx::slide {
namespace {

using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;

// One corner with both a shape and a positive size is enough; a corner with a shape but size 0
// changes nothing, so the item still counts as unrounded and can become a preset.
bool pptx_corners_effective(const velmora_geom::corners::CornerOptions& options) {
    for (const auto& corner : options.corners) {
        if (corner.shape != velmora_geom::corners::CornerShape::none && corner.size > 0) return true;
    }
    return false;
}

// Compares positions only: after a repeated closing point is dropped, exactly four points must
// remain, each within 1e-6 of an x edge and a y edge of `b`, which has to be the path's own
// bounding box. A diamond in the box 0..10 fails at its top point (5, 0), because x = 5 lies on
// neither edge. A curve element fails at once, even if it is straight.
bool pptx_is_rect(const BezierPath& path, const velmora_geom::Rect& b) {
    std::vector<Point> points;
    for (const PathEl& el : path.elements()) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
            case PathEl::Kind::LineTo: points.push_back(el.p[0]); break;
            case PathEl::Kind::ClosePath: break;
            default: return false;
        }
    }
    if (points.size() == 5 && std::hypot(points[4].x - points[0].x, points[4].y - points[0].y) <= 1e-6) {
        points.pop_back();
    }
    if (points.size() != 4) return false;
    const auto near = [](double v, double edge) { return std::abs(v - edge) <= 1e-6; };
    for (const Point& p : points) {
        if (!(near(p.x, b.x0) || near(p.x, b.x1)) || !(near(p.y, b.y0) || near(p.y, b.y1))) return false;
    }
    return true;
}

std::string pptx_preset(std::string_view name) {
    return fmt::format("<a:prstGeom prst=\"{}\"><a:avLst/></a:prstGeom>", name);
}

std::string pptx_pt(Point p) { return fmt::format("<a:pt x=\"{}\" y=\"{}\"/>", emu(p.x), emu(p.y)); }

}  // namespace

// Expects a path in points whose bounding box starts at (0, 0), because `w` and `h` span the
// coordinate space the points are written in. The extents are held to at least 1, so a horizontal
// line of height 0 still gets a usable space. An outline that is not closed is written with no
// fill.
std::string custom_geometry(const BezierPath& path, bool closed, double width, double height) {
    const std::int64_t w = std::max<std::int64_t>(emu(width), 1);
    const std::int64_t h = std::max<std::int64_t>(emu(height), 1);
    std::string out = fmt::format(
        "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst>"
        "<a:path w=\"{}\" h=\"{}\"{}>",
        w, h, closed ? "" : " fill=\"none\"");
    Point current{};
    constexpr double kTwoThirds = 0.6666666666666666;
    for (const PathEl& el : path.elements()) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                out += "<a:moveTo>" + pptx_pt(el.p[0]) + "</a:moveTo>";
                current = el.p[0];
                break;
            case PathEl::Kind::LineTo:
                out += "<a:lnTo>" + pptx_pt(el.p[0]) + "</a:lnTo>";
                current = el.p[0];
                break;
            // DrawingML output here uses cubics, so the quadratic is raised a degree: each control
            // point lies two thirds of the way from an end point to `q`. From (0, 0) with q (3, 6)
            // to (6, 0) this gives (2, 4) and (4, 4). The start point is not part of the element,
            // hence `current`.
            case PathEl::Kind::QuadTo: {
                const Point q = el.p[0];
                const Point p = el.p[1];
                const Point c1{current.x + (q.x - current.x) * kTwoThirds, current.y + (q.y - current.y) * kTwoThirds};
                const Point c2{p.x + (q.x - p.x) * kTwoThirds, p.y + (q.y - p.y) * kTwoThirds};
                out += "<a:cubicBezTo>" + pptx_pt(c1) + pptx_pt(c2) + pptx_pt(p) + "</a:cubicBezTo>";
                current = p;
                break;
            }
            case PathEl::Kind::CurveTo:
                out += "<a:cubicBezTo>" + pptx_pt(el.p[0]) + pptx_pt(el.p[1]) + pptx_pt(el.p[2]) + "</a:cubicBezTo>";
                current = el.p[2];
                break;
            case PathEl::Kind::ClosePath: out += "<a:close/>"; break;
        }
    }
    out += "</a:path></a:pathLst></a:custGeom>";
    return out;
}

Geometry geometry(const velmora_doc::item::Item& item, const velmora_geom::Affine& transform) {
    const bool rounded = pptx_corners_effective(item.corners);
    BezierPath working;
    if (rounded) {
        working = velmora_geom::corners::apply(item.path, item.corners);
    } else {
        for (const auto& sub : item.path.subpaths) sub.to_bezpath_into(working);
    }
    // `all_of` is true for an empty range, so the emptiness test is what keeps an item without
    // subpaths from counting as closed. One open subpath makes the whole outline unfilled.
    const bool closed = !item.path.subpaths.empty() &&
                        std::all_of(item.path.subpaths.begin(), item.path.subpaths.end(),
                                    [](const auto& s) { return s.closed; });
    const velmora_geom::Rect b = working.bounding_box();
    const auto& m = transform.c;
    // Splits the matrix into rotation, scale and shear: `sx` and `theta` are the length and angle
    // of the mapped x axis, `sy` the part of the mapped y axis perpendicular to it. A horizontal
    // mirror (-1, 0, 0, 1) gives theta = 180° and sy = -1, a half turn plus a vertical flip, which
    // is why the box below never needs a horizontal flip.
    const double sx = std::hypot(m[0], m[1]);
    const double theta = std::atan2(m[1], m[0]);
    const double sy = std::cos(theta) * m[3] - std::sin(theta) * m[2];
    const double shear = std::abs(sy) > 1e-12 ? (std::cos(theta) * m[2] + std::sin(theta) * m[3]) / sy : 0.0;

    Geometry out;
    // A transform box can hold rotation and flips but no shear, so here the transform is baked
    // into the points and the box stays upright.
    if ((std::abs(sy) > 1e-12 && std::abs(shear) > 1e-6) || !std::isfinite(sx) || !std::isfinite(sy)) {
        BezierPath mapped = working.transformed(transform);
        const velmora_geom::Rect mb = mapped.bounding_box();
        out.box = {mb.x0, mb.y0, mb.x1, mb.y1, 0.0, false, false};
        mapped.apply_affine(velmora_geom::Affine::translate({-mb.x0, -mb.y0}));
        out.xml = custom_geometry(mapped, closed, mb.width(), mb.height());
        return out;
    }
    // The box is given unrotated around the mapped centre, since DrawingML turns a shape about its
    // centre. A 10 by 4 box at the origin turned by 90° has its centre at (-2, 5) and gets the box
    // (-7, 3) to (3, 7).
    const Point centre = transform.apply(b.center());
    const double hw = std::abs(sx) * b.width() / 2;
    const double hh = std::abs(sy) * b.height() / 2;
    out.box = {centre.x - hw, centre.y - hh, centre.x + hw, centre.y + hh, theta * 57.29577951308232, false, sy < 0};
    if (!rounded && pptx_is_rect(working, b)) {
        out.xml = pptx_preset("rect");
    } else if (!rounded && closed && item.shape == velmora_doc::item::Shape::Oval) {
        out.xml = pptx_preset("ellipse");
    } else {
        const double ax = std::abs(sx);
        const double ay = std::abs(sy);
        // Only the size of the scale goes into the points, as rotation and flip are already in the
        // box. The offset moves the corner to 0: with ax = 2 and x0 = 10, x = 15 becomes 10.
        const BezierPath scaled = working.transformed(velmora_geom::Affine::from_coeffs(ax, 0, 0, ay, -ax * b.x0, -ay * b.y0));
        out.xml = custom_geometry(scaled, closed, ax * b.width(), ay * b.height());
    }
    return out;
}

}  // namespace velmora_pptx::slide
