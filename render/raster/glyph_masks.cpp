/*
 * Turns the glyph outlines of a display list into small coverage masks and keeps them between
 * calls, so that one outline under the same linear transform and subpixel offset is rasterised
 * once and then only moved by whole pixels. Placing a list runs in stages: look up every glyph and
 * note the missing masks, make those (possibly in parallel), store them in the map, hand them to
 * the waiting glyphs, then evict. The map, the age list and the byte count are touched only
 * outside the parallel jobs, each of which writes just its own slot. A glyph left with a null mask
 * is filled as a path instead.
 */
#include "render/raster/glyph_masks.hpp"

#include <cairo.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "render/raster/context.hpp"
#include "render/raster/coverage.hpp"

namespace velmora_render::raster {

namespace {

using velmora_geom::Affine;
using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;
using velmora_geom::Rect;

// Positions beyond this many device pixels are not placed by mask.
constexpr double kLargestMaskOffset = 1e9;

// The two zeros compare equal as doubles but differ in their bits, so without the addition equal
// coefficients could hash apart.
std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v + 0.0); }  // −0 as +0

// The box of the outline's points, control points included, under `xf`.
Rect mask_hull(const BezierPath& outline, const Affine& xf) {
    // A Bézier curve stays within the hull of its control points, so the box may be larger than
    // the ink but never cuts it.
    Rect box = kNoArea;
    for (const PathEl& el : outline) {
        const int points = el.kind == PathEl::Kind::CurveTo    ? 3
                           : el.kind == PathEl::Kind::QuadTo    ? 2
                           : el.kind == PathEl::Kind::ClosePath ? 0
                                                                : 1;
        for (int k = 0; k < points; ++k) box = box.union_pt(xf.apply(el.p[k]));
    }
    return box;
}

// The outline's coverage under `xf`, as a path fill draws it: non-zero rule,
// cairo's default anti-aliasing. An empty mask when the outline covers
// nothing; none when the mask cannot be made.
std::shared_ptr<GlyphMask> rasterise_mask(const BezierPath& outline, const Affine& xf) {
    auto mask = std::make_shared<GlyphMask>();
    const Rect box = mask_hull(outline, xf);
    // The negated comparisons also catch NaN, which fails every ordering test. The mask returned
    // here is empty but not null, so it is cached like any other rather than counted as a failure.
    if (!(box.x0 <= box.x1) || !(box.y0 <= box.y1)) return mask;
    const double x0 = std::floor(box.x0);
    const double y0 = std::floor(box.y0);
    const double x1 = std::ceil(box.x1);
    const double y1 = std::ceil(box.y1);
    // Checked before the casts below, so that width and height fit an int; an infinite or NaN
    // extent fails too. Null sends the glyph to the path fill.
    if (!(x1 - x0 <= 4 * kLargestMaskedGlyph) || !(y1 - y0 <= 4 * kLargestMaskedGlyph)) return nullptr;
    mask->x = static_cast<int>(x0);
    mask->y = static_cast<int>(y0);
    mask->width = static_cast<int>(x1 - x0);
    mask->height = static_cast<int>(y1 - y0);
    // Happens when the box is flat and lies on a pixel edge: a vertical line at x = 3 has floor
    // and ceil both 3. At x = 3.2 they are 3 and 4, and a mask one pixel wide is drawn.
    if (mask->width == 0 || mask->height == 0) {
        mask->width = mask->height = 0;
        return mask;
    }
    mask->stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, mask->width);
    // The surface draws straight into this buffer, so the vector must not be resized while the
    // surface is in use.
    mask->pixels.assign(std::size_t(mask->stride) * mask->height, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(mask->pixels.data(), CAIRO_FORMAT_A8, mask->width,
                                                                   mask->height, mask->stride);
    cairo_t* cr = cairo_create(surface);
    // Moves the box's corner into the mask's first pixel: a left edge at −2.3 gives x0 = −3 and
    // lands at 0.7. The −3 stays in the mask's x and is added back on placement.
    const Affine to_mask = Affine::translate({-x0, -y0}) * xf;
    Point current{};
    Point start{};
    bool open = false;
    for (const PathEl& el : outline) {
        // A segment may follow a close, or open the outline, without a move. It then starts at the
        // last subpath's start, or at the outline's origin; without this cairo would take a first
        // line as a mere move.
        if (el.kind != PathEl::Kind::MoveTo && el.kind != PathEl::Kind::ClosePath && !open) {
            const Point p = to_mask.apply(current);
            cairo_move_to(cr, p.x, p.y);
            open = true;
        }
        switch (el.kind) {
            case PathEl::Kind::MoveTo: {
                const Point p = to_mask.apply(el.p[0]);
                cairo_move_to(cr, p.x, p.y);
                current = start = el.p[0];
                open = true;
                break;
            }
            case PathEl::Kind::LineTo: {
                const Point p = to_mask.apply(el.p[0]);
                cairo_line_to(cr, p.x, p.y);
                current = el.p[0];
                break;
            }
            case PathEl::Kind::QuadTo: {
                // Raised to a cubic in outline units, as the path fill does.
                const Point c1 = to_mask.apply(current + (el.p[0] - current) * (2.0 / 3.0));
                const Point c2 = to_mask.apply(el.p[1] + (el.p[0] - el.p[1]) * (2.0 / 3.0));
                const Point p = to_mask.apply(el.p[1]);
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
                current = el.p[1];
                break;
            }
            case PathEl::Kind::CurveTo: {
                const Point c1 = to_mask.apply(el.p[0]);
                const Point c2 = to_mask.apply(el.p[1]);
                const Point p = to_mask.apply(el.p[2]);
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
                current = el.p[2];
                break;
            }
            case PathEl::Kind::ClosePath:
                if (open) cairo_close_path(cr);
                current = start;
                open = false;
                break;
        }
    }
    return fill_coverage(cr, surface, CAIRO_FILL_RULE_WINDING) ? mask : nullptr;
}

}  // namespace

// Whole-pixel positions are not part of the key, and the outline counts by address, so equal
// shapes at two addresses get separate masks. The last step folds the high bits into the low ones.
std::size_t GlyphMaskCache::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = std::bit_cast<std::uintptr_t>(k.outline) * 0x9E3779B97F4A7C15ull;
    for (double v : {k.a, k.b, k.c, k.d}) h = (h ^ bits_of(v)) * 0x100000001B3ull + (h >> 29);
    h ^= static_cast<std::uint64_t>(k.sub_x * kGlyphSubpixels + k.sub_y) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

std::vector<MaskPlacement> GlyphMaskCache::place(const DisplayList& list, const Parallel& parallel) {
    std::vector<MaskPlacement> out(list.glyphs.size());
    struct Missing {
        const BezierPath* outline;
        Affine xf;
        std::shared_ptr<GlyphMask> mask;
        Key key;
    };
    std::vector<Missing> missing;
    std::vector<std::pair<std::size_t, std::size_t>> waiting;  // (glyph, index into missing)
    const auto step = double(kGlyphSubpixels);
    try {
        for (std::size_t i = 0; i < list.glyphs.size(); ++i) {
            const PlacedGlyphOutline& glyph = list.glyphs[i];
            const auto& c = glyph.xf.c;
            // Negated so that a NaN position is skipped as well. The limit keeps the whole-pixel
            // position within an int.
            if (!glyph.outline || !(std::abs(c[4]) < kLargestMaskOffset) || !(std::abs(c[5]) < kLargestMaskOffset)) {
                continue;
            }
            // Rounds to the nearest subpixel step, then splits with a floor division so that the
            // remainder is never negative. With 4 steps a pixel, −0.3 gives qx = −1, ix = −1 and a
            // remainder of 3, that is −1 + 3/4 = −0.25.
            const auto qx = static_cast<std::int64_t>(std::floor(c[4] * step + 0.5));
            const auto qy = static_cast<std::int64_t>(std::floor(c[5] * step + 0.5));
            const std::int64_t ix = qx >= 0 ? qx / kGlyphSubpixels : -((-qx + kGlyphSubpixels - 1) / kGlyphSubpixels);
            const std::int64_t iy = qy >= 0 ? qy / kGlyphSubpixels : -((-qy + kGlyphSubpixels - 1) / kGlyphSubpixels);
            const Key key{glyph.outline.get(),
                          c[0],
                          c[1],
                          c[2],
                          c[3],
                          static_cast<int>(qx - ix * kGlyphSubpixels),
                          static_cast<int>(qy - iy * kGlyphSubpixels)};
            out[i].x = static_cast<int>(ix);
            out[i].y = static_cast<int>(iy);
            if (const auto found = map_.find(key); found != map_.end()) {
                Entry& entry = found->second;
                if (entry.mask) {
                    // Moves the entry to the recent end; splicing keeps its stored iterator valid.
                    ages_.splice(ages_.begin(), ages_, entry.age);
                    out[i].mask = entry.mask;
                    continue;
                }
                // The index may date from an earlier call whose mask was never made, so it counts
                // only if that slot holds this very key.
                if (entry.pending < missing.size() && missing[entry.pending].key == key) {
                    // Made in this rasterisation: placed once it is.
                    waiting.emplace_back(i, entry.pending);
                    continue;
                }
                ages_.erase(entry.age);  // left unmade: made again
                map_.erase(found);
            }
            ages_.push_front(key);
            map_.emplace(key, Entry{nullptr, glyph.outline, ages_.begin(), 0, missing.size()});
            const Affine at = Affine::from_coeffs(c[0], c[1], c[2], c[3], double(key.sub_x) / step,
                                                  double(key.sub_y) / step);
            waiting.emplace_back(i, missing.size());
            missing.push_back({glyph.outline.get(), at, nullptr, key});
        }
    } catch (const std::bad_alloc&) {
        // Whatever has no mask is filled as a path.
    }

    if (!missing.empty()) {
        // Memory failure is caught inside the job, so it costs one glyph its mask and does not
        // cross the runner.
        const std::function<void(std::size_t)> make = [&missing](std::size_t m) {
            try {
                missing[m].mask = rasterise_mask(*missing[m].outline, missing[m].xf);
            } catch (const std::bad_alloc&) {
                missing[m].mask = nullptr;
            }
        };
        if (parallel && missing.size() > 16)
            parallel(missing.size(), make);
        else
            for (std::size_t m = 0; m < missing.size(); ++m) make(m);
        for (Missing& made : missing) {
            const auto found = map_.find(made.key);
            if (found == map_.end()) continue;
            // Dropping the entry lets a later call try again.
            if (!made.mask) {
                ages_.erase(found->second.age);
                map_.erase(found);
                continue;
            }
            found->second.mask = made.mask;
            // Bytes are counted only once a mask exists, and the fixed overhead makes even empty
            // masks weigh on the budget.
            found->second.bytes = made.mask->pixels.size() + sizeof(GlyphMask) + sizeof(Entry) + 4 * sizeof(void*);
            bytes_ += found->second.bytes;
        }
        for (const auto& [glyph, m] : waiting) out[glyph].mask = missing[m].mask;
    }
    // The masks' own offsets folded into the placements.
    for (MaskPlacement& p : out) {
        if (!p.mask) continue;
        // A glyph at whole pixel 10 whose mask starts at −1 is drawn from 9.
        p.x += p.mask->x;
        p.y += p.mask->y;
    }
    // Runs after the placements hold their masks; shared ownership keeps those alive even if their
    // entries are evicted now.
    trim();
    return out;
}

// Evicts from the least recently used end until the budget is met. A key without an entry can
// remain when memory ran out between the two insertions, and is simply dropped.
void GlyphMaskCache::trim() {
    while (bytes_ > budget_ && !ages_.empty()) {
        const auto found = map_.find(ages_.back());
        ages_.pop_back();
        if (found == map_.end()) continue;
        bytes_ -= std::min(bytes_, found->second.bytes);
        map_.erase(found);
    }
}

}  // namespace velmora_render::raster
