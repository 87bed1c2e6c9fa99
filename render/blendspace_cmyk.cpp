// Drawing a spread through the CMYK blend space (the region that holds
// transparency drawn as the cyan-magenta-yellow and the black plates,
// recombined per pixel and converted to the screen), the CMYK round trip of
// spreads that cannot take that path, and the proof and ink views of
// finished bitmaps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/blendspace.hpp"
#include "render/display_state.hpp"
#include "render/log.hpp"

namespace velmora_render {

namespace {

using velmora_doc::page::Spread;
using velmora_geom::Affine;
using velmora_geom::Rect;

// A device rectangle of whole pixels.
struct CmykRegion {
    // The far edges x1 and y1 are exclusive, so the width is x1 - x0 and {0, 0, 1, 1} is a single
    // pixel.
    long x0 = 0;
    long y0 = 0;
    long x1 = 0;
    long y1 = 0;
};

// Strict comparisons: rectangles that merely share an edge, such as x 0 to 10 and x 10 to 20, do
// not overlap.
bool cmyk_positive_overlap(const Rect& a, const Rect& b) {
    const Rect i = raster::intersection(a, b);
    return i.x1 > i.x0 && i.y1 > i.y0;
}

// NaN is turned into 0 before the clamp, which would let it through to lround. Halves round up:
// 0.5 gives 127.5 and so 128.
std::uint8_t cmyk_byte_of(float x) {
    return static_cast<std::uint8_t>(std::lround((std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f)) * 255.0f));
}

// The result points into the document and is valid only as long as that parent is; null when no
// parent has the id.
const Spread* cmyk_parent_by_id(const velmora_doc::Document& document, velmora_doc::ids::SpreadId id) {
    for (std::size_t i = 0; i < document.parents.size(); ++i) {
        if (document.parents[i]->id == id) return &*document.parents[i];
    }
    return nullptr;
}

// An id that no layer carries counts as not drawn. The printable flag matters only while printing.
bool cmyk_layer_drawn(const velmora_doc::Document& document, velmora_doc::ids::LayerId id, const RenderOptions& o) {
    return std::any_of(document.layers->begin(), document.layers->end(), [&](const velmora_doc::Layer& layer) {
        return layer.id == id && layer.visible && (!o.printing || layer.printable);
    });
}

}  // namespace

// Gives one of three answers that cmyk_region_of tells apart: no value when a parent item shown on
// a page is transparent, kNoArea when nothing is transparent, else the area to blend, in spread
// coordinates.
std::optional<Rect> blendspace::cmyk_blend_area(const velmora_doc::Document& document, const Spread& spread,
                                                const velmora_doc::edit::SpreadRef& ref, const RenderOptions& o) {
    if (!ref.is_parent()) {
        for (const velmora_doc::page::Page& page : spread.pages) {
            if (!page.show_parent_items || !page.parent) continue;
            const Spread* parent = cmyk_parent_by_id(document, *page.parent);
            if (parent == nullptr || parent->pages.empty()) continue;
            for (const base::Shared<velmora_doc::item::Item>& item : parent->items) {
                if (!cmyk_layer_drawn(document, item->layer, o)) continue;
                // The override list belongs to the page, so an item skipped here may still count
                // for another page with the same parent.
                if (std::find(page.overridden.begin(), page.overridden.end(), item->id) != page.overridden.end()) {
                    continue;
                }
                bool transparent = false;
                (void)blendspace::inspect_item(document, *item, o, 0, transparent);
                // Parent items are not measured here, so a single transparent one settles the
                // answer and the caller takes the whole surface.
                if (transparent) return std::nullopt;
            }
        }
    }
    const auto entries = Renderer::transparent_area(document, spread.items, o);
    Rect united = raster::kNoArea;
    for (const auto& [area, transparent] : entries) {
        if (transparent) united = united.union_with(area);
    }
    // Written as a negation so that a NaN edge also ends up as no area.
    if (!(united.x0 <= united.x1)) return raster::kNoArea;
    // Whatever overlaps the transparent area takes part in its blending.
    for (std::size_t pass_no = 0; pass_no < entries.size(); ++pass_no) {
        // Entries are tested against the area as it stood when the pass began, so a chain grows
        // pass by pass. With a transparent item at x 0 to 10 and opaque ones at 8 to 20 and 18 to
        // 30, all at one height, the area reaches 20, then 30, and the third pass changes nothing
        // and stops. Each pass that goes on takes in at least one new entry, so as many passes as
        // entries are enough.
        const Rect start = united;
        for (const auto& entry : entries) {
            if (cmyk_positive_overlap(entry.first, start)) united = united.union_with(entry.first);
        }
        if (united == start) break;
    }
    return united;
}

namespace {

// The device region of a spread that holds transparency (see draw_cmyk_spread).
CmykRegion cmyk_region_of(const velmora_doc::Document& document, const Spread& spread,
                          const velmora_doc::edit::SpreadRef& ref, const DrawPass& pass, long width, long height) {
    const std::optional<Rect> area = blendspace::cmyk_blend_area(document, spread, ref, *pass.options);
    if (!area) return {0, 0, width, height};
    const Rect& united = *area;
    // One pixel rather than an empty region: draw_cmyk_spread then still runs its plate passes and
    // sets blend_space_used.
    if (!(united.x0 <= united.x1)) return {0, 0, 1, 1};
    const Rect device = pass.xf.transform_rect_bbox(united);
    CmykRegion r;
    // Casting a non-finite or too large double to long is undefined, so the value is limited
    // first; 1e9 also fits a 32-bit long.
    const auto to_long = [](double v) {
        return std::isfinite(v) ? static_cast<long>(std::clamp(v, -1e9, 1e9)) : 0L;
    };
    // The box is rounded outwards and widened by one pixel: device x from 10.3 to 20.2 becomes 9
    // to 22.
    r.x0 = std::max(to_long(std::floor(device.x0)) - 1, 0L);
    r.y0 = std::max(to_long(std::floor(device.y0)) - 1, 0L);
    // The outer max keeps the region from turning inside out. For a box at x 500 to 600 on a
    // surface 400 wide, x0 is 499 and x1 would be 400; it becomes 499, an empty region.
    r.x1 = std::max(std::min(to_long(std::ceil(device.x1)) + 1, width), r.x0);
    r.y1 = std::max(std::min(to_long(std::ceil(device.y1)) + 1, height), r.y0);
    return r;
}

}  // namespace

// Draws the spread up to three times: once clipped to the outside of the region, then once for
// each of two plate pixmaps of the region's size. The plates are merged in place into the first
// one, which is painted back at the region's corner.
void Renderer::draw_cmyk_spread(raster::RenderContext& ctx, const DrawPass& pass,
                                const velmora_doc::edit::SpreadRef& ref) {
    const velmora_doc::Document& document = *pass.document;
    const Spread* spread = document.spread(ref);
    if (spread == nullptr) return;
    const RenderOptions& o = *pass.options;
    const long width = ctx.width();
    const long height = ctx.height();
    const CmykRegion r = cmyk_region_of(document, *spread, ref, pass, width, height);

    RenderOptions sub = o;
    sub.fill_background = false;
    sub.pages = false;
    sub.page_shadows = false;
    sub.blend_space_preview = false;
    DrawPass plain = pass;
    // The passes point at `sub` on this stack frame, so neither `plain` nor the `region` copied
    // from it may outlive this call.
    plain.options = &sub;
    // The transparent area lies off the surface, so plain drawing is enough and no plate of zero
    // size is made.
    if (r.x1 - r.x0 < 1 || r.y1 - r.y0 < 1) {
        draw_spread(ctx, plain, ref);
        return;
    }
    const bool whole = r.x0 == 0 && r.y0 == 0 && r.x1 == width && r.y1 == height;
    if (!whole) {
        // Outside the region the spread is drawn once, as usual.
        ctx.set_transform(Affine::identity());
        raster::Layer outside;
        velmora_geom::BezierPath clip;
        for (const Rect& box : {Rect{0.0, 0.0, double(width), double(height)},
                                Rect{double(r.x0), double(r.y0), double(r.x1), double(r.y1)}}) {
            clip.push(velmora_geom::PathEl::move_to({box.x0, box.y0}));
            clip.push(velmora_geom::PathEl::line_to({box.x1, box.y0}));
            clip.push(velmora_geom::PathEl::line_to({box.x1, box.y1}));
            clip.push(velmora_geom::PathEl::line_to({box.x0, box.y1}));
            clip.push(velmora_geom::PathEl::close_path());
        }
        outside.clip = std::move(clip);
        // Both boxes run in the same direction, so a non-zero rule would fill the inner one too.
        // With even-odd a point in the region is inside two boxes and is cut out.
        outside.clip_rule = raster::FillRule::EvenOdd;
        ctx.push_layer(outside);
        draw_spread(ctx, plain, ref);
        ctx.pop_layer();
    }

    DrawPass region = plain;
    // The shift acts after pass.xf, in device pixels, and brings the region's corner to pixel (0,
    // 0) of the plates.
    region.xf = Affine::translate({-double(r.x0), -double(r.y0)}) * pass.xf;
    if (const std::optional<Affine> back = pass.xf.inverse()) {
        // The clip is in spread coordinates, hence the way back through the inverse. A transform
        // without an inverse leaves the clip of the pass as it was.
        region.clip = back->transform_rect_bbox({double(r.x0), double(r.y0), double(r.x1), double(r.y1)});
    }
    // Without the clamp the cast would wrap: 65,536 would become 0.
    const auto w = static_cast<std::uint16_t>(std::clamp(r.x1 - r.x0, 0L, 65'535L));
    const auto h = static_cast<std::uint16_t>(std::clamp(r.y1 - r.y0, 0L, 65'535L));
    // Read after the outside pass, whose counts stay. The two plate passes count everything twice,
    // so their share is halved below: from 10, two passes of 6 items reach 22, and 10 + 12 / 2
    // leaves 16.
    const std::uint64_t items_before = items_drawn;
    const std::uint64_t glyphs_before = glyphs_drawn;
    // The three colour channels of this pixmap are read below as cyan, magenta and yellow; of the
    // black one only the first channel is read.
    std::optional<raster::Pixmap> cmy = cmyk_plate_pass(region, w, h, ref, 4);
    std::optional<raster::Pixmap> black = cmyk_plate_pass(region, w, h, ref, 3);
    blend_space_used = true;
    // Each plate pass leaves SEPARATION set to its own plate. The caller's values go back before
    // the return below, so a failed pass does not leave a plate selected.
    SEPARATION = {o.separations, o.plate};
    items_drawn = items_before + (items_drawn - items_before) / 2;
    glyphs_drawn = glyphs_before + (glyphs_drawn - glyphs_before) / 2;
    if (!cmy || !black) return;

    const std::shared_ptr<const blendspace::SrgbTable> table = blendspace::srgb_table();
    const std::size_t count = std::min(cmy->pixels.size(), black->pixels.size()) / 4;
    // Flat areas repeat one pixel: its conversion is kept for the next pixel that equals it.
    std::uint64_t last_key = ~std::uint64_t{0};
    std::array<std::uint8_t, 3> last_rgb{};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = cmy->pixels.data() + 4 * i;
        const std::uint8_t a = p[3];
        // Also keeps the divisions by alpha below away from zero.
        if (a == 0) continue;
        // Five bytes fill 40 bits, so the all-ones starting value equals no real key. Alpha is
        // part of the key because the kept colour is already multiplied by it.
        const std::uint64_t key = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
                                  std::uint64_t{a} << 24 | std::uint64_t{black->pixels[4 * i]} << 32;
        if (key == last_key) {
            std::memcpy(p, last_rgb.data(), 3);
            continue;
        }
        last_key = key;
        const float fa = float(a);
        // Channels are premultiplied and hold the light left by the ink: 64 at alpha 128 is 1 - 64
        // / 128 = 0.5 ink. Black is divided by the first plate's alpha, so both passes must cover
        // a pixel alike.
        const std::array<float, 4> inks{1.0f - float(p[0]) / fa, 1.0f - float(p[1]) / fa, 1.0f - float(p[2]) / fa,
                                        1.0f - float(black->pixels[4 * i]) / fa};
        std::array<float, 3> rgb{};
        // With rich_black, black ink alone skips the table and keeps the zeros of `rgb`, full
        // screen black.
        if (!(o.rich_black && inks[0] <= 0.001f && inks[1] <= 0.001f && inks[2] <= 0.001f && inks[3] >= 0.999f)) {
            rgb = blendspace::srgb_in(*table, inks);
        }
        for (std::size_t c = 0; c < 3; ++c) {
            const float x = std::isnan(rgb[c]) ? 0.0f : std::clamp(rgb[c], 0.0f, 1.0f);
            // Multiplied by alpha again: 0.5 at alpha 200 is stored as 100.
            p[c] = static_cast<std::uint8_t>(std::lround(x * fa));
        }
        std::memcpy(last_rgb.data(), p, 3);
    }
    ctx.set_transform(Affine::translate({double(r.x0), double(r.y0)}));
    // Nearest sampling and a whole-pixel shift put each plate pixel on exactly one surface pixel.
    // The pixmap is moved from here, so `cmy` must not be read afterwards.
    ctx.set_paint(raster::ImagePaint{std::make_shared<const raster::Pixmap>(std::move(*cmy)), raster::Extend::Pad,
                                     raster::ImageQuality::Nearest, 1.0f});
    ctx.set_paint_transform(Affine::identity());
    ctx.fill_rect({0.0, 0.0, double(w), double(h)});
    ctx.set_transform(Affine::identity());
}

// Renders into a context of its own with SEPARATION set before any drawing, and does not restore
// it; the caller does. A raster error is logged and gives no value.
std::optional<raster::Pixmap> Renderer::cmyk_plate_pass(const DrawPass& region, std::uint16_t width,
                                                        std::uint16_t height, const velmora_doc::edit::SpreadRef& ref,
                                                        std::uint8_t plate) {
    RenderOptions plates = *region.options;
    plates.separations = true;
    plates.plate = plate;
    SEPARATION = {true, plate};
    raster::RenderContext ctx(width, height, threads);
    DrawPass pass = region;
    pass.options = &plates;
    pass.threaded = threads != 0;
    draw_spread(ctx, pass, ref);
    ctx.flush();
    finish_effects();
    std::expected<raster::Pixmap, raster::RasterError> pixmap = ctx.rasterise_pixmap(resources_);
    if (!pixmap) {
        log::error(fmt::format("CMYK blend space: {}", pixmap.error().text()));
        return std::nullopt;
    }
    return std::move(*pixmap);
}

}  // namespace velmora_render

namespace velmora_render::blendspace {

std::array<std::uint8_t, 4> proof_pixel(const velmora_color::cms::ProofLut& lut, std::array<std::uint8_t, 4> rgba) {
    const std::uint32_t a = rgba[3];
    if (a == 0) return rgba;
    velmora_color::cms::Rgb3 straight{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Back to straight colour in whole bytes: 64 at alpha 128 is 127.5, rounded to 128. The
        // minimum catches a channel larger than its alpha.
        const double v = std::round(double(rgba[c]) * 255.0 / double(a));
        straight[c] = float(std::min(v, 255.0)) / 255.0f;
    }
    const velmora_color::cms::Rgb3 proofed = lut.apply(straight);
    std::array<std::uint8_t, 4> out = rgba;
    // Adding 127 makes the integer division round to nearest; alpha itself is kept.
    for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((cmyk_byte_of(proofed[c]) * a + 127) / 255);
    return out;
}

void proof_view(std::span<std::uint8_t> bitmap, const velmora_color::cms::ProofSetup& setup) {
    const std::shared_ptr<const velmora_color::cms::ProofLut> lut = velmora_color::cms::active()->proof_lut(setup);
    // Without a table the bitmap stays as drawn.
    if (!lut) return;
    for (std::size_t i = 0; i + 4 <= bitmap.size(); i += 4) {
        if (bitmap[i + 3] == 0) continue;
        const auto out = proof_pixel(*lut, {bitmap[i], bitmap[i + 1], bitmap[i + 2], bitmap[i + 3]});
        std::copy(out.begin(), out.end(), bitmap.begin() + std::ptrdiff_t(i));
    }
}

void separation_view(std::span<std::uint8_t> bitmap, bool show_plate, std::uint8_t plate, bool mark, float limit) {
    for (std::size_t i = 0; i + 4 <= bitmap.size(); i += 4) {
        std::uint8_t* p = bitmap.data() + i;
        // The uncovered share of the pixel is added to each channel, which lays the premultiplied
        // colour over white.
        const float t = 1.0f - float(p[3]) / 255.0f;
        const float r = std::min(float(p[0]) / 255.0f + t, 1.0f);
        const float g = std::min(float(p[1]) / 255.0f + t, 1.0f);
        const float b = std::min(float(p[2]) / 255.0f + t, 1.0f);
        const float k = 1.0f - std::max({r, g, b});
        std::array<float, 4> inks{0.0f, 0.0f, 0.0f, 1.0f};
        // Black takes the largest common share, the other inks the rest. For r 0.8, g 0.4, b 0.2,
        // k is 0.2 and the inks are 0, 0.5 and 0.75, in total 1.45. Near full black the division
        // by 1 - k is avoided and the preset black ink stands.
        if (k < 0.999f) inks = {(1.0f - r - k) / (1.0f - k), (1.0f - g - k) / (1.0f - k), (1.0f - b - k) / (1.0f - k), k};
        if (show_plate) {
            // Plate numbers above 3 show black. Full ink is drawn as 0, no ink as 255.
            const std::uint8_t v = cmyk_byte_of(1.0f - inks[std::min<std::uint8_t>(plate, 3)]);
            p[0] = p[1] = p[2] = v;
        } else {
            const auto truncated = [](float x) { return static_cast<std::uint8_t>(std::clamp(255.0f * x, 0.0f, 255.0f)); };
            p[0] = truncated(r);
            p[1] = truncated(g);
            p[2] = truncated(b);
        }
        // `limit` is on the scale where one full ink is 1.0. The inks were worked out before the
        // pixel was overwritten, so the mark also fits the plate view.
        if (mark && inks[0] + inks[1] + inks[2] + inks[3] > limit) {
            p[0] = 230;
            p[1] = 40;
            p[2] = 40;
        }
        p[3] = 255;
    }
}

// Goes before drawing, finish_colour_view after it. Proofing turns the preview off, which makes
// round_trip return at once, so colours are not converted twice.
void apply_colour_view(RenderOptions& options, const ColourView& view) {
    options.blend_space_preview = !view.proof_colors;
    options.separations = view.plate.has_value();
    options.plate = view.plate.value_or(0);
}

void finish_colour_view(std::span<std::uint8_t> bitmap, const ColourView& view) {
    // Proofing comes first, so the ink limit is measured on the proofed colours.
    if (view.proof_colors) proof_view(bitmap, view.proof_setup);
    if (!view.plate && view.ink_limit) separation_view(bitmap, false, 0, true, *view.ink_limit);
}

void round_trip(const velmora_doc::Document& document, std::span<const Placed> placed, const Affine& view,
                const RenderOptions& options, Rendered& bitmap, const std::optional<velmora_geom::PixelRect>& window) {
    if (placed.empty() || !options.blend_space_preview || options.separations ||
        document.settings->blend_space != velmora_doc::BlendSpace::Cmyk) {
        return;
    }
    std::shared_ptr<const velmora_color::cms::ProofLut> lut;
    for (const Placed& p : placed) {
        const Spread* spread = document.spread(p.spread);
        if (spread == nullptr) continue;
        Rect pages{0.0, 0.0, 0.0, 0.0};
        if (!spread->pages.empty()) {
            // Starts from the first page instead of 0, or pages that begin at x 100 would stretch
            // the box back to the origin.
            pages = {spread->pages.front().x, 0.0, spread->pages.front().x, 0.0};
            for (const velmora_doc::page::Page& page : spread->pages) {
                pages.x0 = std::min(pages.x0, page.x);
                pages.x1 = std::max(pages.x1, page.x + page.width);
                pages.y1 = std::max(pages.y1, page.height);
            }
        }
        const Rect device = (view * p.xf).transform_rect_bbox(pages);
        const auto edge = [](double v, std::uint32_t limit) {
            return std::isfinite(v) ? static_cast<std::uint32_t>(std::clamp(v, 0.0, double(limit))) : 0u;
        };
        // The pages' pixels in the whole bitmap, then in the part held.
        const auto ox = static_cast<std::uint32_t>(window ? std::max(window->x0, 0) : 0);
        const auto oy = static_cast<std::uint32_t>(window ? std::max(window->y0, 0) : 0);
        // Moves a whole-bitmap edge into the window and limits it to the side. With an origin of
        // 300 and a side of 100, 350 gives 50, 250 gives 0 and 450 gives 100.
        const auto edge_in = [&](double v, std::uint32_t origin, std::uint32_t side) {
            const double whole = std::isfinite(v) ? std::max(v, 0.0) : 0.0;
            return edge(whole - std::min(whole, double(origin)), side);
        };
        const std::uint32_t x0 = edge_in(std::floor(device.x0), ox, bitmap.width);
        const std::uint32_t y0 = edge_in(std::floor(device.y0), oy, bitmap.height);
        const std::uint32_t x1 = edge_in(std::ceil(device.x1), ox, bitmap.width);
        const std::uint32_t y1 = edge_in(std::ceil(device.y1), oy, bitmap.height);
        // A spread whose pages reach no pixel of the bitmap is not looked into: a canvas patch places every
        // spread of a long document and draws one or two.
        if (x0 >= x1 || y0 >= y1 || pipeline(document, p.spread, options) != 2) continue;
        // Fetched for the first spread that needs it and reused for the others.
        if (!lut) {
            velmora_color::cms::ProofSetup setup;  // the working CMYK space, relative colorimetric
            setup.intent = velmora_color::cms::Intent::RelativeColorimetric;
            setup.simulatePaper = false;
            lut = velmora_color::cms::active()->proof_lut(setup);
            if (!lut) return;
        }
        for (std::uint32_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = x0; x < x1; ++x) {
                const std::size_t i = (std::size_t{y} * bitmap.width + x) * 4;
                if (i + 4 > bitmap.pixels.size() || bitmap.pixels[i + 3] == 0) continue;
                std::uint8_t* px = bitmap.pixels.data() + i;
                const auto out = proof_pixel(*lut, {px[0], px[1], px[2], px[3]});
                std::copy(out.begin(), out.end(), px);
            }
        }
    }
}

}  // namespace velmora_render::blendspace
