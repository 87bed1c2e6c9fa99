// Text in PDF files: a generated novel (about 1.2 MB of text in one face,
// 12 pt on a 30 × 46 pica page, some 370 pages) exported to PDF, beside
// pdfTeX setting and writing the same text on the same page with plain TeX.
// Goals: the writing alone (composition cache warm) at most 1 × pdfTeX's
// time, the whole export from a cold cache at most 3 ×; the file at most
// 1.5 × pdfTeX's; peak memory of the export at most 5 × pdfTeX's.
// Then font subsetting: 3,000 glyphs of a CJK collection face, our writer
// against hb-subset (libharfbuzz-bin) on the same glyph set, goal at most
// 1.2 ×. Arguments: [characters of text].
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <fmt/format.h>

#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/export.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velmora_pdf::bench::novel;
using velmora_pdf::bench::novel_text;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident memory of this process (kB).
long peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs a command; its wall time, or a negative number when it fails.
double timed_command(const std::string& command) {
    const auto start = Clock::now();
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status == 0 ? seconds_since(start) : -1.0;
}

// The peak memory (kB) of a command, from /usr/bin/time.
long command_peak_kb(const std::string& command, const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / "time.txt";
    if (std::system(fmt::format("/usr/bin/time -f %M -o '{}' {} >/dev/null 2>&1", out.string(), command).c_str()) != 0) {
        return -1;
    }
    std::ifstream in(out);
    long kb = -1;
    in >> kb;
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t characters = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'200'000;
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / fmt::format("velmora-text-bench-{}", getpid());
    std::filesystem::create_directories(scratch);
    const std::string text = novel_text(characters);

    // pdfTeX: the same text, plain format, Latin Modern's default Computer
    // Modern at 12 pt on the same page.
    const std::filesystem::path tex = scratch / "novel.tex";
    {
        std::ofstream out(tex);
        out << "\\pdfoutput=1 \\hsize=24pc \\vsize=40pc \\pdfpagewidth=30pc \\pdfpageheight=46pc \\hoffset=-1in \\voffset=-1in\n"
               "\\pdfhorigin=3pc \\pdfvorigin=3pc \\font\\body=cmr12 \\body \\baselineskip=14.4pt \\parindent=1em\n"
               "\\nopagenumbers\n";
        for (const char c : text) out << (c == '\n' ? std::string("\n\n") : std::string(1, c));
        out << "\n\\bye\n";
    }
    double tex_time = -1.0;
    long tex_kb = -1;
    std::uintmax_t tex_bytes = 0;
    if (std::system("command -v pdftex >/dev/null 2>&1") == 0) {
        const std::string dir = scratch.string();
        const std::string plain = fmt::format(
            "pdftex -ini -interaction=batchmode -output-directory='{}' '\\input plain \\dump' >/dev/null 2>&1", dir);
        (void)std::system(plain.c_str());
        const std::string run = fmt::format(
            "env TEXFORMATS='{}:' pdftex -interaction=batchmode -output-directory='{}' -fmt=plain '{}/novel.tex'", dir,
            dir, dir);
        tex_time = timed_command(run);
        tex_kb = command_peak_kb(run, scratch);
        if (std::filesystem::exists(scratch / "novel.pdf")) tex_bytes = std::filesystem::file_size(scratch / "novel.pdf");
    }

    // Ours: a cold export (composition included), then a warm one.
    const std::size_t pages = std::max<std::size_t>(1, characters / 3200);
    const long before_kb = peak_kb();
    velmora_doc::Document doc = novel(text, pages);
    velmora_compose::cache::Cache cache;
    velmora_pdf::PdfOptions options;
    options.timestamp = 0;
    auto start = Clock::now();
    auto cold = velmora_pdf::export_::export_pdf_with_report(doc, cache, options);
    const double cold_time = seconds_since(start);
    start = Clock::now();
    auto warm = velmora_pdf::export_::export_pdf_with_report(doc, cache, options);
    const double warm_time = seconds_since(start);
    const long ours_kb = peak_kb();
    // What composition alone takes: the same document composed in a fresh
    // cache of its own after the exports (the peak only grows, so this is
    // read as the growth it causes).
    long composed_kb = 0;
    {
        velmora_compose::cache::Cache fresh;
        const long at_start = peak_kb();
        for (const auto& entry : doc.stories) (void)fresh.get(doc, entry.id, std::nullopt);
        composed_kb = peak_kb() - at_start;
    }
    if (!cold || !warm) {
        std::fprintf(stderr, "export failed: %s\n", (cold ? warm.error() : cold.error()).text().c_str());
        return 1;
    }

    std::printf("%-34s %12s %12s %8s\n", "measure", "ours", "pdfTeX", "ratio");
    const auto row = [](const char* what, double ours, double peer) {
        if (peer > 0) {
            std::printf("%-34s %12.3f %12.3f %8.2f\n", what, ours, peer, ours / peer);
        } else {
            std::printf("%-34s %12.3f %12s %8s\n", what, ours, "-", "-");
        }
    };
    std::printf("pages: ours %zu (%llu sheets), text %zu bytes\n", pages, static_cast<unsigned long long>(cold->pages),
                text.size());
    row("writing, warm cache (s)", warm_time, tex_time);
    row("whole export, cold cache (s)", cold_time, tex_time);
    row("file size (MB)", static_cast<double>(warm->bytes.size()) / 1e6, static_cast<double>(tex_bytes) / 1e6);
    row("peak memory (MB)", static_cast<double>(ours_kb) / 1024.0, static_cast<double>(tex_kb) / 1024.0);
    std::printf("(peak memory before building the document: %.1f MB; a second composition of the story grows it by "
                "%.1f MB)\n",
                static_cast<double>(before_kb) / 1024.0, static_cast<double>(composed_kb) / 1024.0);

    // Font subsetting: 3,000 glyphs of a CJK collection face.
    const std::filesystem::path cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (std::filesystem::exists(cjk)) {
        std::ifstream in(cjk, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto font = tovel_pdf::write::font(bytes, 0);
        if (font) {
            std::vector<tovel_pdf::Glyph> glyphs;
            std::string gids;
            for (std::uint16_t g = 1; g <= 3000; ++g) {
                glyphs.push_back({static_cast<std::uint16_t>(g * 7), 0, 0, 1.0f});
                gids += fmt::format("{}{}", g == 1 ? "" : ",", g * 7);
            }
            start = Clock::now();
            tovel_pdf::write::WriterSettings settings;
            tovel_pdf::write::Writer writer = tovel_pdf::write::Writer::new_with_language(settings, {}, std::nullopt);
            {
                tovel_pdf::Page page = writer.document().start_page({});
                page.surface().set_fill(
                    tovel_pdf::Fill{tovel_pdf::Color{tovel_pdf::DeviceColor{tovel_pdf::Luma{0}}}, 1.0f, tovel_pdf::FillRule::NonZero});
                page.surface().draw_glyphs({0, 0}, glyphs, font->program(), "", 10);
                page.finish();
            }
            auto file = std::move(writer).finish();
            const double ours = seconds_since(start);
            const double peer = timed_command(fmt::format(
                "hb-subset --face-index=0 --retain-gids --gids={} --output-file='{}' '{}' >/dev/null 2>&1", gids,
                (scratch / "subset.otf").string(), cjk.string()));
            row("CJK subset of 3,000 glyphs (s)", ours, peer);
            (void)file;
        }
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
