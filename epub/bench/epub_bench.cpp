// The EPUB and HTML exports on large documents, each against its peer:
// - "file.exportEpub" of 300 pages holding 150 placed 2 MB JPEGs, against
//   `zip -r` packing the unpacked result (JPEGs stored, `-n`): goal 1.5 × at
//   most; its peak memory at most 2 × the package's size;
// - "file.exportFixedEpub" of 100 A4 pages, against rendering and PNG-encoding
//   the same pages alone: goal 1.2 × at most;
// - "file.exportHtml" of the 300 pages: peak memory at most 3 × the page's size.
// Each export runs in a child process forked from the prepared session, so
// that its peak memory is its own (peak resident size less the size at the
// fork). Times are wall time. EPUB_BENCH_ONLY=fixed runs the fixed-layout
// export alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "epub/command.hpp"
#include "render/cache_compositions.hpp"
#include "render/renderer.hpp"

namespace {

namespace fs = std::filesystem;
using base::json::Array;
using base::json::Object;
using base::json::Value;

double epub_bench_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

fs::path epub_bench_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / fmt::format("velmora-epub-bench-{}", ::getpid());
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Resident size now, in bytes.
std::size_t epub_bench_rss() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages_total = 0;
    std::size_t resident = 0;
    statm >> pages_total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

struct Measured {
    bool ok = false;
    double seconds = 0;
    double peak_bytes = 0;  // above the size at the start
    double output_bytes = 0;
};

// Runs `command` in a forked child and reports its time, its peak memory and
// the size of the file it wrote.
Measured epub_bench_measure(velmora_engine::Session& session, const std::string& command, const Value& params,
                            const fs::path& output) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Measured m;
        const std::size_t start_rss = epub_bench_rss();
        const double start = epub_bench_now();
        const auto done = session.execute(command, params);
        m.seconds = epub_bench_now() - start;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
        m.peak_bytes = peak > static_cast<double>(start_rss) ? peak - static_cast<double>(start_rss) : 0.0;
        m.ok = done.has_value();
        if (!done) std::fprintf(stderr, "%s failed: %s\n", command.c_str(), done.error().text().c_str());
        std::error_code ec;
        m.output_bytes = static_cast<double>(fs::file_size(output, ec));
        (void)!::write(channel[1], &m, sizeof m);
        ::_exit(0);
    }
    ::close(channel[1]);
    Measured m;
    if (::read(channel[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {};
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return m;
}

// A JPEG of about 2 MB (random noise compresses badly) and `count` copies
// that differ by a comment segment, so that each is an asset of its own.
std::vector<fs::path> epub_bench_jpegs(int count) {
    const fs::path source = epub_bench_dir() / "noise.jpg";
    const std::string make =
        fmt::format("convert -seed 7 -size 1700x1700 xc:gray +noise Random -quality 92 '{}'", source.string());
    if (std::system(make.c_str()) != 0) return {};
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 4) return {};
    std::vector<fs::path> out;
    for (int i = 0; i < count; ++i) {
        const std::string comment = fmt::format("copy {}", i);
        const std::size_t length = comment.size() + 2;
        const fs::path path = epub_bench_dir() / fmt::format("photo-{}.jpg", i);
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), 2);  // start of image
        const char marker[4] = {static_cast<char>(0xFF), static_cast<char>(0xFE), static_cast<char>(length >> 8),
                                static_cast<char>(length & 0xFF)};
        file.write(marker, 4);
        file.write(comment.data(), static_cast<std::streamsize>(comment.size()));
        file.write(bytes.data() + 2, static_cast<std::streamsize>(bytes.size() - 2));
        out.push_back(path);
    }
    return out;
}

Value epub_bench_rect(double x0, double y0, double x1, double y1) {
    return Value(Array{Value(x0), Value(y0), Value(x1), Value(y1)});
}

std::string epub_bench_text(std::size_t page) {
    std::string text = fmt::format("Chapter page {}\n", page + 1);
    for (int i = 0; i < 12; ++i)
        text += "The composer sets this paragraph of ordinary prose so the export has real text to carry. ";
    return text;
}

// A session with `pages` pages of `preset`, a text frame on each and, when
// `jpegs` is not empty, one placed image on every second page.
bool epub_bench_document(velmora_engine::Session& session, std::string_view preset, std::size_t pages,
                         const std::vector<fs::path>& jpegs) {
    const auto made = session.execute(
        "file.new", Value(Object{{"preset", Value(std::string(preset))}, {"pages", Value(static_cast<std::int64_t>(pages))},
                                 {"facingPages", Value(false)}}));
    if (!made) return false;
    for (std::size_t p = 0; p < pages; ++p) {
        const auto frame = session.execute(
            "frame.create", Value(Object{{"spread", Value(static_cast<std::int64_t>(p))},
                                         {"rect", epub_bench_rect(36, 36, 400, 300)},
                                         {"content", Value("text")},
                                         {"text", Value(epub_bench_text(p))}}));
        if (!frame) {
            std::fprintf(stderr, "frame.create: %s\n", frame.error().text().c_str());
            return false;
        }
        if (p % 2 == 0 && p / 2 < jpegs.size()) {
            (void)session.execute("edit.deselectAll", Value(Object{}));
            const auto placed = session.execute(
                "file.place", Value(Object{{"path", Value(jpegs[p / 2].string())},
                                           {"spread", Value(static_cast<std::int64_t>(p))},
                                           {"x", Value(36)},
                                           {"y", Value(320)},
                                           {"width", Value(360)}}));
            if (!placed) {
                std::fprintf(stderr, "file.place: %s\n", placed.error().text().c_str());
                return false;
            }
        }
    }
    return true;
}

void bench_reflowable_and_html() {
    const std::vector<fs::path> jpegs = epub_bench_jpegs(150);
    if (jpegs.empty()) {
        std::printf("reflowable: no JPEGs (is ImageMagick's convert installed?)\n");
        return;
    }
    velmora_engine::Session session = velmora_engine::new_session();
    velmora_epub::command::install(session);
    if (!epub_bench_document(session, "Letter", 300, jpegs)) return;
    for (const fs::path& jpeg : jpegs) fs::remove(jpeg);

    const fs::path epub = epub_bench_dir() / "book.epub";
    const Measured ours = epub_bench_measure(session, "file.exportEpub", Value(Object{{"path", Value(epub.string())}}), epub);
    if (!ours.ok) return;
    const fs::path unpacked = epub_bench_dir() / "unpacked";
    fs::create_directories(unpacked);
    const std::string unzip = fmt::format("unzip -q -o '{}' -d '{}'", epub.string(), unpacked.string());
    if (std::system(unzip.c_str()) != 0) {
        std::printf("reflowable: unzip failed\n");
        return;
    }
    const std::string zip = fmt::format("cd '{}' && zip -q -r -n .jpeg:.jpg:.png '{}' .", unpacked.string(),
                                        (epub_bench_dir() / "peer.zip").string());
    const double start = epub_bench_now();
    if (std::system(zip.c_str()) != 0) {
        std::printf("reflowable: zip failed\n");
        return;
    }
    const double peer = epub_bench_now() - start;
    const double ratio = ours.seconds / peer;
    const double memory = ours.peak_bytes / ours.output_bytes;
    std::printf("%-44s %8.3f s, zip -r %.3f s, ratio %.2f (goal 1.5): %s\n", "file.exportEpub, 300 pages, 150 JPEGs",
                ours.seconds, peer, ratio, ratio <= 1.5 ? "met" : "MISSED");
    std::printf("%-44s %8.1f MB peak, package %.1f MB, ratio %.2f (goal 2): %s\n", "", ours.peak_bytes / 1e6,
                ours.output_bytes / 1e6, memory, memory <= 2.0 ? "met" : "MISSED");

    const fs::path html = epub_bench_dir() / "book.html";
    const Measured page = epub_bench_measure(session, "file.exportHtml", Value(Object{{"path", Value(html.string())}}), html);
    if (!page.ok) return;
    const double page_memory = page.peak_bytes / page.output_bytes;
    std::printf("%-44s %8.3f s, %.1f MB peak, page %.1f MB, ratio %.2f (goal 3): %s\n", "file.exportHtml, 300 pages",
                page.seconds, page.peak_bytes / 1e6, page.output_bytes / 1e6, page_memory,
                page_memory <= 3.0 ? "met" : "MISSED");
}

void bench_fixed() {
    velmora_engine::Session session = velmora_engine::new_session();
    velmora_epub::command::install(session);
    constexpr std::size_t kPages = 100;
    if (!epub_bench_document(session, "A4", kPages, {})) return;
    const fs::path epub = epub_bench_dir() / "fixed.epub";
    const Measured ours =
        epub_bench_measure(session, "file.exportFixedEpub", Value(Object{{"path", Value(epub.string())}}), epub);
    if (!ours.ok) return;

    // The peer: the same pages rendered and encoded, nothing else, from a cold cache.
    const velmora_engine::Document& doc = *session.active_doc()->doc;
    velmora_compose::cache::Cache cache;
    velmora_render::CacheCompositions compositions(cache);
    velmora_render::Renderer renderer;
    renderer.threads = velmora_render::default_threads();
    std::size_t png_bytes = 0;
    const double start = epub_bench_now();
    for (std::uint64_t p = 0; p < kPages; ++p) {
        auto image = renderer.render_page(doc, compositions, p, false, velmora_epub::command::kEpubScale,
                                          velmora_render::RenderOptions::page_default());
        if (image) png_bytes += image->to_png().size();
    }
    const double peer = epub_bench_now() - start;
    const double ratio = ours.seconds / peer;
    std::printf("%-44s %8.3f s, render+PNG %.3f s (%zu bytes), ratio %.2f (goal 1.2): %s\n",
                "file.exportFixedEpub, 100 A4 pages", ours.seconds, peer, png_bytes, ratio,
                ratio <= 1.2 ? "met" : "MISSED");
}

}  // namespace

int main() {
    // EPUB_BENCH_ONLY=fixed runs the fixed-layout export alone (for profiling).
    const char* only = std::getenv("EPUB_BENCH_ONLY");
    if (only == nullptr || std::string_view(only) != "fixed") bench_reflowable_and_html();
    bench_fixed();
    std::error_code ignored;
    fs::remove_all(epub_bench_dir(), ignored);
    return 0;
}
