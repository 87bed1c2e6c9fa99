// Imports a package of 300 stories and 5,000 page items, one story holding
// many character ranges, against opening the same document saved as a native
// file; then doubles the long story's ranges. Best of five each.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "format/format.hpp"
#include "idml/bench/bench_time.hpp"
#include "idml/import/package.hpp"

namespace {

using velmora_idml::bench::bench_best;

const std::string kPackaging = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging";

// Builds the package in memory and returns its bytes, or an empty vector when the zip writer
// reports a failure. Only the first story depends on `ranges`, so packages made with different
// counts differ only in that story.
std::vector<std::uint8_t> bench_package(int ranges) {
    constexpr int kStories = 300;
    constexpr int kItems = 5'000;
    constexpr int kSpreads = 50;
    base::zip::MemorySink sink;
    base::zip::Writer zip(sink);
    // Grows along with the stories and spreads, since each part adds its own reference, and is
    // therefore written to the package last.
    std::string designmap = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Document xmlns:idPkg=\"" +
                            kPackaging + "\" Name=\"Bench.indd\">\n<Layer Self=\"ua\" Name=\"Layer 1\"/>\n"
                            "<Color Self=\"Color/r\" Name=\"Red\" Space=\"RGB\" ColorValue=\"255 0 0\"/>\n";
    for (int i = 0; i < kStories; ++i) {
        const std::string name = fmt::format("Stories/Story_u{}.xml", i);
        designmap += fmt::format("<idPkg:Story src=\"{}\"/>\n", name);
        std::string body = fmt::format("<idPkg:Story xmlns:idPkg=\"{}\"><Story Self=\"u{}\"><ParagraphStyleRange "
                                       "AppliedParagraphStyle=\"ParagraphStyle/Body\" SpaceBefore=\"4\">",
                                       kPackaging, i);
        // Story 0 is the long one; the other 299 keep 20 ranges each.
        const int count = i == 0 ? ranges : 20;
        for (int r = 0; r < count; ++r) {
            // Size and tracking cycle with the range number, so neighbouring ranges differ in
            // their attributes, and every tenth range ends with a break: 20 ranges hold 2 breaks,
            // 100,000 hold 10,000.
            body += fmt::format("<CharacterStyleRange PointSize=\"{}\" FillColor=\"Color/r\" Tracking=\"{}\">"
                                "<Content>Range {} of the story </Content>{}</CharacterStyleRange>",
                                10 + r % 3, r % 5, r, r % 10 == 9 ? "<Br/>" : "");
        }
        body += "</ParagraphStyleRange></Story></idPkg:Story>";
        if (!zip.add(name, std::string_view(body))) return {};
    }
    for (int s = 0; s < kSpreads; ++s) {
        const std::string name = fmt::format("Spreads/Spread_s{}.xml", s);
        designmap += fmt::format("<idPkg:Spread src=\"{}\"/>\n", name);
        std::string body = fmt::format("<idPkg:Spread xmlns:idPkg=\"{}\"><Spread Self=\"s{}\"><Page Self=\"p{}\" "
                                       "GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\"/>",
                                       kPackaging, s, s);
        for (int k = 0; k < kItems / kSpreads; ++k) {
            // Numbers the items across the spreads, 100 on each. The first 300 become text frames,
            // so they fill spreads 0 to 2, and the rest are rectangles.
            const int n = s * (kItems / kSpreads) + k;
            const std::string geometry =
                "<Properties><PathGeometry><GeometryPathType PathOpen=\"false\"><PathPointArray>"
                "<PathPointType Anchor=\"0 0\"/><PathPointType Anchor=\"0 20\"/><PathPointType Anchor=\"40 20\"/>"
                "<PathPointType Anchor=\"40 0\"/></PathPointArray></GeometryPathType></PathGeometry></Properties>";
            if (n < kStories) {
                // Frame n shows story n through the matching "u" identifier, which gives each
                // story exactly one frame. Items sit in rows of ten: k = 57 lands at x = 250 and y
                // = 150 - 396 = -246.
                body += fmt::format("<TextFrame Self=\"t{}\" ParentStory=\"u{}\" ItemTransform=\"1 0 0 1 {} {}\">{}"
                                    "</TextFrame>",
                                    n, n, k % 10 * 50, k / 10 * 30 - 396, geometry);
            } else {
                body += fmt::format("<Rectangle Self=\"r{}\" ItemTransform=\"1 0 0 1 {} {}\">{}</Rectangle>", n,
                                    k % 10 * 50, k / 10 * 30 - 396, geometry);
            }
        }
        body += "</Spread></idPkg:Spread>";
        if (!zip.add(name, std::string_view(body))) return {};
    }
    designmap += "</Document>\n";
    if (!zip.add("designmap.xml", std::string_view(designmap))) return {};
    // The archive has to be finished before its bytes are taken from the sink.
    if (!zip.finish()) return {};
    return std::move(sink).take();
}

}  // namespace

int main() {
    constexpr int kRanges = 100'000;
    const std::vector<std::uint8_t> package = bench_package(kRanges);
    const std::vector<std::uint8_t> doubled = bench_package(2 * kRanges);
    // The baseline: here the first story is as short as the others, so subtracting its time leaves
    // the cost of the long story alone.
    const std::vector<std::uint8_t> short_story = bench_package(20);
    // This import is not timed. Its document is saved in the native format, so both timings below
    // work on the same content.
    auto imported = velmora_idml::import::import_idml_report(package, nullptr);
    if (!imported) {
        fmt::print("import failed: {}\n", imported.error().text());
        return 1;
    }
    const auto native = velmora_format::save(imported->document);
    if (!native) {
        fmt::print("save failed: {}\n", native.error().text());
        return 1;
    }
    // The returned callable refers to the vector and does not copy it, so it must be given one
    // that outlives the measurement, not a temporary.
    const auto import_of = [](const std::vector<std::uint8_t>& bytes) {
        return [&bytes] { return velmora_idml::import::import_idml_report(bytes, nullptr).has_value(); };
    };
    const double idml = bench_best(import_of(package));
    const double open = bench_best([&] { return velmora_format::load(*native).has_value(); });
    const double twice = bench_best(import_of(doubled));
    const double base = bench_best(import_of(short_story));
    // The item and story counts are written out here and have to follow kItems and kStories in
    // bench_package.
    fmt::print("package: {:.1f} MB, {} items, {} stories\n", package.size() / 1e6, 5'000, 300);
    fmt::print("IDML import, best of 5: {:.3f}s (goal: at most 2 s)\n", idml);
    fmt::print("native open of the same document: {:.3f}s; ratio {:.2f} (goal: at most 3)\n", open, idml / open);
    // With the baseline removed, a cost that grows linearly gives a ratio near 2. For example, 0.5
    // s in total, 0.9 s when doubled and a baseline of 0.1 s give 0.8 / 0.4 = 2.
    fmt::print("long story's share: {:.3f}s at {} ranges, {:.3f}s at {} (ratio {:.2f}, goal: at most 2)\n",
               idml - base, kRanges, twice - base, 2 * kRanges, (twice - base) / (idml - base));
    return 0;
}
