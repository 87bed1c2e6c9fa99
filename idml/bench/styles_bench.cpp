// Imports 2,000 paragraph styles in nested groups, each based on the one
// before it, best of five: the style pass over parsed elements and the whole
// package import.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "doc/style/styles.hpp"
#include "idml/bench/bench_time.hpp"
#include "idml/import/importer.hpp"
#include "idml/import/package.hpp"

namespace {

using velmora_idml::bench::bench_best;

// At 50 styles to a group this makes 40 groups, which form ten stacks of four. The imports below
// must yield at least this many styles to count as done.
constexpr int kStyles = 2'000;
const std::string kPackaging = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging";

// Groups of 50 styles, each group nested in the one before, four levels deep
// and then back to the top.
std::string bench_style_groups() {
    std::string out = "<RootParagraphStyleGroup Self=\"root\">";
    // Counts the group elements still open, without the root group.
    int open = 0;
    for (int i = 0; i < kStyles; ++i) {
        if (i % 50 == 0) {
            // At style 200 the groups opened at 0, 50, 100 and 150 are all closed before the next
            // one opens, so the depth never passes four.
            if (open == 4) {
                for (; open > 0; --open) out += "</ParagraphStyleGroup>";
            }
            out += fmt::format("<ParagraphStyleGroup Self=\"g{}\" Name=\"Group{}\">", i, i);
            ++open;
        }
        // Style 0 rests on the built-in style and style i on style i - 1, so the chain is 2,000
        // long and runs across group borders. The ids hold the colon as %3a while the Name
        // attribute has it plain.
        const std::string based = i == 0 ? "$ID/NormalParagraphStyle" : fmt::format("Group%3aS{}", i - 1);
        // Sizes cycle through 9 to 13 and leadings through 12 to 18, so neighbouring styles
        // differ. The next style wraps round: style 1999 names style 0.
        out += fmt::format(
            "<ParagraphStyle Self=\"ParagraphStyle/Group%3aS{}\" Name=\"Group:S{}\" PointSize=\"{}\" "
            "Leading=\"{}\" SpaceBefore=\"3\" Justification=\"LeftAlign\" NextStyle=\"ParagraphStyle/Group%3aS{}\">"
            "<Properties><BasedOn type=\"object\">ParagraphStyle/{}</BasedOn><AppliedFont type=\"string\">Minion "
            "Pro</AppliedFont></Properties></ParagraphStyle>",
            i, i, 9 + i % 5, 12 + i % 7, (i + 1) % kStyles, based);
    }
    // The last stack, opened at 1800, 1850, 1900 and 1950, is still open after the loop and is
    // closed here.
    for (; open > 0; --open) out += "</ParagraphStyleGroup>";
    return out + "</RootParagraphStyleGroup>";
}

}  // namespace

int main() {
    const std::string groups = bench_style_groups();
    // The same group text is parsed here and zipped into the package below, so both timings work
    // on equal styles.
    auto root = velmora_idml::xml::parse("<Document>" + groups + "</Document>");
    if (!root) return 1;
    const std::vector<velmora_idml::xml::El> children = root->cloned_elements();
    std::size_t count = 0;
    const double pass = bench_best([&] {
        // A new importer for each run keeps the styles of one run from adding to the count of the
        // next.
        auto im = velmora_idml::import::Importer::make(nullptr);
        im.styles_pass(children);
        count = im.styles.paragraph.size();
        return count >= kStyles;
    });

    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        const std::string designmap =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Document xmlns:idPkg=\"" + kPackaging +
            "\" Name=\"Styles.indd\"><idPkg:Styles src=\"Resources/Styles.xml\"/>"
            "<idPkg:Spread src=\"Spreads/Spread_s.xml\"/></Document>\n";
        const std::string styles = "<idPkg:Styles xmlns:idPkg=\"" + kPackaging + "\">" + groups + "</idPkg:Styles>";
        const std::string spread = "<idPkg:Spread xmlns:idPkg=\"" + kPackaging +
                                   "\"><Spread Self=\"s\"><Page Self=\"p\" GeometricBounds=\"0 0 792 612\"/>"
                                   "</Spread></idPkg:Spread>";
        // The calls run in order and stop at the first failure, so finish is reached only when all
        // three parts were added.
        if (!zip.add("designmap.xml", std::string_view(designmap)) ||
            !zip.add("Resources/Styles.xml", std::string_view(styles)) ||
            !zip.add("Spreads/Spread_s.xml", std::string_view(spread)) || !zip.finish()) {
            return 1;
        }
    }
    const std::vector<std::uint8_t> package = std::move(sink).take();
    std::size_t imported = 0;
    const double whole = bench_best([&] {
        auto result = velmora_idml::import::import_idml_report(package, nullptr);
        if (!result) return false;
        imported = result->document.styles->paragraph.size();
        // A run that loses styles reports false, so a fast but incomplete import does not pass as
        // a good time.
        return imported >= kStyles;
    });
    fmt::print("{} paragraph styles in nested groups; {} after the style pass, {} after the whole import\n", kStyles,
               count, imported);
    fmt::print("style import, best of 5: {:.1f} ms (goal: at most 200 ms)\n", pass * 1e3);
    fmt::print("whole package import, best of 5: {:.1f} ms\n", whole * 1e3);
    // A negative time marks a failed measurement and gives exit code 1. The goal is only printed:
    // a slow run still exits with 0.
    return pass >= 0 && whole >= 0 ? 0 : 1;
}
