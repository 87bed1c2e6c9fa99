// Exports fifty spreads showing 200 MB of embedded images and compares the
// time with base64-encoding and deflating the same bytes through the zip
// writer alone (the work the package format asks for), and the growth of the
// peak memory during the export with the image bytes.
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "doc/document/document.hpp"
#include "geom/shapes.hpp"
#include "idml/export/exporter.hpp"
#include "idml/media.hpp"

namespace {

// The highest resident size the process has reached so far. Linux reports it in kibibytes, so the
// division gives mebibytes. It never falls when memory is freed, so only the difference between
// two readings tells what a step added.
double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main() {
    constexpr std::size_t kPages = 100;  // fifty spreads of two pages
    constexpr std::size_t kImageBytes = 2'000'000;
    auto made = velmora_doc::Document::make({.pages = kPages});
    if (!made) return 1;
    velmora_doc::Document doc = std::move(*made);
    // The fixed seed gives the same bytes on each run. Random data hardly compresses, so deflate
    // gets no easy input. The bytes are not a real PNG; type and pixel size are only declared.
    std::mt19937_64 random(7);
    std::size_t total = 0;
    std::size_t page = 0;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        velmora_doc::page::Spread& spread = doc.spreads.mut(s).make_mut();
        for (const auto& p : spread.pages) {
            velmora_doc::Asset asset;
            asset.id = doc.take_id();
            asset.name = fmt::format("image{}.png", page++);
            asset.mime = "image/png";
            asset.pixels = std::pair<std::uint32_t, std::uint32_t>{1000, 1000};
            std::vector<std::uint8_t> bytes(kImageBytes);
            // Fills eight bytes per draw; 2,000,000 divides evenly by 8, so no tail stays zero.
            for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
                const std::uint64_t v = random();
                std::memcpy(bytes.data() + i, &v, 8);
            }
            // Counted before the vector is moved into the asset.
            total += bytes.size();
            asset.bytes = std::move(bytes);
            const auto id = asset.id;
            doc.assets.insert_or_assign(id, asset);
            auto frame = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id,
                                                       velmora_doc::item::Shape::Rectangle,
                                                       velmora_geom::shapes::rectangle({0, 0, 400, 400}));
            if (!frame) return 1;
            // Offset by the page's own x, so each image lands on its page and not on the first
            // page of the spread.
            frame->xf = velmora_geom::Affine::from_coeffs(1, 0, 0, 1, p.x + 36, 36);
            frame->content = velmora_doc::item::Graphic{.asset = id, .size = {400, 400}};
            spread.items.emplace_back(std::move(*frame));
        }
    }

    // Read after the document is built, so the images already in memory are not counted as growth.
    const double before = peak_mb();
    auto start = std::chrono::steady_clock::now();
    const velmora_idml::export_::IdmlExportOptions options{.embed_images = true};
    auto package = velmora_idml::export_::export_idml_with(doc, options);
    const double export_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Taken before the comparison run below, whose own buffers could raise the peak.
    const double grown = peak_mb() - before;
    if (!package) {
        fmt::print("export failed: {}\n", package.error());
        return 1;
    }
    // The size is kept for the report, because the package is released before the comparison
    // starts.
    const std::size_t package_bytes = package->size();
    package = {};

    start = std::chrono::steady_clock::now();
    {
        // The sink and the writer live in this block, so releasing them falls within the measured
        // time.
        base::zip::MemorySink sink;
        base::zip::Writer zip(sink);
        std::size_t n = 0;
        for (const auto& entry : doc.assets) {
            // Base64 turns three bytes into four characters, so 200 MB of images become about 267
            // MB of text to deflate.
            const std::string text = velmora_idml::base64_encode(*entry.value->bytes);
            if (!zip.add(fmt::format("i{}", n++), std::string_view(text))) return 1;
        }
        if (!zip.finish()) return 1;
    }
    const double peer_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    fmt::print("{} spreads, {:.0f} MB of images, package {:.0f} MB\n", doc.spreads.size(), total / 1e6,
               package_bytes / 1e6);
    fmt::print("export_idml_with: {:.3f}s; base64 + deflate alone: {:.3f}s; ratio {:.2f} (goal: at most 1.5)\n",
               export_s, peer_s, export_s / peer_s);
    // The growth is in mebibytes and the total in bytes, hence the factor: 400 MiB over
    // 200,000,000 bytes is about 2.1 times.
    fmt::print("peak memory growth during the export: {:.0f} MB, {:.2f} times the image bytes (goal: at most 3)\n",
               grown, grown * 1048576.0 / static_cast<double>(total));
    return 0;
}
