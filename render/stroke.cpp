// Stroke drawing: the line of an item's stroke, its gap colour, its
// alignment on a closed outline and its arrowheads.
#include <cmath>
#include <span>
#include <vector>

#include "color/swatch.hpp"
#include "doc/item/arrow.hpp"
#include "doc/item/stroke_type.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"

namespace velmora_render {

namespace {

using velmora_doc::item::StrokeType;
using velmora_geom::Affine;
using velmora_geom::BezierPath;
using velmora_geom::PathEl;

// At least one sub-path, and every one ended by a close.
bool outline_closed(const BezierPath& path) {
    std::size_t subpaths = 0;
    bool closed = true;
    bool open = false;
    for (const PathEl& el : path) {
        if (el.kind == PathEl::Kind::MoveTo) {
            if (open) closed = false;
            ++subpaths;
            open = true;
        } else if (el.kind == PathEl::Kind::ClosePath) {
            open = false;
        } else if (!open) {
            ++subpaths;  // drawing on after a close starts a sub-path
            open = true;
        }
    }
    if (open) closed = false;
    return subpaths > 0 && closed;
}

double path_length(const BezierPath& path) {
    double total = 0.0;
    for (const velmora_geom::PathSegment& seg : path.segments()) total += seg.arclen(1e-3);
    return total;
}

// The dashes of a stroke of `type` along `path`: dash_array with the path's
// measured length, which it reads only to refuse a pattern that would cut the
// path into too many dashes. The length of the control polygons is never
// less than the path's, so where it leaves the pattern allowed (with room for
// the measure's error) the measured length would too, and need not be taken.
std::vector<double> dashes_along(const BezierPath& path, const StrokeType& type, double weight) {
    double polygon = 0.0;
    for (const velmora_geom::PathSegment& seg : path.segments()) {
        const std::span<const velmora_geom::Point> points = seg.points();
        for (std::size_t i = 1; i < points.size(); ++i) polygon += std::sqrt(velmora_geom::distance_squared(points[i - 1], points[i]));
    }
    if (std::isfinite(polygon)) {
        std::vector<double> dashes = velmora_doc::item::dash_array(type, weight, polygon * (1.0 + 1e-6) + 1.0);
        if (!dashes.empty()) return dashes;
    }
    return velmora_doc::item::dash_array(type, weight, path_length(path));
}

}  // namespace

void Renderer::draw_stroke(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Item& item,
                           const BezierPath& outline, const Affine& x) {
    namespace sw = velmora_color::swatch;
    const velmora_doc::item::Stroke& stroke = *item.stroke;
    const DocView& doc = pass.doc;
    const velmora_geom::Rect box = outline.bounding_box();
    if (doc.swatches == nullptr) return;
    const std::optional<velmora_color::Color> color = doc.resolve(stroke.swatch, stroke.tint);
    if (!color) {
        const sw::Swatch* named = doc.swatch(stroke.swatch);
        if (named == nullptr || !std::holds_alternative<sw::SwatchValue::Gradient>(named->value.value)) return;
    }

    const StrokeType type = doc.stroke_kind(stroke.type);
    raster::StrokeStyle style;
    style.width = stroke.weight;
    style.miter_limit = stroke.miter_limit;
    style.join = stroke.join == velmora_doc::item::Join::Round   ? raster::LineJoin::Round
                 : stroke.join == velmora_doc::item::Join::Bevel ? raster::LineJoin::Bevel
                                                                 : raster::LineJoin::Miter;
    style.cap = stroke.cap == velmora_doc::item::Cap::Round        ? raster::LineCap::Round
                : stroke.cap == velmora_doc::item::Cap::Projecting ? raster::LineCap::Square
                                                                   : raster::LineCap::Butt;
    if (type.is<StrokeType::Dotted>()) style.cap = raster::LineCap::Round;

    const Affine to_device = pass.xf * x;
    const PaintSpec paint{stroke.swatch, stroke.tint, stroke.gradient_angle, stroke.gradient_vector};
    ctx.set_transform(to_device);
    if (!set_fill_paint(ctx, doc, paint, box)) {
        ctx.set_transform(Affine::identity());
        return;
    }

    const bool closed = outline_closed(outline);
    const std::optional<velmora_doc::arrow::Applied> arrows = velmora_doc::arrow::apply(outline, stroke, closed);
    const BezierPath& path = arrows ? arrows->path : outline;
    if (type.is<StrokeType::Dashed>() || type.is<StrokeType::Dotted>()) {
        // The pattern as stored, unless drawing it would be unbounded work.
        style.dashes = dashes_along(path, type, stroke.weight);
    }

    const bool centred = stroke.align == velmora_doc::item::StrokeAlign::Center || !closed;
    if (!type.is<StrokeType::Solid>()) {
        const std::optional<velmora_color::Color> gap = doc.resolve(stroke.gap_swatch, stroke.gap_tint);
        if (gap && centred) {
            // The gap colour runs the whole length under the dashes or stripes.
            const bool overprint = pass.options->overprint_preview &&
                                   (stroke.gap_overprint || (stroke.gap_swatch == "[Black]" &&
                                                             stroke.gap_tint >= 0.999f && doc.overprint_black));
            if (overprint) {
                ctx.set_transform(Affine::identity());
                raster::Layer multiply;
                multiply.mix = raster::BlendMode::Multiply;
                ctx.push_layer(multiply);
                ctx.set_transform(to_device);
            }
            ctx.set_paint(color_of(*gap, 1.0f));
            raster::StrokeStyle under = style;
            under.dashes.clear();
            under.cap = raster::LineCap::Butt;
            ctx.stroke_path(path, under);
            if (overprint) ctx.pop_layer();
            ctx.set_transform(to_device);
            ctx.set_paint_transform(Affine::identity());
            (void)set_fill_paint(ctx, doc, paint, box);
        }
    }

    if (const std::optional<BezierPath> shaped = type.outline(path, stroke.weight, pass.pixel * 0.05)) {
        ctx.fill_path(*shaped);  // wavy, hashed, striped and multi-line types ignore the alignment
    } else if (centred) {
        ctx.stroke_path(path, style);
    } else if (stroke.align == velmora_doc::item::StrokeAlign::Inside) {
        raster::Layer inside;
        inside.clip = path;
        ctx.push_layer(inside);
        raster::StrokeStyle doubled = style;
        doubled.width *= 2.0;
        ctx.stroke_path(path, doubled);
        ctx.pop_layer();
    } else {
        ctx.push_layer({});
        raster::StrokeStyle doubled = style;
        doubled.width *= 2.0;
        ctx.stroke_path(path, doubled);
        raster::Layer cut;
        cut.compose = raster::Compose::DestinationOut;
        ctx.push_layer(cut);
        // Coverage only: a paint less than opaque would leave part inside.
        ctx.set_paint(raster::Rgba{0.0f, 0.0f, 0.0f, 1.0f});
        ctx.fill_path(path);
        ctx.pop_layer();
        ctx.pop_layer();
    }

    if (arrows) {
        for (const velmora_doc::arrow::ArrowShape& head : arrows->shapes) {
            if (head.stroked) {
                ctx.stroke_path(
                    head.outline,
                    raster::StrokeStyle{head.width, raster::LineJoin::Miter, raster::LineCap::Round, 4.0, {}, 0.0});
            } else {
                ctx.fill_path(head.outline);
            }
        }
    }
    ctx.set_transform(Affine::identity());
    ctx.set_paint_transform(Affine::identity());
}

}  // namespace velmora_render
