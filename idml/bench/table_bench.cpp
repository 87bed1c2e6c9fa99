// Imports one table of 1,000 rows by 20 columns, every cell with text, four
// edge strokes and a fill, best of five, against opening the same document
// saved as a native file.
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

// Together 20,000 cells, each with its own paragraph range, character range and content.
constexpr int kRows = 1'000;
constexpr int kColumns = 20;

// Builds the whole package in memory: the story with the table, a designmap, and one spread whose
// frame shows the story. Gives an empty vector when the zip cannot be written.
std::vector<std::uint8_t> bench_table_package() {
    const std::string packaging = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging";
    std::string story = "<idPkg:Story xmlns:idPkg=\"" + packaging + "\"><Story Self=\"u\"><ParagraphStyleRange>"
                        "<CharacterStyleRange><Table Self=\"t\" HeaderRowCount=\"1\" StartRowFillCount=\"1\">";
    // Rows and columns are declared ahead of the cells, which refer to them by index in their
    // Name.
    for (int r = 0; r < kRows; ++r) story += fmt::format("<Row Self=\"r{}\" Name=\"{}\" MinimumHeight=\"14\"/>", r, r);
    for (int c = 0; c < kColumns; ++c) story += fmt::format("<Column Self=\"c{}\" SingleColumnWidth=\"36\"/>", c);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Name puts the column first and Self the row first: the cell in row 2, column 5 has
            // Name 5:2 and Self t2_5. The tint runs from 0 to 29 along the diagonals, so row 28,
            // column 5 gets 33 % 30 = 3 and neighbouring cells differ.
            story += fmt::format(
                "<Cell Self=\"t{0}_{1}\" Name=\"{1}:{0}\" FillColor=\"Color/Black\" FillTint=\"{2}\" "
                "TopEdgeStrokeWeight=\"0.5\" LeftEdgeStrokeWeight=\"0.5\" BottomEdgeStrokeWeight=\"0.5\" "
                "RightEdgeStrokeWeight=\"0.5\" TopEdgeStrokeColor=\"Color/Black\" BottomEdgeStrokeColor=\"Color/Black\">"
                "<ParagraphStyleRange><CharacterStyleRange><Content>R{0} C{1}</Content></CharacterStyleRange>"
                "</ParagraphStyleRange></Cell>",
                r, c, (r + c) % 30);
        }
    }
    story += "</Table></CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>";
    const std::string designmap =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Document xmlns:idPkg=\"" + packaging +
        "\" Name=\"Table.indd\"><idPkg:Story src=\"Stories/Story_u.xml\"/><idPkg:Spread src=\"Spreads/Spread_s.xml\"/>"
        "</Document>\n";
    // ParentStory must equal the Self of the story part, u, for the frame to hold the table.
    const std::string spread = "<idPkg:Spread xmlns:idPkg=\"" + packaging +
                               "\"><Spread Self=\"s\"><Page Self=\"p\" GeometricBounds=\"0 0 792 612\"/>"
                               "<TextFrame Self=\"f\" ParentStory=\"u\"/></Spread></idPkg:Spread>";
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        if (!zip.add("designmap.xml", std::string_view(designmap)) ||
            !zip.add("Stories/Story_u.xml", std::string_view(story)) ||
            !zip.add("Spreads/Spread_s.xml", std::string_view(spread)) || !zip.finish()) {
            return {};
        }
    }
    return std::move(sink).take();
}

}  // namespace

int main() {
    const std::vector<std::uint8_t> package = bench_table_package();
    // This first import is not timed. It shows any error in words and supplies the document for
    // the native file.
    auto imported = velmora_idml::import::import_idml_report(package, nullptr);
    if (!imported) {
        fmt::print("import failed: {}\n", imported.error().text());
        return 1;
    }
    // Saving the imported document, rather than building one by hand, makes both timed reads
    // produce the same content.
    const auto native = velmora_format::save(imported->document);
    if (!native) {
        fmt::print("save failed: {}\n", native.error().text());
        return 1;
    }
    // Both lambdas keep only the success flag, so the document made in each call is also destroyed
    // inside it, on both sides of the ratio.
    const double idml = bench_best([&] { return velmora_idml::import::import_idml_report(package, nullptr).has_value(); });
    const double open = bench_best([&] { return velmora_format::load(*native).has_value(); });
    fmt::print("package: {:.1f} MB, one table of {} x {} cells\n", package.size() / 1e6, kRows, kColumns);
    fmt::print("IDML import, best of 5: {:.3f}s (goal: at most 1 s)\n", idml);
    // The ratio is import time over open time: 0.9 s against 0.3 s prints 3.00, just within the
    // goal.
    fmt::print("native open of the same document: {:.3f}s; ratio {:.2f} (goal: at most 3)\n", open, idml / open);
    return 0;
}
