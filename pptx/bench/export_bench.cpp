// "file.exportPptx" of a generated 50-page document, 20 shapes and 4 copies
// of one JPEG a page, beside LibreOffice converting the result to PDF
// (soffice --headless --convert-to pdf, started once first so that it runs
// warm). Goal: our export at most 0.5 × the conversion; the JPEG is stored
// once. Then an item 2000 points square (over 60,000,000 pixels at 300 ppi)
// asked for as a picture: left as it is, and the peak memory of the export
// stays far below the 240 MB its picture would take.
// Arguments: [pages] [shapes per page].
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/zip/reader.hpp"
#include "color/swatch.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "pdf/jpeg_encode.hpp"
#include "pptx/command.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// On Linux ru_maxrss is the largest resident size the process has had so far, in kilobytes. It
// never falls, so a single reading says little and main compares two of them.
long peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Takes a fresh id from the document, so the document changes even though the item is not yet in
// it; the caller inserts the item. The item goes on the document's first layer. Paints are given
// as swatch names, not as colours.
velmora_doc::item::Item bench_item(velmora_doc::Document& doc, const velmora_geom::Rect& r,
                                   velmora_doc::item::Shape shape) {
    const auto path = shape == velmora_doc::item::Shape::Oval ? velmora_geom::shapes::ellipse(r)
                                                              : velmora_geom::shapes::rectangle(r);
    velmora_doc::item::Item item = *velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, shape, path);
    item.fill.make_mut().swatch = "Red";
    item.stroke.make_mut().swatch = "[Black]";
    item.stroke.make_mut().weight = 1.5;
    return item;
}

// Builds the whole input in memory with no random part, so equal arguments give equal content and
// runs can be compared.
velmora_doc::Document generated(std::uint64_t pages, std::size_t shapes) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    velmora_color::swatch::Swatch red;
    red.name = "Red";
    red.value.value = velmora_color::swatch::SwatchValue::Color{velmora_color::Color::rgb(0.9f, 0.1f, 0.1f)};
    doc.swatches.make_mut().push_back(red);
    std::vector<std::uint8_t> rgb(256 * 256 * 3);
    // 7 and 251 have no common factor, so the bytes step through 251 different values before they
    // repeat: 0, 7, 14 and so on, with index 36 giving 252 % 251 = 1. The JPEG therefore has some
    // detail to encode, not one flat colour.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 7) % 251);
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = "photo.jpg";
    asset.mime = "image/jpeg";
    asset.pixels = std::pair<std::uint32_t, std::uint32_t>{256, 256};
    asset.bytes = velmora_doc::Bytes(velmora_pdf::export_::encode_jpeg(rgb, 256, 256, 85));
    // The picture enters the document once, under its id. Every frame below refers to that id, so
    // 50 pages make 200 placements of a single asset.
    doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
    for (std::uint64_t p = 0; p < pages; ++p) {
        const auto at = *doc.locate_page(p);
        const auto ref = velmora_doc::edit::SpreadRef::doc(at.first);
        for (std::size_t i = 0; i < shapes; ++i) {
            // Five columns, 110 apart, and rows 90 apart. Shape 7 is in column 2 of row 1, so it
            // starts at x = 240, y = 110. With 20 shapes the last row ends at y = 360, clear of
            // the picture frames at 600; from the 31st shape on, the rows reach into them.
            const double x = 20 + static_cast<double>(i % 5) * 110;
            const double y = 20 + static_cast<double>(i / 5) * 90;
            auto item = bench_item(doc, {x, y, x + 90, y + 70},
                                   i % 3 == 0 ? velmora_doc::item::Shape::Oval : velmora_doc::item::Shape::Rectangle);
            // Shapes 1, 5, 9 and so on are turned, five out of 20. Shape 9 is an oval as well, so
            // the export meets turned outlines of both kinds.
            if (i % 4 == 1) (void)item.set_xf(velmora_geom::Affine::rotate(0.2));
            (void)doc.insert_item(ref, std::move(item), std::nullopt);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const double x = 40 + static_cast<double>(k) * 130;
            auto frame = bench_item(doc, {x, 600, x + 120, 720}, velmora_doc::item::Shape::Rectangle);
            frame.fill.make_mut().swatch = "[None]";
            velmora_doc::item::Graphic graphic;
            graphic.asset = asset.id;
            graphic.size = {256, 256};
            // At scale 0.5 the 256-pixel picture covers 128 units, while its frame covers 120.
            // Starting 4 before the frame's left and top edges, it stands out by 4 on each side,
            // so each placement has to be cropped.
            graphic.xf = velmora_geom::Affine::from_coeffs(0.5, 0, 0, 0.5, x - 4, 596);
            frame.content = graphic;
            (void)doc.insert_item(ref, std::move(frame), std::nullopt);
        }
    }
    return doc;
}

// The soffice command alone is not enough, since it can be there without the presentation
// component; the library file is looked for too.
bool have_impress() {
    return std::filesystem::exists("/usr/lib/libreoffice/program/libsdlo.so") && std::system("command -v soffice >/dev/null") == 0;
}

// Wall time of one conversion, including the start of the process, or -1 when the command fails.
// The profile lies inside the given folder, so the user's own profile is not touched, and a second
// call with the same folder finds the one the first call left.
double soffice_seconds(const std::filesystem::path& pptx, const std::filesystem::path& folder) {
    const std::string profile = "file://" + (folder / "profile").string();
    const std::string command = fmt::format("soffice -env:UserInstallation={} --headless --convert-to pdf --outdir '{}' '{}' "
                                            ">/dev/null 2>&1",
                                            profile, folder.string(), pptx.string());
    const auto start = Clock::now();
    const int rc = std::system(command.c_str());
    const double took = seconds_since(start);
    return rc == 0 ? took : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t pages = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50;
    const std::size_t shapes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20;
    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(generated(pages, shapes)));
    velmora_pptx::command::install(session);
    const base::json::Value params(base::json::Object{});

    double best = 1e9;
    std::vector<std::uint8_t> bytes;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        auto answer = session.execute("file.exportPptx", params);
        // The clock is read before the answer is checked or decoded. Decoding the base64 text is
        // thus outside the measured time, while all that the command does to produce it is inside.
        // The fastest of three runs counts, which leaves out most disturbance from other
        // processes.
        best = std::min(best, seconds_since(start));
        if (!answer) {
            std::fprintf(stderr, "export failed: %s\n", answer.error().text().c_str());
            return 1;
        }
        bytes = velmora_engine::cmd::file::base64_decode(answer->find("base64")->as_string());
    }
    // Counts the package entries below ppt/media/. With the JPEG stored once this is 1, however
    // many pages were asked for; it stays 0 if the archive cannot be opened.
    std::size_t media = 0;
    if (auto archive = base::zip::Archive::open(bytes)) {
        for (const auto& e : archive->entries()) media += e.name.starts_with("ppt/media/") ? 1 : 0;
    }
    std::printf("%-44s %10s %10s\n", "case", "seconds", "ratio");
    std::printf("%-44s %10.3f %10s   (%zu bytes, %zu media file(s))\n",
                fmt::format("file.exportPptx {} pages", pages).c_str(), best, "", bytes.size(), media);

    // The process id in the name keeps two benchmarks running at the same time out of each other's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / fmt::format("pptx-bench-{}", getpid());
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "deck.pptx";
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before soffice opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    if (have_impress()) {
        (void)soffice_seconds(file, folder);  // the first start fills the profile
        const double peer = soffice_seconds(file, folder);
        // An export of 0.4 s beside a conversion of 2.0 s prints 0.200. A failed conversion came
        // back as -1 and prints NAN instead of a negative ratio.
        std::printf("%-44s %10.3f %10.3f   (goal: ratio at most 0.5)\n", "soffice --convert-to pdf (warm)", peer,
                    peer > 0 ? best / peer : NAN);
    } else {
        std::printf("%-44s %10s   LibreOffice Impress is not installed; no ratio\n", "soffice --convert-to pdf", "-");
    }
    std::filesystem::remove_all(folder);

    // A 2000-point square asked for as a picture: too large, left as it is.
    velmora_doc::build::NewDocument params_one;
    params_one.pages = 1;
    velmora_doc::Document big = *velmora_doc::Document::make(params_one);
    auto square = bench_item(big, {0, 0, 2000, 2000}, velmora_doc::item::Shape::Rectangle);
    square.export_options.rasterize = true;
    (void)big.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(square), std::nullopt);
    velmora_engine::Session one = velmora_engine::new_session();
    one.add_document(velmora_engine::DocState(std::move(big)));
    velmora_pptx::command::install(one);
    // Read after the document and session exist, so that building them is not counted. The peak
    // already includes the first part of the benchmark, so only what the export needs above that
    // level shows up as growth.
    const long before = peak_kb();
    const auto start = Clock::now();
    auto answer = one.execute("file.exportPptx", params);
    const double took = seconds_since(start);
    const long grew = peak_kb() - before;
    // The answer is judged by the wording of its warnings, searched as compact JSON text, so this
    // phrase has to stay in step with the exporter's message. An answer without warnings counts as
    // not replaced.
    const bool replaced = answer && answer->find("warnings") != nullptr &&
                          base::json::to_compact(*answer->find("warnings")).value_or("").find("went in as images") !=
                              std::string::npos;
    std::printf("%-44s %10.3f %10s   (replaced: %s, peak memory grew %ld KB; its picture would be 240,250 KB)\n",
                "2000 pt square asked as a picture", took, "", replaced ? "yes" : "no", grew);
    return 0;
}
