// The pixel work of placed images on an 8-million-pixel image (4096 × 2048):
// halving down to level 3 and the conversion to one ink plate. Goal: at most
// 20 ms each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "render/paint.hpp"
#include "render/plates.hpp"

namespace {

// The image is built on the first call and shared afterwards. Each benchmark here calls this
// before its loop, so filling the 8,388,608 pixels stays out of the timing.
const velmora_render::raster::Pixmap& photo() {
    static const velmora_render::raster::Pixmap pixmap = [] {
        velmora_render::raster::Pixmap p;
        p.width = 4096;
        p.height = 2048;
        p.pixels.resize(std::size_t{4096} * 2048 * 4);
        std::uint32_t seed = 1;
        for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
            const std::size_t x = (i / 4) % 4096;
            const std::size_t y = (i / 4) / 4096;
            seed = seed * 1664525u + 1013904223u;
            // The top four bits of the generator give a grain of 0 to 15. The waves lie between 20
            // and 220, so a colour byte stays within 20 to 235 and the cast to eight bits cannot
            // overflow. The fixed seed repeats the same pixels in each run.
            const double grain = double(seed >> 28);
            p.pixels[i] = static_cast<std::uint8_t>(120 + 100 * std::sin(x / 300.0) + grain);
            p.pixels[i + 1] = static_cast<std::uint8_t>(120 + 100 * std::cos(y / 200.0) + grain);
            p.pixels[i + 2] = static_cast<std::uint8_t>(120 + 100 * std::sin((x + y) / 500.0) + grain);
            p.pixels[i + 3] = 255;
        }
        return p;
    }();
    return pixmap;
}

void BM_HalveToLevel3(benchmark::State& state) {
    const auto& source = photo();
    for (auto _ : state) {
        auto one = velmora_render::halve(source);
        auto two = velmora_render::halve(*one);
        auto three = velmora_render::halve(*two);
        benchmark::DoNotOptimize(three->pixels.data());
    }
}
BENCHMARK(BM_HalveToLevel3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlateConversion(benchmark::State& state) {
    const auto& source = photo();
    const auto table = velmora_render::cmyk_table();
    const auto plate = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        auto converted = velmora_render::plate_convert(source, *table, plate);
        benchmark::DoNotOptimize(converted->pixels.data());
    }
}
// Wall time is reported because the calling thread's processor time would miss work done on pool
// threads.
BENCHMARK(BM_PlateConversion)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One chunk of 65,536 pixels, converted on the calling thread alone: the
// cost of a pixel without the pool.
void BM_PlateConversionOneThread(benchmark::State& state) {
    const auto& source = photo();
    velmora_render::raster::Pixmap part;
    part.width = 256;
    part.height = 256;
    // Takes the first 262,144 bytes in storage order: 16 full rows of 4096 pixels, laid out anew
    // as 256 rows of 256, not a square crop of the photo.
    part.pixels.assign(source.pixels.begin(), source.pixels.begin() + 256 * 256 * 4);
    const auto table = velmora_render::cmyk_table();
    for (auto _ : state) {
        auto converted = velmora_render::plate_convert(part, *table, 3);
        benchmark::DoNotOptimize(converted->pixels.data());
    }
    // Pixels count as items, so the report shows pixels per second; its inverse is the cost of one
    // pixel.
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_PlateConversionOneThread)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
