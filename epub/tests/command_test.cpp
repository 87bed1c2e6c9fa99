// The three export commands on the sample document, judged by epubcheck,
// xmllint and zip tests, and their parameter and error paths.
#include <gtest/gtest.h>

#include "epub/tests/helpers.hpp"

namespace velmora_epub {
namespace {

using namespace velmora_epub::testing;

TEST(EpubCommand, SamplePackagesPassTheJudges) {
    velmora_engine::Session session = sample_session();
    const auto undo_before = session.active_doc()->revision;

    const auto flowing = session.execute("file.exportEpub", params_of(R"({"cover": true, "embedFonts": true})"));
    ASSERT_TRUE(flowing) << error_of(flowing);
    const auto epub = decoded(*flowing);
    EXPECT_EQ(flowing->find("bytes")->as_u64(), epub.size());
    ASSERT_NE(flowing->find("warnings"), nullptr);
    EXPECT_EQ(judged("epub", epub), "");
    EXPECT_NE(entry(epub, "OEBPS/images/cover.png"), "");

    const auto fixed = session.execute("file.exportFixedEpub", params_of(R"({"fixedZavedu": false})"));
    ASSERT_TRUE(fixed) << error_of(fixed);
    const auto pages = decoded(*fixed);
    EXPECT_EQ(fixed->find("warnings"), nullptr);
    EXPECT_GE(fixed->find("pages")->as_u64(), 1U);
    EXPECT_NE(entry(pages, "OEBPS/page1.xhtml"), "");
    EXPECT_EQ(judged("epub", pages), "");

    const auto html = session.execute("file.exportHtml", params_of(R"({"title": 5, "language": "pt-BR"})"));
    ASSERT_TRUE(html) << error_of(html);
    const std::string page = html->find("text")->as_string();
    EXPECT_EQ(html->find("bytes")->as_u64(), page.size());
    EXPECT_NE(page.find("<html lang=\"pt-BR\">"), std::string::npos);
    EXPECT_EQ(page.find("@font-face"), std::string::npos);
    EXPECT_EQ(judged("html", std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size())), "");

    EXPECT_EQ(session.active_doc()->revision, undo_before) << "exports leave the document unchanged";
}

}  // namespace
}  // namespace velmora_epub
