// Paints: swatches as PDF colours (device or separation), fills as colours or
// gradients laid over a box, and the small painting helpers.
#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "color/cms/cms.hpp"
#include "color/gradient.hpp"
#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "pdf/export.hpp"

namespace velmora_pdf::export_ {

namespace {

namespace sw = velmora_color::swatch;
using velmora_geom::Affine;
using velmora_geom::Rect;

// The most tint swatches a chain is followed through.
constexpr int kMostTintBases = 7;

// NaN is replaced before the clamp, because std::clamp would let it through and casting it to a
// byte is undefined. A tint of 0.5 gives 127.5, which rounds to 128.
std::uint8_t tint_byte_of(float tint) {
    const float t = std::isnan(tint) ? 0.0f : std::clamp(tint, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::clamp(std::round(t * 255.0f), 0.0f, 255.0f));
}

// The search is linear and the first swatch wins when a name occurs twice. The pointer leads into
// the document's own swatch list, so it holds only while that list is unchanged; an unknown name
// gives null.
const sw::Swatch* first_named(const velmora_doc::Document& doc, std::string_view name) {
    for (const sw::Swatch& s : *doc.swatches) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// The six coefficients keep their order and are only narrowed from double to float.
tovel_pdf::Transform paint_transform(const Affine& a) {
    const auto& c = a.c;
    return tovel_pdf::Transform::from_row(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                          static_cast<float>(c[3]), static_cast<float>(c[4]), static_cast<float>(c[5]));
}

}  // namespace

// Only RGB is touched, and only for PDF/X-4, where it goes to CMYK by relative colorimetric
// intent. Gray and CMYK colours come back as they are under each standard.
velmora_color::Color Exporter::output_color(const velmora_color::Color& color) const {
    if (options.standard != Standard::PdfX4 || color.if_rgb() == nullptr) return color;
    const std::array<float, 4> k = color.to_cmyk_managed(velmora_color::cms::Intent::RelativeColorimetric);
    return velmora_color::Color::cmyk(k[0], k[1], k[2], k[3]);
}

// The conversion is noted before it happens, and only when the colour really is CMYK, so a
// document without CMYK colours leaves no note from here.
tovel_pdf::DeviceColor Exporter::device_color(const velmora_color::Color& color) {
    if (cmyk_to_rgb && color.if_cmyk() != nullptr) note_converted();
    return regular(color, cmyk_to_rgb);
}

// The colour `swatch::resolve` gives, as a device colour.
std::optional<tovel_pdf::Color> Exporter::resolved_color(std::string_view name, float tint) {
    // output_color has to run before device_color, so that an RGB swatch in a PDF/X-4 export is
    // already CMYK when the device space is chosen. A name that does not resolve gives nullopt.
    const std::optional<velmora_color::Color> c = sw::resolve(*document.swatches, name, tint);
    if (!c) return std::nullopt;
    return tovel_pdf::Color{device_color(output_color(*c))};
}

// A swatch's colour stays the same through the export (the text of each run asks for it again).
std::optional<tovel_pdf::Color> Exporter::swatch_color(std::string_view name, float tint) {
    // Tints are compared by their bits. A NaN tint therefore finds its own entry again, which a
    // float comparison would never do, while 0.0 and -0.0 get an entry each.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(tint);
    auto found = swatch_colors_.find(name);
    if (found == swatch_colors_.end()) found = swatch_colors_.emplace(std::string(name), decltype(found->second){}).first;
    for (const auto& [tinted, colour] : found->second) {
        if (tinted == bits) return colour;
    }
    // A nullopt result is stored as well, so a missing swatch is searched for once per tint. The
    // entry behind found is used again after this call, so the call must not disturb it.
    std::optional<tovel_pdf::Color> colour = swatch_color_anew(name, tint);
    found->second.emplace_back(bits, colour);
    return colour;
}

// Walks from the named swatch through its tint bases until it meets something that prints. Spot
// and registration colours become separations here; process colours, gradients and chains that are
// too long are left to resolved_color.
std::optional<tovel_pdf::Color> Exporter::swatch_color_anew(std::string_view name, float tint) {
    const sw::Swatch* swatch = first_named(document, name);
    if (swatch == nullptr) return std::nullopt;
    const bool paper_white = document.settings->intent == velmora_doc::Intent::Print ||
                             options.standard == Standard::PdfX4;
    // t gathers the product of the tints along the chain: a request of 0.5 on a swatch that is a
    // 0.4 tint of a spot colour gives 0.2, byte 51. Calls to resolved_color pass the original name
    // and tint instead, since the resolver starts from the name again and would otherwise count
    // the chain's tints twice.
    float t = tint;
    // Follow tint swatches to a base that is not one (at most seven bases).
    for (int bases = 0;; ++bases) {
        const auto& v = swatch->value.value;
        if (std::holds_alternative<sw::SwatchValue::None>(v)) return std::nullopt;
        // Registration prints on all separations, with full CMYK as the alternate colour and the
        // gathered tint as its strength.
        if (std::holds_alternative<sw::SwatchValue::Registration>(v)) {
            return tovel_pdf::Color{tovel_pdf::SeparationColor{
                tovel_pdf::AllSeparations{}, device_color(velmora_color::Color::cmyk(1, 1, 1, 1)), tint_byte_of(t)}};
        }
        if (std::holds_alternative<sw::SwatchValue::Paper>(v)) {
            // Paper becomes CMYK with no ink whatever the swatch's own colour or tint. It calls
            // regular directly, so paper alone does not count as a converted CMYK colour.
            if (paper_white) return tovel_pdf::Color{regular(velmora_color::Color::cmyk(0, 0, 0, 0), cmyk_to_rgb)};
            return resolved_color(name, tint);
        }
        if (std::holds_alternative<sw::SwatchValue::Gradient>(v)) return resolved_color(name, tint);
        if (const auto* colour = std::get_if<sw::SwatchValue::Color>(&v)) {
            if (colour->color_type == sw::ColorType::Process) return resolved_color(name, tint);
            // A spot colour: the ink it prints on.
            const auto [ink, as_process] = document.inks.resolve(swatch->name);
            // An ink may stand for another swatch. Its name and colour are taken over only if a
            // spot swatch of that name exists; otherwise the swatch that was reached supplies
            // both. Either way source holds a Color, which the std::get below depends on.
            const sw::Swatch* source = swatch;
            if (const sw::Swatch* inked = first_named(document, ink)) {
                const auto* c = std::get_if<sw::SwatchValue::Color>(&inked->value.value);
                if (c != nullptr && c->color_type == sw::ColorType::Spot) source = inked;
            }
            const velmora_color::Color& full = std::get<sw::SwatchValue::Color>(source->value.value).color;
            // An ink printed as process gets no separation, so the tint has to be worked into the
            // colour itself. The separation below carries the full colour and the tint apart.
            if (as_process) return tovel_pdf::Color{device_color(output_color(sw::apply_tint(full, t)))};
            return tovel_pdf::Color{
                tovel_pdf::SeparationColor{source->name, device_color(output_color(full)), tint_byte_of(t)}};
        }
        const auto& tinted = std::get<sw::SwatchValue::Tint>(v);
        // bases counts the steps already taken, so seven bases are followed and an eighth tint
        // swatch ends the walk. This also ends a chain that loops, such as two tints based on each
        // other.
        if (bases >= kMostTintBases) return resolved_color(name, tint);
        t *= tinted.tint;
        swatch = first_named(document, tinted.base);
        if (swatch == nullptr) return std::nullopt;
    }
}

// Only a swatch that is itself a gradient takes the long way below; a plain, tinted or unknown
// name goes through swatch_color and its cache. The box and any gradient vector are in the
// coordinates that transform maps from.
std::optional<tovel_pdf::Paint> Exporter::fill_paint_in(const FillRef& fill, const Rect& box, const Affine& transform) {
    const sw::Swatch* swatch = first_named(document, fill.swatch);
    const auto* gradient_swatch = swatch != nullptr ? std::get_if<sw::SwatchValue::Gradient>(&swatch->value.value) : nullptr;
    if (gradient_swatch == nullptr) {
        auto colour = swatch_color(fill.swatch, fill.tint);
        if (!colour) return std::nullopt;
        return tovel_pdf::Paint{std::move(*colour)};
    }
    const velmora_color::gradient::Gradient& gradient = gradient_swatch->gradient;
    std::vector<velmora_color::gradient::ExpandedStop> stops = gradient.expanded_stops();
    if (stops.empty()) return std::nullopt;
    // This comes before the colour spaces are compared. In PDF/X-4 the RGB stops are CMYK from
    // here on, so RGB beside CMYK does not count as mixed there.
    for (auto& s : stops) s.color = output_color(s.color);

    // Gray stops among CMYK ones become black ink.
    if (!cmyk_to_rgb && std::any_of(stops.begin(), stops.end(), [](const auto& s) { return s.color.if_cmyk() != nullptr; })) {
        for (auto& s : stops) {
            if (const auto* g = s.color.if_gray()) s.color = velmora_color::Color::cmyk(0, 0, 0, g->k);
        }
    }
    // One colour space, or all RGB.
    const velmora_color::Color& first = stops.front().color;
    auto any_stop = [&](auto&& test) { return std::any_of(stops.begin(), stops.end(), [&](const auto& s) { return test(s.color); }); };
    bool mixed = false;
    if (first.if_rgb() != nullptr) {
        // When CMYK is written as RGB, RGB and CMYK stops end in the same space, so only a gray
        // stop makes the gradient mixed.
        mixed = cmyk_to_rgb ? any_stop([](const auto& c) { return c.if_gray() != nullptr; })
                            : any_stop([](const auto& c) { return c.if_rgb() == nullptr; });
    } else if (first.if_cmyk() != nullptr) {
        mixed = cmyk_to_rgb ? any_stop([](const auto& c) { return c.if_gray() != nullptr; })
                            : any_stop([](const auto& c) { return c.if_cmyk() == nullptr; });
    } else {
        mixed = any_stop([](const auto& c) { return c.if_gray() == nullptr; });
    }
    if (mixed) {
        warn(fmt::format("gradient '{}': mixed color spaces converted to RGB (colour appearance and separations may change)",
                         fill.swatch));
    }
    std::vector<tovel_pdf::GradientStop> out;
    float prev = 0.0f;
    for (const auto& s : stops) {
        tovel_pdf::DeviceColor colour;
        if (mixed && s.color.if_rgb() == nullptr) {
            const std::array<float, 3> rgb = s.color.to_rgb();
            colour = regular(velmora_color::Color::rgb(rgb[0], rgb[1], rgb[2]), false);
        } else {
            colour = device_color(s.color);
        }
        // Offsets are forced to rise or stay level within 0 to 1, and NaN repeats the previous
        // one. Offsets of 0.6, 0.4 and 1.2 come out as 0.6, 0.6 and 1.0.
        const float offset = std::min(std::max(prev, std::isnan(s.offset) ? prev : s.offset), 1.0f);
        prev = offset;
        const float opacity = std::isnan(s.opacity) ? 1.0f : std::clamp(s.opacity, 0.0f, 1.0f);
        out.push_back({colour, offset, opacity});
    }

    const double w = box.x1 - box.x0;
    const double h = box.y1 - box.y0;
    const auto f = [](double v) { return static_cast<float>(v); };
    if (gradient.kind != velmora_color::gradient::GradientKind::Radial) {
        tovel_pdf::LinearGradient g;
        if (fill.gradient_vector) {
            const auto& v = *fill.gradient_vector;
            g.start = {f(v[0]), f(v[1])};
            g.end = {f(v[2]), f(v[3])};
        } else {
            const double theta = fill.gradient_angle.value_or(0.0) * std::numbers::pi / 180.0;
            // Half the box's extent along the gradient direction, so the end colours fall on the
            // outermost corners. A box of 100 by 50 gives 50 at 0 degrees, 25 at 90 degrees and
            // about 53 at 45 degrees.
            double half = (std::abs(std::cos(theta)) * w + std::abs(std::sin(theta)) * h) / 2.0;
            // The negated test catches NaN as well as zero. An empty box gets 0.0005, which keeps
            // start and end apart.
            if (!(half > 1e-9)) half = std::max(std::max(w, std::isnan(h) ? w : h), 0.001) / 2.0;
            const double cx = (box.x0 + box.x1) / 2.0;
            const double cy = (box.y0 + box.y1) / 2.0;
            const double dx = std::cos(theta);
            // The sign makes a 90 degree gradient run towards smaller y.
            const double dy = -std::sin(theta);
            g.start = {f(cx - half * dx), f(cy - half * dy)};
            g.end = {f(cx + half * dx), f(cy + half * dy)};
        }
        g.transform = paint_transform(transform);
        g.stops = std::move(out);
        return tovel_pdf::Paint{std::move(g)};
    }
    const double aspect = (w > 1e-9 && h > 1e-9) ? h / w : 1.0;
    velmora_geom::Point c{(box.x0 + box.x1) / 2.0, (box.y0 + box.y1) / 2.0};
    double rx = 0.0;
    double ry = 0.0;
    if (fill.gradient_vector) {
        const auto& v = *fill.gradient_vector;
        c = {v[0], v[1]};
        const double dx = v[2] - v[0];
        const double dy = v[3] - v[1];
        // The vector gives the centre and a point on the rim. Dividing dy by the aspect measures
        // in a space where the ellipse is a circle, so it keeps the box's proportions and still
        // passes through that point. In a box of 100 by 50, a vector of (0, 20) gives rx 40 and ry
        // 20.
        const double r = std::sqrt(dx * dx + (dy / aspect) * (dy / aspect));
        rx = r;
        ry = aspect * r;
    } else if (!(w > 1e-9) || !(h > 1e-9)) {
        rx = ry = std::max(std::max(w, std::isnan(h) ? w : h), 0.001) / 2.0;
    } else {
        rx = w / 2.0;
        ry = h / 2.0;
    }
    // The lower bound keeps the division below away from zero.
    const double r = std::max(rx, 0.001);
    const double s = ry / r;
    tovel_pdf::RadialGradient g;
    g.focal_centre = g.centre = {f(c.x), f(c.y)};
    g.focal_radius = 0.0f;
    g.radius = f(r);
    // The gradient is a circle squashed in y about its own centre, before the caller's transform.
    // For a box of 100 by 50 at the origin, r is 50 and s is 0.5, so the circle's lowest point at
    // y 75 lands on 50, the box edge.
    g.transform = paint_transform(transform * Affine::from_coeffs(1.0, 0.0, 0.0, s, 0.0, c.y - s * c.y));
    g.stops = std::move(out);
    return tovel_pdf::Paint{std::move(g)};
}

// Leaves the surface with neither fill nor stroke set. A rectangle that to_path cannot turn into a
// path draws nothing and leaves the surface as it was.
void Exporter::fill_rect(tovel_pdf::Surface& surface, const Rect& rect, tovel_pdf::Color color) {
    velmora_geom::BezierPath path;
    path.move_to({rect.x0, rect.y0});
    path.line_to({rect.x1, rect.y0});
    path.line_to({rect.x1, rect.y1});
    path.line_to({rect.x0, rect.y1});
    path.close_path();
    const std::optional<tovel_pdf::Path> drawn = to_path(path);
    if (!drawn) return;
    surface.set_stroke(std::nullopt);
    surface.set_fill(tovel_pdf::Fill{std::move(color), 1.0f, tovel_pdf::FillRule::NonZero});
    surface.draw_path(*drawn);
    surface.set_fill(std::nullopt);
}

void Exporter::paint_outlines(tovel_pdf::Surface& surface, const velmora_geom::BezierPath& path, const Affine& transform,
                              std::optional<tovel_pdf::Paint> fill, std::optional<tovel_pdf::Paint> stroke_paint,
                              float width) {
    const std::optional<tovel_pdf::Path> drawn = to_path(path);
    if (!drawn) return;
    // Pushed only once the path is known to exist, so the early return above leaves nothing to
    // pop. The pop at the end must stay paired with it.
    surface.push_transform(paint_transform(transform));
    if (fill) {
        surface.set_fill(tovel_pdf::Fill{std::move(*fill), 1.0f, tovel_pdf::FillRule::NonZero});
    } else {
        // An absent fill or stroke is cleared explicitly, or paint left from an earlier drawing
        // would show up here.
        surface.set_fill(std::nullopt);
    }
    if (stroke_paint) {
        tovel_pdf::Stroke s{std::move(*stroke_paint)};
        s.width = width;
        surface.set_stroke(std::move(s));
    } else {
        surface.set_stroke(std::nullopt);
    }
    surface.draw_path(*drawn);
    surface.set_fill(std::nullopt);
    surface.set_stroke(std::nullopt);
    surface.pop();
}

}  // namespace velmora_pdf::export_
