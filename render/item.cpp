// Item drawing: culling, corner effects, the opacity and blend-mode layer,
// groups with their isolation and knockout, and an item's body (fill,
// content, form-field placeholder, stroke).
#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>

#include "base/utf8.hpp"
#include "doc/item/item.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/outline.hpp"
#include "geom/corners.hpp"
#include "render/display_state.hpp"
#include "render/fx.hpp"
#include "render/images/cache.hpp"
#include "images/images.hpp"
#include "render/images/placed.hpp"
#include "render/item_chunks.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"

namespace velmora_render {

namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::BezierPath;
using velmora_geom::Rect;

// Opacity at or above this counts as opaque.
constexpr float kOpaque = 0.999f;
// The least tint of "[Black]" that overprints when the document overprints black.
constexpr float kOverprintBlackTint = 0.999f;

raster::Layer opacity_layer(const Item& item) {
    raster::Layer layer;
    layer.mix = item.blend;
    layer.opacity = item.opacity;
    return layer;
}

// Stands in for overprinting: the ink darkens what lies below it instead of replacing it.
raster::Layer multiply_layer() {
    raster::Layer layer;
    layer.mix = raster::BlendMode::Multiply;
    return layer;
}

// A corner with a shape but no size does not count, so such an item keeps its plain path.
bool has_corner_effect(const velmora_geom::corners::CornerOptions& options) {
    return std::any_of(options.corners.begin(), options.corners.end(), [](const velmora_geom::corners::Corner& c) {
        return c.shape != velmora_geom::corners::CornerShape::none && c.size > 0.0;
    });
}

// At least one sub-path, and every one closed.
bool all_closed(const velmora_geom::path::PathData& path) {
    // The test for emptiness is needed because all_of answers true for an empty range.
    return !path.subpaths.empty() &&
           std::all_of(path.subpaths.begin(), path.subpaths.end(), [](const auto& s) { return s.closed; });
}

}  // namespace

// The matrix m built here leaves out pass.xf, which the drawing methods multiply in themselves.
// The page number matters for text alone, and there only when parent_item is set.
void Renderer::draw_item(raster::RenderContext& ctx, const DrawPass& pass, const Item& item, const Affine& parent,
                         bool parent_item, std::uint64_t page) {
    const RenderOptions& o = *pass.options;
    // These three tests come before the group branch, so a group that is hidden, skipped or
    // nonprinting takes its members with it.
    if (item.hidden) return;
    if (std::find(o.skip_items.begin(), o.skip_items.end(), item.id) != o.skip_items.end()) return;
    if (o.printing && item.nonprinting) return;
    const Affine m = parent * item.xf;
    // An empty group falls through and is drawn like any other item. A frame of another shape that
    // holds a group also goes on, to be clipped to its outline in draw_body.
    if (item.group() != nullptr && !item.group()->items.empty() && item.shape == velmora_doc::item::Shape::Group) {
        draw_group(ctx, pass, item, m, parent_item, page);  // groups are neither culled nor counted
        return;
    }

    // Culling: the outline's box grown by what the stroke, text overhang and
    // outer effects may reach.
    const bool fx = effects_on(*item.effects) && o.quality != DisplayQuality::Fast;
    // With fx false, as at Fast quality, neither the reach nor the drawing takes effects into
    // account; both must use the same flag or an effect could be culled while part of it shows.
    if (!reaches(item_reach(item, m, fx), pass.clip)) return;
    // A pass recorded on a worker brings its own counter, so that threads do not write the
    // renderer's member at the same time.
    ++(pass.items_drawn != nullptr ? *pass.items_drawn : items_drawn);

    // The outline with its corners applied serves the fill, the clip and the stroke; item.path
    // stays as it is and still decides whether the item is closed.
    const BezierPath outline = has_corner_effect(item.corners) ? velmora_geom::corners::apply(item.path, item.corners)
                                                               : item.path.to_bezpath();
    // The whole item goes into one layer that is then blended once. At opacity 0.5 the fill
    // therefore does not show through the inner half of the stroke, as it would if each were faded
    // on its own.
    const bool layer = item.opacity < kOpaque || item.blend != velmora_color::blend::BlendMode::Normal;
    if (layer) {
        ctx.set_transform(Affine::identity());
        ctx.push_layer(opacity_layer(item));
    }
    if (fx)
        draw_item_fx(ctx, pass, item, outline, m, parent_item, page);
    else
        draw_body(ctx, pass, item, outline, m, parent_item, page);
    if (layer) ctx.pop_layer();
}

namespace {

// The fewest items a part recorded on a worker holds.
constexpr std::size_t kItemsPerPart = 8;

// The item's drawing reads the document and writes the context alone: no
// text, graphic or effect (which go through the renderer's caches), in it or
// in any member.
bool draws_shapes_alone(const Item& item) {
    if (effects_on(*item.effects)) return false;
    // An empty frame passes. Text and graphics fail on the next lines, since they have no group; a
    // group passes when its members do, at whatever depth.
    if (std::holds_alternative<velmora_doc::item::Unassigned>(item.content)) return true;
    const velmora_doc::item::Group* members = item.group();
    return members != nullptr && std::all_of(members->items.begin(), members->items.end(),
                                             [](const base::Shared<Item>& m) { return draws_shapes_alone(*m); });
}

}  // namespace

// Long lists of plain shapes are cut into runs of neighbours, recorded on several threads, and
// appended in list order so that the stacking stays the same. Other lists are drawn one item after
// another.
void Renderer::draw_items(raster::RenderContext& ctx, const DrawPass& pass, std::span<const Item* const> items) {
    // With 3 workers, 40 items make min(4, 5) = 4 parts and 20 items make 2; 15 items make 1,
    // which is drawn serially. A pass with a counter of its own is a recorded part already and is
    // not split again.
    const std::size_t parts = pass.threaded && pass.items_drawn == nullptr
                                  ? std::min<std::size_t>(std::size_t{ctx.workers()} + 1, items.size() / kItemsPerPart)
                                  : 0;
    // A single text frame, graphic or effect in the list sends the whole list down the serial
    // path, because the renderer's caches are not to be reached from several threads here.
    if (parts >= 2 && std::all_of(items.begin(), items.end(), [](const Item* i) { return draws_shapes_alone(*i); })) {
        // The recording contexts are kept between calls. Checking the first is enough for the
        // size, since they are added with one size and dropped together.
        if (!part_contexts_.empty() &&
            (part_contexts_.front().width() != ctx.width() || part_contexts_.front().height() != ctx.height())) {
            part_contexts_.clear();
        }
        while (part_contexts_.size() < parts) part_contexts_.emplace_back(ctx.width(), ctx.height(), ctx.workers());
        // One counter a part; they reach items_drawn after success alone, so items drawn again by
        // the serial path are not counted twice.
        std::vector<std::uint64_t> drawn(parts, 0);
        std::atomic<bool> failed{false};
        // Each worker draws with the display state of this thread.
        const SeparationState separation = SEPARATION;
        const bool rich_black = RICH_BLACK;
        const std::function<void(std::size_t)> record = [&](std::size_t part) {
            // The thread's own display state is saved and put back below, even after an exception,
            // so that the part leaves no trace on a thread that goes on to other work.
            const SeparationState own_separation = SEPARATION;
            const bool own_rich_black = RICH_BLACK;
            SEPARATION = separation;
            RICH_BLACK = rich_black;
            try {
                raster::RenderContext& c = part_contexts_[part];
                // The context may still hold the recording of an earlier call.
                c.reset();
                DrawPass own = pass;
                own.items_drawn = &drawn[part];
                // The bounds of neighbouring parts meet without gap or overlap: 26 items in 3
                // parts give 0 to 8, 8 to 17 and 17 to 26. As parts is at most the item count
                // divided by 8, none gets fewer than 8.
                for (std::size_t k = part * items.size() / parts; k < (part + 1) * items.size() / parts; ++k)
                    draw_item(c, own, *items[k], Affine::identity(), false, 0);
            } catch (...) {
                // The exception stops here and leaves a flag; the serial path then draws the list
                // again and lets a repeated exception reach the caller.
                failed = true;
            }
            SEPARATION = own_separation;
            RICH_BLACK = own_rich_black;
        };
        // The record function refers to locals of this call, so run has to return after the last
        // part has ended, not before.
        resources_.run(parts, ctx.workers(), record);
        if (!failed) {
            for (std::size_t part = 0; part < parts; ++part) {
                // Nothing has been written to ctx before this point, which is what lets a failed
                // recording fall back to the loop below with a clean start.
                ctx.append(part_contexts_[part]);
                items_drawn += drawn[part];
            }
            return;
        }
    }
    for (const Item* item : items) draw_item(ctx, pass, *item, Affine::identity(), false, 0);
}

void Renderer::draw_group(raster::RenderContext& ctx, const DrawPass& pass, const Item& group, const Affine& m,
                          bool parent_item, std::uint64_t page) {
    // Knockout needs the layer even at full opacity: its erasing must stop at what the group
    // itself drew and not cut into the page below.
    const bool layer = group.opacity < kOpaque || group.blend != velmora_color::blend::BlendMode::Normal ||
                       group.isolate || group.knockout;
    if (layer) {
        ctx.set_transform(Affine::identity());
        ctx.push_layer(opacity_layer(group));
    }
    // The feather gets a layer of its own inside the opacity layer, so the mask fades the members
    // together and the group's opacity and blend mode apply to the faded result.
    const bool feather = group.effects->gradient_feather.on && pass.options->quality != DisplayQuality::Fast;
    if (feather) ctx.push_layer({});
    for (const base::Shared<Item>& member : group.shown_children()) {
        // A hidden member is not drawn, so it must not clear anything either.
        if (group.knockout && !member->hidden) {
            // The member clears what the members below it drew, where it lies.
            ctx.set_transform(pass.xf * m * member->xf);
            // DestinationOut removes what is already there in proportion to the alpha drawn. The
            // paint is opaque, so the member's shape is cleared fully, and its black colour never
            // shows.
            raster::Layer knockout;
            knockout.compose = raster::Compose::DestinationOut;
            ctx.push_layer(knockout);
            ctx.set_paint(raster::Rgba{0.0f, 0.0f, 0.0f, 1.0f});
            ctx.fill_path(member->path.to_bezpath());
            ctx.pop_layer();
        }
        // The member gets m without its own xf, which draw_item multiplies in.
        draw_item(ctx, pass, *member, m, parent_item, page);
    }
    if (feather) {
        // The mask has to come after the last member and before the pop, while the members still
        // lie alone in the feather layer.
        fx::gradient_feather_mask(ctx, pass, group, m);
        ctx.pop_layer();
    }
    if (layer) ctx.pop_layer();
}

// The order sets what covers what: the fill lies lowest, then the content clipped to the outline,
// then the form-field marks, and the stroke on top.
void Renderer::draw_body(raster::RenderContext& ctx, const DrawPass& pass, const Item& item, const BezierPath& outline,
                         const Affine& m, bool parent_item, std::uint64_t page) {
    const RenderOptions& o = *pass.options;
    const Affine to_device = pass.xf * m;

    if (item.fill->swatch != "[None]") {
        ctx.set_transform(to_device);
        // An ink overprints by its own flag, or as near-solid black when the document asks for it:
        // "[Black]" at tint 1.0 qualifies, at 0.5 it does not.
        const bool overprint =
            o.overprint_preview && (item.fill->overprint || (item.fill->swatch == "[Black]" && pass.doc.overprint_black &&
                                                            item.fill->tint >= kOverprintBlackTint));
        if (overprint) ctx.push_layer(multiply_layer());
        // An outline with an open sub-path is never filled.
        if (set_fill_paint(ctx, pass.doc, paint_of(*item.fill), outline.bounding_box()) && all_closed(item.path)) {
            ctx.fill_path(outline);
        }
        // The paint transform outlives the fill, so it is put back before the content and stroke
        // set paints of their own.
        ctx.set_paint_transform(Affine::identity());
        if (overprint) ctx.pop_layer();
    }

    if (const velmora_doc::item::Graphic* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content)) {
        // A copy, so that a media item can show its poster in place of the placed graphic without
        // touching the document.
        velmora_doc::item::Graphic shown = *graphic;
        if (item.media) {
            if (std::optional<velmora_doc::item::Graphic> poster = item.drawn_graphic(pass.doc.asset_pixels)) {
                shown = *poster;
            }
        }
        ctx.set_transform(to_device);
        raster::Layer frame;
        frame.clip = outline;
        ctx.push_layer(frame);
        const bool hides = !item.pdf_hidden_layers.empty();
        // The list reaches draw_graphic through this shared variable, as that method never sees
        // the item. It must be cleared afterwards, or the next placed PDF would be drawn with
        // these layers hidden.
        if (hides) HIDDEN_LAYERS = item.pdf_hidden_layers;
        draw_graphic(ctx, pass, shown, m);
        if (hides) HIDDEN_LAYERS.clear();
        ctx.pop_layer();
    } else if (const velmora_doc::item::Group* members = item.group()) {
        // A frame holding a group (a group itself is drawn by draw_group):
        // the members clipped to the frame, object states not consulted.
        ctx.set_transform(to_device);
        raster::Layer frame;
        frame.clip = outline;
        ctx.push_layer(frame);
        for (const base::Shared<Item>& member : members->items) draw_item(ctx, pass, *member, m, parent_item, page);
        ctx.pop_layer();
    } else if (const velmora_doc::item::TextFrame* text = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        // The page is part of the request for items drawn with parent_item, so one story can be
        // composed differently from page to page; other items share one composition without a
        // page.
        const std::shared_ptr<const ComposedStory> story =
            composed(pass, text->story, parent_item ? std::optional<std::uint64_t>(page) : std::nullopt);
        // Without a story the iterator is a default one that must not be compared; the test of
        // story in the next condition comes first for that reason.
        const auto frame = story ? std::find_if(story->frames.begin(), story->frames.end(),
                                                [&](const text::FrameText& f) { return f.item == item.id; })
                                 : std::vector<text::FrameText>::const_iterator{};
        if (story && frame != story->frames.end()) {
            if (!text->options.path) {
                // Frame text is drawn from the frame's text origin, which needs the document, and
                // draw_text receives a matrix without pass.xf. Path text instead follows the
                // outline and gets the full device matrix.
                const Affine f = pass.document != nullptr ? m * pass.document->text_local(item) : m;
                draw_text(ctx, pass, story, *frame, f);
            } else {
                draw_path_text(ctx, pass, *story, *frame, outline, *text->options.path, to_device);
            }
        }
    }

    if (item.form_field && !o.printing) {
        // An item without bounds yields an empty rectangle at the origin.
        const Rect r = item.path.bounds().value_or(Rect{});
        ctx.set_transform(to_device);
        ctx.set_paint(screen_color({80, 140, 255}, 40));
        ctx.fill_rect(r);
        raster::StrokeStyle line{0.75, raster::LineJoin::Round, raster::LineCap::Round, 4.0, {}, 0.0};
        ctx.set_paint(screen_color({60, 110, 220}, 200));
        ctx.stroke_path(
            BezierPath{velmora_geom::PathEl::move_to({r.x0, r.y0}), velmora_geom::PathEl::line_to({r.x1, r.y0}),
                       velmora_geom::PathEl::line_to({r.x1, r.y1}), velmora_geom::PathEl::line_to({r.x0, r.y1}),
                       velmora_geom::PathEl::close_path()},
            line);
        const auto& field = **item.form_field;
        // An empty value and "Off" both mean unchecked; whatever else the value says, the mark is
        // drawn.
        if (field.kind == velmora_doc::item::FieldKind::CheckBox && !field.value.empty() && field.value != "Off") {
            const double w = r.width();
            const double h = r.height();
            // The mark's width is 12% of the shorter side but at least 0.8: a 10 by 10 box gets
            // 1.2, and a 5 by 5 box gets 0.8 instead of 0.6.
            raster::StrokeStyle mark{
                std::max(0.12 * std::min(w, h), 0.8), raster::LineJoin::Round, raster::LineCap::Round, 4.0, {}, 0.0};
            ctx.set_paint(screen_color({0, 0, 0}, 255));
            ctx.stroke_path(BezierPath{velmora_geom::PathEl::move_to({r.x0 + 0.22 * w, r.y0 + 0.48 * h}),
                                       velmora_geom::PathEl::line_to({r.x0 + 0.42 * w, r.y0 + 0.72 * h}),
                                       velmora_geom::PathEl::line_to({r.x0 + 0.78 * w, r.y0 + 0.24 * h})},
                            mark);
        }
    }

    const velmora_doc::item::Stroke& stroke = *item.stroke;
    if (stroke.swatch != "[None]" && !(stroke.weight <= 0.0)) {
        const bool overprint =
            o.overprint_preview && (stroke.overprint || (stroke.swatch == "[Black]" && pass.doc.overprint_black &&
                                                         stroke.tint >= kOverprintBlackTint));
        // The stroke has a layer apart from the fill's, so it also multiplies with the item's own
        // fill and content beneath it.
        if (overprint) {
            ctx.set_transform(to_device);
            ctx.push_layer(multiply_layer());
        }
        draw_stroke(ctx, pass, item, outline, m);
        if (overprint) ctx.pop_layer();
    }
}

namespace {

// The label of a bad graphic's box: this many device pixels high, inset by
// a third of that from the box's top-left corner.
constexpr double kBadGraphicLabelPixels = 11.0;

// The file's name in the box's top-left corner, at a size the view keeps
// readable, with as many of its characters as fit in the box's width.
void draw_bad_graphic_name(raster::RenderContext& ctx, double scale, const Rect& area, std::string_view name) {
    const velmora_fonts::fontdb::FacePtr& face = velmora_fonts::fontdb::last_resort_face();
    if (!face || name.empty() || !(scale > 0.0)) return;
    // Dividing by the scale keeps the label 11 device pixels high at any zoom: at scale 2 the size
    // is 5.5 units. The test above has ruled out a scale of zero.
    const double size = kBadGraphicLabelPixels / scale;
    const double inset = size / 3.0;
    // The box must hold one size plus an inset on either side, about 18.3 units at scale 1; a
    // smaller one gets no name.
    if (area.width() < 2.0 * inset + size || area.height() < 2.0 * inset + size) return;
    const double units = size / face->units_per_em;
    const double right = area.x1 - inset;
    const double baseline = area.y0 + inset + face->ascent * units;
    BezierPath label;
    double x = area.x0 + inset;
    // The loop has no step of its own: decode moves `at` past the character it reads.
    for (std::size_t at = 0; at < name.size();) {
        const std::uint32_t glyph = face->glyph_for(base::utf8::decode(name, at));
        const double advance = face->advance(glyph) * units;
        // The name is cut before the first character that would cross the right inset.
        if (x + advance > right) break;
        label.extend(velmora_fonts::fontdb::font_outline(*face, glyph)
                         .transformed(Affine::translate({x, baseline}) * Affine::scale(units, units)));
        x += advance;
    }
    ctx.set_paint(screen_color({120, 30, 30}, 255));
    ctx.fill_path(label);
}

// A placed file that cannot be drawn: a pale box, crossed and outlined in
// red, with the file's name.
void draw_bad_graphic(raster::RenderContext& ctx, const Affine& to_device, const Rect& area, std::string_view name) {
    ctx.set_transform(to_device);
    ctx.set_paint(screen_color({236, 236, 236}, 255));
    ctx.fill_rect(area);
    // The root of the determinant is the mean scale of both axes: factors 2 and 8 give 4, and a
    // line of 1.5 / 4 = 0.375 units, which is 1.5 device pixels. A collapsed matrix falls back to
    // a width of 1.
    const double scale = std::sqrt(std::abs(to_device.determinant()));
    const double width = scale > 0.0 ? 1.5 / scale : 1.0;
    const raster::StrokeStyle line{width, raster::LineJoin::Miter, raster::LineCap::Butt, 4.0, {}, 0.0};
    ctx.set_paint(screen_color({200, 40, 40}, 255));
    ctx.stroke_path(BezierPath{velmora_geom::PathEl::move_to({area.x0, area.y0}),
                               velmora_geom::PathEl::line_to({area.x1, area.y0}),
                               velmora_geom::PathEl::line_to({area.x1, area.y1}),
                               velmora_geom::PathEl::line_to({area.x0, area.y1}), velmora_geom::PathEl::close_path(),
                               velmora_geom::PathEl::move_to({area.x0, area.y0}),
                               velmora_geom::PathEl::line_to({area.x1, area.y1}),
                               velmora_geom::PathEl::move_to({area.x1, area.y0}),
                               velmora_geom::PathEl::line_to({area.x0, area.y1})},
                    line);
    draw_bad_graphic_name(ctx, scale, area, name);
}

}  // namespace

void Renderer::draw_graphic(raster::RenderContext& ctx, const DrawPass& pass, const velmora_doc::item::Graphic& graphic,
                            const Affine& m) {
    if (pass.document == nullptr) return;
    const base::Shared<velmora_doc::Asset>* found = pass.document->assets.find(graphic.asset);
    if (found == nullptr) return;
    const velmora_doc::Asset& asset = **found;
    const Affine to_device = pass.xf * m * graphic.xf;
    const double w = graphic.size[0];
    const double h = graphic.size[1];
    const Rect area{0.0, 0.0, w, h};

    // Media is recognised before the test for missing bytes, so a media file without bytes shows
    // the triangle and not the red box.
    if (asset.mime.starts_with("video/") || asset.mime.starts_with("audio/")) {
        // A media placeholder: a dark rectangle with a light play triangle.
        ctx.set_transform(to_device);
        ctx.set_paint(screen_color({48, 48, 52}, 255));
        ctx.fill_rect(area);
        const double cx = w / 2.0;
        const double cy = h / 2.0;
        const double s = 0.18 * std::min(w, h);
        ctx.set_paint(screen_color({235, 235, 235}, 255));
        ctx.fill_path(BezierPath{velmora_geom::PathEl::move_to({cx - 0.6 * s, cy - s}),
                                 velmora_geom::PathEl::line_to({cx + s, cy}),
                                 velmora_geom::PathEl::line_to({cx - 0.6 * s, cy + s}),
                                 velmora_geom::PathEl::close_path()});
        return;
    }
    // A linked file that is missing: the frame shows the box of a graphic that
    // can't be drawn, with the file's name, until it is relinked.
    if (asset.bytes->empty()) {
        // The box is a help on screen and is left out of print. An asset without a name is
        // labelled with its link.
        if (!pass.options->printing)
            draw_bad_graphic(ctx, to_device, area, asset.name.empty() ? asset.link.value_or("") : asset.name);
        return;
    }
    const DisplayQuality quality = pass.options->quality;
    // The grey box that stands for the graphic.
    const auto placeholder = [&] {
        ctx.set_transform(to_device);
        ctx.set_paint(screen_color({178, 178, 178}, 255));
        ctx.fill_rect(area);
    };
    // Fast quality returns before anything is decoded, but after the missing-file test, so missing
    // files stand out there too.
    if (quality == DisplayQuality::Fast) {
        placeholder();
        return;
    }

    // Device pixels per graphic unit; "typical" never asks for more than one.
    double scale = std::sqrt(std::abs(to_device.determinant()));
    // At three times the size, Typical still asks for the detail of scale 1 and lets the pixels be
    // stretched.
    if (quality == DisplayQuality::Typical && scale >= 1.0) scale = 1.0;
    const velmora_doc::Bytes& bytes = asset.bytes;
    const bool pdf = bytes->size() >= 4 && std::equal(bytes->begin(), bytes->begin() + 4, "%PDF");
    // The copy with hidden layers is a different buffer and so has cache entries of its own. The
    // placed bytes go along to mip so that a failure of the copy can be noted under the placed
    // file.
    const velmora_doc::Bytes source = !HIDDEN_LAYERS.empty() && pdf ? layered(bytes, HIDDEN_LAYERS) : bytes;
    const bool svg = velmora_images::is_svg(std::span<const std::uint8_t>(*bytes));
    // For SVG the longer side decides: 200 units at scale 1.5 want 300 * 1.2 = 360 pixels, so the
    // 512-pixel side is drawn.
    images::SharedPixmap pixmap = svg ? images::svg_pixmap(source, images::svg_side_for(std::max(w, h), scale))
                                      : images::mip(source, asset.page, w, scale, &bytes);
    // No pixmap can mean a remembered failure or an SVG still being drawn; the failure test tells
    // them apart. SVG failures are kept under page 0 whatever page the asset names.
    if (!pixmap) {
        if (!pass.options->printing && images::failed(source, svg ? 0 : asset.page)) {
            // A PDF file's pages fail each on their own: the name says which.
            draw_bad_graphic(ctx, to_device, area,
                             pdf ? asset.name + ", page " + std::to_string(asset.page + 1) : asset.name);
        } else if (svg && !pass.options->printing) {
            // The helper draws it in the background for the canvas, at no size yet.
            placeholder();
        }
        return;
    }
    // With layers hidden the pixmap comes from the copy and proves nothing about the placed file,
    // so the note stays.
    if (pdf && HIDDEN_LAYERS.empty()) images::drawn_as_placed(bytes, asset.page);
    if (SEPARATION.on) {
        pixmap = images::plate_pixmap(pixmap, SEPARATION.plate);
        if (!pixmap) return;
    }
    // Maps image pixels to graphic units: 200 units over a 400-pixel level give 0.5, over a
    // 100-pixel level 2, so the chosen level changes the sharpness and not the size. This must be
    // worked out before the next step moves the pixmap away.
    const double sx = (w == 0.0 ? 1.0 : w) / double(pixmap->width);
    const double sy = (h == 0.0 ? 1.0 : h) / double(pixmap->height);
    ctx.set_paint(raster::ImagePaint{std::move(pixmap), raster::Extend::Pad, raster::ImageQuality::Bilinear, 1.0f});
    ctx.set_paint_transform(Affine::scale(sx, sy));
    ctx.set_transform(to_device);
    ctx.fill_rect(area);
    // Left in place, the image's scale would distort the next paint that has a transform.
    ctx.set_paint_transform(Affine::identity());
}

// A lookup in the renderer's own map stands before the shared cache, so frames of one story and
// page draw from the same composition. No page and page 0 are different keys.
std::shared_ptr<const ComposedStory> Renderer::composed(const DrawPass& pass, velmora_doc::ids::StoryId story,
                                                        std::optional<std::uint64_t> page) {
    const auto key = std::make_pair(story, page);
    if (const auto found = stories_.find(key); found != stories_.end()) return found->second;
    // This empty answer is not stored, so a later pass that has a cache and a document can still
    // fill the key.
    if (pass.cache == nullptr || pass.document == nullptr) return nullptr;
    std::shared_ptr<const ComposedStory> got = pass.cache->get(*pass.document, story, page);
    stories_.emplace(key, got);
    return got;
}

}  // namespace velmora_render
