// The renderer on a generated spread of 300 items (rectangles with corner
// effects, ellipses, curved paths, linear and radial gradients, dashed and
// aligned strokes, opacity, two blend modes, one knockout group) at 3840 ×
// 2160, on the calling thread and with 7 workers; beside it the same scene
// drawn by cairo directly on one thread, to show what the display list costs,
// and the same scene written as a small PDF and rendered by Poppler's
// pdftoppm at the same pixel size (skipped when pdftoppm is missing).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <fmt/format.h>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "geom/corners.hpp"
#include "geom/shapes.hpp"
#include "render/renderer.hpp"

namespace {

using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::BezierPath;

// The renderer, cairo and pdftoppm draw at this one size; their times compare only while they
// share it.
constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;
// The last five items go into the knockout group, so the spread itself holds 295 items and one
// group.
constexpr std::size_t kItems = 300;

velmora_color::swatch::Swatch rgb(std::string name, float r, float g, float b) {
    velmora_color::swatch::Swatch s;
    s.name = std::move(name);
    s.value.value = velmora_color::swatch::SwatchValue::Color{velmora_color::Color::rgb(r, g, b)};
    return s;
}

// The two stops sit at offsets 0 and 1. pdf_fill writes only the first and last stop of a
// gradient, so a stop added between them would show in the renderer and cairo but not in the PDF.
velmora_color::swatch::Swatch gradient(std::string name, velmora_color::gradient::GradientKind kind) {
    velmora_color::gradient::Gradient g;
    g.kind = kind;
    g.stops = {{0.0f, velmora_color::Color::rgb(0.95f, 0.6f, 0.1f)},
               {1.0f, velmora_color::Color::rgb(0.1f, 0.3f, 0.8f)}};
    return {std::move(name), {velmora_color::swatch::SwatchValue::Gradient{g}}};
}

// A closed outline of five smooth anchors around the ellipse that fits a w × h box. It draws ten
// numbers from the shared generator, so a change in the anchor count also changes the items made
// after it.
velmora_geom::path::PathData blob(double w, double h, std::mt19937& rng) {
    std::uniform_real_distribution<double> wobble(-0.2, 0.2);
    velmora_geom::path::SubPath sub;
    sub.closed = true;
    for (int k = 0; k < 5; ++k) {
        const double a = k * 2 * std::numbers::pi / 5;
        // The factor 0.8 ± 0.2 keeps an anchor between 0.6 and 1.0 of the ellipse's radius, so
        // anchors do not leave the box.
        const velmora_geom::Point p{w / 2 + std::cos(a) * w / 2 * (0.8 + wobble(rng)),
                                    h / 2 + std::sin(a) * h / 2 * (0.8 + wobble(rng))};
        // The direction in which the ellipse runs at this angle. The handles lie at p - t and p +
        // t, opposite each other, so the curve passes the anchor without a kink. For k = 0 the
        // anchor is on the right side and t is (0, h / 5), straight along y.
        const velmora_geom::Point t{-std::sin(a) * w / 5, std::cos(a) * h / 5};
        sub.anchors.push_back(velmora_geom::path::Anchor::with_handles(p, p - t, p + t));
    }
    return {{sub}};
}

Document make_scene() {
    velmora_doc::build::NewDocument params;
    params.pages = 3;  // spread 1: two pages side by side
    Document doc = Document::make(params).value();
    auto& swatches = doc.swatches.make_mut();
    swatches.push_back(rgb("Red", 0.85f, 0.2f, 0.15f));
    swatches.push_back(rgb("Teal", 0.1f, 0.6f, 0.6f));
    swatches.push_back(rgb("Ink", 0.1f, 0.1f, 0.3f));
    swatches.push_back(gradient("Ramp", velmora_color::gradient::GradientKind::Linear));
    swatches.push_back(gradient("Glow", velmora_color::gradient::GradientKind::Radial));
    const velmora_doc::ids::LayerId layer = doc.layers->front().id;
    // The fixed seed makes the scene repeatable. The sequence depends on the order of the draws
    // below (width, height, blob, x, y), so moving one of them gives another scene.
    std::mt19937 rng(11);
    // Origins reach 1150 and 730 and sides reach 110, so some items can hang over the edge of the
    // 1224 × 792 spread.
    std::uniform_real_distribution<double> x(0, 1150);
    std::uniform_real_distribution<double> y(0, 730);
    std::uniform_real_distribution<double> size(25, 110);
    std::vector<Item> knockout;
    for (std::size_t i = 0; i < kItems; ++i) {
        const double w = size(rng);
        const double h = size(rng);
        velmora_geom::path::PathData outline;
        velmora_doc::item::Shape shape = velmora_doc::item::Shape::Rectangle;
        // Shape goes by i % 3, fill by i % 5 and stroke by i % 4. These share no factor, so the
        // combinations repeat after 60 items and the 300 items hold each of them five times.
        switch (i % 3) {
            case 0:
                outline = velmora_geom::shapes::rectangle({0, 0, w, h});
                break;
            case 1:
                outline = velmora_geom::shapes::ellipse({0, 0, w, h});
                shape = velmora_doc::item::Shape::Oval;
                break;
            default:
                outline = blob(w, h, rng);
                shape = velmora_doc::item::Shape::Path;
                break;
        }
        Item item = Item::make(doc.take_id(), layer, shape, outline).value();
        // The item is turned about its own origin first and then moved to its place; the other
        // order would swing it around the spread's origin.
        item.xf = Affine::translate({x(rng), y(rng)}) * Affine::rotate((i % 9) * 0.1);
        item.fill.make_mut().swatch = i % 5 == 0 ? "Ramp" : i % 5 == 1 ? "Glow" : i % 5 == 2 ? "Red" : i % 5 == 3 ? "Teal" : "Ink";
        item.fill.make_mut().gradient_angle = (i % 4) * 30.0;
        // Both tests together pick every sixth item, all of them rectangles. The shortest side is
        // 25, so two corners of 8 fit on it.
        if (i % 3 == 0 && i % 2 == 0) item.corners.corners.fill({velmora_geom::corners::CornerShape::rounded, 8});
        item.stroke.make_mut().swatch = i % 2 ? "Ink" : "Red";
        // Weight follows the same i % 4 as the stroke kinds below: dashed strokes have weight 2,
        // inside strokes 3 and outside strokes 4.
        item.stroke.make_mut().weight = 1 + i % 4;
        if (i % 4 == 1) item.stroke.make_mut().type = velmora_doc::item::StrokeType::dashed({6, 3});
        if (i % 4 == 2) item.stroke.make_mut().align = velmora_doc::item::StrokeAlign::Inside;
        if (i % 4 == 3) item.stroke.make_mut().align = velmora_doc::item::StrokeAlign::Outside;
        if (i % 7 == 0) item.opacity = 0.6f;
        if (i % 11 == 0) item.blend = velmora_color::blend::BlendMode::Multiply;
        // Comes after the Multiply test, so an item that meets both (0, 143 and 286) ends up as
        // Screen.
        if (i % 13 == 0) item.blend = velmora_color::blend::BlendMode::Screen;
        // Items 295 to 299 are held back here and become members of the group instead of being
        // inserted one by one.
        if (i >= kItems - 5) {
            knockout.push_back(std::move(item));
            continue;
        }
        (void)doc.insert_item(SpreadRef::doc(1), std::move(item), std::nullopt);
    }
    Item group = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Group, {}).value();
    std::vector<base::Shared<Item>> members;
    for (Item& m : knockout) members.emplace_back(std::move(m));
    (void)group.set_group(std::move(members));
    // Within the group a member replaces what earlier members drew beneath it rather than mixing
    // with it. BM_CairoDirect imitates this by erasing before it draws a member.
    group.knockout = true;
    (void)doc.insert_item(SpreadRef::doc(1), std::move(group), std::nullopt);
    return doc;
}

// Built on the first call and shared by the renderer, cairo and PDF benchmarks. The cairo and PDF
// helpers also look swatch names up here, so they only suit items of this scene.
const Document& scene() {
    static const Document doc = make_scene();
    return doc;
}

// Fits the 1224 × 792 point spread into the picture: 3840 / 1224 is 3.137 and 2160 / 792 is 2.727,
// so the height decides. The spread then covers about 3338 of the 3840 columns and the rest shows
// the background.
Affine scene_view() {
    const double s = std::min(kWidth / 1224.0, kHeight / 792.0);
    return Affine::scale(s);
}

// A page of `count` small rectangles, each filled and stroked with a swatch of
// its own: what a render costs per item when the swatch list is as long as
// the item list (lookups by name, not scans of the list).
Document many_swatches_scene(std::size_t count) {
    velmora_doc::build::NewDocument params;
    params.pages = 1;
    Document doc = Document::make(params).value();
    auto& swatches = doc.swatches.make_mut();
    const velmora_doc::ids::LayerId layer = doc.layers->front().id;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = fmt::format("Swatch {}", i);
        // Only the names are unique: the colours come round again after 77 swatches. Lookups by
        // name therefore still meet as many entries as there are items.
        swatches.push_back(rgb(name, float(i % 7) / 7.0f, float(i % 11) / 11.0f, 0.5f));
        Item item = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                               velmora_geom::shapes::rectangle({0, 0, 4, 4}))
                        .value();
        // A grid of 150 columns and 190 rows at a pitch of 4 points, 600 × 760 points in all.
        // After 28,500 items it starts again at the top left, so the run with 100,000 items draws
        // between three and four layers.
        item.xf = Affine::translate({double(i % 150) * 4.0, double(i / 150 % 190) * 4.0});
        item.fill.make_mut().swatch = name;
        item.stroke.make_mut().swatch = name;
        item.stroke.make_mut().weight = 0.5;
        (void)doc.insert_item(SpreadRef::doc(0), std::move(item), std::nullopt);
    }
    return doc;
}

void BM_RenderPageManySwatches(benchmark::State& state) {
    const Document doc = many_swatches_scene(static_cast<std::size_t>(state.range(0)));
    velmora_render::NoCompositions none;
    // One renderer serves the whole run, so whatever it keeps between pages is already there from
    // the second iteration on. Making the document is outside the timing.
    velmora_render::Renderer renderer;
    for (auto _ : state) {
        const auto out = renderer.render_page(doc, none, 0, false, 1.0, {});
        benchmark::DoNotOptimize(out);
    }
    state.counters["items"] = static_cast<double>(renderer.items_drawn);
}
// The count grows tenfold from one argument to the next. A steady cost per item shows as tenfold
// time, whereas a scan of the swatch list for each item would tend towards a hundredfold.
BENCHMARK(BM_RenderPageManySwatches)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor time of all the process's threads, in milliseconds.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Joins whole seconds and the remaining nanoseconds: 1 s and 500,000,000 ns give 1000 + 500 =
    // 1500 ms.
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall milliseconds of a spread render with 7 workers in this run, for the
// comparison with pdftoppm; 0 until measured.
double spread_ms_with_workers = 0.0;

void BM_RenderSpread(benchmark::State& state) {
    const Document& doc = scene();
    velmora_render::NoCompositions none;
    velmora_render::Renderer renderer;
    // The argument is the worker count; with 0 the calling thread draws alone.
    renderer.threads = static_cast<std::uint16_t>(state.range(0));
    velmora_render::RenderOptions options;
    options.pages = true;
    options.fill_background = true;
    options.background = {200, 200, 200, 255};
    const velmora_render::Placed placed{SpreadRef::doc(1), Affine::identity()};
    double cpu_ms = 0.0;
    double wall_ms = 0.0;
    for (auto _ : state) {
        // The processor clock is read outside the two wall clock readings, so wall_ms does not
        // include the cost of reading it.
        const double before = process_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        velmora_render::Rendered out =
            renderer.render(doc, none, std::span(&placed, 1), kWidth, kHeight, scene_view(), options);
        // wall_ms stops here, before the pixels are given back. The time that the benchmark itself
        // reports covers the whole loop body, give_back included.
        wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        cpu_ms += process_cpu_ms() - before;
        benchmark::DoNotOptimize(out.pixels.data());
        // As the canvas does once the picture is shown.
        renderer.give_back(std::move(out.pixels));
    }
    // Kept for BM_PdftoppmSameScene. Benchmarks run in the order of their registration, so this
    // one has to stay registered before that one; if a filter leaves it out, the value stays 0 and
    // the comparison is not reported.
    if (state.range(0) == 7 && state.iterations() > 0) {
        spread_ms_with_workers = wall_ms / static_cast<double>(state.iterations());
    }
    state.counters["items"] = static_cast<double>(renderer.items_drawn);
    // The processor time of every thread together: on a machine whose other
    // work takes processors away, wall time / (cpu / 8) shows the loss.
    state.counters["cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderSpread)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the same scene with cairo alone ------------------------------------------

void cairo_path(cairo_t* cr, const BezierPath& path) {
    // Cairo transforms points by the matrix in force when they are added. The caller therefore
    // sets its matrix before this call, and a later change of matrix no longer moves the path.
    cairo_new_path(cr);
    for (const velmora_geom::PathEl& el : path) {
        switch (el.kind) {
            case velmora_geom::PathEl::Kind::MoveTo:
                cairo_move_to(cr, el.p[0].x, el.p[0].y);
                break;
            case velmora_geom::PathEl::Kind::LineTo:
                cairo_line_to(cr, el.p[0].x, el.p[0].y);
                break;
            case velmora_geom::PathEl::Kind::QuadTo:
                cairo_line_to(cr, el.p[1].x, el.p[1].y);
                break;
            case velmora_geom::PathEl::Kind::CurveTo:
                // The two control points come first and the end point last, in the order cairo
                // expects.
                cairo_curve_to(cr, el.p[0].x, el.p[0].y, el.p[1].x, el.p[1].y, el.p[2].x, el.p[2].y);
                break;
            case velmora_geom::PathEl::Kind::ClosePath:
                cairo_close_path(cr);
                break;
        }
    }
}

// Makes the named swatch the current source. The box is in item space and cairo ties a pattern to
// the matrix in force when it is set, so the item's matrix must already be in place or the
// gradient would land elsewhere. The name must be one of the scene's swatches.
void cairo_paint_of(cairo_t* cr, const std::string& swatch, const velmora_geom::Rect& box, double angle) {
    const auto* s = scene().swatch(swatch);
    if (const auto* g = std::get_if<velmora_color::swatch::SwatchValue::Gradient>(&s->value.value)) {
        cairo_pattern_t* p = nullptr;
        const velmora_geom::Point c = box.center();
        if (g->gradient.kind == velmora_color::gradient::GradientKind::Radial) {
            p = cairo_pattern_create_radial(c.x, c.y, 0, c.x, c.y, box.width() / 2);
            cairo_matrix_t m;
            const double k = box.height() / box.width();
            // A pattern matrix maps from user space to pattern space, hence 1 / k and not k. It
            // stretches y about the centre so that the circle fits the box as an ellipse: in a 100
            // × 50 box k is 0.5, and a point 25 below the centre maps to 50 below it, just on the
            // radius.
            cairo_matrix_init(&m, 1, 0, 0, 1 / k, 0, -c.y * (1 / k - 1));
            cairo_pattern_set_matrix(p, &m);
        } else {
            const double a = angle * std::numbers::pi / 180;
            // Half the length of the box as seen along the gradient's direction, so that the end
            // colours fall on its outermost corners. A 100 × 50 box at 30 degrees gives (86.6 +
            // 25) / 2, about 55.8.
            const double o = (std::abs(std::cos(a)) * box.width() + std::abs(std::sin(a)) * box.height()) / 2;
            // Y runs downwards, so the sine is added at the start and subtracted at the end: at 90
            // degrees the gradient runs from the bottom of the box to its top.
            p = cairo_pattern_create_linear(c.x - o * std::cos(a), c.y + o * std::sin(a), c.x + o * std::cos(a),
                                            c.y - o * std::sin(a));
        }
        for (const auto& stop : g->gradient.display_stops()) {
            const auto rgb = stop.color.to_rgb();
            cairo_pattern_add_color_stop_rgba(p, stop.offset, rgb[0], rgb[1], rgb[2], stop.opacity);
        }
        cairo_set_source(cr, p);
        // The context holds its own reference to the pattern by now, so this gives up only the one
        // from its creation.
        cairo_pattern_destroy(p);
        return;
    }
    const auto color = velmora_color::swatch::resolve(*scene().swatches, swatch, 1.0f)->to_rgb();
    cairo_set_source_rgb(cr, color[0], color[1], color[2]);
}

// Covers the two blend modes that make_scene uses; another mode would be drawn as plain OVER.
cairo_operator_t cairo_blend(velmora_color::blend::BlendMode mode) {
    if (mode == velmora_color::blend::BlendMode::Multiply) return CAIRO_OPERATOR_MULTIPLY;
    if (mode == velmora_color::blend::BlendMode::Screen) return CAIRO_OPERATOR_SCREEN;
    return CAIRO_OPERATOR_OVER;
}

// Draws one item as the renderer is asked to: clip to its surroundings, open a group if it needs
// one, fill, stroke by alignment, then lay the group down. The path and the matrix are in place
// before the paints are chosen, and the outer save and restore keep the changes from the next
// item.
void cairo_item(cairo_t* cr, const Item& item, const Affine& parent) {
    const Affine m = parent * item.xf;
    // Both sides hold the two columns of the linear part and then the translation, so the six
    // numbers carry over in order.
    const cairo_matrix_t ctm{m.c[0], m.c[1], m.c[2], m.c[3], m.c[4], m.c[5]};
    const BezierPath outline = velmora_geom::corners::apply(item.path, item.corners);
    // Opacity and blend mode must act on fill and stroke as one picture. Applied to them singly,
    // the fill would show through the half of the stroke that overlaps it. Opacity from 0.999 up
    // counts as opaque and saves the group.
    const bool layer = item.opacity < 0.999f || item.blend != velmora_color::blend::BlendMode::Normal;
    cairo_save(cr);
    // Groups only as large as the item (with room for its stroke).
    const velmora_geom::Rect box =
        m.transform_rect_bbox(outline.bounding_box()).inflate(4 * item.stroke->weight * m.c[0] + 2);
    // The box is in pixels, so the item's matrix must not apply to it. The extra 1 makes up for
    // rounding the origin down: a box from 10.6 to 20.4 starts at 10 with width 10 + 1 and reaches
    // 21.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(box.x0), std::floor(box.y0), std::ceil(box.width()) + 1,
                    std::ceil(box.height()) + 1);
    cairo_clip(cr);
    // Opened after the clip, because cairo sizes a group by the clip in force; before it, the
    // group would be as large as the whole picture.
    if (layer) cairo_push_group(cr);
    cairo_set_matrix(cr, &ctm);
    cairo_path(cr, outline);
    cairo_paint_of(cr, item.fill->swatch, outline.bounding_box(), item.fill->gradient_angle.value_or(0));
    // Keeps the path, which the stroke below uses again.
    cairo_fill_preserve(cr);
    cairo_paint_of(cr, item.stroke->swatch, outline.bounding_box(), 0);
    const auto* dashed = item.stroke->type.get_if<velmora_doc::item::StrokeType::Dashed>();
    if (dashed != nullptr) cairo_set_dash(cr, dashed->pattern.data(), static_cast<int>(dashed->pattern.size()), 0);
    if (item.stroke->align == velmora_doc::item::StrokeAlign::Inside) {
        cairo_save(cr);
        // Clips to the outline and strokes at double width, which leaves the inner half: weight 3
        // is drawn 6 wide and 3 remain. The inner save and restore end this clip with the stroke.
        cairo_clip_preserve(cr);
        cairo_set_line_width(cr, 2 * item.stroke->weight);
        cairo_stroke(cr);
        cairo_restore(cr);
    } else if (item.stroke->align == velmora_doc::item::StrokeAlign::Outside) {
        // The double-width stroke is drawn into a group of its own and its inner half is then
        // erased with the outline. Without the group, DEST_OUT would erase the item's fill as
        // well.
        cairo_push_group(cr);
        cairo_set_line_width(cr, 2 * item.stroke->weight);
        cairo_stroke_preserve(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        // DEST_OUT looks only at the alpha of the source. The scene's stroke swatches are solid
        // colours, so the inside is removed completely.
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_identity_matrix(cr);
        cairo_paint(cr);
    } else {
        cairo_set_line_width(cr, item.stroke->weight);
        cairo_stroke(cr);
    }
    if (layer) {
        // Closing the group also brings back the state from before it was opened, so the matrix is
        // the identity again and the operator set next is the one that blends with the spread.
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, cairo_blend(item.blend));
        cairo_paint_with_alpha(cr, item.opacity);
    }
    cairo_restore(cr);
}

void BM_CairoDirect(benchmark::State& state) {
    const Document& doc = scene();
    const velmora_doc::page::Spread& spread = *doc.spreads[1];
    // Allocated once for the run and owned here, since cairo draws straight into it; it has to
    // outlive the surface made in the loop.
    std::vector<std::uint8_t> pixels(std::size_t{4} * kWidth * kHeight);
    for (auto _ : state) {
        // Clearing the buffer and creating the surface and context are part of the measured time.
        std::fill(pixels.begin(), pixels.end(), 0);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight, 4 * kWidth);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 200 / 255.0, 200 / 255.0, 200 / 255.0);
        cairo_paint(cr);
        const Affine view = scene_view();
        const cairo_matrix_t v{view.c[0], view.c[1], view.c[2], view.c[3], view.c[4], view.c[5]};
        cairo_set_matrix(cr, &v);
        // This opaque white stays the source until the group below, because cairo_item restores
        // the state it found. The erasing there depends on its full alpha.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, 1224, 792);
        cairo_fill(cr);
        cairo_push_group(cr);  // the spread isolates its blend modes
        for (const auto& item : spread.items) {
            if (const velmora_doc::item::Group* g = item->group()) {
                // Imitates the knockout: the member's shape is first erased from what earlier
                // members left in this group, then the member is drawn. As the group is separate,
                // the items below it are not erased.
                cairo_push_group(cr);
                for (const auto& member : g->items) {
                    cairo_save(cr);
                    const Affine m = view * member->xf;
                    const cairo_matrix_t ctm{m.c[0], m.c[1], m.c[2], m.c[3], m.c[4], m.c[5]};
                    cairo_set_matrix(cr, &ctm);
                    // Uses the plain path without corner effects. Among items 295 to 299 the only
                    // rectangle is 297, which is odd and so has none.
                    cairo_path(cr, member->path.to_bezpath());
                    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
                    cairo_fill(cr);
                    cairo_restore(cr);
                    cairo_item(cr, *member, view);
                }
                // The finished group is laid over the spread's items in one step.
                cairo_pop_group_to_source(cr);
                cairo_paint(cr);
                continue;
            }
            cairo_item(cr, *item, view);
        }
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_CairoDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the same scene as a PDF, rendered by pdftoppm ---------------------------
//
// Written by hand from the scene's items: the same outlines (corner effects
// applied), solid colours, axial and radial shadings laid as the renderer
// lays them, dashes, opacity and the two blend modes as graphics states. Not
// carried over exactly: opacity and blend modes apply to the fill and the
// stroke one by one (no transparency group per item), an outside stroke is a
// double-width stroke under the fill, and the knockout group's members are
// drawn as plain items. The page is the whole 3840 × 2160 view (grey, with
// the white spread), so both draw the same number of pixels.

void pdf_path(std::string& out, const BezierPath& path) {
    // The current point, needed because PDF has no quadratic curve and the conversion to a cubic
    // starts from it. Cases that move the pen must update it.
    velmora_geom::Point last{};
    for (const velmora_geom::PathEl& el : path) {
        switch (el.kind) {
            case velmora_geom::PathEl::Kind::MoveTo:
                out += fmt::format("{:.3f} {:.3f} m\n", el.p[0].x, el.p[0].y);
                last = el.p[0];
                break;
            case velmora_geom::PathEl::Kind::LineTo:
                out += fmt::format("{:.3f} {:.3f} l\n", el.p[0].x, el.p[0].y);
                last = el.p[0];
                break;
            case velmora_geom::PathEl::Kind::QuadTo: {
                // The control points of the equal cubic lie two thirds of the way from each end to
                // the quadratic's control point. From (0, 0) over (3, 3) to (6, 0) they are (2, 2)
                // and (4, 2).
                const auto c1 = last + (el.p[0] - last) * (2.0 / 3.0);
                const auto c2 = el.p[1] + (el.p[0] - el.p[1]) * (2.0 / 3.0);
                out += fmt::format("{:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} c\n", c1.x, c1.y, c2.x, c2.y, el.p[1].x,
                                   el.p[1].y);
                last = el.p[1];
                break;
            }
            case velmora_geom::PathEl::Kind::CurveTo:
                out += fmt::format("{:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} c\n", el.p[0].x, el.p[0].y, el.p[1].x,
                                   el.p[1].y, el.p[2].x, el.p[2].y);
                last = el.p[2];
                break;
            case velmora_geom::PathEl::Kind::ClosePath:
                out += "h\n";
                break;
        }
    }
}

std::array<float, 3> swatch_rgb(const std::string& swatch) {
    return velmora_color::swatch::resolve(*scene().swatches, swatch, 1.0f)->to_rgb();
}

// Gathers the page while items are written. content is the drawing itself; shadings and states
// collect the named entries it refers to, which write_scene_pdf places in the page's resources.
struct PdfScene {
    std::string content;
    std::string shadings;
    std::string states;
    // Numbers both the Sh and the GS names, so a number is used once and each series can have
    // gaps.
    int next_shading = 0;
};

// Fills the outline (in item space) with the item's paint.
void pdf_fill(PdfScene& pdf, const Item& item, const BezierPath& outline) {
    const auto* s = scene().swatch(item.fill->swatch);
    // A name that is not found and a swatch that is not a gradient both take the solid branch
    // below.
    const auto* g = s == nullptr ? nullptr : std::get_if<velmora_color::swatch::SwatchValue::Gradient>(&s->value.value);
    if (g == nullptr) {
        const auto c = swatch_rgb(item.fill->swatch);
        pdf.content += fmt::format("{:.4f} {:.4f} {:.4f} rg\n", c[0], c[1], c[2]);
        pdf_path(pdf.content, outline);
        pdf.content += "f\n";
        return;
    }
    const auto stops = g->gradient.display_stops();
    const auto c0 = stops.front().color.to_rgb();
    const auto c1 = stops.back().color.to_rgb();
    const velmora_geom::Rect box = outline.bounding_box();
    const velmora_geom::Point c = box.center();
    const std::string name = fmt::format("Sh{}", pdf.next_shading++);
    // Function type 2 with exponent 1 runs in a straight line from the first stop's colour to the
    // last one's.
    const std::string function =
        fmt::format("<< /FunctionType 2 /Domain [0 1] /C0 [{:.4f} {:.4f} {:.4f}] /C1 [{:.4f} {:.4f} {:.4f}] /N 1 >>",
                    c0[0], c0[1], c0[2], c1[0], c1[1], c1[2]);
    // The sh operator paints the whole clip area, so the outline is made the clip first (W) and
    // its path ended without painting (n). The q and Q around it drop the clip and the radial
    // matrix again.
    pdf.content += "q\n";
    pdf_path(pdf.content, outline);
    pdf.content += "W n\n";
    if (g->gradient.kind == velmora_color::gradient::GradientKind::Radial) {
        const double k = box.height() / box.width();
        // Scales y about the centre, after the clip is set so that the outline keeps its form.
        // This matrix leads from the shading to the item, the opposite direction to cairo's
        // pattern matrix, so it holds k itself. In a 100 × 50 box centred at y = 25, the circle's
        // top at -25 becomes -12.5 + 12.5 = 0, the top edge.
        pdf.content += fmt::format("1 0 0 {:.5f} 0 {:.4f} cm\n", k, c.y * (1 - k));
        pdf.shadings += fmt::format(
            "/{} << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [{:.3f} {:.3f} 0 {:.3f} {:.3f} {:.3f}] "
            "/Function {} /Extend [true true] >>\n",
            name, c.x, c.y, c.x, c.y, box.width() / 2, function);
    } else {
        const double a = item.fill->gradient_angle.value_or(0) * std::numbers::pi / 180;
        // The same half length and signs as in cairo_paint_of, so both gradients run between the
        // same points.
        const double o = (std::abs(std::cos(a)) * box.width() + std::abs(std::sin(a)) * box.height()) / 2;
        pdf.shadings += fmt::format(
            "/{} << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [{:.3f} {:.3f} {:.3f} {:.3f}] "
            "/Function {} /Extend [true true] >>\n",
            name, c.x - o * std::cos(a), c.y + o * std::sin(a), c.x + o * std::cos(a), c.y - o * std::sin(a),
            function);
    }
    pdf.content += fmt::format("/{} sh\nQ\n", name);
}

void pdf_item(PdfScene& pdf, const Item& item) {
    // Only the item's own matrix is written. The scale to pixels comes from the page size together
    // with the size given to pdftoppm.
    const Affine& m = item.xf;
    const BezierPath outline = velmora_geom::corners::apply(item.path, item.corners);
    pdf.content += fmt::format("q\n{:.6f} {:.6f} {:.6f} {:.6f} {:.4f} {:.4f} cm\n", m.c[0], m.c[1], m.c[2], m.c[3],
                               m.c[4], m.c[5]);
    if (item.opacity < 0.999f || item.blend != velmora_color::blend::BlendMode::Normal) {
        const char* mode = item.blend == velmora_color::blend::BlendMode::Multiply ? "Multiply"
                           : item.blend == velmora_color::blend::BlendMode::Screen ? "Screen"
                                                                                   : "Normal";
        const std::string name = fmt::format("GS{}", pdf.next_shading++);
        // PDF keeps separate alphas for filling (ca) and stroking (CA), so both get the item's
        // opacity.
        pdf.states += fmt::format("/{} << /ca {:.3f} /CA {:.3f} /BM /{} >>\n", name, item.opacity, item.opacity, mode);
        pdf.content += fmt::format("/{} gs\n", name);
    }
    const auto stroke = swatch_rgb(item.stroke->swatch);
    const double w = item.stroke->weight;
    const auto* dashed = item.stroke->type.get_if<velmora_doc::item::StrokeType::Dashed>();
    const std::string dash = dashed == nullptr ? "[] 0 d\n"
                                               : fmt::format("[{}] 0 d\n", fmt::join(dashed->pattern, " "));
    // Held as a string because it is needed at a different point for each alignment. It has to
    // come before the path, since PDF allows no colour or dash operators between building a path
    // and painting it.
    const std::string pen = fmt::format("{:.4f} {:.4f} {:.4f} RG\n", stroke[0], stroke[1], stroke[2]) + dash;
    // The fill comes last here and covers the inner half of the stroke: weight 4 is drawn 8 wide
    // and 4 remain outside.
    if (item.stroke->align == velmora_doc::item::StrokeAlign::Outside) {
        pdf.content += pen + fmt::format("{:.3f} w\n", 2 * w);
        pdf_path(pdf.content, outline);
        pdf.content += "S\n";
        pdf_fill(pdf, item, outline);
    } else if (item.stroke->align == velmora_doc::item::StrokeAlign::Inside) {
        pdf_fill(pdf, item, outline);
        pdf.content += "q\n";
        pdf_path(pdf.content, outline);
        pdf.content += "W n\n" + pen + fmt::format("{:.3f} w\n", 2 * w);
        // The path is written a second time because ending the clip with n has used up the first.
        pdf_path(pdf.content, outline);
        pdf.content += "S\nQ\n";
    } else {
        pdf_fill(pdf, item, outline);
        pdf.content += pen + fmt::format("{:.3f} w\n", w);
        pdf_path(pdf.content, outline);
        pdf.content += "S\n";
    }
    pdf.content += "Q\n";
}

// The scene as a one-page PDF file in the temporary folder; its path.
std::filesystem::path write_scene_pdf() {
    // Runs on every call, so each run of the benchmark writes the file anew and can delete it
    // afterwards.
    const std::filesystem::path file = [] {
        const double scale = std::min(kWidth / 1224.0, kHeight / 792.0);
        // With the scale of 2.727 the page is 1408 × 792 points, which has the proportions of the
        // 3840 × 2160 picture.
        const double page_w = kWidth / scale;
        const double page_h = kHeight / scale;
        PdfScene pdf;
        // y down from the top, as the spread.
        pdf.content += fmt::format("1 0 0 -1 0 {:.4f} cm\n", page_h);
        // 0.7843 is 200 / 255, the same grey that the other two benchmarks paint.
        pdf.content += fmt::format("0.7843 0.7843 0.7843 rg 0 0 {:.4f} {:.4f} re f\n", page_w, page_h);
        pdf.content += "1 1 1 rg 0 0 1224 792 re f\n";
        for (const auto& item : scene().spreads[1]->items) {
            if (const velmora_doc::item::Group* g = item->group()) {
                for (const auto& member : g->items) pdf_item(pdf, *member);
                continue;
            }
            pdf_item(pdf, *item);
        }
        std::vector<std::string> objects;
        // An object's number is its place in this list plus one. The references 2 0 R, 3 0 R and 4
        // 0 R are written out by hand, so the order of the four entries must not change.
        objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
        objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {:.4f} {:.4f}] /Contents 4 0 R "
                                      "/Resources << /Shading << {} >> /ExtGState << {} >> >> "
                                      "/Group << /S /Transparency /CS /DeviceRGB >> >>",
                                      page_w, page_h, pdf.shadings, pdf.states));
        objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}endstream", pdf.content.size(), pdf.content));
        std::string bytes = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            // The position is taken before the object is added, as the table needs the byte where
            // it starts. The header is 9 bytes long, so the first offset is 9.
            offsets.push_back(bytes.size());
            bytes += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
        }
        const std::size_t xref = bytes.size();
        // The table counts one entry more than there are objects, for the free entry 0 at its
        // head.
        bytes += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
        // An entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
        // letter, and a space with the line end. The space before the line end is therefore
        // needed.
        for (std::size_t offset : offsets) bytes += fmt::format("{:010d} 00000 n \n", offset);
        bytes += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / fmt::format("velmora-render-bench-{}.pdf", getpid());
        // Binary mode keeps line ends as they are, since a changed byte count would move the
        // offsets. The stream is a temporary that closes at the end of this statement, so the file
        // is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }();
    return file;
}

void BM_PdftoppmSameScene(benchmark::State& state) {
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) {
        state.SkipWithError("pdftoppm missing");
        return;
    }
    const std::filesystem::path pdf = write_scene_pdf();
    const std::filesystem::path out = pdf.parent_path() / pdf.stem();
    // With -singlefile pdftoppm adds no page number to the output name, only .ppm, which the
    // removal below relies on. Both scale options are given to fix the exact pixel size.
    const std::string command = fmt::format("pdftoppm -singlefile -scale-to-x {} -scale-to-y {} '{}' '{}'", kWidth,
                                            kHeight, pdf.string(), out.string());
    double wall_ms = 0.0;
    for (auto _ : state) {
        // The time covers the whole command: starting the shell and the program, reading the PDF,
        // drawing, and writing the picture.
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("pdftoppm failed");
            break;
        }
        wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // How many times longer pdftoppm takes than the renderer with 7 workers.
    if (spread_ms_with_workers > 0.0 && state.iterations() > 0) {
        state.counters["x_render_7"] = wall_ms / static_cast<double>(state.iterations()) / spread_ms_with_workers;
    }
    std::error_code ignored;
    // The error code overloads do not throw, so a file that was not written, as after a failed
    // run, does no harm. The PDF's size has to be read before the PDF is removed.
    std::filesystem::remove(out.string() + ".ppm", ignored);
    state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(pdf, ignored));
    std::filesystem::remove(pdf, ignored);
}
// The work happens in a child process, which this process's own processor time would not show, so
// wall time is used.
BENCHMARK(BM_PdftoppmSameScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
