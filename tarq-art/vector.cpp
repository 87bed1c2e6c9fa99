/*
 * Turns unit-space shapes into Dear ImGui triangles and polylines. For each shape Mark::paint
 * takes the outline from Geometry::points, maps it into the target rectangle, fills it with the
 * triangles from triangulate and then strokes the part that partial_outline returns. The triangles
 * hold indices into the unit outline that are reused for the mapped vertices, so both lists must
 * keep the same order and length. Nothing is cached between calls: outlines and triangles are
 * worked out again at each paint. The colours are premultiplied, so fading scales all four
 * channels together.
 */
#include "tarq-art/vector.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarq_art {
namespace {

// Measured in the units of the points passed in. For unit-space outlines on a 1000 pixel target
// this is a ten-thousandth of a pixel.
constexpr float kSamePoint = 1e-7F;
// Steps per quarter turn. Both ends of the arc are included, so a corner yields 11 points and a
// rounded rectangle 44 before duplicates are dropped.
constexpr int kArcSteps = 10;
constexpr int kCirclePoints = 64;

// Style colours carry straight alpha, so each channel is multiplied by alpha here. White at alpha
// 0.5 becomes 128 in all four channels.
kit::Color32 art_from_imgui(const ImVec4& c) {
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255)); };
    return {byte(c.x * c.w), byte(c.y * c.w), byte(c.z * c.w), byte(c.w)};
}

float art_distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Twice the signed area of the triangle o, a, b; positive when the turn is clockwise on a screen
// with y pointing down. The widening to double comes before the subtraction so that float rounding
// does not swamp the tiny tolerances in triangulate.
double art_cross(const Point& o, const Point& a, const Point& b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

std::vector<Point> round_rect_points(const vector::RoundRect& r) {
    const float half = std::min(r.max_x - r.min_x, r.max_y - r.min_y) / 2;
    // The radius can't exceed half the shorter side, or the corner arcs would overlap. The inner
    // max keeps the upper bound at zero for an inverted rectangle, because std::clamp needs its
    // low bound not above its high one.
    const float radius = std::clamp(r.radius, 0.0F, std::max(half, 0.0F));
    struct Corner {
        float cx;
        float cy;
        float a0;
    };
    const float pi = std::numbers::pi_v<float>;
    // Top right, bottom right, bottom left, top left: clockwise on screen, each arc starting at
    // the angle where the one before it ended. The straight sides arise from joining one arc's
    // last point to the next arc's first.
    const Corner corners[] = {{r.max_x - radius, r.min_y + radius, -pi / 2},
                              {r.max_x - radius, r.max_y - radius, 0},
                              {r.min_x + radius, r.max_y - radius, pi / 2},
                              {r.min_x + radius, r.min_y + radius, pi}};
    const float cx = (r.min_x + r.max_x) / 2;
    const float cy = (r.min_y + r.max_y) / 2;
    const float cos_r = std::cos(r.rotation);
    const float sin_r = std::sin(r.rotation);
    std::vector<Point> points;
    points.reserve(4 * (kArcSteps + 1));
    for (const Corner& corner : corners) {
        for (int j = 0; j <= kArcSteps; ++j) {
            // With a radius of zero the eleven points of a corner coincide, and close reduces them
            // to one, leaving a plain rectangle.
            const float a = corner.a0 + static_cast<float>(j) / kArcSteps * (pi / 2);
            // The offset is taken from the rectangle's centre so that the next line can rotate
            // about it.
            const float dx = corner.cx + radius * std::cos(a) - cx;
            const float dy = corner.cy + radius * std::sin(a) - cy;
            points.push_back({cx + cos_r * dx - sin_r * dy, cy + sin_r * dx + cos_r * dy});
        }
    }
    return vector::close(points);
}

std::vector<Point> circle_points(const vector::Circle& c) {
    std::vector<Point> points;
    points.reserve(kCirclePoints);
    for (int i = 0; i < kCirclePoints; ++i) {
        // The quarter turn subtracted puts the first point at the top. Point 16 is then the
        // rightmost one, so a progressive stroke runs clockwise from twelve o'clock.
        const float a = static_cast<float>(i) / kCirclePoints * 2 * std::numbers::pi_v<float> -
                        std::numbers::pi_v<float> / 2;
        points.push_back({c.cx + c.radius * std::cos(a), c.cy + c.radius * std::sin(a)});
    }
    return vector::close(points);
}

}  // namespace

ArtStyle current_style() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec4& bg = style.Colors[ImGuiCol_WindowBg];
    ArtStyle out;
    // Luminance of the background with weights that add up to 1, so a grey's result equals its own
    // level. Alpha is ignored, and exactly 0.5 counts as light.
    out.dark = 0.2126F * bg.x + 0.7152F * bg.y + 0.0722F * bg.z < 0.5F;
    out.text = art_from_imgui(style.Colors[ImGuiCol_Text]);
    out.weak = art_from_imgui(style.Colors[ImGuiCol_TextDisabled]);
    out.faint = art_from_imgui(style.Colors[ImGuiCol_TableRowBgAlt]);
    return out;
}

kit::Color32 multiply(kit::Color32 color, float f) {
    const auto channel = [f](std::uint8_t c) {
        const float v = static_cast<float>(c) * f + 0.5F;
        // Written as a negated test so that NaN ends up here too; converting NaN or a negative
        // value to an unsigned byte would be undefined. In the normal case 249 at 0.5 gives 124.5
        // + 0.5, stored as 125.
        if (!(v > 0)) return std::uint8_t{0};
        return static_cast<std::uint8_t>(std::min(v, 255.0F));
    };
    return {channel(color.r), channel(color.g), channel(color.b), channel(color.a)};
}

namespace vector {

std::vector<Point> Geometry::points() const {
    if (const auto* r = std::get_if<RoundRect>(&shape)) return round_rect_points(*r);
    if (const auto* c = std::get_if<Circle>(&shape)) return circle_points(*c);
    if (const auto* p = std::get_if<Polygon>(&shape)) return close(p->points);
    // A polyline is the one alternative left, so this get can't throw for it. Its points are
    // returned untouched, with no closing copy.
    return std::get<Polyline>(shape).points;
}

std::vector<Point> close(const std::vector<Point>& points) {
    std::vector<Point> kept;
    kept.reserve(points.size() + 1);
    for (const Point& p : points)
        if (kept.empty() || art_distance(p, kept.back()) > kSamePoint) kept.push_back(p);
    // front() below needs at least one point.
    if (kept.empty()) return kept;
    while (kept.size() > 1 && art_distance(kept.back(), kept.front()) <= kSamePoint) kept.pop_back();
    // A single surviving point gives two equal points, which triangulate counts as one and so
    // leaves without triangles.
    kept.push_back(kept.front());
    return kept;
}

std::vector<std::array<std::uint32_t, 3>> triangulate(const std::vector<Point>& points) {
    std::size_t count = points.size();
    // An exact comparison is enough, since close appends an identical copy of the first point.
    if (count > 0 && points.back() == points.front()) --count;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    if (count < 3) return triangles;

    double area = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % count];
        // Shoelace sum, twice the signed area. Only its sign is used, to learn which way the
        // outline winds.
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    // Multiplying each cross product by this lets the tests below treat both windings alike:
    // positive means a convex corner.
    const double sign = area < 0 ? -1.0 : 1.0;

    std::vector<std::uint32_t> remaining(count);
    for (std::size_t i = 0; i < count; ++i) remaining[i] = static_cast<std::uint32_t>(i);
    triangles.reserve(count - 2);
    // Each pass cuts one ear and so removes one vertex; an outline of n points ends with n - 2
    // triangles. Each pass may test all corners against all vertices, so the cost grows quickly
    // with long outlines.
    while (remaining.size() > 3) {
        bool found = false;
        const std::size_t n = remaining.size();
        for (std::size_t i = 0; i < n && !found; ++i) {
            const std::uint32_t prev = remaining[(i + n - 1) % n];
            const std::uint32_t cur = remaining[i];
            const std::uint32_t next = remaining[(i + 1) % n];
            const Point& a = points[prev];
            const Point& b = points[cur];
            const Point& c = points[next];
            // Reflex and nearly straight corners can't be ears.
            if (art_cross(a, b, c) * sign <= 1e-10) continue;
            bool inside = false;
            for (std::uint32_t q : remaining) {
                if (q == prev || q == cur || q == next) continue;
                const Point& p = points[q];
                // The slack counts a vertex lying on the triangle's edge as inside, so a corner
                // that another vertex touches is not cut.
                if (art_cross(a, b, p) * sign >= -1e-10 && art_cross(b, c, p) * sign >= -1e-10 &&
                    art_cross(c, a, p) * sign >= -1e-10) {
                    inside = true;
                    break;
                }
            }
            if (inside) continue;
            // The indices refer to the points passed in, not to the shrinking list, so callers can
            // apply them to their own copy of the outline.
            triangles.push_back({prev, cur, next});
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
        }
        // Triangles cut so far are dropped as well, so the caller gets a full fill or none.
        if (!found) return {};
    }
    triangles.push_back({remaining[0], remaining[1], remaining[2]});
    return triangles;
}

std::vector<Point> partial_outline(const std::vector<Point>& points, float progress) {
    std::vector<Point> out;
    // The negated test also turns NaN progress into an empty result.
    if (points.empty() || !(progress > 0)) return out;
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i) total += art_distance(points[i - 1], points[i]);
    // Length still to be drawn. For (0,0), (10,0), (10,10) at 0.75 it starts at 15 of 20: the
    // first segment is copied whole, 5 remains, and the cut lands halfway down the second at
    // (10,5).
    double remaining = std::min(progress, 1.0F) * total;
    out.push_back(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double length = art_distance(points[i - 1], points[i]);
        if (length <= remaining) {
            out.push_back(points[i]);
            remaining -= length;
            continue;
        }
        // No division by zero: this point is reached only when length is greater than remaining,
        // which never falls below zero.
        const auto t = static_cast<float>(remaining / length);
        out.push_back({points[i - 1].x + (points[i].x - points[i - 1].x) * t,
                       points[i - 1].y + (points[i].y - points[i - 1].y) * t});
        break;
    }
    return out;
}

void Mark::paint(ImDrawList& draw, const kit::Rect& rect, const HeaderFrame& frame, float opacity) const {
    paint(draw, rect, frame, opacity, current_style());
}

void Mark::paint(ImDrawList& draw, const kit::Rect& rect, const HeaderFrame& frame, float opacity,
                 const ArtStyle& style) const {
    const float w = rect.width();
    const float h = rect.height();
    // The negated comparisons reject NaN sizes and opacity along with zero and negative ones.
    if (!(w > 0) || !(h > 0) || !(opacity > 0)) return;
    const float m = std::min(w, h);
    const float k = style.dark ? 0.95F : 0.9F;
    std::vector<ImVec2> mapped;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const MarkShape& shape = shapes[i];
        const std::vector<Point> unit = shape.geometry.points();
        mapped.clear();
        // Width and height scale separately, so a circle becomes an ellipse in a rectangle that
        // isn't square. Such stretching keeps triangles valid, which is why the unit outline can
        // be triangulated instead of the mapped one.
        for (const Point& p : unit) mapped.emplace_back(rect.min_x + p.x * w, rect.min_y + p.y * h);

        // A shape without an entry in the frame counts as not filled yet.
        float f = (i < frame.fill.size() ? frame.fill[i] : 0.0F) * shape.opacity * opacity;
        if (shape.fill && !shape.geometry.open() && f > 0) {
            if (style.dark) f *= 0.96F;
            const ImU32 color = kit::to_imgui(multiply(shape.color, f));
            const auto triangles = triangulate(unit);
            // A very faint fill can round to a colour of zero, which would add invisible
            // triangles.
            if (!triangles.empty() && color != 0) {
                // The texture is white at this spot, so the vertex colour comes through unchanged.
                const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
                // The reserved counts must match exactly what is written below. The closing copy
                // is written as a vertex too, though no triangle uses it.
                draw.PrimReserve(static_cast<int>(triangles.size() * 3), static_cast<int>(mapped.size()));
                // Read after PrimReserve, which may start a new vertex offset and reset the
                // counter, and before the writes, as each PrimWriteVtx advances it.
                const auto base = static_cast<ImDrawIdx>(draw._VtxCurrentIdx);
                for (const ImVec2& p : mapped) draw.PrimWriteVtx(p, uv, color);
                for (const auto& triangle : triangles)
                    for (std::uint32_t index : triangle) draw.PrimWriteIdx(static_cast<ImDrawIdx>(base + index));
            }
        }

        // The stroke comes after this shape's fill and before the next shape, so later shapes can
        // cover it.
        const float p = i < frame.stroke.size() ? frame.stroke[i] : 0.0F;
        if (p > 0) {
            std::vector<Point> screen(mapped.size());
            for (std::size_t j = 0; j < mapped.size(); ++j) screen[j] = {mapped[j].x, mapped[j].y};
            // Progress is measured on the mapped points, so the line grows in proportion to its
            // length on screen even when the mark is stretched.
            const std::vector<Point> part = partial_outline(screen, p);
            const kit::Color32 color = multiply(shape.color, shape.opacity * opacity * k);
            if (part.size() > 1 && color.a != 0) {
                std::vector<ImVec2> line;
                line.reserve(part.size());
                for (const Point& q : part) line.emplace_back(q.x, q.y);
                // No closed flag is needed: a full outline already ends on its first point, and a
                // partial one must stay open. The width has a floor of 0.8 pixels: 1/128 of a 64
                // pixel side would be 0.5, while 256 pixels give 2.
                draw.AddPolyline(line.data(), static_cast<int>(line.size()), kit::to_imgui(color), ImDrawFlags_None,
                                 std::max(shape.stroke * m, 0.8F));
            }
        }
    }
}

}  // namespace vector

namespace marks {
namespace {

constexpr kit::Color32 kSaldineOrange{249, 115, 22, 255};
constexpr kit::Color32 kSaldineWhite{255, 255, 255, 255};
constexpr kit::Color32 kSaldineMint{155, 255, 217, 255};

// Takes coordinates on a 256 by 256 grid and scales them to unit space, so 64 becomes 0.25. The
// outline width of 1/128 equals two grid units.
vector::MarkShape saldine_box(float x0, float y0, float x1, float y1, float radius, kit::Color32 color) {
    constexpr float u = 1.0F / 256;
    return {vector::Geometry{vector::RoundRect{radius * u, 0, x0 * u, y0 * u, x1 * u, y1 * u}}, color, 1.0F / 128, 1,
            true};
}

}  // namespace

vector::Mark saldine() {
    constexpr float u = 1.0F / 256;
    // Corner radius of the text lines. They are 12 units high, so 4.5 stays below the half height
    // of 6 and leaves a short straight edge at each end.
    constexpr float line = 4.5F;
    vector::Mark mark;
    auto& s = mark.shapes;
    // The order here is both the painting order and the index into HeaderFrame's stroke and fill
    // lists, so moving a shape also changes which animation entry drives it.
    s.push_back(saldine_box(0, 0, 256, 256, 56, kSaldineOrange));
    s.push_back(saldine_box(22, 52, 34, 204, 6, kSaldineWhite));
    s.push_back(saldine_box(44, 52, 56, 204, 6, kSaldineWhite));
    // The page; the shapes added after it lie within its bounds and have to come later to stay
    // visible.
    s.push_back(saldine_box(74, 34, 242, 222, 13, kSaldineWhite));
    s.push_back(saldine_box(86, 46, 230, 64, 5, kSaldineMint));
    s.push_back(saldine_box(86, 76, 150, 132, 6, kSaldineOrange));
    // Only the three corners are given; Geometry::points adds the closing one.
    s.push_back({vector::Geometry{vector::Polygon{{{94 * u, 124 * u}, {118 * u, 90 * u}, {142 * u, 124 * u}}}},
                 kSaldineWhite, 1.0F / 128, 1, true});
    // Three text lines beside the picture, the last one shorter.
    s.push_back(saldine_box(160, 78, 230, 90, line, kSaldineOrange));
    s.push_back(saldine_box(160, 98, 230, 110, line, kSaldineOrange));
    s.push_back(saldine_box(160, 118, 206, 130, line, kSaldineOrange));
    // Two columns of three lines below it.
    s.push_back(saldine_box(86, 144, 150, 156, line, kSaldineOrange));
    s.push_back(saldine_box(86, 164, 150, 176, line, kSaldineOrange));
    s.push_back(saldine_box(86, 184, 150, 196, line, kSaldineOrange));
    s.push_back(saldine_box(160, 144, 230, 156, line, kSaldineOrange));
    s.push_back(saldine_box(160, 164, 230, 176, line, kSaldineOrange));
    s.push_back(saldine_box(160, 184, 204, 196, line, kSaldineOrange));
    return mark;
}

}  // namespace marks

}  // namespace tarq_art
