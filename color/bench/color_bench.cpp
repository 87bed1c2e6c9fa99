// Throughput of the colour engine: conversions through the working spaces,
// soft-proof lookups, CIEDE2000 and reading a 10 MB ICC profile.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "color/cms/cms.hpp"
#include "color/cms/icc.hpp"
#include "color/cms/icc_out.hpp"
#include "color/cms/lab.hpp"
#include "color/color.hpp"

namespace {

namespace cms = velmora_color::cms;
namespace icc_out = velmora_color::cms::icc_out;
using velmora_color::Color;

// The generator starts from a fixed state, so each run and each benchmark measures the same
// colours.
std::vector<cms::Rgb3> sample_colours(std::size_t n) {
    std::vector<cms::Rgb3> out;
    out.reserve(n);
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, so the largest result is
        // 16777215/16777216 and 1.0 is never reached.
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    for (std::size_t i = 0; i < n; ++i) out.push_back({next(), next(), next()});
    return out;
}

// One conversion RGB -> working CMYK -> display per item.
void BM_RgbToCmykToDisplay(benchmark::State& state, cms::ColorSettings settings) {
    // The settings outlast this function, so it ends by activating the defaults again; otherwise
    // the benchmarks that call cms::active() would inherit them.
    if (!cms::set_active(settings)) {
        state.SkipWithError("cannot activate the settings");
        return;
    }
    const auto colours = sample_colours(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division and works because 4096 is a power of two:
        // item 4096 uses colour 0 again.
        const auto& s = colours[i++ & 4095];
        const auto cmyk = Color::rgb(s[0], s[1], s[2]).to_cmyk_managed(cms::Intent::RelativeColorimetric);
        benchmark::DoNotOptimize(Color::cmyk(cmyk[0], cmyk[1], cmyk[2], cmyk[3]).to_rgb());
    }
    state.SetItemsProcessed(state.iterations());
    // The rate is inverted into seconds per million conversions: 2,000,000 iterations in one
    // second give a rate of 2, shown as 0.5.
    state.counters["s/million"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    (void)cms::set_active({});
}

// One iteration proofs a megapixel through the table.
void BM_ProofLookupMegapixel(benchmark::State& state) {
    // Fetched before the loop, so building the table is not part of the lookup time.
    const auto lut = cms::active()->proof_lut(cms::ProofSetup{cms::ProofTarget{cms::ProofTarget::WorkingCmyk{}}});
    const auto colours = sample_colours(1 << 20);
    for (auto _ : state) {
        for (const auto& c : colours) benchmark::DoNotOptimize(lut->apply(c));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colours.size()));
}

// Building one table through the press model (on a cache miss).
void BM_ProofTableBuild(benchmark::State& state) {
    const auto engine = cms::active();
    for (auto _ : state) {
        // Must stay inside the loop, or later iterations would only fetch the cached table. The
        // cost of clearing is therefore timed too.
        cms::clear_proof_cache();
        benchmark::DoNotOptimize(engine->proof_lut(cms::ProofSetup{cms::ProofTarget{cms::ProofTarget::WorkingCmyk{}}}));
    }
}

// One iteration measures a million pairs.
void BM_DeltaE2000MillionPairs(benchmark::State& state) {
    std::vector<cms::lab::Lab> labs;
    // Neighbouring colours form the pairs, so a million pairs need one colour more. The conversion
    // to Lab stays outside the timing.
    for (const auto& c : sample_colours(1'000'001)) labs.push_back(cms::lab::srgb_to_lab(c));
    for (auto _ : state) {
        // Summing makes every difference count towards the one value kept alive below, so the
        // compiler cannot drop the calls.
        float sum = 0;
        for (std::size_t i = 0; i + 1 < labs.size(); ++i) sum += cms::lab::delta_e2000(labs[i], labs[i + 1]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}

// A valid CMYK output profile of about 10 MB: six distinct large lut16 tables.
std::vector<std::uint8_t> large_profile() {
    auto table = [](std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid, std::uint16_t seed) {
        std::size_t points = 1;
        // The grid has one axis per input, so a table has grid^inputs points. 23^4 * 3 is 839,523
        // values and 60^3 * 4 is 864,000; at two bytes each, three of both kinds come to about
        // 10.2 MB.
        for (int i = 0; i < inputs; ++i) points *= grid;
        std::vector<std::uint16_t> clut(points * outputs);
        for (std::size_t i = 0; i < clut.size(); ++i) clut[i] = static_cast<std::uint16_t>(i * 2654435761u + seed);
        return icc_out::lut(std::move(clut), inputs, outputs, grid);
    };
    icc_out::ProfileRecord record;
    record.created = {2024, 1, 1, 0, 0, 0};
    record.tags = {{icc_out::sig("wtpt"), icc_out::XyzNumber{0.9642, 1.0, 0.8249}}};
    for (std::uint16_t i = 0; i < 3; ++i) {
        // Adding i steps the last character of the signature, giving A2B0, A2B1 and A2B2. The seed
        // changes with it, so no two tables are equal.
        record.tags.push_back({icc_out::sig("A2B0") + i, table(4, 3, 23, i)});
    }
    for (std::uint16_t i = 0; i < 3; ++i) {
        record.tags.push_back({icc_out::sig("B2A0") + i, table(3, 4, 60, static_cast<std::uint16_t>(7 + i))});
    }
    record.tags.push_back({icc_out::sig("desc"), icc_out::text("Large benchmark profile")});
    record.tags.push_back({icc_out::sig("cprt"), icc_out::text("No copyright, use freely")});
    // A failed write yields an empty buffer and reports nothing here.
    return icc_out::write(record).value_or(std::vector<std::uint8_t>{});
}

// Parsing the profile and building its two relative-colorimetric transforms.
void BM_ReadLargeProfile(benchmark::State& state) {
    const auto bytes = large_profile();
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    for (auto _ : state) {
        auto profile = cms::icc::IccProfile::from_bytes(std::nullopt, bytes);
        if (!profile || !(*profile)->usable()) {
            // SkipWithError does not leave the loop by itself, so the return is needed.
            state.SkipWithError("the profile does not read");
            return;
        }
        benchmark::DoNotOptimize(profile);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

// The second argument becomes the suffix of the reported name, and the third is passed on as the
// settings.
BENCHMARK_CAPTURE(BM_RgbToCmykToDisplay, generic_press_model, cms::ColorSettings{});
BENCHMARK_CAPTURE(BM_RgbToCmykToDisplay, device_cmyk, cms::ColorSettings{.cmyk = "Device CMYK (uncalibrated)"});
BENCHMARK_CAPTURE(BM_RgbToCmykToDisplay, display_p3_generic, cms::ColorSettings{.rgb = "Display P3"});
BENCHMARK(BM_ProofLookupMegapixel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProofTableBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaE2000MillionPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeProfile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
