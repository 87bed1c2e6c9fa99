// Imports a package whose designmap lists 1,000 small parts (stories and
// spreads of one page each), best of five, and prints the time.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "idml/import/package.hpp"

// Any failure to add a part, finish the zip or import returns 1 at once, so a printed time stands
// for five successful imports of the same bytes.
int main() {
    constexpr int kParts = 1'000;
    const std::string packaging = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging";
    base::zip::MemorySink sink;
    {
        // The writer has its own block, so it is finished and destroyed before the sink's bytes
        // are taken below.
        base::zip::Writer zip(sink);
        std::string designmap = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Document xmlns:idPkg=\"" +
                                packaging + "\" Name=\"Bench.indd\">\n<Layer Self=\"ua\" Name=\"Layer 1\"/>\n";
        for (int i = 0; i < kParts; ++i) {
            // Even numbers make stories and odd ones spreads: 500 of each, and so 500 page
            // elements in the package.
            const bool story = i % 2 == 0;
            const std::string name = fmt::format("{}/{}_{}.xml", story ? "Stories" : "Spreads", story ? "Story" : "Spread", i);
            // The reference and the zip entry share one name string, so each src matches the part
            // it points to.
            designmap += fmt::format("<idPkg:{} src=\"{}\"/>\n", story ? "Story" : "Spread", name);
            const std::string body =
                story ? fmt::format("<idPkg:Story xmlns:idPkg=\"{}\"><Story Self=\"u{}\"><ParagraphStyleRange>"
                                    "<CharacterStyleRange><Content>Story {}</Content></CharacterStyleRange>"
                                    "</ParagraphStyleRange></Story></idPkg:Story>",
                                    packaging, i, i)
                      : fmt::format("<idPkg:Spread xmlns:idPkg=\"{}\"><Spread Self=\"s{}\"><Page Self=\"p{}\" "
                                    "GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\">"
                                    "<MarginPreference Top=\"36\" ColumnCount=\"2\"/></Page></Spread></idPkg:Spread>",
                                    packaging, i, i);
            if (!zip.add(name, std::string_view(body))) return 1;
        }
        designmap += "</Document>\n";
        // The designmap goes in last because its text grows by one reference for each part
        // written.
        if (!zip.add("designmap.xml", std::string_view(designmap))) return 1;
        if (!zip.finish()) return 1;
    }
    const std::vector<std::uint8_t> package = std::move(sink).take();
    double best = 1e9;
    std::size_t pages = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The clock is read again while the result is still alive, so freeing the imported
        // document is not part of the time.
        auto result = velmora_idml::import::import_idml_report(package, nullptr);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!result) {
            fmt::print("import failed: {}\n", result.error().text());
            return 1;
        }
        pages = result->document.page_count();
    }
    fmt::print("package: {} parts, {:.1f} kB, {} pages\n", kParts, package.size() / 1e3, pages);
    fmt::print("import_idml_report, best of 5: {:.3f}s (goal: at most 0.5 s)\n", best);
    return 0;
}
