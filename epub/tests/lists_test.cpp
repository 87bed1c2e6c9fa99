// Lists of a placed Word file exported as HTML lists: bullets and numbers,
// nested by their level, judged by xmllint and epubcheck.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "epub/tests/helpers.hpp"

namespace velmora_epub {
namespace {

using namespace velmora_epub::testing;

// A Word file with a bulleted list of two levels and a numbered list that starts at 3.
std::vector<std::uint8_t> word_lists() {
    // Each of the three XML parts repeats this declaration on its root element, since a prefix is
    // known only within the document that declares it.
    const std::string ns = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
    // A paragraph becomes a list item through its `numPr`: `numId` picks the list and `ilvl` the
    // level, counted from zero. The arguments go in as level, then list, the reverse of the
    // parameters.
    const auto item = [](std::string_view text, int list, int level) {
        return fmt::format(R"(<w:p><w:pPr><w:pStyle w:val="LP"/><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/>)"
                           R"(</w:numPr></w:pPr><w:r><w:t>{}</w:t></w:r></w:p>)",
                           level, list, text);
    };
    // Carries no `numPr`, so it stands outside both lists and separates them.
    const auto plain = [](std::string_view text) { return fmt::format("<w:p><w:r><w:t>{}</w:t></w:r></w:p>", text); };
    // `left` is in twentieths of a point: 720 is half an inch and 1440 a full inch, so level 1
    // sits deeper than level 0.
    const auto level = [](int n, std::string_view format, std::string_view text, int start, int left) {
        return fmt::format(R"(<w:lvl w:ilvl="{}"><w:start w:val="{}"/><w:numFmt w:val="{}"/><w:lvlText w:val="{}"/>)"
                           R"(<w:pPr><w:ind w:left="{}" w:hanging="360"/></w:pPr></w:lvl>)",
                           n, start, format, text, left);
    };
    // Declared outside the block so that it outlives the writer, which is gone before the bytes
    // are taken.
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        // List 1 runs through levels 0, 1, 1, 0, which covers both opening a nested list and
        // returning from it. List 2 stays on one level.
        EXPECT_TRUE(zip.add("word/document.xml",
                            "<w:document " + ns + "><w:body>" + plain("Before") + item("Fruit", 1, 0) +
                                item("Apple", 1, 1) + item("Pear", 1, 1) + item("Nuts", 1, 0) + plain("Between") +
                                item("Third", 2, 0) + item("Fourth", 2, 0) + plain("After") + "</w:body></w:document>"));
        // The lists are reached indirectly: `num` 1 points to definition 0, the bullets, and `num`
        // 2 to definition 1, the decimals starting at 3. That start value is what becomes
        // `start="3"` in the expected markup.
        EXPECT_TRUE(zip.add("word/numbering.xml",
                            "<w:numbering " + ns + "><w:abstractNum w:abstractNumId=\"0\">" +
                                level(0, "bullet", "\xE2\x80\xA2", 1, 720) + level(1, "bullet", "o", 1, 1440) +
                                "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\">" +
                                level(0, "decimal", "%1.", 3, 720) +
                                "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                                "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>"));
        // Paragraphs refer to the style by its id, LP, but the exported class comes from its name,
        // "List Paragraph", as `list-paragraph`.
        EXPECT_TRUE(zip.add("word/styles.xml", "<w:styles " + ns +
                                                   R"(><w:style w:type="paragraph" w:styleId="LP">)"
                                                   R"(<w:name w:val="List Paragraph"/></w:style></w:styles>)"));
        // Writes the archive's directory at the end, without which the bytes are no readable ZIP
        // file, so it must come after the last part.
        EXPECT_TRUE(zip.finish());
    }
    return std::move(sink).take();
}

// The markup from the first "<ul" up to "<p" of the paragraph after the lists, classes left out.
std::string list_markup(std::string text) {
    // Each attribute is removed with its leading space, so `<li class="list-paragraph">` becomes a
    // plain `<li>`. This has to happen before the search for "<p>After", which matches only a bare
    // tag.
    for (const std::string_view attr : {" class=\"list-paragraph\"", " class=\"basic-paragraph\""}) {
        // The search resumes at the same offset, because erasing has moved the following text
        // there.
        for (std::size_t at = text.find(attr); at != std::string::npos; at = text.find(attr, at)) {
            text.erase(at, attr.size());
        }
    }
    const std::size_t from = text.find("<ul");
    const std::size_t to = text.find("<p>After");
    // With a marker missing, the whole text goes back, so the failed comparison shows the page
    // itself.
    if (from == std::string::npos || to == std::string::npos || to < from) return text;
    return text.substr(from, to - from);
}

TEST(EpubLists, WordListsBecomeNestedHtmlLists) {
    velmora_engine::Session session = session_with(blank_document());
    const auto placed = session.execute(
        "file.place", base::json::Value(base::json::Object{
                          {"base64", base::json::Value(velmora_engine::cmd::file::base64_encode(word_lists()))},
                          {"name", base::json::Value("lists.docx")}}));
    ASSERT_TRUE(placed) << error_of(placed);
    // "Fruit" stays open around the inner list and closes after it, because HTML allows a nested
    // list only inside an item, not directly inside another `<ul>`.
    const std::string expected =
        "<ul>\n<li>Fruit\n<ul>\n<li>Apple</li>\n<li>Pear</li>\n</ul>\n</li>\n<li>Nuts</li>\n</ul>\n"
        "<p>Between</p>\n<ol start=\"3\">\n<li>Third</li>\n<li>Fourth</li>\n</ol>\n";

    const auto html = session.execute("file.exportHtml", params_of(R"({"title": "Lists"})"));
    ASSERT_TRUE(html) << error_of(html);
    const std::string page = html->find("text")->as_string();
    EXPECT_EQ(list_markup(page), expected);
    // A rule for `p.list-paragraph` alone wouldn't match the `<li>` elements that now carry the
    // class.
    EXPECT_NE(page.find("li.list-paragraph, p.list-paragraph {"), std::string::npos) << "the style reaches list items";
    EXPECT_EQ(judged("html", std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size())), "");

    const auto epub = session.execute("file.exportEpub", params_of(R"({"title": "Lists"})"));
    ASSERT_TRUE(epub) << error_of(epub);
    const auto bytes = decoded(*epub);
    // The EPUB chapter must hold the same markup, character for character, as the HTML page.
    EXPECT_EQ(list_markup(entry(bytes, "OEBPS/content.xhtml")), expected);
    EXPECT_EQ(judged("epub", bytes), "");
}

}  // namespace
}  // namespace velmora_epub
