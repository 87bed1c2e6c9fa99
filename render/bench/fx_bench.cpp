// Transparency effects and the CMYK blend space:
// - a page of ten 600 × 600 pt items, each with a drop shadow (size 20 pt),
//   an inner glow, a bevel and a basic feather, rendered at 3840 × 2160 with
//   8 rasteriser workers (goal: at most 33 ms, two frames);
// - the shadow filter on a 2000 × 2000 pixel layer against a plain copy of
//   the same buffer, per megapixel (goal: at most 4 ×), on one thread and on
//   the pool;
// - a spread drawn through the CMYK blend space: its first render, and the
//   repaint answered from the kept view against one copy of its pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "geom/shapes.hpp"
#include "render/blendspace.hpp"
#include "render/raster/filters.hpp"
#include "render/raster/pool.hpp"
#include "render/renderer.hpp"

namespace {

using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;
using velmora_geom::Affine;

Document effects_page() {
    velmora_doc::build::NewDocument params;
    params.width = 3840.0;
    params.height = 2160.0;
    Document doc = Document::make(params).value();
    const auto layer = doc.layers->front().id;
    for (int i = 0; i < 10; ++i) {
        const double x = 80.0 + (i % 5) * 740.0;
        const double y = 240.0 + (i / 5) * 960.0;
        auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({x, y, x + 600.0, y + 600.0}))
                        .value();
        item.fill.make_mut().swatch = "[Black]";
        item.fill.make_mut().tint = 0.4f;
        auto& fx = item.effects.make_mut();
        fx.drop_shadow.on = true;
        fx.drop_shadow.size = 20.0;
        fx.inner_glow.on = true;
        fx.bevel.on = true;
        fx.feather = 10.0;
        (void)doc.insert_item(SpreadRef::doc(0), std::move(item), std::nullopt);
    }
    return doc;
}

void BM_EffectsPage(benchmark::State& state) {
    const Document doc = effects_page();
    velmora_render::Renderer renderer;
    renderer.threads = static_cast<std::uint16_t>(state.range(0));
    velmora_render::NoCompositions none;
    velmora_render::RenderOptions options = velmora_render::RenderOptions::page_default();
    const velmora_render::Placed placed{SpreadRef::doc(0), Affine::identity()};
    for (auto _ : state) {
        const auto out = renderer.render(doc, none, std::span(&placed, 1), 3840, 2160, Affine::identity(), options);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.counters["items"] = static_cast<double>(renderer.items_drawn);
}
// CPU is the process's, all threads together: the work a render takes
// whatever share of the machine the workers get.
BENCHMARK(BM_EffectsPage)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// A 2000 × 2000 layer: a square of coverage in the middle, as cairo's words.
std::vector<std::uint32_t> shadow_layer() {
    constexpr int kSide = 2000;
    std::vector<std::uint32_t> words(std::size_t(kSide) * kSide, 0);
    for (int y = 100; y < kSide - 100; ++y)
        for (int x = 100; x < kSide - 100; ++x) words[std::size_t(y) * kSide + x] = 0xff336699u;
    return words;
}

// Seconds per megapixel of the filter, and the ratio to a copy.
void BM_ShadowFilterAgainstCopy(benchmark::State& state) {
    constexpr int kSide = 2000;
    const std::vector<std::uint32_t> source = shadow_layer();
    std::vector<std::uint32_t> target(source.size());
    velmora_render::raster::WorkerPool pool;
    const std::size_t workers = static_cast<std::size_t>(state.range(0));
    const velmora_render::raster::FilterRunner run = [&](std::size_t count,
                                                         const std::function<void(std::size_t)>& job) {
        if (workers == 0)
            for (std::size_t i = 0; i < count; ++i) job(i);
        else
            pool.run(count, workers, job);
    };
    const velmora_render::raster::Filter filter =
        velmora_render::raster::ShadowFilter{20.0f, {0.0f, 0.0f, 0.0f, 0.75f}, {}};
    double filter_s = 0.0;
    double copy_s = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), source.size() * 4);
        benchmark::DoNotOptimize(target.data());
        auto t1 = std::chrono::steady_clock::now();
        (void)velmora_render::raster::apply_filter(filter, target.data(), kSide, kSide, kSide, run);
        benchmark::DoNotOptimize(target.data());
        auto t2 = std::chrono::steady_clock::now();
        copy_s += std::chrono::duration<double>(t1 - t0).count();
        filter_s += std::chrono::duration<double>(t2 - t1).count();
    }
    const double megapixels = double(kSide) * kSide / 1e6 * double(state.iterations());
    state.counters["filter_ms_per_MP"] = 1000.0 * filter_s / megapixels;
    state.counters["copy_ms_per_MP"] = 1000.0 * copy_s / megapixels;
    state.counters["filter/copy"] = copy_s > 0.0 ? filter_s / copy_s : 0.0;
}
BENCHMARK(BM_ShadowFilterAgainstCopy)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

Document cmyk_spread() {
    velmora_doc::build::NewDocument params;
    params.pages = 3;
    Document doc = Document::make(params).value();
    const auto layer = doc.layers->front().id;
    for (int i = 0; i < 40; ++i) {
        const double x = 40.0 + (i % 8) * 140.0;
        const double y = 60.0 + (i / 8) * 140.0;
        auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Oval,
                                                  velmora_geom::shapes::ellipse({x, y, x + 180.0, y + 180.0}))
                        .value();
        item.fill.make_mut().swatch = "[Black]";
        item.fill.make_mut().tint = 0.2f + 0.02f * float(i);
        item.opacity = 0.6f;
        item.blend = i % 3 == 0 ? velmora_color::blend::BlendMode::Multiply : velmora_color::blend::BlendMode::Normal;
        (void)doc.insert_item(SpreadRef::doc(1), std::move(item), std::nullopt);
    }
    return doc;
}

void BM_CmykSpread(benchmark::State& state) {
    const Document doc = cmyk_spread();
    velmora_render::NoCompositions none;
    velmora_render::RenderOptions options;
    options.pages = true;
    options.blend_space_preview = true;
    options.quality = velmora_render::DisplayQuality::High;
    const velmora_render::Placed placed{SpreadRef::doc(1), Affine::translate({40, 40})};
    const Affine view = Affine::scale(1.5);
    const bool repaint = state.range(0) != 0;
    velmora_render::Renderer renderer;
    renderer.threads = 8;
    double render_s = 0.0;
    double copy_s = 0.0;
    std::vector<std::uint8_t> copy;
    if (repaint) (void)renderer.render(doc, none, std::span(&placed, 1), 1920, 1400, view, options);
    for (auto _ : state) {
        if (!repaint) renderer.blend_view.reset();
        const auto t0 = std::chrono::steady_clock::now();
        const auto out = renderer.render(doc, none, std::span(&placed, 1), 1920, 1400, view, options);
        const auto t1 = std::chrono::steady_clock::now();
        copy = out.pixels;
        benchmark::DoNotOptimize(copy.data());
        const auto t2 = std::chrono::steady_clock::now();
        render_s += std::chrono::duration<double>(t1 - t0).count();
        copy_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["cmyk_path"] = renderer.blend_space_used ? 1.0 : 0.0;
    state.counters["render/copy"] = copy_s > 0.0 ? render_s / copy_s : 0.0;
}
BENCHMARK(BM_CmykSpread)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
