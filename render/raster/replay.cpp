// The replay of a recording with cairo: each tile of the target (a band of a
// worker, cut further where it exceeds cairo's largest surface) is a cairo
// image surface over the caller's own pixels, moved by a device offset so
// that every tile sees the same device coordinates. Cairo draws in its native
// pixel order; pixman swizzles each finished tile into RGBA.
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>
#include <fmt/format.h>

#include "render/raster/blend.hpp"
#include "render/raster/cairo_path.hpp"
#include "render/raster/context.hpp"
#include "render/raster/coverage.hpp"
#include "render/raster/filters.hpp"
#include "render/raster/gradient_fill.hpp"
#include "render/raster/resources.hpp"

namespace velmora_render::raster {

namespace {

using velmora_geom::Affine;
using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;
using velmora_geom::Rect;

// The caller's byte order R, G, B, A as a pixman format of 32-bit pixels.
constexpr pixman_format_code_t kRgbaBytes =
    std::endian::native == std::endian::little ? PIXMAN_a8b8g8r8 : PIXMAN_r8g8b8a8;

// Images are cut into tiles of kTileSide pixels a side, each surface reaching
// kImageOverlap pixels into its neighbours so that bilinear sampling near a
// seam reads the true neighbouring pixels.
constexpr std::uint32_t kImageTile = kTileSide;
constexpr std::uint32_t kImageOverlap = 2;

cairo_matrix_t cairo_matrix_of(const Affine& m) {
    cairo_matrix_t out;
    cairo_matrix_init(&out, m.c[0], m.c[1], m.c[2], m.c[3], m.c[4], m.c[5]);
    return out;
}

// One sub-path of a stroke of several (the dashes of a dashed line): where
// it lies in the stroke's cairo path and the device rows its outline may
// touch.
struct StrokePiece {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    double y0 = 0.0;
    double y1 = 0.0;
    // A segment runs neither across nor down the device to cairo's precision.
    bool slanted = false;
};

// The sub-paths of a stroke's cairo path (in user units, `xf` to the
// device), each with the rows its outline may touch, `reach` pixels around
// its points; none for a path of one sub-path.
std::vector<StrokePiece> pieces_of(const std::vector<cairo_path_data_t>& data, const Affine& xf, double reach) {
    std::vector<StrokePiece> pieces;
    // Cairo keeps points to 1/256 of a pixel: a difference beyond two of
    // those is a difference still in its form.
    constexpr double kApart = 2.0 / 256.0;
    Point last{};
    for (std::size_t i = 0; i < data.size(); i += static_cast<std::size_t>(data[i].header.length)) {
        const cairo_path_data_type_t type = data[i].header.type;
        const int length = data[i].header.length;
        if (length < 1 || i + static_cast<std::size_t>(length) > data.size()) return {};
        if (type == CAIRO_PATH_MOVE_TO) {
            pieces.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), kNoArea.y0, kNoArea.y1,
                              false});
        } else if (pieces.empty()) {
            return {};
        }
        StrokePiece& piece = pieces.back();
        piece.end = static_cast<std::uint32_t>(i + static_cast<std::size_t>(length));
        for (int k = 1; k < length; ++k) {
            const Point p = xf.apply({data[i + k].point.x, data[i + k].point.y});
            piece.y0 = std::min(piece.y0, p.y - reach);
            piece.y1 = std::max(piece.y1, p.y + reach);
        }
        if (type == CAIRO_PATH_LINE_TO || type == CAIRO_PATH_CURVE_TO) {
            const Point end = xf.apply({data[i + length - 1].point.x, data[i + length - 1].point.y});
            if (std::abs(end.x - last.x) > kApart && std::abs(end.y - last.y) > kApart) piece.slanted = true;
        }
        if (length > 1) last = xf.apply({data[i + length - 1].point.x, data[i + length - 1].point.y});
    }
    for (const StrokePiece& piece : pieces) {
        if (!std::isfinite(piece.y0) || !std::isfinite(piece.y1)) return {};
    }
    if (pieces.size() < 2) return {};
    return pieces;
}

cairo_fill_rule_t cairo_rule(FillRule rule) {
    return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

bool mixes_by_hue_saturation_or_luminosity(Mix mix) {
    return mix == Mix::Hue || mix == Mix::Saturation || mix == Mix::Color || mix == Mix::Luminosity;
}

cairo_operator_t cairo_operator_of(const LayerOp& layer) {
    switch (layer.mix) {
        case Mix::Normal:
            break;
        case Mix::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case Mix::Screen:
            return CAIRO_OPERATOR_SCREEN;
        case Mix::Overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case Mix::Darken:
            return CAIRO_OPERATOR_DARKEN;
        case Mix::Lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case Mix::ColorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case Mix::ColorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case Mix::HardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case Mix::SoftLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case Mix::Difference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case Mix::Exclusion:
            return CAIRO_OPERATOR_EXCLUSION;
        case Mix::Hue:
            return CAIRO_OPERATOR_HSL_HUE;
        case Mix::Saturation:
            return CAIRO_OPERATOR_HSL_SATURATION;
        case Mix::Color:
            return CAIRO_OPERATOR_HSL_COLOR;
        case Mix::Luminosity:
            return CAIRO_OPERATOR_HSL_LUMINOSITY;
    }
    switch (layer.compose) {
        case Compose::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case Compose::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case Compose::SourceOver:
            return CAIRO_OPERATOR_OVER;
        case Compose::SourceIn:
            return CAIRO_OPERATOR_IN;
        case Compose::SourceOut:
            return CAIRO_OPERATOR_OUT;
        case Compose::SourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case Compose::Destination:
            return CAIRO_OPERATOR_DEST;
        case Compose::DestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case Compose::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case Compose::DestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case Compose::DestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case Compose::Xor:
            return CAIRO_OPERATOR_XOR;
        case Compose::Plus:
            return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

bool layer_is_bounded(const LayerOp& layer) { return layer.mix != Mix::Normal || bounded_by_source(layer.compose); }

// An image in cairo's pixel format: premultiplied ARGB in native 32-bit
// words, converted into `words` or read where the pixmap holds them.
struct CairoImage {
    std::vector<std::uint32_t> words;
    const std::uint32_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What every tile reads, shared by them all. The images in cairo's form and
// the glyph placements are made before the tiles are drawn; a path in
// cairo's form, the pieces of a stroke and the ramp of a gradient are made by
// the first tile that needs them, once, whichever tile and thread it is (so
// that no tile waits for what it does not draw, and the work is spread over
// the jobs). Each is the same whoever makes it.
class Prepared {
public:
    explicit Prepared(const DisplayList& list)
        : list_(list),
          paths_(list.paths.size()),
          path_made_(new std::once_flag[list.paths.size()]),
          pieces_(list.paths.size()),
          pieces_made_(new std::once_flag[list.paths.size()]),
          ramps_(list.paints.size()),
          ramp_made_(new std::once_flag[list.paints.size()]),
          ramp_owner_(list.paints.size()),
          coverage_from_(list.ops.size(), kNoFill) {
        // A clip or a cut-out's fill with the path and rule of a fill just
        // before it (an item's shape, which its aligned stroke is clipped to
        // or cut by) can take the coverage that fill drew.
        constexpr std::size_t kLookAhead = 4;
        for (std::size_t i = 0; i < list.ops.size(); ++i) {
            const Op& fill = list.ops[i];
            if (fill.kind != OpKind::Fill || fill.glyph_count > 0) continue;
            for (std::size_t j = i + 1; j < list.ops.size() && j <= i + kLookAhead; ++j) {
                const Op& later = list.ops[j];
                const bool reads_coverage = (later.kind == OpKind::Push && later.has_clip) ||
                                            (later.kind == OpKind::Fill && later.glyph_count == 0);
                if (reads_coverage && later.rule == fill.rule && list.paths[later.path] == list.paths[fill.path]) {
                    coverage_from_[j] = static_cast<std::uint32_t>(i);
                    coverage_wanted_.push_back(static_cast<std::uint32_t>(i));
                }
            }
        }
        // Paints of the same ramp share the first one's.
        std::unordered_map<std::size_t, std::vector<std::uint32_t>> owners;
        for (std::uint32_t i = 0; i < list.paints.size(); ++i) {
            ramp_owner_[i] = i;
            const std::optional<RampSource> source = ramp_source(list.paints[i]);
            if (!source) continue;
            std::size_t key = std::hash<int>{}(int(source->extend));
            for (const GradientStop& stop : *source->stops) {
                for (const float v : {stop.offset, stop.color.r, stop.color.g, stop.color.b, stop.color.a})
                    key = key * 1'000'003u ^ std::hash<float>{}(v);
            }
            std::vector<std::uint32_t>& same_key = owners[key];
            const auto owner = std::find_if(same_key.begin(), same_key.end(), [&](std::uint32_t j) {
                return ramp_source(list.paints[j])->same_ramp(*source);
            });
            if (owner != same_key.end())
                ramp_owner_[i] = *owner;
            else
                same_key.push_back(i);
        }
    }

    // The recording's path `i` in cairo's form.
    [[nodiscard]] const std::vector<cairo_path_data_t>& path(std::uint32_t i) const {
        std::call_once(path_made_[i], [this, i] { paths_[i] = cairo_path_of(list_.paths[i]); });
        return paths_[i];
    }

    // For a stroke of several sub-paths, its pieces; empty for any other.
    [[nodiscard]] const std::vector<StrokePiece>& pieces(const Op& stroke) const {
        std::call_once(pieces_made_[stroke.path],
                       [this, &stroke] { pieces_[stroke.path] = pieces_of(path(stroke.path), stroke.xf, stroke.reach); });
        return pieces_[stroke.path];
    }

    // The ramp of paint `i` evaluated here; null for a paint that is not a
    // gradient evaluated here, or when there was no memory for it (pixman
    // then draws it).
    [[nodiscard]] const GradientRamp* ramp(std::uint32_t i) const {
        const std::uint32_t owner = ramp_owner_[i];
        std::call_once(ramp_made_[owner], [this, owner] {
            try {
                ramps_[owner] = ramp_of(list_.paints[owner]);
            } catch (const std::bad_alloc&) {
                ramps_[owner] = nullptr;
            }
        });
        return ramps_[owner].get();
    }

    static constexpr std::uint32_t kNoFill = 0xffff'ffffu;

    // The fill whose coverage op `at` can take, kNoFill for none.
    [[nodiscard]] std::uint32_t coverage_from(std::size_t at) const { return coverage_from_[at]; }
    // Whether a later op can take the coverage of fill `at`.
    [[nodiscard]] bool coverage_wanted(std::size_t at) const {
        return std::binary_search(coverage_wanted_.begin(), coverage_wanted_.end(), static_cast<std::uint32_t>(at));
    }

    std::map<const Pixmap*, CairoImage> images;
    // One for each glyph of the list's glyph fills.
    std::vector<MaskPlacement> glyphs;

private:
    const DisplayList& list_;
    mutable std::vector<std::vector<cairo_path_data_t>> paths_;
    std::unique_ptr<std::once_flag[]> path_made_;
    mutable std::vector<std::vector<StrokePiece>> pieces_;
    std::unique_ptr<std::once_flag[]> pieces_made_;
    mutable std::vector<std::shared_ptr<const GradientRamp>> ramps_;
    std::unique_ptr<std::once_flag[]> ramp_made_;
    // The paint whose ramp each paint's is.
    std::vector<std::uint32_t> ramp_owner_;
    std::vector<std::uint32_t> coverage_from_;
    // In order, each once or more.
    std::vector<std::uint32_t> coverage_wanted_;
};

// Converts between pixel formats, in place or not, in strips narrow enough
// for pixman (which composites nothing 32,767 pixels wide); false when
// pixman cannot make its images.
bool convert_pixels(pixman_format_code_t from_format, std::uint32_t* from, pixman_format_code_t to_format,
                    std::uint32_t* to, std::uint32_t width, std::uint32_t height, int stride) {
    for (std::uint32_t x = 0; x < width; x += kTileSide) {
        const auto w = static_cast<int>(std::min(kTileSide, width - x));
        pixman_image_t* src = pixman_image_create_bits(from_format, w, static_cast<int>(height), from + x, stride);
        pixman_image_t* dst = pixman_image_create_bits(to_format, w, static_cast<int>(height), to + x, stride);
        if (src != nullptr && dst != nullptr) {
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, static_cast<int>(height));
        }
        if (src != nullptr) pixman_image_unref(src);
        if (dst != nullptr) pixman_image_unref(dst);
        if (src == nullptr || dst == nullptr) return false;
    }
    return true;
}

// Cairo's native ARGB words of a tile into the caller's byte order R, G, B,
// A, in place: the same bytes as pixman's conversion between the two
// formats (a reordering of the channels), in a loop the compiler vectorises.
void native_words_to_rgba(std::uint8_t* base, std::uint32_t width, std::uint32_t height, std::size_t stride) {
    for (std::uint32_t row = 0; row < height; ++row) {
        auto* words = reinterpret_cast<std::uint32_t*>(base + row * stride);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t w = words[x];
            if constexpr (std::endian::native == std::endian::little) {
                // Bytes B, G, R, A: blue and red change places.
                words[x] = (w & 0xff00ff00u) | (w >> 16 & 0xffu) | (w & 0xffu) << 16;
            } else {
                // Bytes A, R, G, B: alpha moves from first to last.
                words[x] = w << 8 | w >> 24;
            }
        }
    }
}

std::optional<CairoImage> cairo_image_of(const Pixmap& pixmap, std::vector<std::uint32_t> storage = {}) {
    CairoImage out;
    out.words = std::move(storage);
    out.width = pixmap.width;
    out.height = pixmap.height;
    const std::size_t count = std::size_t{pixmap.width} * pixmap.height;
    if (count == 0 || pixmap.pixels.size() != 4 * count) return std::nullopt;
    if (pixmap.order == PixelOrder::Native) {
        out.data = reinterpret_cast<const std::uint32_t*>(pixmap.pixels.data());
        return out;
    }
    out.words.resize(count);
    out.data = out.words.data();
    auto* from = reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(pixmap.pixels.data()));
    if (!convert_pixels(kRgbaBytes, from, PIXMAN_a8r8g8b8, out.words.data(), pixmap.width, pixmap.height,
                        4 * pixmap.width)) {
        return std::nullopt;
    }
    return out;
}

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

// An opaque colour's pixel word, as cairo turns a source colour into pixels.
std::uint32_t native_word_of(const Rgba& c) {
    const auto level = [](float v) {
        const double unit = std::clamp(std::isnan(v) ? 0.0 : double(v), 0.0, 1.0);
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(unit * 65535.0 + 0.5) >> 8);
    };
    return 0xff000000u | level(c.r) << 16 | level(c.g) << 8 | level(c.b);
}

// A device rectangle of whole pixels.
struct PixelBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    [[nodiscard]] int width() const { return x1 - x0; }
    [[nodiscard]] int height() const { return y1 - y0; }
};

class TileDrawer {
public:
    TileDrawer(const DisplayList& list, const Prepared& prepared, cairo_t* cr, const Rect& area, Scratch& scratch,
               const FilterRunner& filter_runner)
        : list_(list), prepared_(prepared), cr_(cr), area_(area), scratch_(scratch), filter_runner_(filter_runner) {}

    // Draws the ops from `first` on.
    void run(std::size_t first = 0) {
        const std::vector<Op>& ops = list_.ops;
        for (std::size_t i = first; i < ops.size(); ++i) {
            const Op& op = ops[i];
            switch (op.kind) {
                case OpKind::Fill:
                    if (overlaps(op.bounds, area_)) fill(op);
                    break;
                case OpKind::Stroke:
                    if (overlaps(op.bounds, area_)) stroke(op);
                    break;
                case OpKind::Push: {
                    const LayerOp& layer = list_.layers[op.detail];
                    const bool bounded = layer_is_bounded(layer);
                    // A layer that only adds to what lies below changes
                    // nothing where its content cannot reach.
                    if (bounded && !overlaps(op.bounds, area_)) {
                        i = op.partner;
                        break;
                    }
                    if (cut_out_by_coverage(op)) {
                        i = op.partner;
                        break;
                    }
                    push(op, bounded);
                    break;
                }
                case OpKind::Pop:
                    pop(list_.ops[op.partner]);
                    break;
            }
        }
    }

private:
    void fill(const Op& op) {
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
    bool fill_gradient_through_coverage(const Op& op) {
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

    // A layer that cuts out by one opaque fill, at full opacity: the fill's
    // coverage drawn by cairo into an alpha image of the layer's box and
    // cut out of the surface in one pixman call. The same bytes as the
    // layer: filled with an opaque colour, its alpha is that coverage, and
    // cutting out reads nothing else. False (nothing drawn) for any other
    // layer.
    bool cut_out_by_coverage(const Op& push_op) {
        const LayerOp& layer = list_.layers[push_op.detail];
        if (layer.mix != Mix::Normal || layer.compose != Compose::DestinationOut || layer.filter ||
            push_op.has_clip || !(double(layer.opacity) >= double(0xff00) / double(0xffff))) {
            return false;
        }
        const std::size_t at = std::size_t(&push_op - list_.ops.data());
        if (push_op.partner != at + 2) return false;
        const Op& fill = list_.ops[at + 1];
        const Rgba* colour = std::get_if<Rgba>(&list_.paints[fill.paint]);
        if (fill.kind != OpKind::Fill || fill.glyph_count > 0 || colour == nullptr || !(colour->a >= 1.0f) ||
            !draws_on_image()) {
            return false;
        }
        // The layer's box, as a push makes it.
        const PixelBox box = pixel_box(intersection(push_op.bounds, area_));
        if (box.width() <= 0 || box.height() <= 0) return false;
        // An empty layer cuts nothing.
        if (!overlaps(fill.bounds, Rect{double(box.x0), double(box.y0), double(box.x1), double(box.y1)})) return true;
        int stride = 0;
        unsigned char* coverage = coverage_in(at + 1, box, stride);
        if (coverage == nullptr) return true;
        pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, box.width(), box.height(),
                                                       reinterpret_cast<std::uint32_t*>(coverage), stride);
        composite_onto_target(PIXMAN_OP_OUT_REVERSE, src, nullptr, box);
        if (src != nullptr) pixman_image_unref(src);
        scratch_.give_back();
        return true;
    }

    static PixelBox pixel_box(const Rect& r) {
        return {static_cast<int>(std::floor(r.x0)), static_cast<int>(std::floor(r.y0)),
                static_cast<int>(std::ceil(r.x1)), static_cast<int>(std::ceil(r.y1))};
    }

    // Whether the surface drawn on is cairo's image of premultiplied ARGB words.
    bool draws_on_image() const {
        cairo_surface_t* target = cairo_get_target(cr_);
        return cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
               cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32;
    }

    std::size_t at_of(const Op& op) const { return std::size_t(&op - list_.ops.data()); }

    // A fill with an opaque colour whose coverage a later op takes again:
    // that coverage drawn by cairo into an alpha image of the box it may
    // touch, kept, and the colour mixed in through it. The same bytes as
    // cairo filling the path with the colour, which mixes it in span by
    // span through the same coverage. False (nothing drawn) for any other
    // fill.
    bool fill_opaque_through_coverage(const Op& op) {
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
    unsigned char* coverage_in(std::size_t at, const PixelBox& box, int& stride) {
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
    unsigned char* borrow_coverage(std::size_t at, std::uint32_t path, FillRule rule, const PixelBox& box,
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
    void composite_onto_target(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask, const PixelBox& box) {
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
    void fill_glyphs(const Op& op) {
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

    // A stroke of several sub-paths (the dashes of a dashed line) leaves out
    // those whose outline lies wholly above or below the area: cairo drops
    // their edges there anyway. It keeps them all unless some sub-path kept
    // is slanted, so that cairo strokes what is kept as it would the whole
    // (a path of upright lines alone it draws by other means).
    //
    // Every band strokes anew: a coverage stroked once over all the rows and
    // lent to the bands would not be the same bytes. Cairo's scan converter
    // chooses row by row between summing sub-rows and working a whole row
    // out at once, and where the surface's top and bottom cut the outline's
    // edges changes that choice, in the first rows of a band and, less often,
    // rows further in: now and then a pixel comes out a level or more apart.
    void stroke(const Op& op) {
        const std::vector<StrokePiece>& pieces = prepared_.pieces(op);
        kept_.clear();
        bool slanted = false;
        for (const StrokePiece& piece : pieces) {
            if (piece.y1 <= area_.y0 || piece.y0 >= area_.y1) continue;
            slanted = slanted || piece.slanted;
            if (!kept_.empty() && kept_.back().end == piece.begin)
                kept_.back().end = piece.end;
            else
                kept_.push_back(piece);
        }
        if (!pieces.empty() && kept_.empty()) return;
        const bool all = kept_.size() == 1 && kept_.front().begin == pieces.front().begin &&
                         kept_.front().end == pieces.back().end;
        const bool whole = pieces.empty() || !slanted || all;
        const StrokeStyle& style = list_.styles[op.detail];
        with_source(op, [this, &op, &style, whole] {
            const cairo_matrix_t m = cairo_matrix_of(op.xf);
            cairo_set_matrix(cr_, &m);
            cairo_new_path(cr_);
            const std::vector<cairo_path_data_t>& data = prepared_.path(op.path);
            if (whole) {
                append_path(cr_, data);
            } else {
                for (const StrokePiece& run : kept_) {
                    cairo_path_t part{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(data.data() + run.begin),
                                      static_cast<int>(run.end - run.begin)};
                    cairo_append_path(cr_, &part);
                }
            }
            cairo_set_line_width(cr_, style.width);
            cairo_set_miter_limit(cr_, style.miter_limit);
            cairo_set_line_join(cr_, style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                     : style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                     : CAIRO_LINE_JOIN_MITER);
            cairo_set_line_cap(cr_, style.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                    : style.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                   : CAIRO_LINE_CAP_BUTT);
            cairo_set_dash(cr_, style.dashes.data(), static_cast<int>(style.dashes.size()), style.dash_offset);
            cairo_stroke(cr_);
            cairo_identity_matrix(cr_);
        });
    }

    // Sets the op's paint as the source (under the identity matrix, so that
    // a paint image lands on whole device pixels) and draws.
    template <class Draw>
    void with_source(const Op& op, Draw&& draw) {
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
    static bool moves_by_whole_pixels(const Affine& to_image) {
        const auto& c = to_image.c;
        return c[0] == 1.0 && c[1] == 0.0 && c[2] == 0.0 && c[3] == 1.0 && std::abs(c[4]) < 30'000.0 &&
               std::abs(c[5]) < 30'000.0 && c[4] == std::floor(c[4]) && c[5] == std::floor(c[5]);
    }

    // An image moved by whole pixels, read where it lies rather than copied
    // first: the same pixels as sampling it.
    template <class Draw>
    void draw_shifted_image(const Op& op, const ImagePaint& image, const CairoImage& pixels, Draw&& draw) {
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
    pixman_image_t* paint_image(const Op& op, const Paint& paint) {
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
    template <class Draw>
    void draw_large_image(const Op& op, const ImagePaint& image, const CairoImage& pixels, Draw&& draw) {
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

    // Every layer draws into an image of its own, in the band's scratch
    // memory rather than cairo's: cairo treats a surface it made as empty
    // until first drawn on and composites into it then by other means, so
    // whether a band happened to draw something earlier into a layer would
    // change the rounding.
    //
    // A layer whose composition leaves alone what it does not cover gets its
    // clip as a coverage mask applied to its content when it is popped (cairo
    // clips a drawing by ways whose rounding depends on the band); the others
    // need the clip to limit their composition and get cairo's, when popped.
    //
    // A filtered layer's image reaches beyond the area drawn by as far as the
    // filter reaches, so that the filtered pixels of the area see all the
    // content they depend on, whatever tile or band the area is.
    void push(const Op& op, bool bounded) {
        Rect r = area_;
        if (const auto& filter = list_.layers[op.detail].filter) {
            const double reach = filter_reach(*filter);
            r = area_.inflate(reach);
            if (bounded) r = intersection(r, op.content.inflate(reach));
        } else if (bounded) {
            r = intersection(op.bounds, area_);
        }
        const PixelBox box{static_cast<int>(std::floor(r.x0)), static_cast<int>(std::floor(r.y0)),
                           static_cast<int>(std::ceil(r.x1)), static_cast<int>(std::ceil(r.y1))};
        const int w = std::max(box.width(), 1);
        const int h = std::max(box.height(), 1);
        Frame frame{cr_, area_, scratch_.borrow(std::size_t(w) * h), nullptr};
        if (frame.pixels != nullptr) {
            std::memset(frame.pixels, 0, std::size_t(w) * h * 4);
            frame.view = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.pixels),
                                                             CAIRO_FORMAT_ARGB32, w, h, 4 * w);
        } else {
            // Drawn into nothing: the layer is lost, the error reported.
            failure_ = CAIRO_STATUS_NO_MEMORY;
            frame.view = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        }
        cairo_surface_set_device_offset(frame.view, -double(box.x0), -double(box.y0));
        frames_.push_back(frame);
        cr_ = cairo_create(frame.view);
        area_ = {double(box.x0), double(box.y0), double(box.x1), double(box.y1)};
    }

    void pop(const Op& push_op) {
        const LayerOp& layer = list_.layers[push_op.detail];
        const bool bounded = layer_is_bounded(layer);
        if (layer.filter && frames_.back().pixels != nullptr) {
            cairo_surface_t* view = frames_.back().view;
            cairo_surface_flush(view);
            if (!apply_filter(*layer.filter, frames_.back().pixels, cairo_image_surface_get_width(view),
                              cairo_image_surface_get_height(view), cairo_image_surface_get_width(view),
                              filter_runner_)) {
                failure_ = CAIRO_STATUS_NO_MEMORY;
            }
            cairo_surface_mark_dirty(view);
        }
        // The clip's coverage, drawn as cairo draws it into a group of the
        // layer's size, in scratch memory; a plain layer at full opacity is
        // then composited through it, any other has its content cut by it.
        pixman_image_t* clip_mask = nullptr;
        if (push_op.has_clip && bounded) {
            clip_mask = frames_.back().pixels != nullptr ? clip_coverage(push_op) : nullptr;
            if (clip_mask == nullptr) {
                cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
                cairo_new_path(cr_);
                append_path(cr_, prepared_.path(push_op.path));
                cairo_set_fill_rule(cr_, cairo_rule(push_op.rule));
                cairo_set_source_rgba(cr_, 0, 0, 0, 1);
                cairo_fill(cr_);
                cairo_pop_group_to_source(cr_);
                cairo_set_operator(cr_, CAIRO_OPERATOR_DEST_IN);
                cairo_paint(cr_);
            } else if (!composites_through_mask(layer)) {
                cut_by(clip_mask, frames_.back());
                clip_mask = nullptr;
            }
        }
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS && !failure_) failure_ = cairo_status(cr_);
        cairo_destroy(cr_);
        const Frame frame = frames_.back();
        frames_.pop_back();
        cr_ = frame.cr;
        area_ = frame.area;
        cairo_surface_flush(frame.view);
        if (clip_mask != nullptr && blend_directly(layer, frame, clip_mask)) {
            pixman_image_unref(clip_mask);
            scratch_.give_back();
            cairo_surface_finish(frame.view);
            cairo_surface_destroy(frame.view);
            scratch_.give_back();
            return;
        }
        if (clip_mask != nullptr) cut_by(clip_mask, frame);
        if (frame.pixels != nullptr && bounded && blend_directly(layer, frame)) {
            cairo_surface_finish(frame.view);
            cairo_surface_destroy(frame.view);
            scratch_.give_back();
            return;
        }
        cairo_save(cr_);
        if (push_op.has_clip && !bounded) {
            cairo_new_path(cr_);
            append_path(cr_, prepared_.path(push_op.path));
            cairo_set_fill_rule(cr_, cairo_rule(push_op.rule));
            cairo_clip(cr_);
        }
        if (layer.opacity < 1.0f && mixes_by_hue_saturation_or_luminosity(layer.mix)) {
            // Cairo's non-separable operators apply the opacity in a way of their own: blend the
            // layer at full strength over a copy of the backdrop, then mix that with the backdrop
            // by the opacity, which is the compositing formula with the opacity in the layer's alpha.
            cairo_surface_t* backdrop = cairo_get_target(cr_);
            cairo_push_group_with_content(cr_, CAIRO_CONTENT_COLOR_ALPHA);
            cairo_set_source_surface(cr_, backdrop, 0.0, 0.0);
            cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr_);
            cairo_set_source_surface(cr_, frame.view, 0.0, 0.0);
            cairo_set_operator(cr_, cairo_operator_of(layer));
            cairo_paint(cr_);
            cairo_pop_group_to_source(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
            cairo_paint_with_alpha(cr_, std::max(layer.opacity, 0.0f));
        } else {
            cairo_set_source_surface(cr_, frame.view, 0.0, 0.0);
            cairo_set_operator(cr_, cairo_operator_of(layer));
            if (layer.opacity < 1.0f)
                cairo_paint_with_alpha(cr_, layer.opacity);
            else
                cairo_paint(cr_);
        }
        cairo_restore(cr_);
        cairo_surface_finish(frame.view);
        cairo_surface_destroy(frame.view);
        if (frame.pixels != nullptr) scratch_.give_back();
    }

public:
    // The first error of a layer's context (the tile's own is read by the caller).
    [[nodiscard]] cairo_status_t failure() const { return failure_; }

private:
    // What a push set aside: the context and area drawn on before it, and
    // the layer's image (scratch memory, and cairo's surface over it).
    struct Frame {
        cairo_t* cr;
        Rect area;
        std::uint32_t* pixels;
        cairo_surface_t* view;
    };

    // A layer drawn over or cut out, no filter or opacity less than full
    // between it and its clip: composited through its clip's coverage in one
    // pixman call, the same bytes as cutting its content by the coverage and
    // then compositing it.
    static bool composites_through_mask(const LayerOp& layer) {
        const bool plain = layer.mix == Mix::Normal &&
                           (layer.compose == Compose::SourceOver || layer.compose == Compose::DestinationOut);
        return plain && double(layer.opacity) >= double(0xff00) / double(0xffff);
    }

    // The coverage of the clip of the layer being popped, drawn by cairo
    // into an A8 image of the layer's size and place in scratch memory (to
    // be given back after the image is let go of); null when there is no
    // memory for it.
    pixman_image_t* clip_coverage(const Op& push_op) {
        cairo_surface_t* view = frames_.back().view;
        const int w = cairo_image_surface_get_width(view);
        const int h = cairo_image_surface_get_height(view);
        double dx = 0.0;
        double dy = 0.0;
        cairo_surface_get_device_offset(view, &dx, &dy);
        const PixelBox box{-static_cast<int>(dx), -static_cast<int>(dy), w - static_cast<int>(dx),
                           h - static_cast<int>(dy)};
        int stride = 0;
        unsigned char* coverage = borrow_coverage(at_of(push_op), push_op.path, push_op.rule, box, stride);
        if (coverage == nullptr) return nullptr;
        pixman_image_t* mask =
            pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<std::uint32_t*>(coverage), stride);
        if (mask == nullptr) scratch_.give_back();
        return mask;
    }

    // The layer's content times the coverage `mask` (what cairo's DEST_IN
    // paint of the coverage as a group gives); lets go of the mask and gives
    // its memory back.
    void cut_by(pixman_image_t* mask, const Frame& frame) {
        cairo_surface_t* view = frame.view;
        cairo_surface_flush(view);
        const int w = cairo_image_surface_get_width(view);
        const int h = cairo_image_surface_get_height(view);
        pixman_image_t* content =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, frame.pixels, cairo_image_surface_get_stride(view));
        if (content != nullptr) {
            pixman_image_composite32(PIXMAN_OP_IN_REVERSE, mask, nullptr, content, 0, 0, 0, 0, 0, 0, w, h);
            pixman_image_unref(content);
        } else if (!failure_) {
            failure_ = CAIRO_STATUS_NO_MEMORY;
        }
        cairo_surface_mark_dirty(view);
        pixman_image_unref(mask);
        scratch_.give_back();
    }

    // A multiply or screen layer composited by our own blend (the bytes
    // cairo would give), a plain one (drawn over or cut out) by the pixman
    // call cairo would make, through `clip_mask` when given (for a layer
    // that composites through it); false for any other layer.
    bool blend_directly(const LayerOp& layer, const Frame& frame, pixman_image_t* clip_mask = nullptr) {
        const bool plain = layer.mix == Mix::Normal &&
                           (layer.compose == Compose::SourceOver || layer.compose == Compose::DestinationOut);
        if (layer.mix != Mix::Multiply && layer.mix != Mix::Screen && !plain) return false;
        if (clip_mask != nullptr && !composites_through_mask(layer)) return false;
        cairo_surface_t* target = cairo_get_target(cr_);
        if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
            cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
            return false;
        }
        double tx = 0.0;
        double ty = 0.0;
        cairo_surface_get_device_offset(target, &tx, &ty);
        double fx = 0.0;
        double fy = 0.0;
        cairo_surface_get_device_offset(frame.view, &fx, &fy);
        // Device positions of the layer's and the target's first pixels.
        const int lx = -static_cast<int>(fx);
        const int ly = -static_cast<int>(fy);
        const int lw = cairo_image_surface_get_width(frame.view);
        const int lh = cairo_image_surface_get_height(frame.view);
        const int px = -static_cast<int>(tx);
        const int py = -static_cast<int>(ty);
        const int x0 = std::max(lx, px);
        const int y0 = std::max(ly, py);
        const int x1 = std::min(lx + lw, px + cairo_image_surface_get_width(target));
        const int y1 = std::min(ly + lh, py + cairo_image_surface_get_height(target));
        const float opacity = layer.opacity < 1.0f ? layer.opacity : 1.0f;
        if (x0 >= x1 || y0 >= y1 || !(opacity > 0.0f)) return true;
        cairo_surface_flush(target);
        const int stride = cairo_image_surface_get_stride(target) / 4;
        auto* to = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target));
        if (plain) {
            if (!composite_plainly(layer.compose, opacity, frame, target, x0 - lx, y0 - ly, x0 - px, y0 - py, x1 - x0,
                                   y1 - y0, clip_mask) &&
                !failure_) {
                failure_ = CAIRO_STATUS_NO_MEMORY;
            }
            cairo_surface_mark_dirty(target);
            return true;
        }
        // The opacity as cairo hands it to pixman: a 16-bit alpha cut to 8 bits.
        const std::uint32_t alpha = static_cast<std::uint32_t>(double(opacity) * 65535.0 + 0.5) >> 8;
        composite_blend(layer.mix, alpha, frame.pixels + std::ptrdiff_t(y0 - ly) * lw + (x0 - lx), lw,
                        to + std::ptrdiff_t(y0 - py) * stride + (x0 - px), stride, x1 - x0, y1 - y0);
        cairo_surface_mark_dirty(target);
        return true;
    }

    // The layer's pixels from (sx, sy) over or out of the target's from (dx,
    // dy), as cairo paints an image surface at a whole-pixel offset: one
    // pixman composite, the opacity a solid mask of its 16-bit alpha; an
    // opacity within 1/256 of full is a paint without mask, one within
    // 1/256 of none draws nothing. False when pixman cannot make its images.
    static bool composite_plainly(Compose compose, float opacity, const Frame& frame, cairo_surface_t* target, int sx,
                                  int sy, int dx, int dy, int width, int height, pixman_image_t* clip_mask) {
        const double alpha = double(opacity);
        if (alpha <= double(0x00ff) / double(0xffff)) return true;
        cairo_surface_t* view = frame.view;
        pixman_image_t* src = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, cairo_image_surface_get_width(view), cairo_image_surface_get_height(view),
            frame.pixels, cairo_image_surface_get_stride(view));
        pixman_image_t* dst = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target),
            reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target)),
            cairo_image_surface_get_stride(target));
        pixman_image_t* mask = nullptr;
        if (alpha < double(0xff00) / double(0xffff)) {
            const pixman_color_t solid{0, 0, 0, static_cast<std::uint16_t>(alpha * 65535.0 + 0.5)};
            mask = pixman_image_create_solid_fill(&solid);
        }
        const bool made = src != nullptr && dst != nullptr && (mask != nullptr || alpha >= double(0xff00) / double(0xffff));
        if (made) {
            // A clip's coverage stands for the mask only at full opacity (composites_through_mask).
            pixman_image_t* through = mask != nullptr ? mask : clip_mask;
            pixman_image_composite32(compose == Compose::DestinationOut ? PIXMAN_OP_OUT_REVERSE : PIXMAN_OP_OVER,
                                     src, through, dst, sx, sy, through == clip_mask ? sx : 0,
                                     through == clip_mask ? sy : 0, dx, dy, width, height);
        }
        if (mask != nullptr) pixman_image_unref(mask);
        if (dst != nullptr) pixman_image_unref(dst);
        if (src != nullptr) pixman_image_unref(src);
        return made;
    }

    const DisplayList& list_;
    const Prepared& prepared_;
    cairo_t* cr_;
    Rect area_;
    Scratch& scratch_;
    const FilterRunner& filter_runner_;
    std::vector<Frame> frames_;
    // The runs of a stroke's sub-paths drawn in the area.
    std::vector<StrokePiece> kept_;
    // The last coverage kept for a later op, in the scratch memory set aside.
    struct KeptCoverage {
        std::uint32_t fill = Prepared::kNoFill;
        PixelBox box;
        int stride = 0;
    };
    KeptCoverage kept_coverage_;
    cairo_status_t failure_ = CAIRO_STATUS_SUCCESS;
};

// The pixel word of the recording's first op when it covers all of `area`
// with an opaque colour (a page's background): then the tile starts as that
// colour rather than cleared and painted over.
std::optional<std::uint32_t> opaque_cover(const DisplayList& list, const Prepared& prepared, const Rect& area) {
    if (list.ops.empty()) return std::nullopt;
    const Op& op = list.ops.front();
    if (op.kind != OpKind::Fill || op.glyph_count > 0) return std::nullopt;
    const Rgba* c = std::get_if<Rgba>(&list.paints[op.paint]);
    if (c == nullptr || !(c->a >= 1.0f)) return std::nullopt;
    // A rectangle: a move, three or four lines on the axes, a close.
    const BezierPath& path = list.paths[op.path];
    if (path.size() < 4 || path.size() > 6 || prepared.path(op.path).empty()) return std::nullopt;
    Rect box = kNoArea;
    Point last{};
    std::size_t corners = 0;
    for (const PathEl& el : path) {
        if (el.kind == PathEl::Kind::ClosePath) continue;
        if (el.kind != PathEl::Kind::LineTo && !(el.kind == PathEl::Kind::MoveTo && corners == 0)) return std::nullopt;
        if (corners > 0 && el.p[0].x != last.x && el.p[0].y != last.y) return std::nullopt;
        last = el.p[0];
        box = box.union_pt(el.p[0]);
        ++corners;
    }
    const Point start = path.elements().front().p[0];
    if (corners < 4 || (last.x != start.x && last.y != start.y)) return std::nullopt;
    if (!(box.x0 <= area.x0 && box.y0 <= area.y0 && box.x1 >= area.x1 && box.y1 >= area.y1)) return std::nullopt;
    return native_word_of(*c);
}

// The bands of `band_rows` rows of a width × height target, the costliest
// to draw first by an estimate: the pixels of each op's bounds within the
// band (a layer's for its image) and a fixed amount for each op drawn.
std::vector<std::uint32_t> bands_by_cost(const DisplayList& list, std::uint32_t width, std::uint32_t height,
                                         std::uint32_t band_rows) {
    const std::uint32_t bands = (height + band_rows - 1) / band_rows;
    // What setting up an op costs, as the pixels it could have drawn meanwhile.
    constexpr double kPerOp = 2'000.0;
    std::vector<double> cost(bands, 0.0);
    for (const Op& op : list.ops) {
        if (op.kind == OpKind::Pop) continue;
        const Rect whole{0.0, 0.0, double(width), double(height)};
        // A layer that changes what it does not cover composites everywhere.
        const bool everywhere = op.kind == OpKind::Push && !layer_is_bounded(list.layers[op.detail]);
        const Rect r = everywhere ? whole : intersection(op.bounds, whole);
        if (!(r.x1 > r.x0) || !(r.y1 > r.y0)) continue;
        const auto first = static_cast<std::uint32_t>(r.y0 / band_rows);
        const auto last = std::min(bands - 1, static_cast<std::uint32_t>(r.y1 / band_rows));
        for (std::uint32_t b = first; b <= last; ++b) {
            const double rows = std::min(r.y1, double(b + 1) * band_rows) - std::max(r.y0, double(b) * band_rows);
            if (rows > 0.0) cost[b] += rows * (r.x1 - r.x0) + kPerOp;
        }
    }
    std::vector<std::uint32_t> order(bands);
    for (std::uint32_t b = 0; b < bands; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(), [&cost](std::uint32_t a, std::uint32_t b) { return cost[a] > cost[b]; });
    return order;
}

struct Tile {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Rows y0 to y1 of the target, cut into tiles.
std::vector<Tile> tiles_of_band(std::uint32_t width, std::uint32_t y0, std::uint32_t y1) {
    std::vector<Tile> tiles;
    for (std::uint32_t y = y0; y < y1; y += kTileSide) {
        for (std::uint32_t x = 0; x < width; x += kTileSide) {
            tiles.push_back({x, y, std::min(kTileSide, width - x), std::min(kTileSide, y1 - y)});
        }
    }
    return tiles;
}

std::optional<RasterError> draw_tile(const DisplayList& list, const Prepared& prepared, std::uint8_t* target,
                                     std::uint32_t target_width, const Tile& tile, Scratch& scratch,
                                     const FilterRunner& filter_runner, PixelOrder order) {
    const std::size_t stride = std::size_t{4} * target_width;
    std::uint8_t* base = target + std::size_t{tile.y0} * stride + std::size_t{4} * tile.x0;
    const Rect area{double(tile.x0), double(tile.y0), double(tile.x0 + tile.width), double(tile.y0 + tile.height)};
    const std::optional<std::uint32_t> cover = opaque_cover(list, prepared, area);
    for (std::uint32_t row = 0; row < tile.height; ++row) {
        if (cover) {
            auto* words = reinterpret_cast<std::uint32_t*>(base + row * stride);
            std::fill(words, words + tile.width, *cover);
        } else {
            std::memset(base + row * stride, 0, std::size_t{4} * tile.width);
        }
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(base, CAIRO_FORMAT_ARGB32, static_cast<int>(tile.width),
                                            static_cast<int>(tile.height), static_cast<int>(stride));
    cairo_surface_set_device_offset(surface, -double(tile.x0), -double(tile.y0));
    cairo_t* cr = cairo_create(surface);
    TileDrawer drawer(list, prepared, cr, area, scratch, filter_runner);
    drawer.run(cover ? 1 : 0);
    std::optional<RasterError> error;
    cairo_status_t status = drawer.failure();
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = RasterError{
            status == CAIRO_STATUS_NO_MEMORY ? RasterError::Kind::OutOfMemory : RasterError::Kind::Rasteriser,
            cairo_status_to_string(status)};
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);

    if (order == PixelOrder::Rgba) native_words_to_rgba(base, tile.width, tile.height, stride);
    return error;
}

}  // namespace

std::expected<void, RasterError> Resources::rasterise(const RenderContext& context, std::span<std::uint8_t> rgba) {
    return draw_recording(context, rgba, true, 0, nullptr);
}

std::vector<std::optional<RasterError>> Resources::rasterise_each(std::span<const RenderContext* const> contexts,
                                                                  std::span<Pixmap* const> targets,
                                                                  std::size_t workers, PixelOrder order) {
    const std::size_t count = std::min(contexts.size(), targets.size());
    std::vector<std::optional<RasterError>> errors(count);
    if (count == 0) return errors;
    // Each pixmap is sized (its pages first touched) by the job that draws it.
    const std::size_t jobs = std::min(count, workers + 1);
    if (scratch_.size() < jobs) scratch_.resize(jobs);
    // The largest first, so that no large one is left to the end while the
    // other jobs have nothing more to draw.
    std::vector<std::size_t> order_of_work(count);
    for (std::size_t i = 0; i < count; ++i) order_of_work[i] = i;
    const auto pixels_of = [&contexts](std::size_t i) { return std::size_t{contexts[i]->width()} * contexts[i]->height(); };
    std::stable_sort(order_of_work.begin(), order_of_work.end(),
                     [&](std::size_t a, std::size_t b) { return pixels_of(a) > pixels_of(b); });
    std::atomic<std::size_t> next{0};
    std::mutex glyph_lock;
    const std::function<void(std::size_t)> job = [&](std::size_t slot) {
        for (std::size_t taken = next++; taken < count; taken = next++) {
            const std::size_t i = order_of_work[taken];
            try {
                Pixmap& target = *targets[i];
                target.width = contexts[i]->width();
                target.height = contexts[i]->height();
                target.has_alpha = true;
                target.order = order;
                // Whatever the memory held is drawn over.
                target.pixels.resize(std::size_t{4} * target.width * target.height);
                if (auto done = draw_recording(*contexts[i], target.pixels, false, slot, &glyph_lock, order); !done)
                    errors[i] = done.error();
            } catch (const std::bad_alloc&) {
                errors[i] = RasterError{RasterError::Kind::OutOfMemory, "drawing a recording"};
            }
        }
    };
    if (jobs == 1)
        job(0);
    else
        pool_.run(jobs, workers, job);
    return errors;
}

std::expected<void, RasterError> Resources::draw_recording(const RenderContext& context, std::span<std::uint8_t> rgba,
                                                           bool pooled, std::size_t slot, std::mutex* glyph_lock,
                                                           PixelOrder order) {
    const std::uint32_t width = context.width();
    const std::uint32_t height = context.height();
    const std::size_t needed = std::size_t{4} * width * height;
    if (rgba.size() != needed) {
        return std::unexpected(RasterError{
            RasterError::Kind::BufferSize,
            fmt::format("{} bytes do not hold a {}×{} bitmap ({} bytes)", rgba.size(), width, height, needed)});
    }
    if (needed == 0) return {};
    if (reinterpret_cast<std::uintptr_t>(rgba.data()) % 4 != 0) {
        return std::unexpected(RasterError{RasterError::Kind::BufferAlignment, {}});
    }
    const DisplayList& list = context.display_list();

    std::optional<Prepared> made;
    try {
        made.emplace(list);
        Prepared& prepared = *made;
        const auto place_glyphs = [&](std::size_t count, const std::function<void(std::size_t)>& job) {
            if (!pooled || context.workers() == 0)
                for (std::size_t i = 0; i < count; ++i) job(i);
            else
                pool_.run(count, context.workers(), job);
        };
        if (glyph_lock != nullptr) {
            const std::lock_guard<std::mutex> lock(*glyph_lock);
            prepared.glyphs = glyph_masks_.place(list, place_glyphs);
        } else {
            prepared.glyphs = glyph_masks_.place(list, place_glyphs);
        }
        // The images in cairo's form, converted by the workers when there are
        // several, into memory of earlier conversions when there is some.
        std::vector<const Pixmap*> pixmaps;
        for (const Paint& paint : list.paints) {
            const ImagePaint* image = std::get_if<ImagePaint>(&paint);
            if (image == nullptr || !image->pixmap) continue;
            if (std::find(pixmaps.begin(), pixmaps.end(), image->pixmap.get()) == pixmaps.end())
                pixmaps.push_back(image->pixmap.get());
        }
        std::vector<std::optional<CairoImage>> converted(pixmaps.size());
        std::vector<std::vector<std::uint32_t>> storage(pixmaps.size());
        for (std::size_t i = 0; pooled && i < pixmaps.size() && !spare_words_.empty(); ++i) {
            storage[i] = std::move(spare_words_.back());
            spare_words_.pop_back();
        }
        std::atomic_flag short_of_memory = ATOMIC_FLAG_INIT;
        const std::function<void(std::size_t)> convert = [&](std::size_t i) {
            try {
                converted[i] = cairo_image_of(*pixmaps[i], std::move(storage[i]));
            } catch (const std::bad_alloc&) {
                short_of_memory.test_and_set();
            }
        };
        if (pooled && context.workers() > 0 && pixmaps.size() > 1)
            pool_.run(pixmaps.size(), context.workers(), convert);
        else
            for (std::size_t i = 0; i < pixmaps.size(); ++i) convert(i);
        if (short_of_memory.test()) throw std::bad_alloc();
        for (std::size_t i = 0; i < pixmaps.size(); ++i) {
            if (converted[i]) prepared.images.emplace(pixmaps[i], std::move(*converted[i]));
        }
    } catch (const std::bad_alloc&) {
        // Whatever the memory held is replaced, even by nothing.
        std::fill(rgba.begin(), rgba.end(), std::uint8_t{0});
        return std::unexpected(RasterError{RasterError::Kind::OutOfMemory, "preparing the drawing"});
    }
    Prepared& prepared = *made;

    // The target is cut into bands of kBandRows rows whatever the number of workers, and
    // each band is drawn the same way by whichever job takes it: cairo's rounding near the
    // edges of a surface depends on where those edges lie, so only bands that do not depend
    // on the worker count give the same bytes with any number of workers.
    //
    // A recording with filtered layers is drawn in bands of whole tiles: a
    // filter needs its content around the band too, which a band of a few
    // rows would draw many times over.
    const std::uint32_t band_rows = context.has_filters() ? kTileSide : kBandRows;
    const std::uint32_t bands = (height + band_rows - 1) / band_rows;
    // The calling thread draws bands too.
    const std::uint32_t jobs =
        !pooled || context.workers() == 0 ? 1 : std::min<std::uint32_t>(context.workers() + 1u, bands);
    // Filters run on the pool's threads when the bands do not.
    const FilterRunner serial_filters = [](std::size_t count, const std::function<void(std::size_t)>& job) {
        for (std::size_t i = 0; i < count; ++i) job(i);
    };
    const FilterRunner pooled_filters = [this, &context](std::size_t count,
                                                         const std::function<void(std::size_t)>& job) {
        pool_.run(count, context.filter_workers(), job);
    };
    const FilterRunner& filter_runner =
        pooled && jobs == 1 && context.filter_workers() > 0 ? pooled_filters : serial_filters;
    if (pooled && scratch_.size() < jobs) scratch_.resize(jobs);
    std::vector<std::optional<RasterError>> errors(jobs);
    // Each job takes the next band left when it is free (a job whose thread
    // is held up leaves its bands to the others), the costliest first, so
    // that the last ones taken are short.
    const std::vector<std::uint32_t> order_of_bands =
        jobs > 1 ? bands_by_cost(list, width, height, band_rows) : std::vector<std::uint32_t>{};
    std::atomic<std::size_t> next_band{0};
    const std::function<void(std::size_t)> job = [&](std::size_t index) {
        for (std::size_t taken = next_band++; taken < bands; taken = next_band++) {
            const std::size_t band = order_of_bands.empty() ? taken : order_of_bands[taken];
            const auto y0 = static_cast<std::uint32_t>(band * band_rows);
            const auto y1 = std::min<std::uint32_t>(height, y0 + band_rows);
            try {
                for (const Tile& tile : tiles_of_band(width, y0, y1)) {
                    if (std::optional<RasterError> error =
                            draw_tile(list, prepared, rgba.data(), width, tile, scratch_[pooled ? index : slot],
                                      filter_runner, order)) {
                        if (!errors[index]) errors[index] = std::move(error);
                    }
                }
            } catch (const std::bad_alloc&) {
                // The band is left transparent, whatever the memory held.
                std::memset(rgba.data() + std::size_t{4} * width * y0, 0, std::size_t{4} * width * (y1 - y0));
                errors[index] = RasterError{RasterError::Kind::OutOfMemory, "drawing a band"};
            }
        }
    };
    if (jobs == 1)
        job(0);
    else
        pool_.run(jobs, context.workers(), job);
    if (pooled) {
        // Kept for the next rasterisation's images, up to kKeptImageWords.
        constexpr std::size_t kKeptImageWords = std::size_t{64} << 20;
        std::size_t kept = 0;
        for (const std::vector<std::uint32_t>& words : spare_words_) kept += words.capacity();
        for (auto& [pixmap, image] : prepared.images) {
            if (kept + image.words.capacity() > kKeptImageWords) break;
            kept += image.words.capacity();
            spare_words_.push_back(std::move(image.words));
        }
    }
    for (std::optional<RasterError>& error : errors) {
        if (error) return std::unexpected(std::move(*error));
    }
    return {};
}

std::vector<cairo_path_data_t> cairo_path_of(const velmora_geom::BezierPath& path) {
    using velmora_geom::PathEl;
    using velmora_geom::Point;
    std::vector<cairo_path_data_t> out;
    out.reserve(path.size() * 3);
    auto header = [&out](cairo_path_data_type_t type, int length) {
        cairo_path_data_t d;
        d.header.type = type;
        d.header.length = length;
        out.push_back(d);
    };
    auto point = [&out](Point p) {
        cairo_path_data_t d;
        d.point.x = p.x;
        d.point.y = p.y;
        out.push_back(d);
    };
    Point current{};
    Point start{};
    bool open = false;
    for (const PathEl& el : path) {
        if (el.kind != PathEl::Kind::MoveTo && !open) {
            header(CAIRO_PATH_MOVE_TO, 2);
            point(current);
            open = true;
        }
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                header(CAIRO_PATH_MOVE_TO, 2);
                point(el.p[0]);
                current = start = el.p[0];
                open = true;
                break;
            case PathEl::Kind::LineTo:
                header(CAIRO_PATH_LINE_TO, 2);
                point(el.p[0]);
                current = el.p[0];
                break;
            case PathEl::Kind::QuadTo: {
                const Point c1 = current + (el.p[0] - current) * (2.0 / 3.0);
                const Point c2 = el.p[1] + (el.p[0] - el.p[1]) * (2.0 / 3.0);
                header(CAIRO_PATH_CURVE_TO, 4);
                point(c1);
                point(c2);
                point(el.p[1]);
                current = el.p[1];
                break;
            }
            case PathEl::Kind::CurveTo:
                header(CAIRO_PATH_CURVE_TO, 4);
                point(el.p[0]);
                point(el.p[1]);
                point(el.p[2]);
                current = el.p[2];
                break;
            case PathEl::Kind::ClosePath:
                header(CAIRO_PATH_CLOSE_PATH, 1);
                current = start;
                break;
        }
    }
    return out;
}

void append_path(cairo_t* cr, const std::vector<cairo_path_data_t>& data) {
    if (data.empty()) return;
    cairo_path_t path{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(data.data()), static_cast<int>(data.size())};
    cairo_append_path(cr, &path);
}

}  // namespace velmora_render::raster
