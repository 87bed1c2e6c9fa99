/*
 * Draws both rulers from one table of units and offers the same table as a menu. For each axis the
 * document's unit and the view's zoom give a step between major ticks, and ticks are then laid out
 * from the corner of the spread nearest the middle of the view. Steps and positions are worked out
 * in points and become screen positions only when drawn. Nothing is cached, so a change of unit or
 * zoom shows at the next draw.
 */
#include "ui/canvas/rulers.hpp"

#include <imgui.h>

#include <cmath>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

using velmora_geom::units::Unit;

// Points in a millimetre: 72 points and 25.4 mm both make an inch.
constexpr double kMm = 72 / 25.4;
constexpr double kCicero = 12.792132283464568;
// The most ticks one ruler draws in a frame.
constexpr std::int64_t kMostTicks = 20000;

}  // namespace

// Each row gives points per unit apart from the base step, so a major step may span several units:
// agates are 72/14 points but step by 72, which labels the ticks 0, 14, 28.
const std::array<RulerUnit, 11>& ruler_units() {
    static const std::array<RulerUnit, 11> units{{
        {Unit::points, "points", "Points", 1, 72, {8, 4, 2}},
        {Unit::picas, "picas", "Picas", 12, 12, {6, 3, 2}},
        {Unit::inches, "inches", "Inches", 72, 72, {8, 4, 2}},
        {Unit::inchesDecimal, "inchesDecimal", "Inches Decimal", 72, 72, {8, 4, 2}},
        {Unit::millimeters, "millimeters", "Millimeters", kMm, 10 * kMm, {10, 5, 2}},
        {Unit::centimeters, "centimeters", "Centimeters", 10 * kMm, 10 * kMm, {10, 5, 2}},
        {Unit::ciceros, "ciceros", "Ciceros", kCicero, kCicero, {6, 3, 2}},
        {Unit::agates, "agates", "Agates", 72.0 / 14, 72, {14, 7, 2}},
        {Unit::pixels, "pixels", "Pixels", 1, 72, {8, 4, 2}},
        {Unit::q, "q", "Q", kMm / 4, 10 * kMm, {4, 2, 0}},
        {Unit::ha, "ha", "Ha", kMm / 4, 10 * kMm, {4, 2, 0}},
    }};
    return units;
}

const RulerUnit& ruler_unit(Unit unit) {
    // A linear search over eleven rows; a unit without a row is shown as points, so the reference
    // is always valid.
    for (const RulerUnit& u : ruler_units())
        if (u.unit == unit) return u;
    return ruler_units().front();
}

RulerScale ruler_scale(Unit unit, double zoom) {
    const RulerUnit& u = ruler_unit(unit);
    // A zero, negative, infinite or NaN zoom counts as 1, and the clamp keeps the loops below
    // short.
    const double z = zoom > 0 && std::isfinite(zoom) ? std::clamp(zoom, 1e-6, 1e6) : 1.0;
    double step = u.base;
    // Widens the step until major ticks are at least 50 pixels apart. A power of ten times the
    // base doubles, other steps grow by 2.5: points at zoom 0.2 go 72, 144, 360, which is 72
    // pixels. The loop after it halves steps wider than 160 pixels: at zoom 4, 72 points become
    // 36, or 144 pixels.
    for (int guard = 0; z * step < 50 && guard < 200; ++guard) {
        const double l = std::log10(step / u.base);
        step *= l - std::floor(l) < 1e-9 ? 2 : 2.5;
    }
    while (z * step > 160 && step > u.base / 64) step /= 2;
    RulerScale out{step, 1};
    // Candidates run from fine to coarse, and the first that leaves 6 pixels between minor ticks
    // wins. Agates at zoom 1 reject 14 (72/14 is about 5.1) and take 7. If none fits, the step
    // stays undivided. The test c > 0 also guards the division.
    for (int c : u.candidates)
        if (c > 0 && z * step / c >= 6) {
            out.subdivisions = c;
            break;
        }
    return out;
}

std::string ruler_label(double v) {
    const double n = std::round(v);
    // The tolerance absorbs rounding from the division by points per unit; the integer cast turns
    // a negative zero into plain 0.
    if (std::abs(v - n) < 1e-6) return fmt::format("{}", static_cast<std::int64_t>(n));
    return fmt::format("{:.1f}", v);
}

void draw_rulers(Sketch& sketch, const CanvasApp& app, const WindowRect& area, const WindowRect& canvas,
                 std::optional<ScreenPoint> pointer, const RulerColours& colours) {
    const float x0 = area.min_x;
    const float y0 = area.min_y;
    sketch.fill_rect({canvas.min_x, y0}, {canvas.max_x, canvas.min_y}, colours.band);
    sketch.fill_rect({x0, canvas.min_y}, {canvas.min_x, canvas.max_y}, colours.band);
    sketch.fill_rect({x0, y0}, {canvas.min_x, canvas.min_y}, colours.band);
    // Centred a quarter point outside the canvas, the half-point line ends exactly on its edge and
    // covers none of it.
    sketch.line({canvas.min_x, canvas.min_y - 0.25F}, {canvas.max_x, canvas.min_y - 0.25F}, colours.ticks, 0.5F);
    sketch.line({canvas.min_x - 0.25F, canvas.min_y}, {canvas.min_x - 0.25F, canvas.max_y}, colours.ticks, 0.5F);
    const ScreenPoint m{(x0 + canvas.min_x) / 2, (y0 + canvas.min_y) / 2};
    sketch.line({m.x - 4, m.y}, {m.x + 4, m.y}, colours.ticks, 1);
    sketch.line({m.x, m.y - 4}, {m.x, m.y + 4}, colours.ticks, 1);

    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    // The empty bands are already drawn by now; the negated test also stops a NaN zoom.
    if (state == nullptr || view == nullptr || !(view->zoom > 0)) return;
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*state->doc, state->show_parents);
    if (zavedu.slots.empty()) return;
    const double zoom = view->zoom;
    const double centre_y = view->origin.y + canvas.height() / 2 / zoom;
    const velmora_tools::layout::SpreadSlot* zero = &zavedu.slots.front();
    double best = INFINITY;
    // The zero spread is the one whose vertical centre is nearest that of the view; on a tie the
    // earlier one stays.
    for (const auto& slot : zavedu.slots) {
        const double d = std::abs((slot.rect.y0 + slot.rect.y1) / 2 - centre_y);
        if (d < best) {
            best = d;
            zero = &slot;
        }
    }
    const double zx = zero->rect.x0;
    const double zy = zero->rect.y0;
    const auto& settings = *state->doc->settings;

    // One ruler: along x (top) or y (left).
    const auto scale = [&](bool top) {
        const RulerUnit& u = ruler_unit(top ? settings.horizontal_units : settings.vertical_units);
        const RulerScale s = ruler_scale(u.unit, zoom);
        const double lo = top ? view->origin.x : view->origin.y;
        const double hi = lo + (top ? canvas.width() : canvas.height()) / zoom;
        const double z0 = top ? zx : zy;
        // Rounding down starts at or before the visible edge, so the minor ticks of a partly
        // visible step are drawn too: with the edge 100 points past zero and a step of 72, the
        // first major tick is at 72.
        const double start = std::floor((lo - z0) / s.step);
        if (!std::isfinite(start)) return;
        const auto screen = [&](double d) {
            return static_cast<float>((top ? canvas.min_x : canvas.min_y) + (d - lo) * zoom);
        };
        const auto tick = [&](double d, float len, float width) {
            const float p = screen(d);
            if (top) {
                sketch.line({p, canvas.min_y - len}, {p, canvas.min_y}, colours.ticks, width);
            } else {
                sketch.line({canvas.min_x - len, p}, {canvas.min_x, p}, colours.ticks, width);
            }
        };
        // Each position is computed from the count, so rounding errors do not add up along the
        // ruler.
        for (std::int64_t i = 0; i < kMostTicks; ++i) {
            const double k = start + static_cast<double>(i);
            if (!(s.step * k <= hi - z0)) break;
            const double d = z0 + s.step * k;
            tick(d, kRulerThickness, 1);
            // Measured from the spread's corner, so ticks before it carry negative labels.
            const std::string label = ruler_label(s.step * k / u.points);
            const float p = screen(d);
            if (top) {
                sketch.text({p + 2, y0 + 1}, label, 9, colours.labels);
            } else {
                // The left ruler stacks its label one character to a line. Bytes of the form
                // 10xxxxxx continue a UTF-8 character and stay with their lead byte; n counts
                // characters, not bytes.
                float n = 0;
                for (std::size_t b = 0; b < label.size(); ++b) {
                    if ((static_cast<unsigned char>(label[b]) & 0xC0) == 0x80) continue;
                    std::size_t e = b + 1;
                    while (e < label.size() && (static_cast<unsigned char>(label[e]) & 0xC0) == 0x80) ++e;
                    sketch.text({x0 + 3, p + 2 + 8.5F * n}, label.substr(b, e - b), 9, colours.labels);
                    n += 1;
                }
            }
            for (int j = 1; j < s.subdivisions; ++j) {
                // Only an even division has a middle tick: of 8 parts the fourth is 7 long, the
                // others 4.
                const bool middle = s.subdivisions % 2 == 0 && j == s.subdivisions / 2;
                tick(d + s.step * j / s.subdivisions, middle ? 7 : 4, 1);
            }
        }
    };
    scale(true);
    scale(false);

    if (pointer && pointer->x >= canvas.min_x && pointer->x <= canvas.max_x && pointer->y >= canvas.min_y &&
        pointer->y <= canvas.max_y) {
        sketch.dashed({pointer->x, y0}, {pointer->x, canvas.min_y}, colours.markers, 1, 1.5F, 1.5F);
        sketch.dashed({x0, pointer->y}, {canvas.min_x, pointer->y}, colours.markers, 1, 1.5F, 1.5F);
    }
}

std::optional<std::string_view> ruler_at(const WindowRect& area, const WindowRect& canvas, ScreenPoint p) {
    // Edges are inclusive and the top ruler is tested first, so it wins the point where both meet
    // the canvas corner; the inside of the corner square belongs to neither.
    if (canvas.min_x <= p.x && p.x <= canvas.max_x && area.min_y <= p.y && p.y <= canvas.min_y)
        return "horizontalUnits";
    if (area.min_x <= p.x && p.x <= canvas.min_x && canvas.min_y <= p.y && p.y <= canvas.max_y)
        return "verticalUnits";
    return std::nullopt;
}

void ruler_units_menu(CanvasApp& app, std::string_view key, Unit current) {
    for (const RulerUnit& u : ruler_units()) {
        const std::string text = fmt::format("{}{}", u.unit == current ? "✓ " : "   ", i18n::tr(app.ui.language, u.label));
        // The name scopes the button's ID, so units whose translated labels coincide remain
        // separate buttons. Both ends are passed because a string_view promises no terminator.
        ImGui::PushID(u.name.data(), u.name.data() + u.name.size());
        if (ImGui::Button(text.c_str())) {
            (void)app.run("document.preferences", base::json::Object{{std::string(key), std::string(u.name)}});
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
    }
}

}  // namespace velmora_ui::canvas
