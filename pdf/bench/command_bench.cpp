// "file.exportPdf" beside the writer alone, and the transparency flattener
// beside Poppler.
// 1. The generated novel (about 370 pages): the command (options, the
//    rewriting passes, the writer, the updates of the finished bytes) against
//    the writer alone on a warm composition cache; goal: at most 1.10 ×.
// 2. A Letter page holding 20 overlapping transparent frames flattened at
//    300 ppi against `pdftoppm -r 300` rendering the same page of the
//    unflattened export; goal: at most 1.5 ×, and the flattener's growth of
//    peak memory within one 80,000,000-pixel region (about 320 MB).
// Arguments: [characters of text].
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "color/swatch.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/command.hpp"
#include "pdf/export.hpp"
#include "pdf/flatten.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The best of `runs` timings of `work`.
template <class F>
double best_of(int runs, F&& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, since(start));
    }
    return best;
}

// A Letter page with 20 overlapping half-opaque frames in two colours.
velmora_doc::Document transparent_spread() {
    velmora_doc::build::NewDocument params;
    params.pages = 1;
    params.facing_pages = false;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    for (const auto& [name, colour] : {std::pair{"Red", velmora_color::Color::rgb(1, 0, 0)},
                                       std::pair{"Blue", velmora_color::Color::rgb(0, 0, 1)}}) {
        velmora_color::swatch::Swatch s;
        s.name = name;
        s.value.value = velmora_color::swatch::SwatchValue::Color{colour, velmora_color::swatch::ColorType::Process};
        doc.swatches.make_mut().push_back(s);
    }
    for (int i = 0; i < 20; ++i) {
        const double x = 40 + (i % 5) * 100;
        const double y = 60 + (i / 5) * 160;
        auto item = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id,
                                                  velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({x, y, x + 140, y + 200}));
        item->fill.make_mut().swatch = i % 2 == 0 ? "Red" : "Blue";
        item->opacity = 0.5f;
        item->stroke.make_mut().weight = 0.0;
        (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*item), std::nullopt);
    }
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t characters = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'200'000;

    // 1. The command against the writer alone.
    {
        velmora_engine::Session session = velmora_engine::new_session();
        session.add_document(velmora_engine::DocState(
            velmora_pdf::bench::novel(velmora_pdf::bench::novel_text(characters), std::max<std::size_t>(1, characters / 3200))));
        velmora_pdf::command::install(session);
        const velmora_doc::Document& doc = *session.active_doc()->doc;
        velmora_pdf::PdfOptions options;
        std::uint64_t pages = 0;
        (void)velmora_pdf::export_::export_pdf_with_report(doc, *session.cache, options);  // warms the cache
        const double writer = best_of(3, [&] {
            pages = velmora_pdf::export_::export_pdf_with_report(doc, *session.cache, options)->pages;
        });
        const base::json::Value params(base::json::Object{});
        const double command = best_of(3, [&] { (void)velmora_pdf::command::export_for_params(session, params); });
        std::printf("%-44s %10s %10s %8s %8s\n", "measure", "ours", "peer", "ratio", "goal");
        std::printf("%-44s %9.3fs %9.3fs %8.3f %8s\n", fmt::format("file.exportPdf, novel of {} pages", pages).c_str(),
                    command, writer, command / writer, "<= 1.10");
    }

    // 2. The flattener against Poppler.
    {
        const velmora_doc::Document doc = transparent_spread();
        velmora_compose::cache::Cache cache;
        const auto exported = velmora_pdf::export_::export_pdf_with_report(doc, cache, velmora_pdf::PdfOptions{});
        const std::filesystem::path pdf = std::filesystem::temp_directory_path() / fmt::format("velmora-flatten-{}.pdf", getpid());
        {
            std::ofstream out(pdf, std::ios::binary);
            out.write(reinterpret_cast<const char*>(exported->bytes.data()), static_cast<std::streamsize>(exported->bytes.size()));
        }
        const long before_kb = peak_rss_kb();
        std::uint64_t regions = 0;
        const double ours = best_of(3, [&] { regions = velmora_pdf::flatten::flatten(doc, cache, 300.0).count; });
        const long grown_kb = peak_rss_kb() - before_kb;
        double poppler = -1.0;
        if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
            const std::string run = fmt::format("pdftoppm -r 300 -f 1 -l 1 -png '{}' '{}' >/dev/null 2>&1", pdf.string(),
                                                (pdf.parent_path() / fmt::format("velmora-flatten-{}", getpid())).string());
            poppler = best_of(3, [&] { (void)std::system(run.c_str()); });
        }
        std::printf("%-44s %9.3fs %9.3fs %8.3f %8s\n",
                    fmt::format("flatten 20 frames at 300 ppi ({} regions)", regions).c_str(), ours, poppler,
                    poppler > 0 ? ours / poppler : 0.0, "<= 1.5");
        std::printf("%-44s %8.1fMB %10s %8s %8s\n", "flattener's growth of peak memory", grown_kb / 1024.0, "", "",
                    "<= 320MB");
        std::error_code ignored;
        std::filesystem::remove(pdf, ignored);
        std::filesystem::remove(pdf.parent_path() / fmt::format("velmora-flatten-{}-1.png", getpid()), ignored);
    }
    return 0;
}
