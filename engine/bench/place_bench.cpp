// Placing files: "file.place" of a 6000 × 4000 JPEG and of page 40 of a
// 100-page PDF, each set against the outside tool that measures the same
// file (ImageMagick's identify, Poppler's pdfinfo -box) run right after;
// and "snippet.place" of a 500-item snippet holding 20 images.
// Goals: each placement at most 1.2 × its peer's time (counter "ratio");
// the snippet under 150 ms in one undo step, its images not re-encoded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

#include "doc/document/assets.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "images/images.hpp"

namespace {

namespace fs = std::filesystem;
using base::json::Object;
using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Session;

// The folder is made on the first call and kept in a function-local static, so the benchmarks that
// write files share it for the life of the process. The process id in its name keeps two runs at
// the same time from using each other's files.
fs::path place_bench_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / fmt::format("velmora-place-bench-{}", ::getpid());
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

Session place_bench_session() {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(*velmora_engine::Document::make(velmora_doc::build::NewDocument{})));
    return s;
}

// Seconds per run of a shell command, over `runs` runs.
double place_bench_peer(const std::string& command, int runs) {
    // Wall time around the whole loop, so starting the shell and the tool counts towards each run.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        // One failed run gives up the measurement. The 0.0 tells place_bench_against that there is
        // no peer time to divide by.
        if (std::system(command.c_str()) != 0) return 0.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// Runs "file.place" of `params` (a fresh document each time, outside the
// timing) and reports its time against the peer's.
void place_bench_against(benchmark::State& state, const Value& params, const std::string& peer) {
    // Summed here as well as by the benchmark's own timer, because the ratio needs plain seconds.
    // Only the execute call lies between the two clock reads, so neither making nor destroying the
    // session enters the ratio.
    double total = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Session s = place_bench_session();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto placed = s.execute("file.place", params);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        if (!placed) {
            state.SkipWithError(placed.error().text().c_str());
            return;
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(s);
        state.ResumeTiming();
    }
    const double ours = total / static_cast<double>(runs);
    // Run after the loop, so the peer never enters the benchmark's own time. Its output goes to
    // /dev/null, so an absent tool shows only as a failed command and a ratio of 0.
    const double theirs = place_bench_peer(peer + " > /dev/null 2>&1", 5);
    state.counters["peer_ms"] = theirs * 1e3;
    // Both sides are seconds per run: 0.012 against 0.010 gives 1.2, the limit of the goal.
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}

void BM_PlaceJpeg(benchmark::State& state) {
    const fs::path jpeg = place_bench_dir() / "big.jpg";
    // The framework may call this function several times while it settles the iteration count. The
    // existence test makes the JPEG once, and convert runs only when the file is missing.
    if (!fs::exists(jpeg) &&
        std::system(fmt::format("convert -size 6000x4000 plasma:fractal -quality 85 '{}'", jpeg.string()).c_str()) != 0) {
        state.SkipWithError("ImageMagick's convert is needed to make the JPEG");
        return;
    }
    place_bench_against(state, Value(Object{{"path", Value(jpeg.string())}}), fmt::format("identify '{}'", jpeg.string()));
}
BENCHMARK(BM_PlaceJpeg)->Unit(benchmark::kMillisecond);

// Builds the PDF in memory. Object numbers follow the order of the calls to `object`: 1 is the
// catalog, 2 the page tree, then page i takes 3 + 2i and its content 4 + 2i. Page 40 is i = 39, so
// objects 81 and 82. Another object added in between would shift the references written as
// numbers.
std::string place_bench_pdf(int pages) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        // The offset is taken before the text is appended, so it points at the object's first
        // byte. After the push the vector's size is the object's number, starting at 1.
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + 2 * i);
    object(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    for (int i = 0; i < pages; ++i) {
        object(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /TrimBox [18 18 594 774] "
                           "/Contents {} 0 R >>",
                           4 + 2 * i));
        // The rectangle's width differs from page to page (139 on page 40). The length counts the
        // content alone, not the newline before endstream.
        const std::string content = fmt::format("0 0 1 rg 72 72 {} 300 re f", 100 + i);
        object(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    }
    const std::size_t xref = out.size();
    // The table has one entry more than there are objects, for the free entry 0: 100 pages make
    // 202 objects and 203 entries. Each entry has to be exactly 20 bytes, which is why a space
    // stands before the newline.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (const std::size_t at : offsets) out += fmt::format("{:010} 00000 n \n", at);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return out;
}

void BM_PlacePdfPage(benchmark::State& state) {
    const fs::path pdf = place_bench_dir() / "hundred.pdf";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before anything reads it.
    if (!fs::exists(pdf)) std::ofstream(pdf, std::ios::binary) << place_bench_pdf(100);
    place_bench_against(state, Value(Object{{"path", Value(pdf.string())}, {"pdfPage", Value(40)}}),
                        fmt::format("pdfinfo -f 40 -l 40 -box '{}'", pdf.string()));
}
BENCHMARK(BM_PlacePdfPage)->Unit(benchmark::kMillisecond);

// 480 rectangles and 20 frames showing 20 different PNG files.
std::string place_bench_snippet() {
    auto doc = *velmora_engine::Document::make(velmora_doc::build::NewDocument{});
    const auto layer = doc.layers->front().id;
    // A grid of 25 columns and 20 rows. The steps of 20 and 30 exceed the 15 by 25 rectangles, so
    // none overlap; the last item starts at (480, 570).
    for (int i = 0; i < 500; ++i) {
        const double x = (i % 25) * 20.0;
        const double y = (i / 25) * 30.0;
        auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({x, y, x + 15, y + 25}));
        if (!item) continue;
        // The first item of each row carries an image: i = 0, 25, … 475, twenty in all. The shade
        // runs from 0 to 190 in steps of 10, which makes the pixels of each PNG differ.
        if (i % 25 == 0) {
            const auto shade = static_cast<std::uint8_t>(i / 25 * 10);
            auto png = velmora_images::encode_png(64, 64, [shade](std::uint32_t, std::uint8_t* row) {
                for (int p = 0; p < 64; ++p) {
                    row[4 * p] = shade;
                    row[4 * p + 1] = static_cast<std::uint8_t>(p * 4);
                    row[4 * p + 2] = 90;
                    row[4 * p + 3] = 255;
                }
            });
            velmora_doc::Asset asset;
            asset.id = doc.take_id();
            asset.name = fmt::format("image{}.png", i / 25);
            asset.mime = "image/png";
            asset.pixels = std::pair<std::uint32_t, std::uint32_t>{64, 64};
            asset.bytes = velmora_doc::Bytes(std::move(png));
            // Copied before the asset is moved away on the next line; the graphic refers to the
            // asset by this id.
            const auto id = asset.id;
            (void)velmora_doc::assets::insert_asset(doc.assets, std::move(asset));
            velmora_doc::item::Graphic graphic;
            graphic.asset = id;
            graphic.size = {64, 64};
            item->content = graphic;
        }
        (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*item), std::nullopt);
    }
    return velmora_engine::cmd::file::base64_encode(velmora_engine::cmd::file::to_bytes(doc));
}

void BM_PlaceSnippet(benchmark::State& state) {
    const Value params(Object{{"base64", Value(place_bench_snippet())}, {"x", Value(10)}, {"y", Value(10)}});
    for (auto _ : state) {
        state.PauseTiming();
        Session s = place_bench_session();
        const auto undo_before = s.active_doc()->history->undo.size();
        state.ResumeTiming();
        auto placed = s.execute("snippet.place", params);
        state.PauseTiming();
        // Checked with the timer paused. Testing `placed` first guards the lookup of its ids. The
        // undo history must have grown by exactly one entry, however many items and images came
        // in.
        if (!placed || placed->find("ids")->as_array().size() != 500 ||
            s.active_doc()->history->undo.size() != undo_before + 1) {
            state.SkipWithError("snippet.place did not place 500 items in one undo step");
            return;
        }
        // The timer has to be running again when the loop takes its next turn or ends.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaceSnippet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
