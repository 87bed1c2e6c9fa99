// The PDF export of a generated 2,000-page document, 200 items a page (fills,
// dashed strokes, gradients, arrowheads): export time, bytes and peak memory
// above the open document, beside Ghostscript rewriting our file
// (gs -q -sDEVICE=pdfwrite). Goals: our export no slower than the rewrite,
// our file at most 1.2 × the rewrite's size, peak memory at most 3 × our
// output size. Arguments: [pages] [items per page].
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "color/swatch.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "doc/item/item.hpp"
#include "doc/item/stroke_type.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"

namespace {

using velmora_color::Color;

velmora_color::swatch::Swatch bench_colour(std::string name, Color c) {
    velmora_color::swatch::Swatch s;
    s.name = std::move(name);
    s.value.value = velmora_color::swatch::SwatchValue::Color{c};
    return s;
}

// Kilobytes of a /proc/self/status field.
long status_kb(const char* field) {
    // The kernel rebuilds this file each time it is opened, so each call sees the current figures.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The field has to be passed with its colon and is matched only at the start of a line.
        // atol skips the blanks after it and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    // Reached when the file can't be read or no line starts with the field.
    return -1;
}

// Builds the whole document in memory before anything is timed. The generator is seeded with a
// constant, so equal arguments give the same items on every run of one build.
velmora_doc::Document generated(std::uint64_t pages, std::size_t per_page) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    auto& swatches = doc.swatches.make_mut();
    swatches.push_back(bench_colour("Red", Color::rgb(0.9f, 0.1f, 0.1f)));
    swatches.push_back(bench_colour("Teal", Color::cmyk(0.8f, 0.1f, 0.4f, 0.0f)));
    velmora_color::gradient::Gradient g;
    g.stops = {{0.0f, Color::rgb(1, 0.8f, 0)}, {1.0f, Color::rgb(0, 0.3f, 1)}};
    velmora_color::swatch::Swatch gs;
    gs.name = "Sunset";
    gs.value.value = velmora_color::swatch::SwatchValue::Gradient{g};
    swatches.push_back(gs);
    std::mt19937 rng(7);
    // The ranges bound every rectangle: the right edge stays below 540 + 60 = 600 and the bottom
    // edge below 720 + 60 = 780.
    std::uniform_real_distribution<double> x(0, 540), y(0, 720), size(8, 60);
    const char* fills[] = {"Red", "Teal", "Sunset", "[Black]"};
    for (std::uint64_t p = 0; p < pages; ++p) {
        const auto [spread, position] = *doc.locate_page(p);
        (void)position;
        for (std::size_t i = 0; i < per_page; ++i) {
            const double x0 = x(rng), y0 = y(rng);
            // Braces evaluate their values from left to right, so the width is drawn before the
            // height. Parentheses would leave that order to the compiler and could change the
            // document.
            const velmora_geom::Rect r{x0, y0, x0 + size(rng), y0 + size(rng)};
            velmora_doc::item::Item item = *velmora_doc::item::Item::make(
                doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                velmora_geom::shapes::rectangle(r));
            // The remainders by 4, 3, 5 and 7 share no factor, so fill, weight, dash and arrowhead
            // combine in 420 ways before repeating. Item 35, for example, is [Black], 3 wide (1 +
            // 35 % 3), dashed and open with an arrowhead.
            item.fill.make_mut().swatch = fills[i % 4];
            item.stroke.make_mut().swatch = "[Black]";
            item.stroke.make_mut().weight = 1.0 + static_cast<double>(i % 3);
            if (i % 5 == 0) item.stroke.make_mut().type = velmora_doc::item::StrokeType::dashed({4, 2});
            if (i % 7 == 0) {
                // A closed outline has no end to carry an arrowhead, so the rectangle is opened
                // first.
                item.path.subpaths.front().closed = false;
                item.stroke.make_mut().end = velmora_doc::item::Arrowhead::Triangle;
            }
            (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(spread), std::move(item), std::nullopt);
        }
    }
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    // An argument that isn't a number reads as 0; the default applies only when the argument is
    // absent.
    const std::uint64_t pages = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000;
    const std::size_t per_page = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200;
    const velmora_doc::Document doc = generated(pages, per_page);
    velmora_compose::cache::Cache cache;
    velmora_pdf::PdfOptions options;
    options.timestamp = 0;

    // Peak memory from here on.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    // The 5 written above resets VmHWM to the present resident size. The base is read after the
    // document is built, so subtracting it leaves only the growth caused by the export.
    const long base_kb = status_kb("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    auto bytes = velmora_pdf::export_::export_pdf(doc, cache, options);
    const double ours_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Read before the file is written and measured, so only the export counts. The finished bytes
    // are still held and are part of the peak.
    const long peak_kb = status_kb("VmHWM:");
    if (!bytes) {
        fmt::print("export failed: {}\n", bytes.error().text());
        return 1;
    }
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("pdf-bench-{}", ::getpid());
    std::filesystem::create_directories(folder);
    const auto ours_path = folder / "ours.pdf";
    const auto re_path = folder / "re.pdf";
    // The temporary stream closes at the end of this statement, which flushes the file before
    // Ghostscript opens it.
    std::ofstream(ours_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // These two use different units: the growth is in units of 1,048,576 bytes, the file size in
    // units of 1,000,000.
    const double extra_mb = static_cast<double>(peak_kb - base_kb) / 1024.0;
    const double ours_mb = static_cast<double>(bytes->size()) / 1e6;

    fmt::print("{:<34}{:>12}{:>12}{:>14}\n", "", "seconds", "MB", "peak MB");
    fmt::print("{:<34}{:>12.2f}{:>12.2f}{:>14.1f}\n", fmt::format("export ({} pages × {})", pages, per_page), ours_s,
               ours_mb, extra_mb);
    // This time includes starting Ghostscript and its reading and writing of files, while the
    // export's time covers only work in memory.
    const auto t1 = std::chrono::steady_clock::now();
    const std::string command =
        fmt::format("gs -q -sDEVICE=pdfwrite -o '{}' '{}' >/dev/null 2>&1", re_path.string(), ours_path.string());
    const int status = std::system(command.c_str());
    const double gs_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    // A missing gs makes the shell return a nonzero status, which leads to the shorter report
    // below.
    if (status == 0 && std::filesystem::exists(re_path)) {
        const double re_mb = static_cast<double>(std::filesystem::file_size(re_path)) / 1e6;
        fmt::print("{:<34}{:>12.2f}{:>12.2f}{:>14}\n", "gs pdfwrite rewriting our file", gs_s, re_mb, "-");
        // Dividing by 1.048576 brings the output size to the unit of the growth. An output of
        // 104,857,600 bytes is 104.86 here and becomes 100, so a growth of 250 prints as 2.50.
        fmt::print("time ratio ours/gs {:.2f} (goal ≤ 1), size ratio ours/gs {:.2f} (goal ≤ 1.2), "
                   "peak/output {:.2f} (goal ≤ 3)\n",
                   ours_s / gs_s, ours_mb / re_mb, extra_mb / (ours_mb / 1.048576));
    } else {
        fmt::print("gs pdfwrite unavailable or failed; peak/output {:.2f} (goal ≤ 3)\n", extra_mb / (ours_mb / 1.048576));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
