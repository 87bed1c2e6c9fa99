/*
 * Turns drawing calls into a display list whose operations refer to paths, paints, styles, layers
 * and glyphs by index. Fills and clips are stored in device space, strokes in user space with
 * their transform beside them, so a later change of transform leaves recorded work alone. Geometry
 * is checked, bounded and cut to a drawable range before an operation is recorded. Adding an
 * operation marks the recording as unflushed; flush closes open layers and works out their
 * extents, which must happen before the resources replay the list. A push and its pop hold each
 * other's index, and append shifts these along with the rest.
 */
#include "render/raster/context.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <fmt/format.h>

#include "render/log.hpp"
#include "render/raster/dash.hpp"
#include "render/raster/far_paths.hpp"
#include "render/raster/filters.hpp"
#include "render/raster/resources.hpp"

namespace velmora_render::raster {

namespace {

using velmora_geom::Affine;
using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Rect;

// The box of every point of the path, control points included (a Bézier
// segment lies inside the hull of its points); none when a point is not
// finite or the path is empty.
std::optional<Rect> hull_box(const BezierPath& path) {
    // The box starts inverted, and a path holding nothing but close elements leaves it so, which
    // counts as empty at the end.
    Rect box = kNoArea;
    for (const PathEl& el : path) {
        // Only the points an element of this kind uses are read; the other slots of its array
        // could widen the box for nothing.
        const std::size_t count = el.kind == PathEl::Kind::CurveTo     ? 3
                                  : el.kind == PathEl::Kind::QuadTo    ? 2
                                  : el.kind == PathEl::Kind::ClosePath ? 0
                                                                       : 1;
        for (std::size_t i = 0; i < count; ++i) {
            if (!el.p[i].is_finite()) return std::nullopt;
            box = box.union_pt(el.p[i]);
        }
    }
    if (box.x0 > box.x1) return std::nullopt;
    return box;
}

// The largest factor by which the linear part of the transform stretches a
// length (bounded above by the Frobenius norm).
double stretch_of(const Affine& m) {
    const auto& c = m.c;
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
}

// The largest factor by which the transform stretches a length exactly: its
// linear part's largest singular value (never more than stretch_of).
double largest_stretch(const Affine& m) {
    const auto& c = m.c;
    // With singular values a ≥ b, the sum of squares is a² + b² and the determinant ±ab, so `root`
    // is a² − b² and half of sum plus root is a². Scaling by 3 and 1: sum 10, det 3, root √(100 −
    // 36) = 8, and √(0.5 · 18) = 3.
    const double sum = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3];
    const double det = c[0] * c[3] - c[1] * c[2];
    // For a rotation or uniform scale the difference is zero, and rounding can push it below; the
    // clamp keeps the square root from giving NaN.
    const double root = std::sqrt(std::max(sum * sum - 4.0 * det * det, 0.0));
    // The tiny factor errs upwards, because a stretch taken too small would make stroke bounds too
    // tight.
    return std::min(std::sqrt(0.5 * (sum + root)) * (1.0 + 1e-9), stretch_of(m));
}

// How far, in half widths, a stroke of the path reaches from the path: a
// miter at a join whose miter length is within the limit reaches 1/sin(θ/2)
// (θ the angle between the two segments), a square cap √2, everything else
// one. Within a curve the flattening turns by at most the widest angle
// between its control legs; curves whose legs spread too wide for that
// count at the miter limit.
double stroke_reach_factor(const BezierPath& path, const StrokeStyle& style) {
    double factor = style.cap == LineCap::Square ? std::numbers::sqrt2 : 1.0;
    if (style.join != LineJoin::Miter) return factor;
    const double limit = style.miter_limit;
    const auto unit = [](velmora_geom::Point v) -> std::optional<velmora_geom::Point> {
        const double n = v.hypot();
        if (!(n > 1e-12) || !std::isfinite(n)) return std::nullopt;
        return velmora_geom::Point{v.x / n, v.y / n};
    };
    // A turn between directions whose dot product is `d`.
    const auto turn = [&](double d) {
        // Going straight on (d = 1) gives ratio 1 and a right angle (d = 0) 1/√0.5 ≈ 1.41; a full
        // reversal (d = −1) would divide by zero and is left out.
        const double s2 = 0.5 * (1.0 + d);  // sin²(θ/2)
        if (!(s2 > 0.0)) return;
        const double ratio = 1.0 / std::sqrt(s2);
        // The limit is stretched slightly so that a miter lying just at it still counts in spite
        // of rounding; a longer one adds nothing.
        if (ratio <= limit * 1.001) factor = std::max(factor, ratio);
    };
    velmora_geom::Point current{};
    velmora_geom::Point start{};
    std::optional<velmora_geom::Point> first;  // of the sub-path
    std::optional<velmora_geom::Point> last;   // the direction the path arrives in
    const auto close_joins = [&] {
        if (first && last) turn(velmora_geom::dot(*last, *first));
    };
    for (const PathEl& el : path) {
        velmora_geom::Point pts[4] = {current};
        int n = 1;
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                // No join links a new sub-path to the one before, so both remembered directions
                // are dropped.
                current = start = el.p[0];
                first.reset();
                last.reset();
                continue;
            case PathEl::Kind::ClosePath:
                // The closing edge is a line back to the start. When the path is already there,
                // its leg has no direction and the earlier one stays in force for the closing
                // join.
                pts[n++] = start;
                break;
            case PathEl::Kind::LineTo:
                pts[n++] = el.p[0];
                break;
            case PathEl::Kind::QuadTo:
                pts[n++] = el.p[0];
                pts[n++] = el.p[1];
                break;
            case PathEl::Kind::CurveTo:
                pts[n++] = el.p[0];
                pts[n++] = el.p[1];
                pts[n++] = el.p[2];
                break;
        }
        std::optional<velmora_geom::Point> legs[3];
        std::optional<velmora_geom::Point> in;
        std::optional<velmora_geom::Point> out;
        for (int k = 0; k + 1 < n; ++k) {
            // Legs of no length are passed over, as when a control point sits on its end point, so
            // joins use the directions in which the curve really leaves and arrives.
            legs[k] = unit(pts[k + 1] - pts[k]);
            if (legs[k] && !in) in = legs[k];
            if (legs[k]) out = legs[k];
        }
        // The curve's own turning.
        double widest = 1.0;
        // The smallest dot product among pairs of legs marks the widest angle. A straight line has
        // one leg and no pair, so it stays at 1 and adds nothing.
        for (int a = 0; a + 1 < n; ++a) {
            for (int b = a + 1; b + 1 < n; ++b) {
                if (legs[a] && legs[b]) widest = std::min(widest, velmora_geom::dot(*legs[a], *legs[b]));
            }
        }
        if (widest < 1.0) {
            // A dot product of −0.5 is an angle of 120°, where 1/cos 60° = 2. Legs at a right
            // angle give about 1.41, or the miter limit if that is lower.
            if (widest > -0.5) {
                // cos(φ/2) from cos φ; the turns inside are all at most φ.
                const double half = std::sqrt(0.5 * (1.0 + widest));
                factor = std::max(factor, std::min(1.0 / half, limit));
            } else {
                factor = std::max(factor, limit);
            }
        }
        if (in) {
            if (last) turn(velmora_geom::dot(*last, *in));
            if (!first) first = in;
            last = out;
        }
        current = pts[n - 1];
        if (el.kind == PathEl::Kind::ClosePath) {
            close_joins();
            first.reset();
            last.reset();
        }
    }
    return factor;
}

bool is_solid(const Paint& paint) { return std::holds_alternative<Rgba>(paint); }

// A dash pattern the rasteriser can draw, or none for a solid line.
std::vector<double> usable_dashes(const std::vector<double>& dashes) {
    // One bad entry drops the whole pattern, as does a sum of zero or one that overflows; the
    // stroke is then solid. An odd number of entries passes through and is doubled by `dash`.
    double sum = 0.0;
    for (double d : dashes) {
        if (!std::isfinite(d) || d < 0.0) return {};
        sum += d;
    }
    if (!(sum > 0.0) || !std::isfinite(sum)) return {};
    return dashes;
}

}  // namespace

std::string RasterError::text() const {
    switch (kind) {
        case Kind::BufferSize:
            return fmt::format("pixel buffer: {}", detail);
        case Kind::BufferAlignment:
            return "the pixel buffer is not aligned to 4 bytes";
        case Kind::OutOfMemory:
            return fmt::format("out of memory: {}", detail);
        case Kind::Rasteriser:
            break;
    }
    return fmt::format("rasteriser: {}", detail);
}

// True when a transparent source pixel leaves the destination as it is. The listed modes can
// change it there too (DestinationIn clears it, for one), so their effect does not end where the
// source does. A mode added to the enumeration lands in the default and counts as bounded.
bool bounded_by_source(Compose compose) {
    switch (compose) {
        case Compose::Clear:
        case Compose::Copy:
        case Compose::SourceIn:
        case Compose::SourceOut:
        case Compose::DestinationIn:
        case Compose::DestinationAtop:
            return false;
        default:
            return true;
    }
}

std::expected<Pixmap, RasterError> Pixmap::make(std::uint16_t width, std::uint16_t height) {
    Pixmap p;
    p.width = width;
    p.height = height;
    try {
        // The size_t factor comes first so that the product is worked out in that type: 4 × 65535
        // × 65535 is about 17 thousand million, far more than an int holds.
        p.pixels.assign(std::size_t{4} * width * height, 0);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RasterError{RasterError::Kind::OutOfMemory, fmt::format("{}×{} pixmap", width, height)});
    }
    return p;
}

RenderContext::RenderContext(std::uint16_t width, std::uint16_t height, std::uint16_t workers)
    : width_(width), height_(height), workers_(workers), filter_workers_(workers) {
    // Needed for more than clearing: it adds the paint at index 0, which set_paint and the fills
    // look up through paint_.
    reset();
}

void RenderContext::reset() {
    list_.clear();
    dashes_.next_recording();
    list_.paints.emplace_back(Rgba{});
    open_.clear();
    filters_ = 0;
    xf_ = Affine::identity();
    paint_xf_ = Affine::identity();
    rule_ = FillRule::NonZero;
    paint_ = 0;
    flushed_ = false;
}

Rect RenderContext::device_area() const { return {0.0, 0.0, double(width_), double(height_)}; }

void RenderContext::set_paint(Paint paint) {
    // The comparison is with the current paint only, so A, B, A makes three entries. A new paint
    // is appended, not written over the old one, because recorded operations still refer to that
    // one by index.
    if (list_.paints[paint_] == paint) return;
    list_.paints.push_back(std::move(paint));
    paint_ = static_cast<std::uint32_t>(list_.paints.size() - 1);
}

void RenderContext::fill_rect(const Rect& r) {
    BezierPath path{PathEl::move_to({r.x0, r.y0}), PathEl::line_to({r.x1, r.y0}), PathEl::line_to({r.x1, r.y1}),
                    PathEl::line_to({r.x0, r.y1}), PathEl::close_path()};
    fill_path(path);
}

void RenderContext::fill_path(const BezierPath& path) { add_fill(path.transformed(xf_)); }

void RenderContext::fill_glyphs(const BezierPath& path, std::span<const GlyphOutline> glyphs) {
    // The spelled-out return type matters: without it the lambda would return a copy, and the
    // reference handed on would refer to a temporary.
    fill_glyphs(glyphs, [&path]() -> const BezierPath& { return path; });
}

void RenderContext::fill_glyphs(std::span<const GlyphOutline> glyphs, const std::function<const BezierPath&()>& path) {
    const Rgba* colour = std::get_if<Rgba>(&list_.paints[paint_]);
    // The alpha test is negated so that NaN also takes the path route.
    if (!glyph_masks_ || glyphs.empty() || colour == nullptr || !(colour->a >= 1.0f) || rule_ != FillRule::NonZero) {
        fill_path(path());
        return;
    }
    const std::size_t first = list_.glyphs.size();
    const Rect area = device_area();
    Rect bounds = kNoArea;
    for (const GlyphOutline& glyph : glyphs) {
        const Affine xf = xf_ * glyph.place;
        const Rect box = xf.transform_rect_bbox(glyph.box);
        if (!glyph.outline || !xf.is_finite() || !std::isfinite(box.x0) || !std::isfinite(box.y0) ||
            !std::isfinite(box.x1) || !std::isfinite(box.y1) || box.width() > kLargestMaskedGlyph ||
            box.height() > kLargestMaskedGlyph) {
            // One unsuitable glyph sends the whole run to the union path, which covers the others
            // as well. The entries added so far are taken back, since no operation will refer to
            // them.
            list_.glyphs.resize(first);
            fill_path(path());
            return;
        }
        const Rect reach = box.inflate(1.0);
        // Empty outlines and glyphs off the target are skipped without giving up the masks for the
        // rest.
        if (glyph.outline->empty() || !overlaps(reach, area)) continue;
        bounds = bounds.union_with(reach);
        list_.glyphs.push_back({glyph.outline, xf, reach});
    }
    // With nothing in sight no operation is recorded; one with a glyph count of zero would be
    // taken for a path fill.
    if (list_.glyphs.size() == first) return;
    Op op;
    op.kind = OpKind::Fill;
    op.rule = rule_;
    op.paint = paint_;
    op.bounds = bounds;
    op.first_glyph = static_cast<std::uint32_t>(first);
    op.glyph_count = static_cast<std::uint32_t>(list_.glyphs.size() - first);
    list_.ops.push_back(op);
    flushed_ = false;
}

void RenderContext::add_fill(BezierPath device_path) {
    std::optional<Rect> box = hull_box(device_path);
    if (!box) return;
    if (!overlaps(box->inflate(1.0), device_area())) return;
    // Geometry too far out is cut to a box around the target. The hull is measured again because
    // the cut changes it and may leave nothing.
    if (beyond_reach(*box)) {
        device_path = within_reach(device_path, device_area().inflate(kFarMargin));
        box = hull_box(device_path);
        if (!box) return;
    }
    const Rect bounds = box->inflate(1.0);
    Op op;
    op.kind = OpKind::Fill;
    op.rule = rule_;
    op.paint = paint_;
    op.bounds = bounds;
    // This comes before the path is stored, so a fill dropped for its paint leaves nothing behind
    // in the lists. Solid colours need no mapping.
    if (!is_solid(list_.paints[paint_]) && !place_paint(op)) return;
    op.path = static_cast<std::uint32_t>(list_.paths.size());
    list_.paths.push_back(std::move(device_path));
    list_.ops.push_back(op);
    flushed_ = false;
}

bool RenderContext::place_paint(Op& op) const {
    // Paint space maps to user space and then to the device, so the inverse takes a pixel back to
    // its place in the paint. A transform that flattens the plane has no inverse, and the drawing
    // is dropped.
    const std::optional<Affine> inverse = (xf_ * paint_xf_).inverse();
    if (!inverse || !inverse->is_finite()) return false;
    op.paint_inverse = *inverse;
    // The caller must have set op.bounds. On a target 100 wide, bounds from −20 to 41 show 0 to
    // 41, whose middle 20.5 rounds to 21.
    const Rect seen = intersection(op.bounds, device_area());
    op.paint_origin = {std::round(0.5 * (seen.x0 + seen.x1)), std::round(0.5 * (seen.y0 + seen.y1))};
    return true;
}

void RenderContext::stroke_path(const BezierPath& path, const StrokeStyle& style) {
    if (!std::isfinite(style.width) || !(style.width > 0.0)) return;
    // The inverse is needed below to bring a cut path back to user space.
    if (!xf_.is_finite() || !xf_.inverse()) return;
    const std::optional<Rect> box = hull_box(path);
    if (!box) return;
    StrokeStyle usable = style;
    usable.dashes = usable_dashes(style.dashes);
    if (!std::isfinite(usable.dash_offset)) usable.dash_offset = 0.0;
    // A limit below 1 would rule out even a straight join, whose ratio is 1.
    usable.miter_limit = std::isfinite(style.miter_limit) ? std::max(style.miter_limit, 1.0) : 4.0;
    // How far the outline reaches from the path: half the width, times what
    // the joins and caps add.
    const double reach = 0.5 * usable.width * stroke_reach_factor(path, usable) * largest_stretch(xf_) + 1.0;
    // With width 2, round joins, square caps and a uniform scale of 3, `reach` is 1 × 1.414 × 3 +
    // 1, about 5.24 pixels on each side.
    const Rect bounds = xf_.transform_rect_bbox(*box).inflate(reach);
    if (!std::isfinite(bounds.x0) || !std::isfinite(bounds.x1) || !std::isfinite(bounds.y0) ||
        !std::isfinite(bounds.y1) || !overlaps(bounds, device_area())) {
        return;
    }
    // Far past the rasteriser's reach: the path is cut in device space to a box
    // whose edges lie farther out than the stroke reaches, then drawn as before.
    BezierPath near;
    const BezierPath* stroked = &path;
    if (beyond_reach(bounds)) {
        // A stroke so wide that the box around it would be out of reach itself draws nothing sensible.
        if (!(reach < kFarthestDevicePoint / 4)) return;
        // The cut is made in device space, where the limits lie, and taken back to user space
        // because op.xf is still to be applied. Widening the box by `reach` keeps the stroke along
        // the cut edges off the target.
        near = within_reach(path.transformed(xf_), device_area().inflate(kFarMargin + reach))
                   .transformed(*xf_.inverse());
        if (!hull_box(near)) return;
        stroked = &near;
    }
    Op op;
    op.kind = OpKind::Stroke;
    op.paint = paint_;
    op.xf = xf_;
    op.reach = reach;
    // A cut stroke stays within the cut box (margin plus one reach) widened by one more reach. The
    // bounds must be set before place_paint, which reads them.
    op.bounds = stroked == &near ? intersection(bounds, device_area().inflate(kFarMargin + 2 * reach)) : bounds;
    if (!is_solid(list_.paints[paint_]) && !place_paint(op)) return;
    BezierPath drawn;
    if (!usable.dashes.empty()) {
        // The tolerance is a thousandth of a device pixel in user units: a uniform scale of 10 has
        // a stretch_of of about 14.1, giving 7e-5. The lower bound avoids a division by zero.
        std::optional<BezierPath> dashes =
            dashes_.dashed(*stroked, usable.dashes, usable.dash_offset, 1e-3 / std::max(stretch_of(xf_), 1e-12));
        if (!dashes) {
            // The pattern is usable, so the path is too long for it: drawing it solid would show
            // a line the document does not have.
            log::warn(fmt::format("a dashed stroke would need more than {} dashes: it is not drawn", kMaxDashes));
            return;
        }
        drawn = std::move(*dashes);
        // The path now consists of the dashes themselves, so a pattern left in the style would
        // dash them a second time.
        usable.dashes.clear();
        usable.dash_offset = 0.0;
    } else {
        drawn = *stroked;
    }
    if (list_.styles.empty() || list_.styles.back() != usable) list_.styles.push_back(std::move(usable));
    op.detail = static_cast<std::uint32_t>(list_.styles.size() - 1);
    op.path = static_cast<std::uint32_t>(list_.paths.size());
    list_.paths.push_back(std::move(drawn));
    list_.ops.push_back(op);
    flushed_ = false;
}

void RenderContext::push_layer(const Layer& layer) {
    Op op;
    op.kind = OpKind::Push;
    // Without a clip the box is endless, so flush can intersect with it in either case.
    op.clip_box = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    if (layer.clip) {
        BezierPath device = layer.clip->transformed(xf_);
        std::optional<Rect> box = hull_box(device);
        if (box && beyond_reach(*box)) {
            device = within_reach(device, device_area().inflate(kFarMargin));
            box = hull_box(device);
        }
        op.has_clip = true;
        op.rule = layer.clip_rule;
        // A clip that is empty or not finite lets nothing through.
        op.clip_box = box ? box->inflate(1.0) : kNoArea;
        // The path is emptied but still stored, so that the operation keeps a valid index.
        if (!box) device.clear();
        op.path = static_cast<std::uint32_t>(list_.paths.size());
        list_.paths.push_back(std::move(device));
    }
    LayerOp details{layer.mix, layer.compose, 1.0f, std::nullopt};
    if (layer.filter) {
        details.filter = device_filter(*layer.filter, xf_);
        ++filters_;
    }
    // NaN is tested first because the clamp would let it through; it counts as opaque. A value of
    // 1.5 becomes 1.
    details.opacity = std::isnan(layer.opacity) ? 1.0f : std::clamp(layer.opacity, 0.0f, 1.0f);
    op.detail = static_cast<std::uint32_t>(list_.layers.size());
    list_.layers.push_back(std::move(details));
    // This is the index the push is about to get, kept so that pop_layer can find it.
    open_.push_back(static_cast<std::uint32_t>(list_.ops.size()));
    list_.ops.push_back(op);
    flushed_ = false;
}

void RenderContext::pop_layer() {
    if (open_.empty()) return;
    const std::uint32_t push = open_.back();
    open_.pop_back();
    Op op;
    op.kind = OpKind::Pop;
    op.partner = push;
    // A push at index 2, closed when the list holds 5 operations, gets partner 5, and the pop
    // stored at 5 gets partner 2.
    list_.ops[push].partner = static_cast<std::uint32_t>(list_.ops.size());
    list_.ops.push_back(op);
    flushed_ = false;
}

void RenderContext::append(RenderContext& other) {
    while (!other.open_.empty()) other.pop_layer();
    DisplayList& from = other.list_;
    const auto shift = [](std::size_t base) { return static_cast<std::uint32_t>(base); };
    // The lengths are taken before anything is moved, as they are what the indices from `other`
    // must grow by. With 3 paints here, its paint 1 becomes 4.
    const std::uint32_t ops = shift(list_.ops.size());
    const std::uint32_t paths = shift(list_.paths.size());
    const std::uint32_t paints = shift(list_.paints.size());
    const std::uint32_t styles = shift(list_.styles.size());
    const std::uint32_t layers = shift(list_.layers.size());
    const std::uint32_t glyphs = shift(list_.glyphs.size());
    list_.ops.reserve(list_.ops.size() + from.ops.size());
    for (Op op : from.ops) {
        switch (op.kind) {
            case OpKind::Fill:
                op.paint += paints;
                // A fill draws either a run of glyphs or a path, and the glyph count tells which,
                // so only the index in use is shifted.
                if (op.glyph_count > 0)
                    op.first_glyph += glyphs;
                else
                    op.path += paths;
                break;
            case OpKind::Stroke:
                op.paint += paints;
                op.path += paths;
                op.detail += styles;
                break;
            case OpKind::Push:
                if (op.has_clip) op.path += paths;
                op.detail += layers;
                // The partner is already known here because the layers of `other` were closed
                // first.
                op.partner += ops;
                break;
            case OpKind::Pop:
                op.partner += ops;
                break;
        }
        // Layers open in this context stay open and take in the appended operations; the indices
        // in open_ remain right, as the list grows only at its end.
        list_.ops.push_back(op);
    }
    const auto move_onto = [](auto& to, auto& items) {
        to.insert(to.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    };
    move_onto(list_.paths, from.paths);
    move_onto(list_.paints, from.paints);
    move_onto(list_.styles, from.styles);
    move_onto(list_.layers, from.layers);
    move_onto(list_.glyphs, from.glyphs);
    filters_ += other.filters_;
    xf_ = other.xf_;
    paint_xf_ = other.paint_xf_;
    rule_ = other.rule_;
    paint_ = other.paint_ + paints;
    flushed_ = false;
    // What is left of `other` is a recording of nothing, with its paint.
    from.clear();
    // set_paint reads the entry at paint_, so `other` needs its starting paint back before it can
    // record again.
    from.paints.emplace_back(Rgba{});
    other.paint_ = 0;
    other.filters_ = 0;
}

void RenderContext::flush() {
    if (flushed_) return;
    while (!open_.empty()) pop_layer();
    // What each layer's content may touch: the union of its drawing and of
    // its inner layers' content, within its clip.
    std::vector<Rect> content;
    // `content` is a stack with one box per open layer, the innermost last. Drawing outside any
    // layer has no box to widen.
    for (Op& op : list_.ops) {
        switch (op.kind) {
            case OpKind::Fill:
            case OpKind::Stroke:
                if (!content.empty()) content.back() = content.back().union_with(op.bounds);
                break;
            case OpKind::Push:
                content.push_back(kNoArea);
                break;
            case OpKind::Pop: {
                Op& push = list_.ops[op.partner];
                push.content = content.back();
                Rect reach = content.back();
                // An inverted box is not inflated, since a wide filter could turn it into a real
                // area.
                if (const auto& filter = list_.layers[push.detail].filter; filter && reach.x0 <= reach.x1) {
                    reach = reach.inflate(filter_reach(*filter));
                }
                // Content from 10 to 50 with a filter reach of 5 spans 5 to 55; a clip box of 20
                // to 40 leaves 20 to 40, and that is what the enclosing layer takes in.
                Rect inside = intersection(reach, push.clip_box);
                // Crossed edges or a box of no width become the plain empty box, so that the union
                // with the enclosing layer's content is not widened by them.
                if (inside.x0 >= inside.x1 || inside.y0 >= inside.y1) inside = kNoArea;
                push.bounds = inside;
                content.pop_back();
                if (!content.empty()) content.back() = content.back().union_with(inside);
                break;
            }
        }
    }
    flushed_ = true;
}

std::expected<void, RasterError> RenderContext::rasterise(Resources& resources, std::span<std::uint8_t> rgba) {
    // The replay relies on the layer extents, so they must be up to date.
    flush();
    return resources.rasterise(*this, rgba);
}

std::expected<Pixmap, RasterError> RenderContext::rasterise_pixmap(Resources& resources) {
    std::expected<Pixmap, RasterError> pixmap = Pixmap::make(width_, height_);
    if (!pixmap) return pixmap;
    if (auto done = rasterise(resources, pixmap->pixels); !done) return std::unexpected(done.error());
    return pixmap;
}

}  // namespace velmora_render::raster
