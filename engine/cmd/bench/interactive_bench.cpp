// Interactive objects at scale: "form.set" and "button.set" on 1,000 selected
// items (one undo step each), "hyperlink.list" over 10,000 hyperlinks, and
// "object.pdfLayers" on a 200-page, 50 MB layered PDF beside
// `qpdf --show-object` of the same file's catalog. Goals: 30 ms, 30 ms,
// 20 ms, and at most 1.2 times qpdf.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "base/json/value.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::Session;

// The rectangles built from this count are also the selection both edit commands work on, and the
// sources the hyperlinks cycle through.
constexpr std::size_t kItems = 1000;
constexpr std::size_t kLinks = 10000;
constexpr std::size_t kPdfPages = 200;
// 50 shifted left by 20 is 52,428,800 bytes. Divided by 200 pages that gives 262,144 bytes a page,
// which sets the length of the padding in each content stream.
constexpr std::size_t kPdfBytes = 50u << 20;
// An odd count gives the sorted times a true middle: with 9 runs the median is the element at
// index 4, so one slow run cannot move it much.
constexpr int kRuns = 9;

template <class F>
double median_ms(F&& run) {
    std::vector<double> times;
    for (int n = 0; n < kRuns; ++n) {
        const auto start = std::chrono::steady_clock::now();
        run();
        // The clock is read before the vector grows, so storing the result is not part of the
        // measured time.
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A PDF of `kPdfPages` pages in two layers, padded to about `kPdfBytes`.
std::vector<std::uint8_t> layered_pdf() {
    // The object at index i is written as PDF object i + 1, so the catalog is 1, the page tree 2
    // and the two layers 3 and 4. The references inside these strings rely on that order. Index 1
    // stays empty until the page numbers are known, and the default configuration turns layer 4
    // off.
    std::vector<std::string> objects{"<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[3 0 R 4 0 R]/D<</OFF[4 0 R]>>>>>>",
                                     "", "<</Type/OCG/Name(Text)>>", "<</Type/OCG/Name(Notes)>>"};
    std::string kids;
    // The 200 bytes taken off leave room for the drawing operators and the page object: 262,144 -
    // 200 = 261,944 spaces per page.
    const std::string padding((kPdfBytes / kPdfPages) - 200, ' ');
    for (std::size_t page = 0; page < kPdfPages; ++page) {
        // Each page adds two objects, the page and then its content stream. The first page finds 4
        // objects and becomes number 5 with its contents in 6; the next is 7 with 8.
        const std::size_t number = objects.size() + 1;
        kids += fmt::format("{} 0 R ", number);
        objects.push_back(fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Contents {} 0 R"
                                      "/Resources<</Properties<</T 3 0 R/N 4 0 R>>>>>>",
                                      number + 1));
        // The names T and N are resolved through the page's Properties to layers 3 and 4. The
        // percent sign starts a PDF comment, so the padding adds bytes to the stream without
        // drawing anything.
        const std::string content = "/OC /T BDC 0 0 100 100 re f EMC /OC /N BDC 100 0 100 100 re f EMC %" + padding;
        objects.push_back(fmt::format("<</Length {}>>\nstream\n{}\nendstream", content.size(), content));
    }
    objects[1] = fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, kPdfPages);
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, because the cross-reference table
        // must point at the first byte of "N 0 obj".
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = out.size();
    // The table counts object 0, the head of the free list, so 404 objects give 405 entries. Each
    // entry must be exactly 20 bytes, which is why the lines end in both a carriage return and a
    // line feed.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", objects.size() + 1);
    for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n\r\n", o);
    out += fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace

int main() {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Interactive", .pages = 10});
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().text().c_str());
        return 1;
    }
    Document doc = std::move(*made);
    const auto layer = doc.layers->front().id;
    std::vector<std::uint64_t> items;
    for (std::size_t n = 0; n < kItems; ++n) {
        auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({0, 0, 20, 20}));
        // The id has to be read here, since the item is moved into the document by the next
        // statement.
        items.push_back(item->id);
        (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(n % doc.spreads.size()), std::move(*item), std::nullopt);
    }
    const auto pdf_bytes = layered_pdf();
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = "layers.pdf";
    asset.mime = "application/pdf";
    // The bytes are copied, not moved, because the same PDF is written to disk later for qpdf.
    asset.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>(pdf_bytes));
    doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
    auto placed = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                velmora_geom::shapes::rectangle({0, 0, 300, 100}));
    placed->content = velmora_doc::item::Graphic{.asset = asset.id, .size = {300, 100}};
    const auto pdf_item = placed->id;
    (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*placed), std::nullopt);
    auto& links = doc.hyperlinks.make_mut();
    for (std::size_t n = 0; n < kLinks; ++n) {
        links.push_back(velmora_doc::Hyperlink{.id = doc.take_id(), .name = fmt::format("Link {}", n),
                                               .source = velmora_doc::hyperlink::ItemSource{items[n % kItems]},
                                               .dest = velmora_doc::hyperlink::Url{"https://example.com/" + std::to_string(n)}});
    }
    Session session = velmora_engine::new_session();
    session.add_document(DocState(std::move(doc)));
    session.active_doc()->selection.items = items;

    bool ok = true;
    // Runs one command kRuns times and reports how far the undo history grew meanwhile; one step
    // per run shows as 9. A failing run is still timed and the loop goes on, but it makes the
    // program exit with 1.
    const auto timed_edit = [&](const char* command, Value params) {
        const std::size_t before = session.active_doc()->history->undo.size();
        const double ms = median_ms([&] {
            if (auto r = session.execute(command, params); !r) {
                std::fprintf(stderr, "%s failed: %s\n", command, r.error().text().c_str());
                ok = false;
            }
        });
        const std::size_t steps = session.active_doc()->history->undo.size() - before;
        std::printf("%-44s %10.3f   (goal <= 30; %zu undo steps for %d runs)\n", command, ms, steps, kRuns);
    };
    std::printf("%-44s %10s\n", "interactive objects", "ms");
    timed_edit("form.set", Value(Object{{"kind", "checkBox"}, {"name", "q"}}));
    timed_edit("button.set", Value(Object{{"action", "page"}, {"page", std::uint64_t{2}}}));
    const double list = median_ms([&] { (void)session.execute("hyperlink.list", Value(Object{})); });
    std::printf("%-44s %10.3f   (goal <= 20)\n", "hyperlink.list, 10,000 hyperlinks", list);

    const double layers = median_ms([&] {
        auto r = session.execute("object.pdfLayers", Value(Object{{"id", pdf_item}}));
        // The catalog declares two layers, so an answer of any other length counts as a failure.
        if (!r || r->as_array().size() != 2) ok = false;
    });
    const auto path = std::filesystem::temp_directory_path() / fmt::format("velmora-layers-{}.pdf", ::getpid());
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before qpdf opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pdf_bytes.data()),
                                                static_cast<std::streamsize>(pdf_bytes.size()));
    const std::string qpdf = fmt::format("qpdf --show-object=1 '{}' >/dev/null 2>&1", path.string());
    double peer = -1;
    // The peer's time includes starting a shell and the qpdf process. Without qpdf, `peer` stays
    // at -1 and no ratio is printed.
    if (std::system("command -v qpdf >/dev/null 2>&1") == 0) peer = median_ms([&] { (void)std::system(qpdf.c_str()); });
    std::filesystem::remove(path);
    std::printf("%-44s %10.3f\n", "object.pdfLayers, 200 pages, 50 MB", layers);
    if (peer > 0) {
        std::printf("%-44s %10.3f\n", "qpdf --show-object of the catalog", peer);
        std::printf("%-44s %10.2f   (goal <= 1.2)\n", "ratio", layers / peer);
    } else {
        std::printf("qpdf is not installed: no ratio\n");
    }
    return ok ? 0 : 1;
}
