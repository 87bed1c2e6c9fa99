// Strokes: colour or gradient, weight, alignment, caps and joins, dashes and
// dots with their gap colour, the outlined stroke types, and arrowheads.
#include <cmath>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "doc/item/arrow.hpp"
#include "doc/item/stroke_type.hpp"
#include "pdf/export.hpp"

namespace velmora_pdf::export_ {

namespace {

using velmora_doc::item::StrokeType;
using velmora_geom::BezierPath;

// Flattening tolerance of the outlined stroke types.
constexpr double kOutlineTolerance = 0.05;

// Projecting is the PDF square cap. The return after the switch serves values outside the
// enumeration.
tovel_pdf::LineCap line_cap_of(velmora_doc::item::Cap cap) {
    switch (cap) {
        case velmora_doc::item::Cap::Butt: return tovel_pdf::LineCap::Butt;
        case velmora_doc::item::Cap::Round: return tovel_pdf::LineCap::Round;
        case velmora_doc::item::Cap::Projecting: return tovel_pdf::LineCap::Square;
    }
    return tovel_pdf::LineCap::Butt;
}

tovel_pdf::LineJoin line_join_of(velmora_doc::item::Join join) {
    switch (join) {
        case velmora_doc::item::Join::Miter: return tovel_pdf::LineJoin::Miter;
        case velmora_doc::item::Join::Round: return tovel_pdf::LineJoin::Round;
        case velmora_doc::item::Join::Bevel: return tovel_pdf::LineJoin::Bevel;
    }
    return tovel_pdf::LineJoin::Miter;
}

// A plain line: miter limit 10, butt cap, miter join, no dash.
tovel_pdf::Stroke plain_line(tovel_pdf::Paint paint, float width, Compositing marks) {
    // Cap, join, miter limit and dash stay at the defaults of Stroke; the main stroke sets its own
    // afterwards, while gap lines and arrowheads keep these.
    tovel_pdf::Stroke s{std::move(paint)};
    s.width = width;
    s.opacity = marks.opacity;
    s.blend = marks.blend;
    return s;
}

tovel_pdf::Fill plain_fill(tovel_pdf::Paint paint, Compositing marks) {
    return {std::move(paint), marks.opacity, tovel_pdf::FillRule::NonZero, marks.blend};
}

}  // namespace

// Settles the paint first, then takes one of two routes: an outlined type is filled as a shape and
// ends there, while other types are stroked along the line with dashes, alignment and arrowheads.
// it.stroke must be set, because it is read without a test. The surface ends with no fill or
// stroke set once something has been drawn.
void Exporter::stroke(tovel_pdf::Surface& surface, const velmora_doc::item::Item& it, const BezierPath& outline,
                      const tovel_pdf::Path& writer_outline, Compositing marks) {
    namespace sw = velmora_color::swatch;
    const velmora_doc::item::Stroke& st = *it.stroke;

    // 1. Paint.
    std::optional<tovel_pdf::Paint> paint;
    const sw::Swatch* named = nullptr;
    for (const sw::Swatch& s : *document.swatches) {
        if (s.name == st.swatch) {
            named = &s;
            break;
        }
    }
    if (named != nullptr && std::holds_alternative<sw::SwatchValue::Gradient>(named->value.value)) {
        // A gradient is laid over the bounds of the bare outline, without the stroke's weight, and
        // in the outline's own coordinates, hence the identity transform.
        paint = fill_paint_in(FillRef{st.swatch, st.tint, st.gradient_angle, st.gradient_vector}, outline.bounding_box(),
                              velmora_geom::Affine::identity());
    } else if (auto colour = swatch_color(st.swatch, st.tint)) {
        paint = tovel_pdf::Paint{std::move(*colour)};
    }
    if (!paint) return;
    // Placed after the return above, so a stroke without paint is not reported.
    knocked_out(st.swatch, st.tint, st.overprint);

    // 2.–3.
    const bool closed = !it.path.subpaths.empty() && std::all_of(it.path.subpaths.begin(), it.path.subpaths.end(),
                                                                 [](const auto& s) { return s.closed; });
    tovel_pdf::LineCap cap = line_cap_of(st.cap);
    const StrokeType kind = document.stroke_kind(st.type);
    const float weight = static_cast<float>(st.weight);
    // Besides finding the colour this reports the gap to knocked_out, so it is called only at the
    // point where the gap is about to be drawn. A gap of [None] leaves before that report.
    const auto gap_colour = [&]() -> std::optional<tovel_pdf::Color> {
        if (st.gap_swatch == "[None]") return std::nullopt;
        knocked_out(st.gap_swatch, st.gap_tint, st.gap_overprint);
        return swatch_color(st.gap_swatch, st.gap_tint);
    };

    // 4. Outlined types.
    if (std::optional<BezierPath> shaped = kind.outline(outline, st.weight, kOutlineTolerance)) {
        // If the shaped outline gives no path, control falls through and the item is drawn as an
        // ordinary line.
        if (std::optional<tovel_pdf::Path> drawn = to_path(*shaped)) {
            surface.set_stroke(std::nullopt);
            // The gap goes down first as a solid line of full weight, and the shape is then filled
            // over it, so the gap colour shows only where the shape leaves openings.
            if (auto gap = gap_colour()) {
                surface.set_fill(std::nullopt);
                surface.set_stroke(plain_line(std::move(*gap), weight, marks));
                surface.draw_path(writer_outline);
                surface.set_stroke(std::nullopt);
            }
            surface.set_fill(plain_fill(*paint, marks));
            surface.draw_path(*drawn);
            surface.set_fill(std::nullopt);
            return;
        }
    }

    // 5. Dashes.
    std::optional<tovel_pdf::Dash> dash;
    if (const auto* dashed = kind.get_if<StrokeType::Dashed>()) {
        // A pattern without a positive length would draw nothing, so it is dropped and the line
        // stays solid.
        if (std::any_of(dashed->pattern.begin(), dashed->pattern.end(), [](double v) { return v > 0.0; })) {
            tovel_pdf::Dash d;
            for (const double v : dashed->pattern) d.array.push_back(static_cast<float>(v > 0.0 ? v : 0.0));
            // An odd pattern is repeated to make dash and gap pairs: 4, 2, 1 becomes 4, 2, 1, 4,
            // 2, 1. The count is taken before the loop because the array grows inside it.
            if (d.array.size() % 2 == 1) {
                const std::size_t n = d.array.size();
                for (std::size_t i = 0; i < n; ++i) d.array.push_back(d.array[i]);
            }
            dash = std::move(d);
        }
    } else if (kind.is<StrokeType::Dotted>()) {
        // Dashes of no length with round caps come out as circles as wide as the line. A centred
        // line of weight 4 gets dots 4 wide whose centres lie 8 apart.
        dash = tovel_pdf::Dash{{0.0f, 2.0f * weight}, 0.0f};
        cap = tovel_pdf::LineCap::Round;
    }

    // 6. Arrowheads.
    const std::optional<velmora_doc::arrow::Applied> arrows = velmora_doc::arrow::apply(outline, st, closed);
    std::optional<tovel_pdf::Path> trimmed;
    if (arrows) trimmed = to_path(arrows->path);
    // With arrowheads the line drawn is the path that came back with them; without them, or if
    // that path cannot be converted, it is the full outline.
    const tovel_pdf::Path& line = trimmed ? *trimmed : writer_outline;

    // 7. Width.
    const bool aligned = closed && st.align != velmora_doc::item::StrokeAlign::Center;
    // An aligned stroke is drawn at double width because the clip hides one half: weight 4 is
    // stroked at 8, and 4 remains on the wanted side.
    const float width = aligned ? 2.0f * weight : weight;

    // 8. Alignment clip.
    bool clipped = false;
    if (closed && st.align == velmora_doc::item::StrokeAlign::Inside) {
        surface.push_clip_path(writer_outline, tovel_pdf::FillRule::NonZero);
        clipped = true;
    } else if (closed && st.align == velmora_doc::item::StrokeAlign::Outside) {
        // The rectangle and the outline together, filled even-odd, leave everything but the inside
        // of the shape. The margin has to exceed the stroke's reach: at width 8 it is 26, while
        // the line itself extends 4.
        const velmora_geom::Rect box = outline.bounding_box().inflate(2.0 * width + 10.0);
        BezierPath around;
        around.move_to({box.x0, box.y0});
        around.line_to({box.x1, box.y0});
        around.line_to({box.x1, box.y1});
        around.line_to({box.x0, box.y1});
        around.close_path();
        around.extend(outline);
        if (auto clip = to_path(around)) {
            surface.push_clip_path(*clip, tovel_pdf::FillRule::EvenOdd);
            clipped = true;
        }
    }

    // 9.–10. The gap under dashes and dots.
    surface.set_fill(std::nullopt);
    if (dash && !clipped) {
        // Drawn before the main stroke and without a dash, so the dashes cover it and it stays
        // visible only between them.
        if (auto gap = gap_colour()) {
            surface.set_stroke(plain_line(std::move(*gap), width, marks));
            surface.draw_path(line);
        }
    }

    // 11. The stroke.
    tovel_pdf::Stroke main = plain_line(*paint, width, marks);
    // NaN also fails this test and becomes 1, the smallest miter limit PDF allows.
    main.miter_limit = static_cast<float>(st.miter_limit >= 1.0 ? st.miter_limit : 1.0);
    main.cap = cap;
    main.join = line_join_of(st.join);
    main.dash = dash;
    surface.set_stroke(std::move(main));
    surface.draw_path(line);
    surface.set_stroke(std::nullopt);

    // 12.
    if (clipped) surface.pop();

    // 13. Arrowheads.
    if (arrows) {
        // The heads come after the clip is popped, so alignment does not cut them. Each is drawn
        // plain, without the line's dash, cap or join; a stroked head has its own width.
        for (const velmora_doc::arrow::ArrowShape& head : arrows->shapes) {
            const std::optional<tovel_pdf::Path> shape = to_path(head.outline);
            if (!shape) continue;
            if (head.stroked) {
                surface.set_stroke(plain_line(*paint, static_cast<float>(head.width), marks));
                surface.draw_path(*shape);
                surface.set_stroke(std::nullopt);
            } else {
                surface.set_fill(plain_fill(*paint, marks));
                surface.draw_path(*shape);
                surface.set_fill(std::nullopt);
            }
        }
    }
}

}  // namespace velmora_pdf::export_
