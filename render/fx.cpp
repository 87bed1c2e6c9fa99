// Item effects: outer shadows, feathers and inner effects, and the choice
// between drawing a blurred effect directly and drawing it offscreen.
//
// Layer conventions: a layer that only clips is pushed with the item's
// outline under spread-to-device × item transform; layers that blend or
// compose are pushed under the identity with no clip; blur layers under the
// spread-to-device transform, so that their deviation is in spread units.
// Shapes drawn only for their coverage are opaque black.
#include "render/fx.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <fmt/format.h>

#include "render/log.hpp"
#include "render/paint.hpp"

namespace velmora_render {

namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;
using velmora_geom::Rect;

constexpr raster::Rgba kFxCoverage{0.0f, 0.0f, 0.0f, 1.0f};

// x when above 0, else 0 (also for a NaN).
double fx_positive(double x) { return x > 0.0 ? x : 0.0; }
// A NaN gives `lo`, which std::clamp would not promise, so a NaN opacity becomes 0 and a NaN bevel
// depth becomes 0.01. As with std::clamp, `lo` must not exceed `hi`.
double fx_clamp(double x, double lo, double hi) { return std::isnan(x) ? lo : std::clamp(x, lo, hi); }

// The width is the whole stroke, half of it on each side of the path, so callers that want to grow
// or eat into a shape by r pass 2r. Round joins and caps keep that reach the same around corners.
raster::StrokeStyle fx_round_stroke(double width) {
    return {width, raster::LineJoin::Round, raster::LineCap::Round, 4.0, {}, 0.0};
}

raster::Layer fx_mix_layer(raster::BlendMode mix) {
    raster::Layer layer;
    layer.mix = mix;
    return layer;
}

raster::Layer fx_compose_layer(raster::Compose compose) {
    raster::Layer layer;
    layer.compose = compose;
    return layer;
}

raster::Layer fx_clip_layer(const BezierPath& outline) {
    raster::Layer layer;
    layer.clip = outline;
    return layer;
}

// The deviation is measured in the units of the transform in force when the layer is pushed, so
// callers set the spread-to-device transform first. A negative or NaN sigma becomes 0.
raster::Layer fx_blur_layer(double sigma) {
    raster::Layer layer;
    layer.filter = raster::BlurFilter{static_cast<float>(fx_positive(sigma))};
    return layer;
}

// The display colour of an effect's swatch at its opacity; none when the
// name resolves to no colour.
std::optional<raster::Rgba> fx_color(const DrawPass& pass, std::string_view swatch, float opacity) {
    // The swatch is resolved at full strength and the opacity is applied once, in color_of.
    // Callers skip just the one effect when no colour comes back.
    const std::optional<velmora_color::Color> color = pass.doc.resolve(swatch, 1.0f);
    if (!color) return std::nullopt;
    return color_of(*color, static_cast<float>(fx_clamp(opacity, 0.0, 1.0)));
}

// An offset of `length` towards angle `degrees`, in spread coordinates (y
// downwards): the shadow falls away from the light.
Point fx_offset_at(double length, double degrees) {
    // With length 10 and 120 degrees the result is about (5, 8.66): light from the upper left
    // throws the shadow right and down. A result that is not finite becomes no offset, so it
    // cannot spoil the transforms built from it.
    const double theta = degrees * std::numbers::pi / 180.0;
    const Point p{-length * std::cos(theta), length * std::sin(theta)};
    return p.is_finite() ? p : Point{};
}

double fx_light_angle(const DrawPass& pass, bool global, double own) {
    if (!global) return own;
    // A pass without a document falls back to the angle of default-constructed settings, so an
    // effect set to follow the global light still gets a direction.
    return pass.document != nullptr ? pass.document->settings->global_light : velmora_doc::DocSettings{}.global_light;
}

bool fx_outline_closed(const Item& item) {
    const auto& subpaths = item.path.subpaths;
    // The test for no subpaths is needed because all_of is true for an empty range, and an item
    // without a path would then count as closed. The feather and the inner effects depend on this
    // answer.
    return !subpaths.empty() && std::all_of(subpaths.begin(), subpaths.end(), [](const auto& s) { return s.closed; });
}

// The outline's box through X, grown by the stroke's reach and one point.
Rect fx_effect_bounds(const Item& item, const BezierPath& outline, const Affine& x) {
    double m = 0.0;
    if (item.stroke->swatch != "[None]" && item.stroke->weight > 0.0) {
        m = item.stroke->weight;
        // Arrowheads reach well beyond the line, so the margin becomes 5.5 times the weight, taken
        // as at least 0.5. A weight of 1 with an arrowhead gives 5.5, and the box grows by 6.5
        // with the extra point. The margin is added after the transform, so it is in spread units.
        if (item.stroke->start != velmora_doc::item::Arrowhead::None ||
            item.stroke->end != velmora_doc::item::Arrowhead::None) {
            m = std::max(item.stroke->weight, 0.5) * 5.5;
        }
    }
    const Rect box = outline.empty() ? Rect{} : outline.bounding_box();
    return x.transform_rect_bbox(box).inflate(m + 1.0);
}

// Whether the outer shadows get their spread: a filled item, a graphic
// frame, or a frame (not a group) holding a group.
bool fx_solid(const Item& item) {
    // The result decides whether draw_fx_outer adds a stroke around the outline to make the shadow
    // larger. That stroke follows the item's own outline, so it suits items whose body fills that
    // outline.
    if (item.fill->swatch != "[None]") return true;
    if (std::holds_alternative<velmora_doc::item::Graphic>(item.content)) return true;
    const velmora_doc::item::Group* members = item.group();
    return members != nullptr && !members->items.empty() && item.shape != velmora_doc::item::Shape::Group;
}

// A rectangle as a closed path.
BezierPath fx_rect_path(const Rect& r) {
    return BezierPath{PathEl::move_to({r.x0, r.y0}), PathEl::line_to({r.x1, r.y0}), PathEl::line_to({r.x1, r.y1}),
                      PathEl::line_to({r.x0, r.y1}), PathEl::close_path()};
}

// The rectangle a path outlines when it is one closed run of lines along
// the axes; none otherwise.
std::optional<Rect> fx_outline_rect(const BezierPath& outline) {
    const auto& elements = outline.elements();
    // The shortest accepted path is a move and three lines, with the fourth side implied; the
    // longest is a move, four lines and a close. Other sizes are turned away before the elements
    // are looked at.
    if (elements.size() < 4 || elements.size() > 6 || elements.front().kind != PathEl::Kind::MoveTo)
        return std::nullopt;
    Point last = elements.front().p[0];
    Rect box{last.x, last.y, last.x, last.y};
    std::size_t lines = 0;
    for (std::size_t i = 1; i < elements.size(); ++i) {
        const PathEl& el = elements[i];
        if (el.kind == PathEl::Kind::ClosePath) {
            // A close is accepted only as the last element, so a path that goes on with a second
            // subpath gives none.
            if (i + 1 != elements.size()) return std::nullopt;
            continue;
        }
        if (el.kind != PathEl::Kind::LineTo) return std::nullopt;
        const Point p = el.p[0];
        if (p.x != last.x && p.y != last.y) return std::nullopt;
        box = box.union_pt(p);
        last = p;
        ++lines;
    }
    const Point start = elements.front().p[0];
    // The side from the last point back to the start may be implied, so it must lie along an axis
    // too. For (0,0), (10,0), (10,5), (0,5) there are three lines, the last x equals the first,
    // and the box is (0,0)–(10,5).
    if (lines < 3 || (last.x != start.x && last.y != start.y)) return std::nullopt;
    return box;
}

// Where the picture of an inner edge effect stays clear, in device pixels:
// inside a rectangular outline and its moved copy (both kept upright by
// the pass's transform), further from their edges than the blur, the choke and a
// pixel of antialiasing reach. None for other outlines.
std::optional<Rect> fx_inner_clear(const BezierPath& outline, const DrawPass& pass, const Affine& x, Point offset,
                                   double sigma, double choke) {
    const std::optional<Rect> r = fx_outline_rect(outline);
    const Affine to_device = pass.xf * x;
    // The offset is applied between the item's transform and the pass's, so it is in spread units.
    // fx_inner_edge moves its outline in the same order; the two must agree or the clear rectangle
    // would not match the picture.
    const Affine moved = pass.xf * Affine::translate(offset) * x;
    const double pixel = pass.pixel;
    const auto upright = [](const Affine& m) { return m.c[1] == 0.0 && m.c[2] == 0.0; };
    if (!r || !upright(to_device) || !upright(moved) || !(pixel > 0.0)) return std::nullopt;
    const Rect a = to_device.transform_rect_bbox(*r);
    const Rect b = moved.transform_rect_bbox(*r);
    // `pixel` is the size of a device pixel in spread units, so dividing by it gives pixels. With
    // sigma 2, choke 1 and pixel 0.5 the margin is (6 + 1) / 0.5 + 4 = 18 pixels: an unmoved
    // outline from 100 to 300 stays clear from 118 to 282.
    const double margin = (3.0 * fx_positive(sigma) + fx_positive(choke)) / pixel + 4.0;
    const Rect inside{std::max(a.x0, b.x0) + margin, std::max(a.y0, b.y0) + margin, std::min(a.x1, b.x1) - margin,
                      std::min(a.y1, b.y1) - margin};
    // Written as a negated test so that a NaN side gives none, as does an outline too small to
    // have a clear middle.
    if (!(inside.x1 > inside.x0 && inside.y1 > inside.y0)) return std::nullopt;
    return inside;
}

// A blurred band of colour entering the outline from its edges: the colour
// around the outline moved by `offset`, thickened inwards by `choke`, blurred
// and clipped to the outline.
Renderer::EffectDrawing fx_inner_edge(const BezierPath& outline, const Affine& x, double sigma, Point offset,
                                      double choke, raster::Rgba color) {
    // The outline is captured by reference and must outlive the returned drawing. That holds for
    // use with with_filters, which calls the drawing before it returns, even when rasterising is
    // put off.
    return [&outline, x, sigma, offset, choke, color](raster::RenderContext& c, const DrawPass& q) {
        const Affine p = q.xf;
        c.set_transform(p * x);
        c.push_layer(fx_clip_layer(outline));
        c.set_transform(p);
        // The clip layer encloses the blur layer, so the band is blurred first and then cut
        // sharply at the unmoved outline. The other way round, the blur would soften the cut and
        // spill outside the item.
        c.push_layer(fx_blur_layer(sigma));
        const Affine moved = Affine::translate(offset) * x;
        // The surrounding rectangle must end so far out that its own blurred outer edge never
        // shows inside the clip. The reach therefore adds the blur, the choke, the length of the
        // offset and a few pixels.
        const double reach = 4.0 * fx_positive(sigma) + choke + offset.hypot() + 4.0 * q.pixel;
        const Rect box = outline.empty() ? Rect{} : outline.bounding_box();
        BezierPath around = fx_rect_path(moved.transform_rect_bbox(box).inflate(reach));
        const BezierPath shifted = outline.transformed(moved);
        for (const PathEl& el : shifted) around.push(el);
        c.set_paint(color);
        // The rectangle and the moved outline are one path, and even-odd filling leaves the
        // outline's inside as a hole whichever way it runs. The rule is set back to NonZero
        // straight after, before the choke stroke and later drawing.
        c.set_fill_rule(raster::FillRule::EvenOdd);
        c.fill_path(around);
        c.set_fill_rule(raster::FillRule::NonZero);
        // A stroke of twice the choke reaches `choke` to each side of the moved outline; its inner
        // half is what thickens the band.
        if (choke > 0.0) c.stroke_path(shifted, fx_round_stroke(2.0 * choke));
        c.pop_layer();
        c.pop_layer();
    };
}

// How with_filters draws an effect: directly, or offscreen at 1/reduction
// in a picture of width × height pixels from `origin` (device pixels), left
// out in `hole` (whole device pixels) when a clear rectangle given covers a
// good share of a picture at full size. A picture without pixels has a
// width or height below 1.
struct FxPlan {
    bool direct = false;
    double pixel = 1.0;
    double margin = 0.0;
    double reduction = 1.0;
    double width = 0.0;
    double height = 0.0;
    Point origin;
    // Set only when the reduction is 1, so that offscreen and device pixels differ by the origin
    // alone.
    std::optional<Rect> hole;
};

FxPlan fx_plan(const raster::RenderContext& ctx, const DrawPass& pass, const Rect& area, double sigma,
               const std::optional<Rect>& clear) {
    FxPlan plan;
    plan.pixel = pass.pixel > 0.0 ? pass.pixel : 1.0;
    // The margin is in device pixels: sigma 6 with pixel 0.5 gives 3 × 6 / 0.5 + 2 = 38.
    plan.margin = 3.0 * fx_positive(sigma) / plan.pixel + 2.0;
    const double k = plan.margin;
    // A threaded pass goes offscreen however small the blur, because its effects are collected and
    // rasterised together by finish_effects.
    if (k <= fx::kLargestDirectMargin && !pass.threaded) {
        plan.direct = true;
        return plan;
    }
    Rect box = pass.xf.transform_rect_bbox(area).inflate(k);
    // What lies further than the margin outside the canvas cannot blur into view, so the picture
    // is cut to the canvas grown by the margin. This also brings an infinitely distant left or top
    // edge back to a finite one when the margin is finite.
    box.x0 = std::max(box.x0, -k);
    box.y0 = std::max(box.y0, -k);
    box.x1 = std::min(box.x1, double(ctx.width()) + k);
    box.y1 = std::min(box.y1, double(ctx.height()) + k);
    // A blur too wide for direct drawing is drawn smaller in proportion: a margin of three times
    // the limit gives a reduction of 3, which brings three sigmas, counted in offscreen pixels,
    // under the limit.
    const double d = std::max(k / fx::kLargestDirectMargin, 1.0);
    plan.reduction = d;
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0)) return plan;
    // The box is widened to whole device pixels before it is reduced, and the result rounded up.
    // From -3.4 to 100.2 at a reduction of 2 that is (101 + 4) / 2 = 52.5, hence 53 pixels.
    const double w = std::min(std::ceil((std::ceil(box.x1) - std::floor(box.x0)) / d), fx::kLargestOffscreenSide);
    const double h = std::min(std::ceil((std::ceil(box.y1) - std::floor(box.y0)) / d), fx::kLargestOffscreenSide);
    // Negated comparisons also catch a NaN size. The plan then keeps its zero width and height,
    // which with_filters takes as nothing to draw.
    if (!(w >= 1.0) || !(h >= 1.0)) return plan;
    plan.width = w;
    plan.height = h;
    plan.origin = {std::floor(box.x0), std::floor(box.y0)};
    if (clear && d == 1.0) {
        const Point o = plan.origin;
        // The clear rectangle is rounded inwards, so a pixel it covers only in part is still
        // drawn, and then cut to the picture. In a picture of 200 × 100 a hole of 50 × 100 is
        // exactly a quarter and is used; a smaller one is not.
        const Rect hole{std::max(std::ceil(clear->x0), o.x), std::max(std::ceil(clear->y0), o.y),
                        std::min(std::floor(clear->x1), o.x + w), std::min(std::floor(clear->y1), o.y + h)};
        // Worth the extra pieces only when the clear part is a good share.
        if (hole.x1 > hole.x0 && hole.y1 > hole.y0 && hole.width() * hole.height() >= 0.25 * w * h) plan.hole = hole;
    }
    return plan;
}

}  // namespace

// Calls `draw` at once, a single time when direct and once per piece when offscreen, so the
// drawing must give the same content on every call and may capture by reference. It must place
// everything through the pass it is handed, not the outer one. The context's transform is not
// restored afterwards, so callers set their own before drawing on. Each call adds one entry to
// fx_trace when that is set, even if nothing is drawn.
void Renderer::with_filters(raster::RenderContext& ctx, const DrawPass& pass, const Rect& area,
                            const EffectDrawing& draw, double sigma, std::string_view effect,
                            const std::optional<Rect>& clear, raster::BlendMode mix) {
    // What is drawn onto ctx goes into a layer of `mix` when it is not Normal.
    const auto in_mix_layer = [&ctx, mix](const auto& paint) {
        if (mix == raster::BlendMode::Normal) {
            paint();
            return;
        }
        // The layer is pushed under the identity, and `paint` sets the transform it needs itself.
        ctx.set_transform(Affine::identity());
        ctx.push_layer(fx_mix_layer(mix));
        paint();
        ctx.pop_layer();
    };
    const FxPlan plan = fx_plan(ctx, pass, area, sigma, clear);
    const double px = plan.pixel;
    const double k = plan.margin;
    fx::EffectTrace trace{std::string(effect), false, k, 1.0, 0, 0};
    if (plan.direct) {
        if (fx_trace != nullptr) fx_trace->push_back(trace);
        in_mix_layer([&] { draw(ctx, pass); });
        return;
    }
    trace.offscreen = true;
    const double d = plan.reduction;
    const double w = plan.width;
    const double h = plan.height;
    trace.reduction = d;
    if (!(w >= 1.0) || !(h >= 1.0)) {
        if (fx_trace != nullptr) fx_trace->push_back(trace);
        return;
    }
    trace.width = static_cast<std::uint32_t>(w);
    trace.height = static_cast<std::uint32_t>(h);
    if (fx_trace != nullptr) fx_trace->push_back(trace);
    const Point origin = plan.origin;
    // The pieces drawn, in offscreen pixels from `origin`: the whole picture,
    // or the bands around the clear rectangle (a filtered layer is drawn
    // with all the content its filter reaches, so each band shows what the
    // whole picture shows there).
    struct Piece {
        double x0, y0, x1, y1;
    };
    std::vector<Piece> pieces;
    if (plan.hole) {
        const Rect hole{plan.hole->x0 - origin.x, plan.hole->y0 - origin.y, plan.hole->x1 - origin.x,
                        plan.hole->y1 - origin.y};
        // The bands above and below the hole take the full width, and those at its sides only its
        // height, so no pixel is painted twice. In a picture of 200 × 100 with a hole from (50,20)
        // to (150,80) they are 200 × 20 twice and 50 × 60 twice.
        for (const Piece& band : {Piece{0.0, 0.0, w, hole.y0}, Piece{0.0, hole.y1, w, h},
                                  Piece{0.0, hole.y0, hole.x0, hole.y1}, Piece{hole.x1, hole.y0, w, hole.y1}}) {
            if (band.x1 > band.x0 && band.y1 > band.y0) pieces.push_back(band);
        }
    }
    if (pieces.empty()) pieces.push_back({0.0, 0.0, w, h});
    for (const Piece& piece : pieces) {
        const double pw = piece.x1 - piece.x0;
        const double ph = piece.y1 - piece.y0;
        const Point corner{origin.x + piece.x0 * d, origin.y + piece.y0 * d};
        auto offscreen = std::make_unique<raster::RenderContext>(static_cast<std::uint16_t>(pw),
                                                                 static_cast<std::uint16_t>(ph), 0);
        offscreen->set_filter_workers(threads);
        DrawPass derived = pass;
        // Moves the piece's corner to zero, then shrinks. With corner (100,40) and d = 2, device
        // point (110,60) lands on offscreen (5,10), and the transform set for painting back takes
        // it to (110,60) again.
        derived.xf = Affine::scale(1.0 / d) * Affine::translate({-corner.x, -corner.y}) * pass.xf;
        // An offscreen pixel covers `d` device pixels, so it is that much larger in spread units.
        // Margins worked out by drawing code from this pass then come out in offscreen pixels.
        derived.pixel = px * d;
        // Should the drawing come to with_filters again with this pass, that inner effect is
        // rasterised at once rather than deferred, so it is ready when this offscreen context is
        // rasterised.
        derived.threaded = false;
        draw(*offscreen, derived);
        offscreen->flush();
        auto pixmap = std::make_shared<raster::Pixmap>();
        if (pass.threaded) {
            // Drawn later together with the context's other offscreen effects,
            // before the context is rasterised.
            pixmap->width = offscreen->width();
            // Only the size is known now. The image paint below shares this pixmap, and its pixels
            // are filled in by finish_effects.
            pixmap->height = offscreen->height();
            deferred_effects_.push_back({std::move(offscreen), pixmap, std::string(effect)});
        } else {
            std::expected<raster::Pixmap, raster::RasterError> drawn = offscreen->rasterise_pixmap(resources_);
            if (!drawn) {
                log::error(fmt::format("effect {}: {}", effect, drawn.error().text()));
                return;
            }
            *pixmap = std::move(*drawn);
        }
        // Each piece gets a mix layer of its own. As the pieces do not overlap, no pixel is
        // blended twice.
        in_mix_layer([&] {
            ctx.set_transform(Affine::translate(corner) * Affine::scale(d));
            ctx.set_paint(
                raster::ImagePaint{std::move(pixmap), raster::Extend::Pad, raster::ImageQuality::Bilinear, 1.0f});
            ctx.set_paint_transform(Affine::identity());
            ctx.fill_rect({0.0, 0.0, pw, ph});
        });
    }
    ctx.set_transform(Affine::identity());
}

// Rasterises the offscreen contexts that threaded passes queued in with_filters, straight into the
// pixmaps their image paints already share. It has to come after that drawing and before the
// painted context is rasterised, or the effects would have no pixels.
void Renderer::finish_effects() {
    if (deferred_effects_.empty()) return;
    std::vector<DeferredEffect> effects = std::move(deferred_effects_);
    deferred_effects_.clear();
    // The memory of earlier effects that nothing shows any more, up to
    // kLargestKeptEffects bytes, for these to be drawn into (fresh memory is
    // faulted in page by page).
    constexpr std::size_t kLargestKeptEffects = std::size_t{256} << 20;
    std::vector<std::vector<std::uint8_t>> spare;
    std::size_t kept = 0;
    for (std::shared_ptr<raster::Pixmap>& drawn : drawn_effects_) {
        // A count of 1 means that only this list still holds the picture, so its memory can be
        // taken. The budget is checked per picture: after one of 200 MiB, one of 100 MiB is passed
        // over, but a later one of 50 MiB is still kept.
        if (drawn.use_count() == 1 && kept + drawn->pixels.capacity() <= kLargestKeptEffects) {
            kept += drawn->pixels.capacity();
            spare.push_back(std::move(drawn->pixels));
        }
    }
    drawn_effects_.clear();
    std::vector<const raster::RenderContext*> contexts;
    std::vector<raster::Pixmap*> targets;
    contexts.reserve(effects.size());
    targets.reserve(effects.size());
    for (DeferredEffect& e : effects) {
        if (!spare.empty()) {
            e.pixmap->pixels = std::move(spare.back());
            spare.pop_back();
        }
        // The contexts, targets and later the errors share the index of `effects`, which owns the
        // contexts. It must stay alive and in the same order until the errors have been read.
        contexts.push_back(e.context.get());
        targets.push_back(e.pixmap.get());
        // Remembered so that the next call can reuse the memory once the paint that shares it is
        // gone.
        drawn_effects_.push_back(e.pixmap);
    }
    // Drawn in the rasteriser's own order: painted back as they are.
    const auto errors = resources_.rasterise_each(contexts, targets, threads, raster::PixelOrder::Native);
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (errors[i]) {
            log::error(fmt::format("effect {}: {}", effects[i].effect, errors[i]->text()));
            // Shown as nothing rather than as a part-drawn picture.
            effects[i].pixmap->pixels.clear();
        }
    }
}

// The order of the calls is the stacking order: shadows at the bottom, then the body, then the
// inner effects over it. The bounds are worked out once and shared by all three. An item with an
// open or missing outline gets no inner effects, as these need an inside to be clipped to.
void Renderer::draw_item_fx(raster::RenderContext& ctx, const DrawPass& pass, const Item& item,
                            const BezierPath& outline, const Affine& m, bool parent_item, std::uint64_t page) {
    const FxTarget t{item, outline, m, parent_item, page, fx_effect_bounds(item, outline, m)};
    draw_fx_outer(ctx, pass, t);
    draw_fx_body(ctx, pass, t);
    if (fx_outline_closed(item)) draw_fx_inner(ctx, pass, t);
}

void Renderer::draw_fx_outer(raster::RenderContext& ctx, const DrawPass& pass, const FxTarget& t) {
    const velmora_doc::item::Effects& fx = *t.item.effects;
    // The names are bound by position, so they must follow the order of FxTarget's members, which
    // draw_item_fx fills in the same order.
    const auto& [item, outline, x, parent_item, page, bounds] = t;
    // 1. The outer shadows: the glow, then the drop shadow over it.
    struct Outer {
        std::string_view effect;
        std::string_view color;
        Point offset;
        double size;
        double spread;
        float opacity;
    };
    std::vector<Outer> outers;
    if (fx.outer_glow.on) {
        outers.push_back({"outerGlow", fx.outer_glow.color, {}, fx.outer_glow.size, fx.outer_glow.spread,
                          fx.outer_glow.opacity});
    }
    if (fx.drop_shadow.on) {
        const auto& s = fx.drop_shadow;
        outers.push_back({"dropShadow", s.color, fx_offset_at(s.distance, fx_light_angle(pass, s.global_light, s.angle)),
                          s.size, s.spread, s.opacity});
    }
    const bool solid = fx_solid(item);
    for (const Outer& outer : outers) {
        const std::optional<raster::Rgba> color = fx_color(pass, outer.color, outer.opacity);
        if (!color) continue;
        const double size = fx_positive(outer.size);
        const double s = fx_clamp(outer.spread / 100.0, 0.0, 1.0);
        // The spread divides the size between solid growth and blur. Size 10 at 40 percent grows
        // the shape by 4 and blurs with sigma 10 × 0.6 / 2 = 3; at 100 percent it grows by 10 with
        // no blur.
        const double grown = size * s;
        const double sigma = fx_positive(size * (1.0 - s) * 0.5);
        const Point offset = outer.offset;
        // Covers the moved body and its growth only. The blur's own reach is added in fx_plan.
        const Rect area = Rect{bounds.x0 + offset.x, bounds.y0 + offset.y, bounds.x1 + offset.x, bounds.y1 + offset.y}
                              .inflate(grown);
        with_filters(
            ctx, pass, area,
            [&, color = *color](raster::RenderContext& c, const DrawPass& q) {
                DrawPass moved = q;
                moved.xf = q.xf * Affine::translate(offset);
                // The body is drawn through a moved transform, so the clip moves the opposite way
                // to stay over the same place. A clip from 0 to 100 with offset 5 becomes -5 to
                // 95, which the transform carries back to 0 to 100.
                moved.clip = {q.clip.x0 - offset.x, q.clip.y0 - offset.y, q.clip.x1 - offset.x, q.clip.y1 - offset.y};
                c.set_transform(moved.xf);
                raster::Layer shadow;
                shadow.filter = raster::ShadowFilter{static_cast<float>(sigma), color, {}};
                c.push_layer(shadow);
                draw_body(c, moved, item, outline, x, parent_item, page);
                // The stroke adds `grown` outside the outline, inside the shadow layer so that it
                // is blurred with the body. Items that are not solid get no stroke, though their
                // sigma is still lessened by the spread.
                if (grown > 0.0 && solid) {
                    c.set_transform(moved.xf * x);
                    c.set_paint(kFxCoverage);
                    c.stroke_path(outline, fx_round_stroke(2.0 * grown));
                }
                c.pop_layer();
            },
            sigma, outer.effect);
    }
}

void Renderer::draw_fx_body(raster::RenderContext& ctx, const DrawPass& pass, const FxTarget& t) {
    const velmora_doc::item::Effects& fx = *t.item.effects;
    const auto& [item, outline, x, parent_item, page, bounds] = t;
    // 2.–6. The body with its feathers, isolated from what lies below.
    const auto& widths = fx.directional_feather.widths;
    const bool directional =
        fx.directional_feather.on && std::any_of(widths.begin(), widths.end(), [](double v) { return v > 0.0; });
    // The masks below are DestinationIn layers, which act on all that the enclosing layer holds.
    // Without a layer of its own, the body's mask would also erase what was already painted
    // beneath it. The plain feather brings its own layer and does not need this one.
    const bool isolate = directional || fx.gradient_feather.on;
    if (isolate) {
        ctx.set_transform(Affine::identity());
        ctx.push_layer({});
    }
    const double feather = fx.feather;
    if (feather > 0.0 && fx_outline_closed(item)) {
        // For a feather of 8, sigma is 2 and the stroke taken off reaches 4 inside the outline.
        // The mask's blurred edge is thus centred 4 inside, nearly clear at the outline and nearly
        // opaque 8 inside.
        const double sigma = feather * 0.25;
        // Beyond the blur of the band the feather takes off, inside an upright rectangle.
        const std::optional<Rect> middle = fx_inner_clear(outline, pass, x, {}, sigma, 0.5 * feather);
        with_filters(
            ctx, pass, bounds,
            [&](raster::RenderContext& c, const DrawPass& q) {
                const Affine p = q.xf;
                c.set_transform(p * x);
                c.push_layer(fx_clip_layer(outline));
                draw_body(c, q, item, outline, x, parent_item, page);
                c.set_transform(Affine::identity());
                // The layers nest as clip, mask, blur, cut-out. The outline is filled and its edge
                // band removed inside the blur layer, so the blur softens the shrunken shape; the
                // result then limits the body through DestinationIn. Drawing the body must come
                // before this layer, as it is the destination.
                c.push_layer(fx_compose_layer(raster::Compose::DestinationIn));
                c.set_transform(p);
                c.push_layer(fx_blur_layer(sigma));
                c.set_transform(p * x);
                c.set_paint(kFxCoverage);
                c.set_fill_rule(raster::FillRule::NonZero);
                c.fill_path(outline);
                c.set_transform(Affine::identity());
                c.push_layer(fx_compose_layer(raster::Compose::DestinationOut));
                c.set_transform(p * x);
                c.stroke_path(outline, fx_round_stroke(feather));
                c.pop_layer();
                c.pop_layer();
                c.pop_layer();
                c.pop_layer();
            },
            sigma, "feather", middle);
        // Where the feather cannot reach, its picture is the body: drawn as
        // it is when the picture leaves that part out.
        if (const FxPlan plan = fx_plan(ctx, pass, bounds, sigma, middle); plan.hole) {
            // The plan is worked out again from the same area, sigma and clear rectangle as the
            // call above, and these must be kept the same so that this hole is the one left out
            // there. It is in device pixels, hence the clip under the identity.
            ctx.set_transform(Affine::identity());
            ctx.push_layer(fx_clip_layer(fx_rect_path(*plan.hole)));
            draw_body(ctx, pass, item, outline, x, parent_item, page);
            ctx.pop_layer();
        }
    } else {
        draw_body(ctx, pass, item, outline, x, parent_item, page);
    }
    if (directional) {
        const Rect b = item.path.bounds().value_or(Rect{});
        // DestinationIn removes whatever the mask's rectangle does not cover, so it must take in
        // strokes and arrowheads beyond the path, not just the path's box. The effect bounds are
        // therefore brought back into item coordinates; a transform too flat to invert leaves the
        // path's box alone.
        Rect cover = b;
        if (std::abs(x.determinant()) > 1e-12) {
            if (const std::optional<Affine> back = x.inverse()) cover = cover.union_with(back->transform_rect_bbox(bounds));
        }
        cover = cover.inflate(4.0);
        // Top, left, bottom, right: from transparent at the edge to opaque
        // `width` inside it.
        const std::array<std::pair<Point, Point>, 4> ramps{{
            {{b.x0, b.y0}, {b.x0, b.y0 + widths[0]}},
            {{b.x0, b.y0}, {b.x0 + widths[1], b.y0}},
            {{b.x0, b.y1}, {b.x0, b.y1 - widths[2]}},
            {{b.x1, b.y0}, {b.x1 - widths[3], b.y0}},
        }};
        for (std::size_t side = 0; side < 4; ++side) {
            // Skips sides without a width, whose ramp would start and end at the same point.
            if (!(widths[side] > 0.0)) continue;
            ctx.set_transform(Affine::identity());
            // Each side is a mask of its own, so the masks multiply: a point halfway through both
            // the top and left ramps keeps 0.5 × 0.5 = 0.25. Padding keeps the mask opaque past
            // the ramp's end and clear outside the edge.
            ctx.push_layer(fx_compose_layer(raster::Compose::DestinationIn));
            ctx.set_transform(pass.xf * x);
            ctx.set_paint(raster::LinearGradient{ramps[side].first,
                                                 ramps[side].second,
                                                 {{0.0f, {0.0f, 0.0f, 0.0f, 0.0f}}, {1.0f, kFxCoverage}},
                                                 raster::Extend::Pad});
            ctx.set_paint_transform(Affine::identity());
            ctx.fill_rect(cover);
            ctx.pop_layer();
        }
    }
    if (fx.gradient_feather.on) fx::gradient_feather_mask(ctx, pass, item, x);
    if (isolate) ctx.pop_layer();
}

void Renderer::draw_fx_inner(raster::RenderContext& ctx, const DrawPass& pass, const FxTarget& t) {
    const velmora_doc::item::Effects& fx = *t.item.effects;
    const auto& [item, outline, x, parent_item, page, bounds] = t;
    // 7. The inner effects, on closed outlines only.
    if (fx.inner_shadow.on) {
        const auto& e = fx.inner_shadow;
        if (const std::optional<raster::Rgba> color = fx_color(pass, e.color, e.opacity)) {
            const double choke = fx_clamp(e.choke / 100.0, 0.0, 1.0);
            // Size 10 with a choke of 30 percent gives sigma 0.7 × 10 / 2 = 3.5 and a solid reach
            // of 3. The offset, sigma and reach must go unchanged to both fx_inner_edge and
            // fx_inner_clear, or the hole could cut into the band.
            const double sigma = (1.0 - choke) * fx_positive(e.size) * 0.5;
            const Point offset = fx_offset_at(e.distance, fx_light_angle(pass, e.global_light, e.angle));
            const double reach = choke * fx_positive(e.size);
            with_filters(ctx, pass, bounds, fx_inner_edge(outline, x, sigma, offset, reach, *color), sigma,
                         "innerShadow", fx_inner_clear(outline, pass, x, offset, sigma, reach));
        }
    }
    if (fx.inner_glow.on) {
        const auto& e = fx.inner_glow;
        if (const std::optional<raster::Rgba> color = fx_color(pass, e.color, e.opacity)) {
            const double choke_fraction = fx_clamp(e.choke / 100.0, 0.0, 1.0);
            const double sigma = (1.0 - choke_fraction) * fx_positive(e.size) * 0.5;
            const double choke = choke_fraction * fx_positive(e.size);
            if (!e.center) {
                with_filters(ctx, pass, bounds, fx_inner_edge(outline, x, sigma, {}, choke, *color), sigma,
                             "innerGlow", fx_inner_clear(outline, pass, x, {}, sigma, choke), raster::BlendMode::Screen);
            } else {
                // Brightest in the middle, fading towards edges that stay clear.
                const double band = 2.0 * std::max(e.size - choke, 0.5);
                with_filters(
                    ctx, pass, bounds,
                    [&, color = *color](raster::RenderContext& c, const DrawPass& q) {
                        c.set_transform(q.xf * x);
                        c.push_layer(fx_clip_layer(outline));
                        c.set_transform(q.xf);
                        c.push_layer(fx_blur_layer(sigma));
                        c.set_transform(q.xf * x);
                        c.set_paint(color);
                        c.set_fill_rule(raster::FillRule::NonZero);
                        c.fill_path(outline);
                        // Takes a band off the filled outline before the blur, leaving a smaller
                        // shape in the middle. Size 10 with a choke of 20 percent gives a stroke
                        // 16 wide, which removes 8 inside the outline. No clear rectangle is
                        // passed, since here the middle carries the colour.
                        c.push_layer(fx_compose_layer(raster::Compose::DestinationOut));
                        c.set_paint(kFxCoverage);
                        c.stroke_path(outline, fx_round_stroke(band));
                        c.pop_layer();
                        c.pop_layer();
                        c.pop_layer();
                    },
                    sigma, "innerGlow", std::nullopt, raster::BlendMode::Screen);
            }
        }
    }
    if (fx.satin.on) {
        const auto& e = fx.satin;
        if (const std::optional<raster::Rgba> color = fx_color(pass, e.color, e.opacity)) {
            // Half the distance, because the two copies of the outline are moved by +o and -o and
            // so end up the full distance apart. Satin uses its own angle and not the global
            // light.
            const Point o = fx_offset_at(e.distance * 0.5, e.angle);
            const double sigma = fx_positive(e.size) * 0.5;
            const bool invert = e.invert;
            ctx.set_transform(Affine::identity());
            ctx.push_layer(fx_mix_layer(raster::BlendMode::Multiply));
            with_filters(
                ctx, pass, bounds,
                [&, color = *color](raster::RenderContext& c, const DrawPass& q) {
                    c.set_transform(q.xf * x);
                    c.push_layer(fx_clip_layer(outline));
                    c.set_transform(q.xf);
                    c.push_layer(fx_blur_layer(sigma));
                    c.set_paint(color);
                    c.set_fill_rule(raster::FillRule::NonZero);
                    if (invert) {
                        c.set_transform(q.xf * x);
                        c.fill_path(outline);
                    }
                    c.set_transform(Affine::identity());
                    // The two moved copies are combined by Xor inside this layer: at full opacity
                    // their overlap cancels and the parts covered by one copy remain. Normally
                    // that shape is the picture; inverted, it is cut out of the outline filled
                    // just before. Both happen within the blur and the clip.
                    c.push_layer(fx_compose_layer(invert ? raster::Compose::DestinationOut
                                                         : raster::Compose::SourceOver));
                    c.set_transform(q.xf * Affine::translate(o) * x);
                    c.fill_path(outline);
                    c.push_layer(fx_compose_layer(raster::Compose::Xor));
                    c.set_transform(q.xf * Affine::translate({-o.x, -o.y}) * x);
                    c.fill_path(outline);
                    c.pop_layer();
                    c.pop_layer();
                    c.pop_layer();
                    c.pop_layer();
                },
                sigma, "satin");
            ctx.pop_layer();
        }
    }
    if (fx.bevel.on) {
        const auto& e = fx.bevel;
        const double depth = fx_clamp(e.depth / 100.0, 0.01, 10.0);
        const double size = fx_positive(e.size);
        // A depth of 100 percent and size 8 give an offset 4 long and a sigma of 4. Moved away
        // from the light, the outline copy uncovers a band on the lit side for the highlight; the
        // shadow uses the opposite offset for the far side. No choke is needed, as the offset
        // makes the band.
        const Point o = fx_offset_at(depth * size * 0.5, fx_light_angle(pass, e.global_light, e.angle));
        const double sigma = size * 0.5;
        if (const std::optional<raster::Rgba> color = fx_color(pass, e.highlight, e.highlight_opacity)) {
            with_filters(ctx, pass, bounds, fx_inner_edge(outline, x, sigma, o, 0.0, *color), sigma,
                         "bevelHighlight", fx_inner_clear(outline, pass, x, o, sigma, 0.0), raster::BlendMode::Screen);
        }
        if (const std::optional<raster::Rgba> color = fx_color(pass, e.shadow, e.shadow_opacity)) {
            with_filters(ctx, pass, bounds, fx_inner_edge(outline, x, sigma, {-o.x, -o.y}, 0.0, *color), sigma,
                         "bevelShadow", fx_inner_clear(outline, pass, x, {-o.x, -o.y}, sigma, 0.0),
                         raster::BlendMode::Multiply);
        }
    }
}

// Multiplies everything in the current layer by a gradient's alpha, so the caller must have pushed
// a layer holding only the item, as draw_fx_body does. The gradient is built in item coordinates
// and placed by the paint transform.
void fx::gradient_feather_mask(raster::RenderContext& ctx, const DrawPass& pass, const Item& item, const Affine& x) {
    const velmora_doc::item::GradientFeather& g = item.effects->gradient_feather;
    const Rect f = item.feather_bounds();
    const Point c{0.5 * (f.x0 + f.x1), 0.5 * (f.y0 + f.y1)};
    const double w = f.width();
    const double h = f.height();
    Point start;
    Point end;
    // A given vector overrides both the angle and the default circle. For a radial gradient its
    // first point is the centre and its length the radius.
    if (g.vector) {
        start = {(*g.vector)[0], (*g.vector)[1]};
        end = {(*g.vector)[2], (*g.vector)[3]};
    } else if (g.radial) {
        start = c;
        end = {c.x + std::max(w, h) * 0.5, c.y};
    } else {
        const double theta = g.angle * std::numbers::pi / 180.0;
        const Point u{std::cos(theta), -std::sin(theta)};
        // Half the length of the box seen along the direction, so the ends just touch its
        // outermost corners. For 200 × 100, angle 0 gives 100 and runs left to right; angle 90
        // gives 50 and runs from bottom to top, since y points down.
        const double half = (std::abs(u.x) * w + std::abs(u.y) * h) * 0.5;
        start = {c.x - half * u.x, c.y - half * u.y};
        end = {c.x + half * u.x, c.y + half * u.y};
    }
    // Rounds the alpha to a whole step of 255, so 0.5 becomes 128/255. A NaN counts as 0.
    const auto step = [](float v) { return std::round(float(fx_clamp(v, 0.0, 1.0)) * 255.0f) / 255.0f; };
    const std::vector<raster::GradientStop> stops{{0.0f, {0.0f, 0.0f, 0.0f, step(g.start)}},
                                                  {1.0f, {0.0f, 0.0f, 0.0f, step(g.end)}}};
    ctx.set_transform(Affine::identity());
    ctx.push_layer(fx_compose_layer(raster::Compose::DestinationIn));
    if (g.radial) {
        // Keeps the radius above zero for an empty box or a vector whose two points coincide.
        const double radius = std::max((end - start).hypot(), 0.001);
        ctx.set_paint(raster::RadialGradient{start, 0.0, start, radius, stops, raster::Extend::Pad});
    } else {
        ctx.set_paint(raster::LinearGradient{start, end, stops, raster::Extend::Pad});
    }
    // The fill covers the whole canvas under the identity so that no part of the layer escapes the
    // mask; only the paint follows the item. The paint transform is reset afterwards so that it
    // does not carry over to later paints.
    ctx.set_paint_transform(pass.xf * x);
    ctx.fill_rect({0.0, 0.0, double(ctx.width()), double(ctx.height())});
    ctx.set_paint_transform(Affine::identity());
    ctx.pop_layer();
}

}  // namespace velmora_render
