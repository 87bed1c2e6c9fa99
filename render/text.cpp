// Text drawing: decorations, tables, markers, glyph runs with their bars,
// greeked lines, nested stories and anchored objects of one composed frame.
#include "render/text.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "compose/view/path_text.hpp"
#include "doc/story/anchored.hpp"
#include "geom/shapes.hpp"
#include "render/display_state.hpp"
#include "render/images/cache.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"

namespace velmora_render {

namespace {

using velmora_geom::Affine;
using velmora_geom::Rect;

// Below this a frame transform cannot be drawn through.
constexpr double kDegenerate = 1e-12;
constexpr double kMiterLimit = 4.0;
// The least tint of "[Black]" that overprints.
constexpr float kTextOverprintTint = 0.999f;
// Greeked lines: document grey k = 0.35 at half opacity.
constexpr float kGreekGray = 0.35f;
constexpr float kGreekAlpha = 0.5f;
// Table cells, nested stories and anchored text may hold text of their own;
// no composition nests deeper than this.
constexpr int kMaxTextDepth = 32;

// An empty result makes the callers here leave the bar, decoration, cell fill or grid line
// unpainted; no substitute colour is used.
std::optional<velmora_color::Color> resolve_swatch(const DocView& doc, std::string_view name, float tint) {
    return doc.resolve(name, tint);
}

// Touching edges do not count: x from 10 to 20 misses a view from 0 to 10. A rectangle of zero
// width strictly inside the view does count, and a NaN coordinate makes the test false.
bool strictly_overlaps(const Rect& a, const Rect& v) { return a.x0 < v.x1 && a.y0 < v.y1 && v.x0 < a.x1 && v.y0 < a.y1; }

// The rectangles go through whatever transform the context has, so callers set the frame's
// transform first. The context's paint is left as that of the last bar filled.
void fill_bars(raster::RenderContext& ctx, const DocView& doc, const std::vector<text::Bar>& bars) {
    for (const text::Bar& bar : bars) {
        if (const auto c = resolve_swatch(doc, bar.swatch, bar.tint)) {
            ctx.set_paint(color_of(*c, 1.0f));
            ctx.fill_rect(bar.rect);
        }
    }
}

// The solid style is the fallback, also for a dashed kind with an empty pattern. Its square caps
// run half the weight past each end, so that lines meeting at a grid corner fill it.
raster::StrokeStyle table_stroke(const velmora_compose::table::StrokeSeg& seg) {
    using velmora_doc::item::StrokeType;
    raster::StrokeStyle style{seg.weight, raster::LineJoin::Round, raster::LineCap::Square, kMiterLimit, {}, 0.0};
    if (const auto* dashed = seg.kind.get_if<StrokeType::Dashed>(); dashed != nullptr && !dashed->pattern.empty()) {
        // Square caps would lengthen each dash by the weight and eat into the gaps, so dashes end
        // flat.
        style.cap = raster::LineCap::Butt;
        style.dashes = dashed->pattern;
    } else if (seg.kind.get_if<StrokeType::Dotted>() != nullptr) {
        style.cap = raster::LineCap::Round;
        // A dash of no length with round caps paints a dot as wide as the line. At weight 1.5 the
        // dots are 1.5 across and start 3 apart, leaving a gap of one dot.
        style.dashes = {0.0, 2.0 * seg.weight};
    }
    return style;
}

// What step of the line selection needs of a line with glyphs.
struct LineBox {
    double xmin = 0.0;
    double xmax = 0.0;
    // Margin the callers add on all four sides for ink that reaches past the metrics; line_box
    // sets it to the ascent, at least 1.
    double m = 1.0;
    double top = 0.0;
    double bottom = 0.0;
};

// The line must have at least one glyph, since front() is read unchecked; both callers skip empty
// lines first. With baseline 100, ascent 10 and descent 3 the box runs from 90 to 103 with a
// margin of 10, so callers work with 80 to 113.
LineBox line_box(const text::Line& line) {
    LineBox b;
    b.xmin = line.glyphs.front().x;
    b.xmax = line.text_end_x;
    // Glyphs need not stand in order of x, so both edges are searched over the whole line.
    for (const auto& g : line.glyphs) {
        b.xmin = std::min(b.xmin, g.x);
        // A negative advance counts as zero, which keeps the right edge from falling left of the
        // glyph's own origin.
        b.xmax = std::max(b.xmax, g.x + std::max(g.advance, 0.0));
    }
    b.m = std::max(line.ascent, 1.0);
    b.top = line.baseline - line.ascent;
    b.bottom = line.baseline + std::max(line.descent, 0.0);
    // A drop cap hangs below its line's baseline. Without this the line would be culled while only
    // the lower part of the initial is in view.
    if (line.drop_cap && line.drop_cap->rect.y1 > b.bottom) b.bottom = line.drop_cap->rect.y1;
    return b;
}

}  // namespace

namespace text {

TextPaint TextPaint::of(const DocView& doc, std::string_view swatch, float tint) {
    if (const velmora_color::swatch::Swatch* s = doc.swatch(swatch)) {
        if (std::holds_alternative<velmora_color::swatch::SwatchValue::Gradient>(s->value.value)) {
            // Only the name and tint are kept, because the gradient's geometry depends on the box
            // that is known when the text is painted.
            return {Gradient{std::string(swatch), tint}};
        }
    }
    if (const auto c = resolve_swatch(doc, swatch, tint)) return {color_of(*c, 1.0f)};
    return {};
}

namespace {

// Paints glyph outlines as paint_glyphs does, asking `path` for their union
// only where it is drawn.
void paint_outlines(raster::RenderContext& ctx, const DocView& doc, const Rect& box,
                    const std::function<const velmora_geom::BezierPath&()>& path, const std::optional<TextFill>& fill,
                    const std::optional<TextPaint>& stroke, double stroke_width, bool stroke_behind,
                    std::span<const raster::GlyphOutline> glyphs) {
    // Returns whether there is anything to paint with, so the draw calls are skipped for an empty
    // paint or a gradient that set_fill_paint could not set up.
    const auto set = [&](const TextPaint& p) {
        if (const auto* solid = std::get_if<raster::Rgba>(&p.paint)) {
            ctx.set_paint(*solid);
            return true;
        }
        if (const auto* g = std::get_if<TextPaint::Gradient>(&p.paint)) {
            return set_fill_paint(ctx, doc, PaintSpec{g->swatch, g->tint, std::nullopt, std::nullopt}, box);
        }
        return false;
    };
    // A missing fill and a fill whose paint is none are treated alike from here on, and so are
    // strokes.
    const bool has_fill = fill && !fill->paint.none();
    const bool has_stroke = stroke && !stroke->none();
    const auto do_fill = [&] {
        if (!has_fill) return;
        if (fill->overprint) {
            // The layer blends the finished fill with what lies beneath by multiplication. It is
            // popped below even when no paint could be set, so pushes and pops stay paired.
            raster::Layer multiply;
            multiply.mix = raster::BlendMode::Multiply;
            ctx.push_layer(multiply);
        }
        // The callable is handed over rather than the path, so a run's outlines are not joined
        // unless something asks for them.
        if (set(fill->paint)) ctx.fill_glyphs(glyphs, path);
        // A gradient may have left a paint transform behind, which would otherwise distort the
        // next paint.
        ctx.set_paint_transform(Affine::identity());
        if (fill->overprint) ctx.pop_layer();
    };
    const auto do_stroke = [&](double width) {
        if (set(*stroke)) {
            ctx.stroke_path(path(), {width, raster::LineJoin::Round, raster::LineCap::Round, kMiterLimit, {}, 0.0});
        }
        ctx.set_paint_transform(Affine::identity());
    };
    if (!has_stroke) {
        do_fill();
    } else if (stroke_behind && !has_fill) {
        // The outer half of a double-width stroke: the inner half and the
        // glyphs' insides are erased again.
        ctx.push_layer({});
        do_stroke(2.0 * stroke_width);
        raster::Layer erase;
        erase.compose = raster::Compose::DestinationOut;
        ctx.push_layer(erase);
        // Destination-out looks only at the source's alpha, so the colour is irrelevant but the
        // opacity must be full.
        ctx.set_paint(raster::Rgba{0.0f, 0.0f, 0.0f, 1.0f});
        ctx.fill_path(path());
        ctx.pop_layer();
        ctx.pop_layer();
    } else if (stroke_behind) {
        // The order matters: the fill comes second to cover the inner half of the doubled stroke,
        // leaving the asked width visible outside.
        do_stroke(2.0 * stroke_width);
        do_fill();
    } else {
        do_fill();
        do_stroke(stroke_width);
    }
}

}  // namespace

// With no glyph outlines to offer, the span is empty and the path is the only source of the shape.
// The lambda refers to the caller's path, which has to outlive only this call.
void paint_glyphs(raster::RenderContext& ctx, const DocView& doc, const Rect& box, const velmora_geom::BezierPath& path,
                  const std::optional<TextFill>& fill, const std::optional<TextPaint>& stroke, double stroke_width,
                  bool stroke_behind) {
    paint_outlines(
        ctx, doc, box, [&path]() -> const velmora_geom::BezierPath& { return path; }, fill, stroke, stroke_width,
        stroke_behind, {});
}

void paint_glyphs(raster::RenderContext& ctx, const DocView& doc, const Rect& box, const GlyphRun& run,
                  const std::optional<TextFill>& fill, const std::optional<TextPaint>& stroke, double stroke_width,
                  bool stroke_behind) {
    // Holds the joined path once it has been asked for, so a run that needs it for both fill and
    // stroke builds it a single time. The lambda returns a reference into it.
    std::optional<velmora_geom::BezierPath> placed;
    const auto path = [&]() -> const velmora_geom::BezierPath& {
        if (!placed) placed = run.path();
        return *placed;
    };
    paint_outlines(ctx, doc, box, path, fill, stroke, stroke_width, stroke_behind, run.glyphs);
}

Rect text_area(const velmora_doc::Document* document, const FrameText& frame) {
    // The text of a table cell is set in a frame of id 0, which no item has: no lookup walks the document for it.
    if (document != nullptr && frame.item != 0) {
        if (const velmora_doc::item::Item* item = document->item(frame.item)) {
            const Affine t = document->text_local(*item);
            if (std::abs(t.determinant()) > kDegenerate) {
                if (const std::optional<Affine> inv = t.inverse()) {
                    // The item's outline bounds are taken back through the text's placement. If
                    // that placement moves by (10, 20), bounds of (10, 20, 110, 70) become (0, 0,
                    // 100, 50). A degenerate placement falls through to the line boxes.
                    return inv->transform_rect_bbox(item->path.bounds().value_or(Rect{}));
                }
            }
        }
    }
    std::optional<Rect> united;
    for (const Line& line : frame.lines) {
        if (line.glyphs.empty()) continue;
        const LineBox b = line_box(line);
        const Rect r{b.xmin - b.m, b.top - b.m, b.xmax + b.m, b.bottom + b.m};
        united = united ? united->union_with(r) : r;
    }
    return united.value_or(Rect{0.0, 0.0, 1.0, 1.0});
}

}  // namespace text

// A frame's tables: cell fills, cell text, then the grid's strokes. What paints
// nothing in the view `v` (its area two pixels and a stroke's weight apart) is
// left out.
void Renderer::draw_text_tables(raster::RenderContext& ctx, const DrawPass& pass, const text::FrameText& frame,
                                const Affine& f, const Rect& v) {
    const Affine m = pass.xf * f;
    const DocView& doc = pass.doc;
    // The size of a device pixel in frame units, from the mean scale of the transform. A
    // determinant of 4 is a scale of 2, so a pixel is 0.5, unless pass.pixel is larger. The 1e-9
    // floor avoids a division by zero.
    const double px = std::max(1.0 / std::max(std::sqrt(std::abs(m.determinant())), 1e-9), pass.pixel);
    const auto shown = [&](const Rect& r, double reach) { return strictly_overlaps(r.inflate(reach + 2 * px), v); };
    for (const velmora_compose::table::TableFrag& table : frame.tables) {
        ctx.set_transform(m);
        // All fills are painted before any cell's content, so a neighbour's fill cannot cover text
        // or a picture that reaches over the cell's edge.
        for (const velmora_compose::table::PlacedCell& cell : table.cells) {
            if (!cell.fill || !shown(cell.cell_box, pass.pixel / 2.0)) continue;
            if (const auto c = resolve_swatch(doc, *cell.fill, cell.fill_tint)) {
                ctx.set_paint(color_of(*c, 1.0f));
                // Growing each fill by half of pass.pixel makes cells that share an edge overlap
                // slightly, which hides the seam between them.
                ctx.fill_rect(cell.cell_box.inflate(pass.pixel / 2.0));
            }
        }
        for (const velmora_compose::table::PlacedCell& cell : table.cells) {
            // A graphic wins over a story in the same cell. Text cells are not culled here, since
            // draw_text tests their lines itself.
            if (cell.graphic) {
                if (!shown(cell.content_box, 0.0)) continue;
                // A graphic cell shows its picture, clipped to the content box, in place of its text.
                ctx.set_transform(m);
                raster::Layer content;
                content.clip = velmora_geom::shapes::rectangle(cell.content_box).to_bezpath();
                ctx.push_layer(content);
                draw_graphic(ctx, pass, *cell.graphic,
                             f * Affine::translate(velmora_geom::Point{cell.content_box.x0, cell.content_box.y0}));
                ctx.pop_layer();
            } else if (cell.story && !cell.story->frames.empty()) {
                draw_text(ctx, pass, cell.story, cell.story->frames.front(), f * Affine::translate(cell.text_origin));
            }
        }
        // Cell contents were drawn with transforms of their own, so the table's is set again
        // before its strokes.
        ctx.set_transform(m);
        for (const velmora_compose::table::StrokeSeg& seg : table.strokes) {
            // A segment's ends may come in either order. A horizontal one has no height here, and
            // gets its area from the inflation in `shown`.
            const Rect along{std::min(seg.x0, seg.x1), std::min(seg.y0, seg.y1), std::max(seg.x0, seg.x1),
                             std::max(seg.y0, seg.y1)};
            // A weight that is not finite bypasses the cull, because inflating by NaN would make
            // each comparison false. A negative weight adds no reach.
            if (std::isfinite(seg.weight) && !shown(along, std::max(seg.weight, 0.0))) continue;
            if (const auto c = resolve_swatch(doc, seg.color, seg.tint)) {
                ctx.set_paint(color_of(*c, 1.0f));
                ctx.stroke_path(velmora_geom::BezierPath{velmora_geom::PathEl::move_to({seg.x0, seg.y0}),
                                                         velmora_geom::PathEl::line_to({seg.x1, seg.y1})},
                                table_stroke(seg));
            }
        }
    }
}

void Renderer::draw_text(raster::RenderContext& ctx, const DrawPass& pass,
                         const std::shared_ptr<const ComposedStory>& story, const text::FrameText& frame,
                         const Affine& f) {
    if (!story || text_depth_ >= kMaxTextDepth) return;
    // Written as a negated comparison so that a NaN determinant is turned away as well.
    if (!(std::abs(f.determinant()) >= kDegenerate)) return;
    const std::optional<Affine> to_frame = f.inverse();
    if (!to_frame) return;
    // Counts nested calls on the renderer itself. No return may be added between here and the
    // decrement at the end, or the depth would creep up until text stops being drawn.
    ++text_depth_;
    const Affine m = pass.xf * f;
    // The clip taken back into frame coordinates. Under rotation this is the bounding box of a
    // turned rectangle, so it can keep something that is out of sight but does not drop what is
    // visible.
    const Rect v = to_frame->transform_rect_bbox(pass.clip);
    const DocView& doc = pass.doc;
    const RenderOptions& o = *pass.options;

    // Decorations behind the text.
    ctx.set_transform(m);
    for (const velmora_compose::Deco& deco : frame.decos) {
        if (!strictly_overlaps(deco.rect, v)) continue;
        if (const auto c = resolve_swatch(doc, deco.color, deco.tint)) {
            ctx.set_paint(color_of(*c, 1.0f));
            ctx.fill_rect(deco.rect);
        }
    }

    draw_text_tables(ctx, pass, frame, f, v);

    // The tables may have left a nested cell's transform in the context.
    ctx.set_transform(m);
    text::draw_markers(ctx, pass, *story, frame, m);

    // Lines: culled by their composed metrics; those too small on screen are
    // greeked into one grey path.
    const double s = std::sqrt(std::abs(m.determinant()));
    const double g = o.greek_threshold;
    velmora_geom::BezierPath greek;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
        const text::Line& line = frame.lines[i];
        if (line.glyphs.empty()) continue;
        const LineBox b = line_box(line);
        if (!(v.x1 > b.xmin - b.m && b.xmax + b.m > v.x0 && v.y1 > b.top - b.m && b.bottom + b.m > v.y0)) continue;
        // Compares the ascent on screen with the threshold: at scale 0.5 an ascent of 8 is 4
        // pixels, which a threshold of 5 greeks. A threshold of 0 or less turns greeking off.
        if (g > 0.0 && g > s * line.ascent) {
            const double x0 = line.glyphs.front().x;
            if (line.text_end_x > x0) {
                // The bar covers the lower half of the ascent: baseline 100 and ascent 10 give 95
                // to 100.
                const double y0 = line.baseline - line.ascent / 2.0;
                greek.move_to({x0, y0});
                greek.line_to({line.text_end_x, y0});
                greek.line_to({line.text_end_x, line.baseline});
                greek.line_to({x0, line.baseline});
                greek.close_path();
            }
            continue;
        }
        kept.push_back(i);
    }

    // The glyph cache is asked only when some line survives, so a frame wholly out of view or
    // greeked builds no outlines.
    if (!kept.empty()) {
        const std::shared_ptr<const text::FrameGlyphs> prepared = glyphs.get(story, frame);
        const Rect box = text::text_area(pass.document, frame);
        // Paints by style index, looked up on first use and shared by all lines. The outer
        // optional means "not looked up yet"; a paint found to be none is still remembered.
        std::vector<std::optional<text::TextPaint>> fills(story->styles.size());
        // A second, finer cull by the ink's real bounds. It also drops indexes past the prepared
        // lines, so the loops below can index without checking.
        std::erase_if(kept, [&](std::size_t i) {
            return i >= prepared->lines.size() || !prepared->lines[i].bounds ||
                   !strictly_overlaps(*prepared->lines[i].bounds, v);
        });
        ctx.set_transform(m);
        // Each layer runs over all kept lines before the next starts: underlines, glyph runs,
        // pictures, strikes. A line's underline therefore cannot cover the glyphs of a
        // neighbouring line.
        for (const std::size_t i : kept) fill_bars(ctx, doc, prepared->lines[i].underlines);
        for (const std::size_t i : kept) {
            const text::LineGlyphs& line = prepared->lines[i];
            glyphs_drawn += line.glyph_count;
            for (const text::GlyphRun& run : line.runs) {
                const velmora_compose::RunStyle& style = story->styles[run.style];
                std::optional<text::TextPaint>& fill = fills[run.style];
                if (!fill) fill = text::TextPaint::of(doc, style.fill, style.fill_tint);
                // Overprinting needs the preview option, the document's setting, the swatch named
                // exactly "[Black]" and a practically full tint; a tint of 0.5 paints normally.
                const bool overprint = o.overprint_preview && doc.overprint_black && style.fill == "[Black]" &&
                                       style.fill_tint >= kTextOverprintTint;
                std::optional<text::TextPaint> stroke;
                if (style.stroke != "[None]") stroke = text::TextPaint::of(doc, style.stroke, style.stroke_tint);
                ctx.set_transform(m);
                text::paint_glyphs(ctx, doc, box, run, text::TextFill{*fill, overprint}, stroke, style.stroke_weight,
                                   style.stroke_behind_fill);
            }
        }
        // Colour bitmap glyphs: each picture scaled into its box; in the separation view, as its plate shows
        // it, as a placed image is.
        for (const std::size_t i : kept) {
            for (const text::ColorGlyph& picture : prepared->lines[i].pictures) {
                if (!SEPARATION.on) {
                    // Outside the separation view the picture is painted as it is. Inside it, a
                    // picture with no pixmap for the plate is left out.
                    text::paint_color_glyph(ctx, picture, m);
                } else if (images::SharedPixmap plate = images::plate_pixmap(picture.pixmap, SEPARATION.plate)) {
                    text::paint_color_glyph(ctx, {std::move(plate), picture.box, picture.place}, m);
                }
            }
        }
        ctx.set_transform(m);
        for (const std::size_t i : kept) fill_bars(ctx, doc, prepared->lines[i].strikes);
    }

    if (!greek.empty()) {
        ctx.set_transform(m);
        // All greeked lines share one fill, painted after the glyphs of the lines that were kept.
        ctx.set_paint(color_of(velmora_color::Color::gray(kGreekGray), kGreekAlpha));
        ctx.fill_path(greek);
    }

    for (const velmora_compose::PlacedNote& note : frame.notes) {
        if (note.text && !note.text->frames.empty()) {
            // Notes go through the same function, placed by their origin within this frame, so
            // they count towards the depth limit. Only the first frame of the note's text is
            // drawn.
            draw_text(ctx, pass, note.text, note.text->frames.front(), f * Affine::translate(note.origin));
        }
    }

    if (!frame.objects.empty() && pass.document != nullptr) {
        if (const velmora_doc::story::Story* source = pass.document->story(story->story)) {
            for (const velmora_compose::PlacedObject& placed : frame.objects) {
                // The composed frame refers to anchored objects by their index in the document's
                // story; an index past its list is skipped.
                if (placed.object >= source->objects.size()) continue;
                const velmora_doc::item::Item& anchored = source->objects[placed.object]->item;
                draw_item(ctx, pass, anchored, f * Affine::translate(placed.pos), false, 0);
            }
        }
    }
    --text_depth_;
}

// Unlike draw_text, this neither culls nor uses the glyph cache: the glyphs are placed along the
// path anew on each call.
void Renderer::draw_path_text(raster::RenderContext& ctx, const DrawPass& pass, const ComposedStory& story,
                              const text::FrameText& frame, const velmora_geom::BezierPath& outline,
                              const velmora_doc::item::PathType& path, const Affine& to_device) {
    ctx.set_transform(to_device);
    // Gradients are laid over the whole outline, so the colours run on from glyph to glyph instead
    // of starting over in each.
    const Rect box = outline.bounding_box();
    for (const auto& [style_index, glyph_outlines] : velmora_compose::path_glyphs(story, frame, outline, path)) {
        // A glyph whose style lies outside the story's table is not drawn.
        if (style_index >= story.styles.size()) continue;
        const velmora_compose::RunStyle& style = story.styles[style_index];
        const text::TextPaint fill = text::TextPaint::of(pass.doc, style.fill, style.fill_tint);
        std::optional<text::TextPaint> stroke;
        if (style.stroke != "[None]") stroke = text::TextPaint::of(pass.doc, style.stroke, style.stroke_tint);
        // Text on a path is painted without overprint, whatever the preview option says.
        text::paint_glyphs(ctx, pass.doc, box, glyph_outlines, text::TextFill{fill, false}, stroke, style.stroke_weight,
                           style.stroke_behind_fill);
        ctx.set_transform(to_device);
        ++glyphs_drawn;
    }
}

}  // namespace velmora_render
