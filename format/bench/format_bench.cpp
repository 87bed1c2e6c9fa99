// Saving and opening a large native file: a generated document of 1,000 pages,
// 100,000 items, 1,000 stories and 200 MB of images (incompressible bytes as
// JPEG, which is stored, not deflated), with the steps inside each operation
// and the process's peak resident memory after each.
//
// Then checkpoints: a small document with deflated (TIFF) images saved again
// and again, with and without the packed cache.
//
// Usage: format_bench [pages items stories images image_bytes]
// FORMAT_BENCH_PROFILE=save|open times that operation alone (see main).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "base/threads.hpp"
#include "base/zip/packed.hpp"
#include "base/zip/reader.hpp"
#include "format/bench/generator.hpp"
#include "format/format.hpp"
#include "format/load.hpp"
#include "format/save.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs `op` in a child process and answers its peak resident set in MiB: what
// the process held when it forked (the document) plus what the step added.
template <class F>
double child_peak_mib(F&& op) {
    const pid_t child = fork();
    if (child == 0) {
        op();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void row(const char* step, double ms) { std::printf("%-44s %10.1f %12.1f\n", step, ms, peak_mib()); }

template <class F>
double best_of(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        f();
        best = std::min(best, ms_since(t));
    }
    return best;
}

// best_of for a step that makes `out`: the one made before is let go first,
// outside the timing, as a step done once has nothing to let go.
template <class T, class F>
double best_of_fresh(int runs, T& out, F&& make) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        out = T();
        const auto t = Clock::now();
        out = make();
        best = std::min(best, ms_since(t));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    velmora_format::bench::GeneratedShape shape;
    if (argc > 5) {
        shape.pages = std::strtoull(argv[1], nullptr, 10);
        shape.items = std::strtoull(argv[2], nullptr, 10);
        shape.stories = std::strtoull(argv[3], nullptr, 10);
        shape.images = std::strtoull(argv[4], nullptr, 10);
        shape.image_bytes = std::strtoull(argv[5], nullptr, 10);
    }
    std::printf("%-44s %10s %12s\n", "step", "time (ms)", "peak RSS (MiB)");
    auto t = Clock::now();
    const velmora_doc::Document doc = velmora_format::bench::generate_document(shape);
    row("generate the document", ms_since(t));

    // FORMAT_BENCH_PROFILE=save or open (FORMAT_BENCH_RUNS=N, 10 unless told):
    // that operation alone, again and again, for a profiler.
    if (const char* only = std::getenv("FORMAT_BENCH_PROFILE")) {
        const char* runs_text = std::getenv("FORMAT_BENCH_RUNS");
        const int runs = runs_text != nullptr ? std::atoi(runs_text) : 10;
        const bool saving = std::string_view(only) == "save";
        velmora_format::Limits lifted;
        lifted.max_json_bytes = std::uint64_t{1} << 30;
        std::vector<std::uint8_t> saved = velmora_format::save_with_limits(doc, nullptr, lifted).value();
        velmora_doc::Document opened;
        for (int i = 0; i < runs; ++i) {
            // What the run before made is let go outside the timing.
            if (saving) saved = {};
            else opened = {};
            const auto start = Clock::now();
            if (saving) saved = velmora_format::save_with_limits(doc, nullptr, lifted).value();
            else opened = velmora_format::load_with_limits(saved, lifted).value().document;
            std::printf("%s %d: %.1f ms\n", saving ? "save" : "open", i, ms_since(start));
        }
        return 0;
    }

    // Peak memory of each operation alone, in a fresh child process.
    velmora_format::Limits lifted;
    lifted.max_json_bytes = std::uint64_t{1} << 30;
    const double before_mib = peak_mib();
    std::vector<std::uint8_t> file = velmora_format::save_with_limits(doc, nullptr, lifted).value();
    const double save_mib = child_peak_mib([&] { (void)velmora_format::save_with_limits(doc, nullptr, lifted); });
    const double open_mib = child_peak_mib([&] { (void)velmora_format::load_with_limits(file, lifted); });
    std::printf("peak RSS: document in memory %.1f MiB; saving %.1f MiB; opening %.1f MiB (with the document and "
                "the %.1f MiB file held by the caller)\n",
                before_mib, save_mib, open_mib, static_cast<double>(file.size()) / 1048576.0);
    file = {};

    // The parts of saving.
    std::string text;
    row("  write document.json (pretty JSON)", best_of(3, [&] { text = doc.to_pretty_json().value(); }));
    const auto text_bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    row("  deflate document.json, one stream", best_of(3, [&] {
            if (!base::zip::pack(text_bytes, {.level = 1})) std::abort();
        }));
    row("  deflate document.json in pieces, 4 threads", best_of(3, [&] {
            if (!base::zip::pack_in_pieces(text_bytes, {.level = 1}, 4)) std::abort();
        }));
    row("  compact assets (copy)", best_of(3, [&] {
            velmora_doc::Document copy = doc;
            copy.compact_assets();
        }));

    std::vector<std::uint8_t> bytes;
    // A document.json over its limit is refused (the file would not open); the
    // timings below then lift that one limit to measure the rest.
    velmora_format::Limits limits;
    if (auto first = velmora_format::save(doc); !first) {
        std::printf("save refused: %s\n", first.error().text().c_str());
        limits.max_json_bytes = std::uint64_t{1} << 30;
        std::printf("(timings with the document.json limit lifted to 1 GiB)\n");
    }
    // What a step made the time before is let go outside the timing of the next.
    row("save", best_of_fresh(3, bytes, [&] { return velmora_format::save_with_limits(doc, nullptr, limits).value(); }));
    base::zip::PackedCache packs;
    (void)velmora_format::save_with_limits(doc, &packs, limits).value();
    row("save again through a packed cache",
        best_of(3, [&] { bytes = velmora_format::save_with_limits(doc, &packs, limits).value(); }));

    // The parts of opening.
    auto archive = base::zip::Archive::open(bytes).value();
    std::vector<std::uint8_t> raw;
    const double listed_ms = best_of(3, [&] {
        raw = archive.read("document.json", limits.max_json_bytes).value();
    });
    row("  inflate document.json", listed_ms);
    // The same entry without its list of pieces (as another zip tool writes it): one call.
    {
        base::zip::Entry unlisted = *archive.find("document.json");
        unlisted.pieces.clear();
        std::vector<std::uint8_t> whole;
        const double whole_ms = best_of(3, [&] { whole = archive.read(unlisted, limits.max_json_bytes).value(); });
        row("  inflate document.json, one call (peer)", whole_ms);
        std::printf("  (pieces side by side: %zu pieces, %.2f x the one call's time)\n",
                    archive.find("document.json")->pieces.size(), listed_ms / whole_ms);
        if (whole != raw) std::abort();
    }
    const base::zip::Entry& text_entry = *archive.find("document.json");
    row("  inflate document.json, fresh memory (open)", best_of(3, [&] {
            if (!archive.read_fresh(text_entry, limits.max_json_bytes)) std::abort();
        }));
    // The peer, in the same run: the same entry inflated by zlib in a stream, with its CRC-32,
    // into fresh memory of the right size as the reader's read is (zlib at its best: the former
    // reader grew its buffer by doubling). Most of either step can be the kernel handing out
    // fresh pages, so both allocate, fill and then free the previous result alike.
    {
        const base::zip::RawEntry stored = archive.read_raw(*archive.find("document.json"), bytes.size()).value();
        std::vector<std::uint8_t> streamed;
        row("  inflate document.json with zlib (peer)", best_of(3, [&] {
                std::vector<std::uint8_t> fresh(stored.size);
                z_stream s{};
                if (inflateInit2(&s, -MAX_WBITS) != Z_OK) std::abort();
                s.next_in = const_cast<std::uint8_t*>(stored.data.data());
                std::size_t in_left = stored.data.size();
                std::size_t out_at = 0;
                int rc = Z_OK;
                while (rc == Z_OK) {
                    const auto in = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
                    s.avail_in = in;
                    s.next_out = fresh.data() + out_at;
                    s.avail_out = static_cast<uInt>(std::min<std::size_t>(fresh.size() - out_at, 256u << 10));
                    const uInt room = s.avail_out;
                    rc = inflate(&s, Z_NO_FLUSH);
                    in_left -= in - s.avail_in;
                    out_at += room - s.avail_out;
                    if (rc == Z_BUF_ERROR && out_at < fresh.size()) rc = Z_OK;
                }
                inflateEnd(&s);
                if (rc != Z_STREAM_END || crc32_z(0, fresh.data(), out_at) != stored.crc) std::abort();
                streamed = std::move(fresh);
            }));
        if (streamed != raw) std::abort();
    }
    base::json::Value tree;
    row("  parse document.json", best_of(3, [&] {
            tree = base::json::parse(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size())).value();
        }));
    row("  read the document from the tree", best_of(3, [&] {
            if (!velmora_doc::Document::from_json(tree)) std::abort();
        }));
    // What opening does: the same two steps with the threads it gives them.
    const unsigned open_threads = base::cores_up_to(8) - 1;
    {
        // The tree before is let go outside the timing, as opening has none.
        double best = 1e300;
        for (int i = 0; i < 3; ++i) {
            tree = base::json::Value();
            const auto start = Clock::now();
            tree = base::json::parse_on_threads(
                       std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), open_threads)
                       .value();
            best = std::min(best, ms_since(start));
        }
        row("  parse document.json, side by side", best);
    }
    row("  read the document from the tree, side by side", best_of(3, [&] {
            if (!base::json::read<velmora_doc::Document>(tree, {.threads = open_threads})) std::abort();
        }));
    tree = base::json::Value();
    row("  check the document", best_of(3, [&] {
            if (!doc.check()) std::abort();
        }));

    velmora_doc::Document back;
    row("open", best_of_fresh(3, back, [&] { return velmora_format::load_with_limits(bytes, limits).value().document; }));
    // Crash-recovery checkpoints: the same document saved again and again. With
    // assets that are deflated (TIFF here), the packed cache spares their compression.
    {
        velmora_format::bench::GeneratedShape small;
        small.pages = 10;
        small.items = 1'000;
        small.stories = 10;
        small.images = 20;
        small.image_bytes = 1'000'000;
        small.image_mime = "image/tiff";
        const velmora_doc::Document tiffs = velmora_format::bench::generate_document(small);
        row("checkpoint, 20 MB of TIFF: save", best_of(3, [&] { (void)velmora_format::save(tiffs).value(); }));
        base::zip::PackedCache checkpoint_packs;
        (void)velmora_format::save(tiffs, checkpoint_packs).value();
        row("checkpoint, 20 MB of TIFF: save again, cached",
            best_of(3, [&] { (void)velmora_format::save(tiffs, checkpoint_packs).value(); }));
    }

    velmora_doc::Document expected = doc;
    expected.compact_assets();
    const bool equal = back == expected;
    std::printf("\nfile: %.1f MiB (document.json %.1f MiB as text), %zu items, %zu stories, %zu assets; "
                "equal after the round trip: %s\n",
                static_cast<double>(bytes.size()) / 1048576.0, static_cast<double>(text.size()) / 1048576.0,
                back.all_items().size(), back.stories.size(), back.assets.size(), equal ? "yes" : "NO");
    return equal ? 0 : 1;
}
