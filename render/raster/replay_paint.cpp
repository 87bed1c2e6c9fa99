// The fills and paints of a replay: paths filled by cairo or through a
// coverage of our own, glyph masks composited by pixman, and the paints
// other than colours (gradients, images) evaluated into device pixels so
// that every band gets the same bytes.
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "render/raster/blend.hpp"
#include "render/raster/cairo_path.hpp"
#include "render/raster/gradient_fill.hpp"
#include "render/raster/replay_drawer.hpp"

namespace velmora_render::raster::replay {

namespace {

// Images are cut into tiles of kTileSide pixels a side, each surface reaching
// kImageOverlap pixels into its neighbours so that bilinear sampling near a
// seam reads the true neighbouring pixels.
constexpr std::uint32_t kImageTile = kTileSide;
constexpr std::uint32_t kImageOverlap = 2;

cairo_extend_t cairo_extend_of(Extend extend) { return extend == Extend::Pad ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE; }

// The device polygon where (device → paint)(d) lies within [x0, x1) × [y0,
// y1) of paint space, cut to `area` (infinite bounds leave that side open).
std::vector<Point> strip_in(const Affine& to_paint, const Rect& bounds, const Rect& area) {
    std::vector<Point> poly{{area.x0, area.y0}, {area.x1, area.y0}, {area.x1, area.y1}, {area.x0, area.y1}};
    auto cut = [&poly](auto&& inside_by) {
        std::vector<Point> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i];
            const Point b = poly[(i + 1) % poly.size()];
            const double fa = inside_by(a);
            const double fb = inside_by(b);
            if (fa >= 0.0) out.push_back(a);
            if ((fa >= 0.0) != (fb >= 0.0)) out.push_back(a + (b - a) * (fa / (fa - fb)));
        }
        poly = std::move(out);
    };
    const auto& c = to_paint.c;
    if (std::isfinite(bounds.x0)) cut([&](Point d) { return c[0] * d.x + c[2] * d.y + c[4] - bounds.x0; });
    if (std::isfinite(bounds.x1)) cut([&](Point d) { return bounds.x1 - (c[0] * d.x + c[2] * d.y + c[4]); });
    if (std::isfinite(bounds.y0)) cut([&](Point d) { return c[1] * d.x + c[3] * d.y + c[5] - bounds.y0; });
    if (std::isfinite(bounds.y1)) cut([&](Point d) { return bounds.y1 - (c[1] * d.x + c[3] * d.y + c[5]); });
    return poly;
}

// ---- Paints evaluated by pixman ----------------------------------------------
//
// Cairo hands pixman a sampling transform that it adjusts around the centre of
// each composite's extents, so a gradient or a transformed image drawn in two
// bands comes out a unit off here and there. The paints other than colours are
// therefore evaluated here, into an image of device pixels, with a transform
// that depends only on the op: pixman sees positions relative to the op's
// paint origin (in range of its 16.16 fixed point for any bitmap up to 65,024
// pixels), and gradients are set in a space whose transform loses nothing to
// fixed point (a power-of-two scale for linear ones, a nearly unit one for
// radial ones). Cairo then draws that image at an integer offset, which it
// copies exactly.

// Largest coordinate handed to pixman for gradient geometry, well inside the
// ±32,767 of its fixed point.
constexpr double kPixmanReach = 16'384.0;

std::vector<pixman_gradient_stop_t> pixman_stops_of(std::vector<GradientStop> stops) {
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
    auto short_of = [](float v) {
        return static_cast<std::uint16_t>(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 65535.0f));
    };
    std::vector<pixman_gradient_stop_t> out;
    out.reserve(stops.size());
    for (const GradientStop& s : stops) {
        pixman_gradient_stop_t p;
        p.x = pixman_double_to_fixed(std::clamp(double(std::isnan(s.offset) ? 0.0f : s.offset), 0.0, 1.0));
        p.color = {short_of(s.color.r), short_of(s.color.g), short_of(s.color.b), short_of(s.color.a)};
        out.push_back(p);
    }
    return out;
}

pixman_transform_t pixman_linear_transform(double a, double b, double c, double d) {
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(a);
    t.matrix[0][1] = pixman_double_to_fixed(c);
    t.matrix[1][0] = pixman_double_to_fixed(b);
    t.matrix[1][1] = pixman_double_to_fixed(d);
    return t;
}

// A linear gradient as pixman draws it, for device positions taken relative
// to `origin`: t(d) = g·d + c, set in the space (d − origin) / k with k the
// least power of two that brings its end points within reach.
pixman_image_t* pixman_linear_of(const LinearGradient& g, const Affine& to_paint, Point origin,
                                 const std::vector<pixman_gradient_stop_t>& stops) {
    const Point v = g.end - g.start;
    const double vv = velmora_geom::dot(v, v);
    if (!(vv > 0.0) || !std::isfinite(vv)) return nullptr;
    const auto& m = to_paint.c;
    const Point grad{(m[0] * v.x + m[1] * v.y) / vv, (m[2] * v.x + m[3] * v.y) / vv};
    const double constant = velmora_geom::dot(Point{m[4], m[5]} - g.start, v) / vv;
    const double gg = velmora_geom::dot(grad, grad);
    if (!(gg > 0.0) || !std::isfinite(gg)) return nullptr;
    const double at_origin = velmora_geom::dot(grad, origin) + constant;
    // With k = 1: p1 = −t(origin)·g/|g|², p2 = p1 + g/|g|²; both shrink by k.
    const Point p1 = grad * (-at_origin / gg);
    const Point p2 = p1 + grad / gg;
    const double reach = std::max({std::abs(p1.x), std::abs(p1.y), std::abs(p2.x), std::abs(p2.y)});
    if (!std::isfinite(reach)) return nullptr;
    double k = 1.0;
    while (reach / k > kPixmanReach && k < 65536.0) k *= 2.0;
    pixman_point_fixed_t f1{pixman_double_to_fixed(p1.x / k), pixman_double_to_fixed(p1.y / k)};
    pixman_point_fixed_t f2{pixman_double_to_fixed(p2.x / k), pixman_double_to_fixed(p2.y / k)};
    pixman_image_t* image = pixman_image_create_linear_gradient(&f1, &f2, stops.data(), static_cast<int>(stops.size()));
    if (image == nullptr) return nullptr;
    if (k > 1.0) {
        pixman_transform_t t = pixman_linear_transform(1.0 / k, 0.0, 0.0, 1.0 / k);
        pixman_image_set_transform(image, &t);
    }
    return image;
}

// A radial gradient as pixman draws it: paint space moved so that the paint
// origin's point is at 0 and scaled by a power of two s, which keeps the
// transform s·L (L: the linear part of device → paint) near unit size and
// every position within reach.
pixman_image_t* pixman_radial_of(const RadialGradient& g, const Affine& to_paint, Point origin,
                                 const std::vector<pixman_gradient_stop_t>& stops) {
    const auto& m = to_paint.c;
    const double norm = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
    if (!(norm > 0.0) || !std::isfinite(norm)) return nullptr;
    double s = std::exp2(std::floor(std::log2(1.0 / norm)));
    const Point at = to_paint.apply(origin);
    const Point c0 = g.start_center - at;
    const Point c1 = g.end_center - at;
    const double r0 = std::max(g.start_radius, 0.0);
    const double r1 = std::max(g.end_radius, 0.0);
    const double reach = std::max({std::abs(c0.x), std::abs(c0.y), std::abs(c1.x), std::abs(c1.y), r0, r1});
    if (!std::isfinite(reach) || !std::isfinite(s)) return nullptr;
    while (reach * s > kPixmanReach && s > 1e-12) s *= 0.5;
    pixman_point_fixed_t inner{pixman_double_to_fixed(c0.x * s), pixman_double_to_fixed(c0.y * s)};
    pixman_point_fixed_t outer{pixman_double_to_fixed(c1.x * s), pixman_double_to_fixed(c1.y * s)};
    pixman_image_t* image = pixman_image_create_radial_gradient(&inner, &outer, pixman_double_to_fixed(r0 * s),
                                                                pixman_double_to_fixed(r1 * s), stops.data(),
                                                                static_cast<int>(stops.size()));
    if (image == nullptr) return nullptr;
    pixman_transform_t t = pixman_linear_transform(s * m[0], s * m[1], s * m[2], s * m[3]);
    pixman_image_set_transform(image, &t);
    return image;
}

}  // namespace

// An opaque colour's pixel word, as cairo turns a source colour into pixels.
std::uint32_t native_word_of(const Rgba& c) {
    const auto level = [](float v) {
        const double unit = std::clamp(std::isnan(v) ? 0.0 : double(v), 0.0, 1.0);
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(unit * 65535.0 + 0.5) >> 8);
    };
    return 0xff000000u | level(c.r) << 16 | level(c.g) << 8 | level(c.b);
}

void TileDrawer::fill(const Op& op) {
    if (op.glyph_count > 0) {
        fill_glyphs(op);
        return;
    }
    if (fill_gradient_through_coverage(op)) return;
    if (fill_opaque_through_coverage(op)) return;
    with_source(op, [this, &op] {
        cairo_new_path(cr_);
        append_path(cr_, prepared_.path(op.path));
        cairo_set_fill_rule(cr_, cairo_rule(op.rule));
        cairo_fill(cr_);
    });
}

// A fill with a gradient evaluated here: the path's coverage drawn by
// cairo into an alpha image of the box it may touch, the gradient
// evaluated only along the pixels of each row that it covers, and the
// two composited over the surface in one pixman call. The same bytes as
// cairo filling the path with the gradient's image: cairo composites
// that image over the surface through the same coverage, span by span.
// False (nothing drawn) for any other paint.
bool TileDrawer::fill_gradient_through_coverage(const Op& op) {
    const Paint& paint = list_.paints[op.paint];
    if (!std::holds_alternative<LinearGradient>(paint) && !std::holds_alternative<RadialGradient>(paint)) {
        return false;
    }
    const GradientRamp* ramp = prepared_.ramp(op.paint);
    if (ramp == nullptr || !draws_on_image()) return false;
    const PixelBox box = pixel_box(intersection(op.bounds, area_));
    if (box.width() <= 0 || box.height() <= 0) return true;
    const int w = box.width();
    const int h = box.height();
    std::uint32_t* pixels = scratch_.borrow(std::size_t(w) * std::size_t(h));
    if (pixels == nullptr) {
        failure_ = CAIRO_STATUS_NO_MEMORY;
        return true;
    }
    int stride = 0;
    unsigned char* coverage = coverage_in(at_of(op), box, stride);
    if (coverage == nullptr) {
        scratch_.give_back();
        return true;
    }
    // Each covered run evaluated from a whole group of four pixels of
    // the box's row, so that every pixel is worked out as it would be
    // in the whole box (four at a time but for the row's last few).
    // Pixels left out lie under no coverage, which leaves the surface
    // as it is whatever they hold.
    const int grouped = w - w % 4;
    bool evaluated = true;
    for (int j = 0; evaluated && j < h; ++j) {
        const unsigned char* row = coverage + std::size_t(j) * stride;
        // Past uncovered pixels eight at a time, then one by one.
        const auto none_of_eight = [row](int at) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, row + at, sizeof eight);
            return eight == 0;
        };
        int first = 0;
        while (first + 8 <= w && none_of_eight(first)) first += 8;
        while (first < w && row[first] == 0) ++first;
        if (first == w) continue;
        int last = w;
        while (last - 8 >= first && none_of_eight(last - 8)) last -= 8;
        while (row[last - 1] == 0) --last;
        first &= ~3;
        last = last > grouped ? w : (last + 3) & ~3;
        evaluated = fill_gradient(paint, *ramp, op.paint_inverse, box.x0 + first, box.y0 + j, last - first, 1,
                                  pixels + std::size_t(j) * w + first);
    }
    if (evaluated) {
        pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels, 4 * w);
        pixman_image_t* mask =
            pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<std::uint32_t*>(coverage), stride);
        if (mask != nullptr)
            composite_onto_target(PIXMAN_OP_OVER, src, mask, box);
        else
            failure_ = CAIRO_STATUS_NO_MEMORY;
        if (src != nullptr) pixman_image_unref(src);
        if (mask != nullptr) pixman_image_unref(mask);
    }
    scratch_.give_back();
    scratch_.give_back();
    return true;
}

// A fill with an opaque colour whose coverage a later op takes again:
// that coverage drawn by cairo into an alpha image of the box it may
// touch, kept, and the colour mixed in through it. The same bytes as
// cairo filling the path with the colour, which mixes it in span by
// span through the same coverage. False (nothing drawn) for any other
// fill.
bool TileDrawer::fill_opaque_through_coverage(const Op& op) {
    const Rgba* colour = std::get_if<Rgba>(&list_.paints[op.paint]);
    if (colour == nullptr || !(colour->a >= 1.0f) || !prepared_.coverage_wanted(at_of(op)) || !draws_on_image())
        return false;
    const PixelBox box = pixel_box(intersection(op.bounds, area_));
    if (box.width() <= 0 || box.height() <= 0) return true;
    int stride = 0;
    const unsigned char* coverage = coverage_in(at_of(op), box, stride);
    if (coverage == nullptr) return true;
    cairo_surface_t* target = cairo_get_target(cr_);
    cairo_surface_flush(target);
    double dx = 0.0;
    double dy = 0.0;
    cairo_surface_get_device_offset(target, &dx, &dy);
    const int words_a_row = cairo_image_surface_get_stride(target) / 4;
    std::uint32_t* first = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target)) +
                           std::ptrdiff_t(box.y0 + static_cast<int>(dy)) * words_a_row +
                           (box.x0 + static_cast<int>(dx));
    mix_in_opaque(native_word_of(*colour), coverage, stride, first, words_a_row, box.width(), box.height());
    cairo_surface_mark_dirty(target);
    scratch_.give_back();
    return true;
}

// The coverage that op `at` (a fill) draws over `box` (device pixels),
// in an alpha image in scratch memory, `stride` bytes a row, to be given
// back by the caller; null, with the failure noted and nothing borrowed,
// when there is no memory for it or cairo could not draw it.
unsigned char* TileDrawer::coverage_in(std::size_t at, const PixelBox& box, int& stride) {
    unsigned char* coverage = borrow_coverage(at, list_.ops[at].path, list_.ops[at].rule, box, stride);
    if (coverage == nullptr) failure_ = CAIRO_STATUS_NO_MEMORY;
    return coverage;
}

// How much of each pixel of `box` (device pixels) the path `path`
// covers under `rule`, for op `at`, in an alpha image in scratch memory,
// `stride` bytes a row, to be given back by the caller: the coverage
// kept from the fill that the op takes it from when that fill drew it
// over the same box (the same path and rule, so the same bytes), else
// drawn by cairo, and then kept where it lies when a later op takes it.
// Null, nothing borrowed, when there is no memory for it or cairo could
// not draw it.
unsigned char* TileDrawer::borrow_coverage(std::size_t at, std::uint32_t path, FillRule rule, const PixelBox& box,
                               int& stride) {
    stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, box.width());
    if (stride <= 0) return nullptr;
    const std::uint32_t from = prepared_.coverage_from(at);
    if (from != Prepared::kNoFill && kept_coverage_.fill == from && kept_coverage_.stride == stride &&
        kept_coverage_.box.x0 == box.x0 && kept_coverage_.box.y0 == box.y0 && kept_coverage_.box.x1 == box.x1 &&
        kept_coverage_.box.y1 == box.y1) {
        kept_coverage_.fill = Prepared::kNoFill;
        return reinterpret_cast<unsigned char*>(scratch_.borrow_aside());
    }
    const std::size_t bytes = std::size_t(stride) * std::size_t(box.height());
    std::uint32_t* words = scratch_.borrow((bytes + 3) / 4);
    if (words == nullptr) return nullptr;
    auto* coverage = reinterpret_cast<unsigned char*>(words);
    std::memset(coverage, 0, bytes);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(coverage, CAIRO_FORMAT_A8, box.width(), box.height(), stride);
    cairo_surface_set_device_offset(surface, -double(box.x0), -double(box.y0));
    cairo_t* cr = cairo_create(surface);
    cairo_new_path(cr);
    append_path(cr, prepared_.path(path));
    if (!fill_coverage(cr, surface, cairo_rule(rule))) {
        scratch_.give_back();
        return nullptr;
    }
    if (prepared_.coverage_wanted(at)) {
        scratch_.set_aside_last();
        kept_coverage_ = {static_cast<std::uint32_t>(at), box, stride};
    }
    return coverage;
}

// Composites `src`, through `mask` when given, both of the size of `box`
// (device pixels within the area drawn), onto the surface drawn on with
// pixman's `op`; a missing image is a failure for want of memory.
void TileDrawer::composite_onto_target(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask, const PixelBox& box) {
    cairo_surface_t* target = cairo_get_target(cr_);
    double dx = 0.0;
    double dy = 0.0;
    cairo_surface_get_device_offset(target, &dx, &dy);
    cairo_surface_flush(target);
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target),
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target)),
        cairo_image_surface_get_stride(target));
    if (src != nullptr && dst != nullptr) {
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, box.x0 + static_cast<int>(dx),
                                 box.y0 + static_cast<int>(dy), box.width(), box.height());
    } else {
        failure_ = CAIRO_STATUS_NO_MEMORY;
    }
    if (dst != nullptr) pixman_image_unref(dst);
    cairo_surface_mark_dirty(target);
}

// A glyph fill (always an opaque colour): each glyph's mask composited
// with pixman straight into the surface drawn on, at whole pixels; a
// glyph without a mask is filled as a path.
void TileDrawer::fill_glyphs(const Op& op) {
    const Rgba* rgba = std::get_if<Rgba>(&list_.paints[op.paint]);
    if (rgba == nullptr) return;
    // The colour as cairo turns a source colour into pixels.
    auto short_of = [](float v) {
        return static_cast<std::uint16_t>(double(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f)) * 65535.0 + 0.5);
    };
    const pixman_color_t colour{short_of(rgba->r), short_of(rgba->g), short_of(rgba->b), 65535};
    cairo_surface_t* target = cairo_get_target(cr_);
    cairo_surface_flush(target);
    double dx = 0.0;
    double dy = 0.0;
    cairo_surface_get_device_offset(target, &dx, &dy);
    pixman_image_t* dest = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target),
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target)),
        cairo_image_surface_get_stride(target));
    pixman_image_t* source = pixman_image_create_solid_fill(&colour);
    std::vector<std::uint32_t> unmasked;
    for (std::uint32_t i = op.first_glyph; i < op.first_glyph + op.glyph_count; ++i) {
        const MaskPlacement& at = prepared_.glyphs[i];
        if (!at.mask || dest == nullptr || source == nullptr) {
            if (overlaps(list_.glyphs[i].bounds, area_)) unmasked.push_back(i);
            continue;
        }
        const GlyphMask& mask = *at.mask;
        if (mask.width == 0 ||
            !overlaps(Rect{double(at.x), double(at.y), double(at.x + mask.width), double(at.y + mask.height)},
                      area_)) {
            continue;
        }
        pixman_image_t* coverage =
            pixman_image_create_bits(PIXMAN_a8, mask.width, mask.height,
                                     reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(mask.pixels.data())),
                                     mask.stride);
        if (coverage == nullptr) {
            unmasked.push_back(i);
            continue;
        }
        pixman_image_composite32(PIXMAN_OP_OVER, source, coverage, dest, 0, 0, 0, 0,
                                 at.x + static_cast<int>(dx), at.y + static_cast<int>(dy), mask.width,
                                 mask.height);
        pixman_image_unref(coverage);
    }
    if (source != nullptr) pixman_image_unref(source);
    if (dest != nullptr) pixman_image_unref(dest);
    cairo_surface_mark_dirty(target);
    if (unmasked.empty()) return;
    cairo_set_source_rgba(cr_, rgba->r, rgba->g, rgba->b, 1.0);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    for (const std::uint32_t i : unmasked) {
        const PlacedGlyphOutline& glyph = list_.glyphs[i];
        cairo_new_path(cr_);
        append_path(cr_, cairo_path_of(glyph.outline->transformed(glyph.xf)));
        cairo_fill(cr_);
    }
}

// Sets the op's paint as the source (under the identity matrix, so that
// a paint image lands on whole device pixels) and draws.
void TileDrawer::with_source(const Op& op, DrawStep draw) {
    const Paint& paint = list_.paints[op.paint];
    if (const Rgba* c = std::get_if<Rgba>(&paint)) {
        cairo_set_source_rgba(cr_, c->r, c->g, c->b, c->a);
        draw();
        return;
    }
    const Rect seen = intersection(op.bounds, area_);
    const PixelBox box{static_cast<int>(std::floor(seen.x0)), static_cast<int>(std::floor(seen.y0)),
                       static_cast<int>(std::ceil(seen.x1)), static_cast<int>(std::ceil(seen.y1))};
    if (box.width() <= 0 || box.height() <= 0) return;
    if (const ImagePaint* image = std::get_if<ImagePaint>(&paint)) {
        if (!image->pixmap) return;
        const auto found = prepared_.images.find(image->pixmap.get());
        if (found == prepared_.images.end()) return;
        if (found->second.width > kTileSide || found->second.height > kTileSide) {
            draw_large_image(op, *image, found->second, draw);
            return;
        }
        if (!(image->opacity < 1.0f) && moves_by_whole_pixels(op.paint_inverse)) {
            draw_shifted_image(op, *image, found->second, draw);
            return;
        }
    }
    std::uint32_t* pixels = nullptr;
    const GradientRamp* ramp = prepared_.ramp(op.paint);
    if (ramp != nullptr) {
        pixels = scratch_.borrow(std::size_t(box.width()) * box.height());
        if (pixels == nullptr) {
            failure_ = CAIRO_STATUS_NO_MEMORY;
            return;
        }
        if (!fill_gradient(paint, *ramp, op.paint_inverse, box.x0, box.y0, box.width(), box.height(), pixels)) {
            scratch_.give_back();
            return;
        }
    } else {
        pixman_image_t* source = paint_image(op, paint);
        if (source == nullptr) return;
        pixels = scratch_.borrow(std::size_t(box.width()) * box.height());
        pixman_image_t* target = pixels == nullptr ? nullptr
                                                   : pixman_image_create_bits(PIXMAN_a8r8g8b8, box.width(),
                                                                              box.height(), pixels, 4 * box.width());
        if (target == nullptr) {
            if (pixels != nullptr)
                scratch_.give_back();
            else
                failure_ = CAIRO_STATUS_NO_MEMORY;
            pixman_image_unref(source);
            return;
        }
        pixman_image_t* mask = nullptr;
        if (const ImagePaint* image = std::get_if<ImagePaint>(&paint); image != nullptr && image->opacity < 1.0f) {
            const float alpha = std::isnan(image->opacity) ? 1.0f : std::max(image->opacity, 0.0f);
            const pixman_color_t solid{0, 0, 0, static_cast<std::uint16_t>(std::lround(alpha * 65535.0f))};
            mask = pixman_image_create_solid_fill(&solid);
        }
        pixman_image_composite32(PIXMAN_OP_SRC, source, mask, target,
                                 box.x0 - static_cast<int>(op.paint_origin.x),
                                 box.y0 - static_cast<int>(op.paint_origin.y), 0, 0, 0, 0, box.width(),
                                 box.height());
        if (mask != nullptr) pixman_image_unref(mask);
        pixman_image_unref(source);
        pixman_image_unref(target);
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                            box.width(), box.height(), 4 * box.width());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t shift;
    cairo_matrix_init_translate(&shift, -double(box.x0), -double(box.y0));
    cairo_pattern_set_matrix(pattern, &shift);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr_, pattern);
    draw();
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);  // lets go of the image before it is freed
    cairo_pattern_destroy(pattern);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    scratch_.give_back();
}

// Whether device pixels map onto whole image pixels, unscaled: then every
// pixel samples exactly one of the image's, whatever the filter.
bool TileDrawer::moves_by_whole_pixels(const Affine& to_image) {
    const auto& c = to_image.c;
    return c[0] == 1.0 && c[1] == 0.0 && c[2] == 0.0 && c[3] == 1.0 && std::abs(c[4]) < 30'000.0 &&
           std::abs(c[5]) < 30'000.0 && c[4] == std::floor(c[4]) && c[5] == std::floor(c[5]);
}

// An image moved by whole pixels, read where it lies rather than copied
// first: the same pixels as sampling it.
void TileDrawer::draw_shifted_image(const Op& op, const ImagePaint& image, const CairoImage& pixels, DrawStep draw) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.data)), CAIRO_FORMAT_ARGB32,
        static_cast<int>(pixels.width), static_cast<int>(pixels.height), static_cast<int>(4 * pixels.width));
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    const cairo_matrix_t m = cairo_matrix_of(op.paint_inverse);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, cairo_extend_of(image.extend));
    cairo_set_source(cr_, pattern);
    draw();
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);
    cairo_pattern_destroy(pattern);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// The paint as a pixman source for positions relative to the op's paint
// origin; null when it paints nothing.
pixman_image_t* TileDrawer::paint_image(const Op& op, const Paint& paint) {
    pixman_image_t* out = nullptr;
    if (const ImagePaint* image = std::get_if<ImagePaint>(&paint)) {
        const CairoImage& pixels = prepared_.images.at(image->pixmap.get());
        out = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, static_cast<int>(pixels.width), static_cast<int>(pixels.height),
            const_cast<std::uint32_t*>(pixels.data), static_cast<int>(4 * pixels.width));
        if (out == nullptr) return nullptr;
        const Affine m = op.paint_inverse * Affine::translate(op.paint_origin);
        for (double v : m.c) {
            if (!(std::abs(v) < 30'000.0)) {
                pixman_image_unref(out);
                return nullptr;
            }
        }
        pixman_transform_t t = pixman_linear_transform(m.c[0], m.c[1], m.c[2], m.c[3]);
        t.matrix[0][2] = pixman_double_to_fixed(m.c[4]);
        t.matrix[1][2] = pixman_double_to_fixed(m.c[5]);
        pixman_image_set_transform(out, &t);
        pixman_image_set_filter(
            out, image->quality == ImageQuality::Nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr,
            0);
        pixman_image_set_repeat(out, image->extend == Extend::Pad ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
        return out;
    }
    const std::vector<GradientStop>& stops = std::holds_alternative<LinearGradient>(paint)
                                                 ? std::get<LinearGradient>(paint).stops
                                                 : std::get<RadialGradient>(paint).stops;
    if (stops.empty()) return nullptr;
    const std::vector<pixman_gradient_stop_t> fixed = pixman_stops_of(stops);
    Extend extend = Extend::Pad;
    if (const LinearGradient* g = std::get_if<LinearGradient>(&paint)) {
        out = pixman_linear_of(*g, op.paint_inverse, op.paint_origin, fixed);
        extend = g->extend;
        if (out == nullptr && std::isfinite(velmora_geom::dot(g->end - g->start, g->end - g->start))) {
            // A gradient without length paints its last colour.
            const pixman_color_t last = fixed.back().color;
            const pixman_color_t premultiplied{
                static_cast<std::uint16_t>(std::uint32_t{last.red} * last.alpha / 65535),
                static_cast<std::uint16_t>(std::uint32_t{last.green} * last.alpha / 65535),
                static_cast<std::uint16_t>(std::uint32_t{last.blue} * last.alpha / 65535), last.alpha};
            return extend == Extend::Pad ? pixman_image_create_solid_fill(&premultiplied) : nullptr;
        }
    } else {
        const RadialGradient& radial = std::get<RadialGradient>(paint);
        out = pixman_radial_of(radial, op.paint_inverse, op.paint_origin, fixed);
        extend = radial.extend;
    }
    if (out != nullptr) {
        pixman_image_set_repeat(out, extend == Extend::Pad ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
    }
    return out;
}

// An image larger than one surface, drawn tile by tile with cairo's own
// sampling, each tile within its share of paint space (a partition of
// whole device pixels, so no seam is drawn twice or left out).
void TileDrawer::draw_large_image(const Op& op, const ImagePaint& image, const CairoImage& pixels, DrawStep draw) {
    const float opacity = std::isnan(image.opacity) ? 1.0f : std::clamp(image.opacity, 0.0f, 1.0f);
    if (opacity < 1.0f) cairo_push_group(cr_);
    const cairo_matrix_t inverse = cairo_matrix_of(op.paint_inverse);
    for (std::uint32_t ty = 0; ty < pixels.height; ty += kImageTile) {
        for (std::uint32_t tx = 0; tx < pixels.width; tx += kImageTile) {
            const std::uint32_t x0 = tx >= kImageOverlap ? tx - kImageOverlap : 0;
            const std::uint32_t y0 = ty >= kImageOverlap ? ty - kImageOverlap : 0;
            const std::uint32_t x1 = std::min(pixels.width, tx + kImageTile + kImageOverlap);
            const std::uint32_t y1 = std::min(pixels.height, ty + kImageTile + kImageOverlap);
            const double inf = std::numeric_limits<double>::infinity();
            const Rect share{tx == 0 ? -inf : double(tx), ty == 0 ? -inf : double(ty),
                             tx + kImageTile >= pixels.width ? inf : double(tx + kImageTile),
                             ty + kImageTile >= pixels.height ? inf : double(ty + kImageTile)};
            const std::vector<Point> poly = strip_in(op.paint_inverse, share, area_);
            if (poly.size() < 3) continue;
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.data) +
                                                 std::size_t{y0} * pixels.width + x0),
                CAIRO_FORMAT_ARGB32, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0),
                static_cast<int>(4 * pixels.width));
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
            cairo_surface_destroy(surface);
            cairo_pattern_set_extend(pattern, cairo_extend_of(image.extend));
            cairo_pattern_set_filter(
                pattern, image.quality == ImageQuality::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
            cairo_matrix_t m = inverse;
            cairo_matrix_t shift;
            cairo_matrix_init_translate(&shift, -double(x0), -double(y0));
            cairo_matrix_multiply(&m, &m, &shift);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_save(cr_);
            cairo_new_path(cr_);
            for (std::size_t i = 0; i < poly.size(); ++i) {
                if (i == 0)
                    cairo_move_to(cr_, poly[i].x, poly[i].y);
                else
                    cairo_line_to(cr_, poly[i].x, poly[i].y);
            }
            cairo_close_path(cr_);
            cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
            cairo_clip(cr_);
            cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
            cairo_set_source(cr_, pattern);
            cairo_pattern_destroy(pattern);
            draw();
            cairo_restore(cr_);
        }
    }
    if (opacity < 1.0f) {
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, opacity);
    }
}

}  // namespace velmora_render::raster::replay
