#include <gtest/gtest.h>

#include <sstream>

#include "base/utf8.hpp"

#include "engine/sample/sample.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using base::testing::run_tool;
using base::testing::ScratchFile;

std::string tool_on(const std::vector<std::uint8_t>& bytes, const std::string& command) {
    ScratchFile file(".pdf");
    file.write(bytes);
    return run_tool(command + " " + file.quoted()).value_or("");
}

// Every font row of pdffonts reads "yes yes yes" (embedded, subset, unicode).
void expect_fonts_embedded(const std::string& fonts) {
    std::size_t rows = 0;
    std::istringstream in(fonts);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("name") || line.starts_with("----") || line.empty()) continue;
        ++rows;
        EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    }
    EXPECT_GT(rows, 0u) << fonts;
}

velmora_doc::Document one_frame(std::string_view text, std::vector<std::string> styles = {}) {
    velmora_doc::Document doc = facing_pages(1);
    const auto layer = doc.layers->front().id;
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 400, 500}, layer, text,
                                   velmora_doc::story::ParaFormat{});
    EXPECT_TRUE(made.has_value());
    if (made && !styles.empty()) {
        velmora_doc::story::Story* story = doc.story_mut(made->second);
        for (std::size_t i = 0; i < styles.size() && i < story->paras.size(); ++i) {
            story->paras.update(i, [&](base::Shared<velmora_doc::story::ParaFormat>& f) { f.make_mut().style = styles[i]; });
        }
    }
    return doc;
}

TEST(PdfText, StoriesReachTheFileAsEmbeddedSubsetText) {
    const velmora_doc::Document doc = one_frame("Official fluffy waffles\nSecond paragraph");
    const ExportReport report = exported(doc);
    expect_valid(report.bytes);
    expect_fonts_embedded(tool_on(report.bytes, "pdffonts"));
    ScratchFile file(".pdf");
    file.write(report.bytes);
    const std::string got = run_tool("pdftotext " + file.quoted() + " -").value_or("");
    EXPECT_NE(got.find("Official fluffy waffles"), std::string::npos) << got;
    EXPECT_NE(got.find("Second paragraph"), std::string::npos) << got;
    for (std::size_t at = 0; at < got.size();) {
        const char32_t c = base::utf8::decode(got, at);
        EXPECT_FALSE(c >= 0xE000 && c <= 0xE1FF) << "private-use character in the text";
    }
}

TEST(PdfText, TheSampleExportsWithEveryFontEmbedded) {
    const velmora_doc::Document doc = velmora_engine::sample::magazine();
    const ExportReport report = exported(doc);
    expect_valid(report.bytes);
    expect_fonts_embedded(tool_on(report.bytes, "pdffonts"));
}

}  // namespace
