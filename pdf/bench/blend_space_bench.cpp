// The PDF export of a long document with the transparency blend space CMYK
// (the default; a page with two items or more has one item at half opacity)
// beside the same export with blend space RGB. Goal: the CMYK export at most 1.2 × the RGB one.
// Arguments: [pages] [items per page] [file] (default 9,999 pages, the most
// a document has, of 2 items; 0 items gives empty pages; the CMYK export is
// written to the file when one is named).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "doc/item/item.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::optional<velmora_doc::Document> blend_bench_document(std::uint64_t pages, std::size_t per_page) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    auto made = velmora_doc::Document::make(params);
    if (!made) return std::nullopt;
    velmora_doc::Document doc = std::move(*made);
    for (std::uint64_t p = 0; p < pages; ++p) {
        const auto [spread, position] = *doc.locate_page(p);
        (void)position;
        for (std::size_t i = 0; i < per_page; ++i) {
            const double at = 40.0 + 30.0 * static_cast<double>(i);
            velmora_doc::item::Item item = *velmora_doc::item::Item::make(
                doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                velmora_geom::shapes::rectangle({at, at, at + 120.0, at + 80.0}));
            item.fill.make_mut().swatch = "[Black]";
            item.stroke.make_mut().swatch = "[Black]";
            item.stroke.make_mut().weight = 1.0;
            // Every page's second item is see-through: the page gets a transparency group.
            if (i == 1) item.opacity = 0.5f;
            (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(spread), std::move(item), std::nullopt);
        }
    }
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t pages = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 9'999;
    const std::size_t per_page = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2;
    std::optional<velmora_doc::Document> made = blend_bench_document(pages, per_page);
    if (!made) {
        fmt::print("a document of {} pages cannot be made\n", pages);
        return 1;
    }
    velmora_doc::Document& doc = *made;
    velmora_pdf::PdfOptions options;
    options.timestamp = 0;

    const auto export_in = [&](velmora_doc::BlendSpace space, double& took) {
        doc.settings.make_mut().blend_space = space;
        velmora_compose::cache::Cache cache;
        const auto start = Clock::now();
        auto bytes = velmora_pdf::export_::export_pdf(doc, cache, options);
        took = seconds_since(start);
        return bytes;
    };
    double rgb_s = 0.0;
    double cmyk_s = 0.0;
    const auto rgb = export_in(velmora_doc::BlendSpace::Rgb, rgb_s);
    const auto cmyk = export_in(velmora_doc::BlendSpace::Cmyk, cmyk_s);
    if (!rgb || !cmyk) {
        fmt::print("export failed: {}\n", (!rgb ? rgb.error() : cmyk.error()).text());
        return 1;
    }

    fmt::print("{:<44}{:>10}{:>10}\n", "", "seconds", "MB");
    fmt::print("{:<44}{:>10.2f}{:>10.1f}\n", fmt::format("export, blend space RGB ({} pages × {})", pages, per_page),
               rgb_s, static_cast<double>(rgb->size()) / 1e6);
    fmt::print("{:<44}{:>10.2f}{:>10.1f}\n", "export, blend space CMYK", cmyk_s,
               static_cast<double>(cmyk->size()) / 1e6);
    if (argc > 3) {
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char*>(cmyk->data()), static_cast<std::streamsize>(cmyk->size()));
    }
    const double ratio = cmyk_s / rgb_s;
    fmt::print("CMYK/RGB {:.2f} (goal ≤ 1.2){}\n", ratio, ratio <= 1.2 ? "" : "  SLOW");
    return 0;
}
