// The layers of a replay: each layer drawn into an image of its own and
// composited onto what lies below when it is popped, through its clip's
// coverage, by our own blends where they give cairo's bytes, else by cairo.
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/raster/blend.hpp"
#include "render/raster/cairo_path.hpp"
#include "render/raster/filters.hpp"
#include "render/raster/replay_drawer.hpp"

namespace velmora_render::raster::replay {

namespace {

bool mixes_by_hue_saturation_or_luminosity(BlendMode mix) {
    return mix == BlendMode::Hue || mix == BlendMode::Saturation || mix == BlendMode::Color || mix == BlendMode::Luminosity;
}

cairo_operator_t cairo_operator_of(const LayerOp& layer) {
    switch (layer.mix) {
        case BlendMode::Normal:
            break;
        case BlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen:
            return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken:
            return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::ColorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case BlendMode::ColorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case BlendMode::HardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::SoftLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::Difference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case BlendMode::Exclusion:
            return CAIRO_OPERATOR_EXCLUSION;
        case BlendMode::Hue:
            return CAIRO_OPERATOR_HSL_HUE;
        case BlendMode::Saturation:
            return CAIRO_OPERATOR_HSL_SATURATION;
        case BlendMode::Color:
            return CAIRO_OPERATOR_HSL_COLOR;
        case BlendMode::Luminosity:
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

}  // namespace

bool layer_is_bounded(const LayerOp& layer) { return layer.mix != BlendMode::Normal || bounded_by_source(layer.compose); }

// A layer that cuts out by one opaque fill, at full opacity: the fill's
// coverage drawn by cairo into an alpha image of the layer's box and
// cut out of the surface in one pixman call. The same bytes as the
// layer: filled with an opaque colour, its alpha is that coverage, and
// cutting out reads nothing else. False (nothing drawn) for any other
// layer.
bool TileDrawer::cut_out_by_coverage(const Op& push_op) {
    const LayerOp& layer = list_.layers[push_op.detail];
    if (layer.mix != BlendMode::Normal || layer.compose != Compose::DestinationOut || layer.filter ||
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
void TileDrawer::push(const Op& op, bool bounded) {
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

void TileDrawer::pop(const Op& push_op) {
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

// A layer drawn over or cut out, no filter or opacity less than full
// between it and its clip: composited through its clip's coverage in one
// pixman call, the same bytes as cutting its content by the coverage and
// then compositing it.
bool TileDrawer::composites_through_mask(const LayerOp& layer) {
    const bool plain = layer.mix == BlendMode::Normal &&
                       (layer.compose == Compose::SourceOver || layer.compose == Compose::DestinationOut);
    return plain && double(layer.opacity) >= double(0xff00) / double(0xffff);
}

// The coverage of the clip of the layer being popped, drawn by cairo
// into an A8 image of the layer's size and place in scratch memory (to
// be given back after the image is let go of); null when there is no
// memory for it.
pixman_image_t* TileDrawer::clip_coverage(const Op& push_op) {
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
void TileDrawer::cut_by(pixman_image_t* mask, const Frame& frame) {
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
bool TileDrawer::blend_directly(const LayerOp& layer, const Frame& frame, pixman_image_t* clip_mask) {
    const bool plain = layer.mix == BlendMode::Normal &&
                       (layer.compose == Compose::SourceOver || layer.compose == Compose::DestinationOut);
    if (layer.mix != BlendMode::Multiply && layer.mix != BlendMode::Screen && !plain) return false;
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
bool TileDrawer::composite_plainly(Compose compose, float opacity, const Frame& frame, cairo_surface_t* target, int sx,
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

}  // namespace velmora_render::raster::replay
