/*
 * Turns a time into animation values and paints the banner and the splash from them. header_frame
 * yields the stroke, fill, fade, spin and pulse values; the banner uses them for its decorations
 * and passes the same frame to the mark. The splash first converts elapsed time to progress,
 * scales that onto the same timeline and adds a title. Both painters keep no state, and each
 * pushes a clip rectangle that it must pop before returning.
 */
#include "tarq-art/header.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tarq_art {
namespace {

constexpr float kHeaderRadius = 8;
constexpr float kLatticeWidth = 0.7F;
constexpr float kHairlineWidth = 0.7F;
constexpr float kMarkGap = 18;
// Segments times segment length must equal kPulseReach (30 × 3 = 90), or the tail no longer ends
// at the head.
constexpr int kPulseSegments = 30;
constexpr float kPulseSegment = 3;
constexpr float kPulseReach = 90;
constexpr float kPulseWidth = 1.2F;
// The last shape starts 0.3 s late, its fill waits 0.9 s more and takes 0.55 s: 1.75 in all.
// Change it together with the timings in header_frame.
constexpr double kCompleteAt = 1.75;
constexpr float kSplashMost = 164;
constexpr float kSplashLift = 64;
constexpr float kTitleBelow = 30;
constexpr float kTitleSize = 34;

float header_clamp01(double x) { return static_cast<float>(std::clamp(x, 0.0, 1.0)); }

}  // namespace

// Does not clamp: an input of 2 gives -4, so callers limit the input to 0..1 first.
double smoothstep(double x) { return x * x * (3 - 2 * x); }

HeaderFrame header_frame(std::size_t shape_count, bool reduce_motion, double t) {
    HeaderFrame frame;
    if (reduce_motion) {
        frame.stroke.assign(shape_count, 1.0F);
        frame.fill.assign(shape_count, 1.0F);
        frame.fade = 1;
        frame.spin = 0;
        // Half way through the sweep, which puts the head of the highlight at the middle of the
        // banner.
        frame.pulse = 0.5F;
        return frame;
    }
    if (!std::isfinite(t) || !(t > 0)) t = 0;
    frame.stroke.reserve(shape_count);
    frame.fill.reserve(shape_count);
    for (std::size_t i = 0; i < shape_count; ++i) {
        // Spreads the starts evenly: of 16 shapes the first starts at 0 and the last at 0.3. A
        // single shape takes the other branch, which avoids dividing by zero.
        const double s = shape_count > 1 ? 0.3 * static_cast<double>(i) / static_cast<double>(shape_count - 1) : 0.0;
        frame.stroke.push_back(header_clamp01((t - s) / 0.9));
        frame.fill.push_back(static_cast<float>(smoothstep(header_clamp01((t - 0.9 - s) / 0.55))));
    }
    frame.fade = static_cast<float>(std::min(t / 0.6, 1.0));
    // The remainder wraps after exactly one full turn, so the picture does not jump and the angle
    // stays small however long the banner is open.
    frame.spin = static_cast<float>(std::fmod(t, 64.0) / 64.0 * 2 * std::numbers::pi);
    frame.pulse = static_cast<float>(std::fmod(t, 4.0) / 4.0);
    return frame;
}

int lattice_half(float width, float height) {
    // The full diagonal is used so that the turned lattice still covers the corners. For 1440 ×
    // 900 it is about 1698, or 17.7 steps, giving 18.
    const double reach = std::ceil(std::hypot(static_cast<double>(width), static_cast<double>(height)) / kLatticeStep);
    if (!(reach > 0)) return 0;
    // The limit is applied before the conversion, so a huge size cannot overflow the int.
    return static_cast<int>(std::min(reach, static_cast<double>(kLatticeMostHalf)));
}

std::vector<Point> star(float cx, float cy, float spin) {
    std::vector<Point> points;
    points.reserve(17);
    // Sixteen points, 22.5 degrees apart, start at the top when spin is 0. Even k lie on the outer
    // radius and odd k on the inner one; close then repeats the first, making 17.
    for (int k = -4; k <= 11; ++k) {
        const float angle = spin + static_cast<float>(k) * std::numbers::pi_v<float> / 8;
        const float radius = k % 2 == 0 ? 48.0F : 24.0F;
        points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    return vector::close(points);
}

void Header::paint_rect(ImDrawList& draw, const kit::Rect& rect, bool reduce_motion, double t) const {
    paint_rect(draw, rect, reduce_motion, t, current_style());
}

void Header::paint_rect(ImDrawList& draw, const kit::Rect& rect, bool reduce_motion, double t,
                        const ArtStyle& style) const {
    const HeaderFrame frame = header_frame(mark_.shapes.size(), reduce_motion, t);
    const float w = rect.width();
    const float h = rect.height();
    draw.PushClipRect(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y), true);
    const float a = style.dark ? 0.16F : 0.12F;
    if (frame.fade > 0) {
        draw.AddRectFilled(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y),
                           kit::to_imgui(multiply(style.faint, frame.fade)), kHeaderRadius);

        const kit::Color32 line = multiply(style.weak, a * frame.fade);
        if (line.a != 0) {
            const ImU32 color = kit::to_imgui(line);
            const int half = lattice_half(w, h);
            const float cx = (rect.min_x + rect.max_x) / 2;
            const float cy = (rect.min_y + rect.max_y) / 2;
            const float cos_s = std::cos(frame.spin);
            const float sin_s = std::sin(frame.spin);
            ImVec2 outline[17];
            for (int i = -half; i <= half; ++i) {
                for (int j = -half; j <= half; ++j) {
                    const float dx = kLatticeStep * static_cast<float>(i);
                    const float dy = kLatticeStep * static_cast<float>(j);
                    // Turns the grid offset about the centre by the same spin that each star
                    // receives, so the lattice moves as one rigid sheet.
                    const float nx = cx + cos_s * dx - sin_s * dy;
                    const float ny = cy + sin_s * dx + cos_s * dy;
                    // A star wholly outside the clip leaves no trace.
                    if (nx + 49 < rect.min_x || nx - 49 > rect.max_x || ny + 49 < rect.min_y || ny - 49 > rect.max_y)
                        continue;
                    // Stars that get this far lie within 49 of the rectangle: the outer radius of
                    // 48 plus room for the line's width.
                    const std::vector<Point> points = star(nx, ny, frame.spin);
                    const int n = static_cast<int>(std::min<std::size_t>(points.size(), 17));
                    for (int k = 0; k < n; ++k) outline[k] = ImVec2(points[k].x, points[k].y);
                    // No closed flag is needed, because the last point repeats the first.
                    draw.AddPolyline(outline, n, color, ImDrawFlags_None, kLatticeWidth);
                }
            }
            draw.AddLine(ImVec2(rect.min_x, rect.max_y - 1), ImVec2(rect.max_x, rect.max_y - 1), color,
                         kHairlineWidth);
        }

        // The head runs from 90 before the left edge to 90 past the right, so the whole tail is
        // outside when the pulse wraps. For a width of 520 and a pulse of 0.25 it is 85 from the
        // left edge.
        const float head = rect.min_x - kPulseReach + (2 * kPulseReach + w) * frame.pulse;
        const float strength = frame.fade * (style.dark ? 0.8F : 0.6F);
        for (int i = 0; i < kPulseSegments; ++i) {
            const float ratio = static_cast<float>(i) / kPulseSegments;
            // Squaring makes the tail fade out softly: the first segment has no strength, the last
            // about 0.93 of the full value.
            const float q = ratio * ratio * strength;
            const kit::Color32 color = multiply({79, 70, 229, 255}, q);
            if (color.a == 0) continue;
            const float x0 = head - kPulseReach + kPulseSegment * static_cast<float>(i);
            draw.AddLine(ImVec2(x0, rect.max_y - 1), ImVec2(x0 + kPulseSegment, rect.max_y - 1), kit::to_imgui(color),
                         kPulseWidth);
        }
    }
    // A 520 × 150 banner gives a mark of 132; a height of 18 or less gives 0 instead of an
    // inverted square.
    const float side = std::max(std::min(w, h - kMarkGap), 0.0F);
    const float cx = (rect.min_x + rect.max_x) / 2;
    const float cy = (rect.min_y + rect.max_y) / 2;
    mark_.paint(draw, {cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2}, frame, 1.0F, style);
    draw.PopClipRect();
}

double splash_progress(double elapsed, double hold) {
    const double d = std::isfinite(hold) && hold > 0 ? std::min(hold, tarq_splash::kHoldSeconds)
                                                      : tarq_splash::kHoldSeconds;
    const double e = std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0.0;
    // Not capped at 1: 2.45 s over a hold of 1.4 s gives 1.75. The divisor is always positive.
    return e / d;
}

kit::Rect SplashArt::paint(ImDrawList& draw, const tarq_splash::ArtPaint& art) const {
    const ArtStyle style = current_style();
    const double p = splash_progress(art.elapsed, art.hold);
    const HeaderFrame frame = header_frame(mark_.shapes.size(), art.reduce_motion, kCompleteAt * p);
    // The title stays hidden until progress 0.52 and is complete at 1; at 0.76 it has half its
    // strength.
    const double strength = art.reduce_motion ? 1.0 : smoothstep(header_clamp01((p - 0.52) / 0.48));
    const float o = std::isfinite(art.opacity) ? std::clamp(art.opacity, 0.0F, 1.0F) : 0.0F;

    const kit::Rect& r = art.rect;
    draw.PushClipRect(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), true);
    // A 1440 × 900 window reaches the cap of 164, while 400 × 300 gives 108, limited by the
    // height.
    const float side = std::clamp(std::min(0.4F * r.width(), 0.36F * r.height()), 0.0F, kSplashMost);
    const float cx = (r.min_x + r.max_x) / 2;
    const float cy = (r.min_y + r.max_y) / 2 - kSplashLift;
    const kit::Rect square{cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2};
    mark_.paint(draw, square, frame, o, style);

    ImGuiContext* context = ImGui::GetCurrentContext();
    const kit::Color32 color = multiply(style.text, static_cast<float>(strength) * o);
    kit::TextFormat format;
    format.font = {kTitleSize, kit::Family::proportional()};
    format.color = color;
    // Laid out even while the title is invisible, since the returned rectangle needs its size; the
    // infinite width prevents wrapping.
    const kit::GalleyPtr title = kit::layout(
        context, kit::LayoutJob::single(std::string(art.title), std::move(format), std::numeric_limits<float>::infinity()));
    const float x = cx - title->width() / 2;
    const float y = square.max_y + kTitleBelow - title->height() / 2;
    if (color.a != 0) kit::paint(context, draw, *title, x, y, color);
    draw.PopClipRect();
    return {x, y, x + title->width(), y + title->height()};
}

}  // namespace tarq_art
