/*
 * Checks how an office package is read, from zip part to element tree to imported story. The
 * package tests build archives in memory and probe the size limits, first on single parts and then
 * through the whole import. The tree tests feed XML strings to the parser and check names,
 * attributes, text nodes and error messages. Deep nesting is tried both in parsed input and in a
 * tree built by hand, since the parser would refuse the latter's depth.
 */
#include <gtest/gtest.h>

#include "textimport/src/docx.hpp"
#include "textimport/src/package.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_textimport::docx::El;
using velmora_textimport::docx::parse;
using velmora_textimport::docx::part_capped;
using velmora_textimport_test::word_part;
using velmora_textimport_test::zip_of;

// Collects the text nodes directly under the element. Text inside child elements is left out,
// unlike with text_content().
std::vector<std::string> text_children(const El& el) {
    std::vector<std::string> out;
    for (const auto& node : el.children) {
        if (const std::string* text = node.text()) out.push_back(*text);
    }
    return out;
}

TEST(OfficePackage, PartsAreReadUnderTheirLimit) {
    // The limit is inclusive: a part of exactly this size is read, and one byte more is an error.
    constexpr std::uint64_t kLimit = velmora_textimport::docx::kPartLimit;
    const auto bytes = zip_of({{"word/document.xml", std::string(kLimit, ' ')},
                               {"word/styles.xml", std::string(kLimit + 1, ' ')},
                               {"word/broken.xml", "\xFF\xFE"}});
    auto archive = base::zip::Archive::open(bytes);
    ASSERT_TRUE(archive);
    const auto exact = part_capped(*archive, "word/document.xml", kLimit);
    ASSERT_TRUE(exact && *exact);
    EXPECT_EQ((*exact)->size(), kLimit);
    const auto over = part_capped(*archive, "word/styles.xml", kLimit);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "can't read the file: word/styles.xml is larger than 64 MiB uncompressed");
    // Names are exact; a part that is not UTF-8 counts as absent.
    for (const std::string_view absent : {"word/Document.xml", "word/broken.xml", "word/none.xml"}) {
        const auto part = part_capped(*archive, absent, kLimit);
        // An absent part is a successful result holding nothing, so the outer check passes and the
        // inner one is empty. Only an oversized part makes the outer result fail.
        ASSERT_TRUE(part) << absent;
        EXPECT_FALSE(*part) << absent;
    }
}

TEST(OfficePackage, OversizedDocumentAndListPartsThroughTheWordReader) {
    const std::string body = "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                             "<w:r><w:t>item</w:t></w:r></w:p>";
    std::string numbering = word_part("numbering",
                                      "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt "
                                      "w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                                      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
    // The padding goes before the closing tag so that the XML stays well formed and size is the
    // only reason to reject the part. At 17 MiB it is far below the 64 MiB allowed for the
    // document part, so the list part must have a tighter limit.
    numbering.insert(numbering.size() - std::string_view("</w:numbering>").size(),
                     std::string(17u << 20, ' '));
    const auto imported = velmora_textimport::docx::import(
        velmora_textimport_test::docx_of(body, {{"word/numbering.xml", numbering}}));
    ASSERT_TRUE(imported) << imported.error().text();
    // An oversized list part costs only the list formatting: the import succeeds with one warning,
    // and the paragraph stays as plain text.
    EXPECT_EQ(imported->warnings, std::vector<std::string>{std::string(velmora_textimport::docx::kListWarning)});
    EXPECT_FALSE(imported->story.paras[0]->para.list_type);

    // The document part has no such fallback, so its excess size fails the whole import.
    const auto huge = velmora_textimport::docx::import(zip_of(
        {{"word/document.xml", velmora_textimport_test::document_xml(std::string((64u << 20) + 1, ' '))}}));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().text(), "can't read the file: word/document.xml is larger than 64 MiB uncompressed");
}

TEST(OfficeTree, TextsReferencesAndAttributes) {
    const auto root = parse(
        "<?xml version=\"1.0\"?><!-- c --><w:p xmlns:w=\"u\" w:a=\"x\ty\nz\" xmlns=\"d\">"
        "<w:r><w:t>a</w:t></w:r> <w:r><w:t>b</w:t></w:r>"
        "<w:t>x &amp; y</w:t><w:t>&nbsp;</w:t><w:t><![CDATA[lost]]></w:t>"
        "<w:jc w:val=\"center\"/><w:jc w:val=\"right\"/><w:b/><w:i w:val=\"\"/><?pi data?></w:p>");
    ASSERT_TRUE(root) << root.error().text();
    EXPECT_EQ(root->name, "p");
    // Tabs and line feeds in attribute values become spaces. Attributes are found without their
    // prefix, so xmlns:w is stored as "w".
    EXPECT_EQ(root->get("a"), "x y z");
    EXPECT_EQ(root->get("w"), "u");
    EXPECT_EQ(root->get("xmlns"), "d");
    std::vector<std::string> names;
    for (const El& el : root->elements()) names.push_back(el.name);
    EXPECT_EQ(names, (std::vector<std::string>{"r", "r", "t", "t", "t", "jc", "jc", "b", "i"}));
    // The space between the two runs is kept as a text node, while the comment and the processing
    // instruction leave none.
    EXPECT_EQ(text_children(*root), std::vector<std::string>{" "});
    // Holds pointers into the tree, so root must outlive them. The t elements inside the runs
    // aren't direct children and are not collected.
    const std::vector<const El*> ts = [&] {
        std::vector<const El*> out;
        for (const El& el : root->elements()) {
            if (el.name == "t") out.push_back(&el);
        }
        return out;
    }();
    // A reference splits the text, so "x &amp; y" makes three nodes. The undefined &nbsp; becomes
    // an empty node, and CDATA leaves no node at all.
    EXPECT_EQ(text_children(*ts[0]), (std::vector<std::string>{"x ", "&", " y"}));
    EXPECT_EQ(text_children(*ts[1]), std::vector<std::string>{""});
    EXPECT_TRUE(ts[2]->children.empty());
    EXPECT_EQ(root->text_content(), "a bx & y");
    // val() takes the first of repeated elements. An element without the attribute reads as
    // "true", an empty attribute stays empty, and a missing element gives nothing.
    EXPECT_EQ(root->val("jc"), "center");
    EXPECT_EQ(root->val("b"), "true");
    EXPECT_EQ(root->val("i"), "");
    EXPECT_EQ(root->val("u"), std::nullopt);
}

TEST(OfficeTree, EmptyAndMalformedParts) {
    // A part without a root element parses successfully into a nameless, empty element, so callers
    // can't take success to mean that there is content.
    const auto empty = parse("<?xml version=\"1.0\"?><!-- only a comment -->");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->name.empty() && empty->children.empty());
    // Positions are byte offsets from 0. The first is the end of the 20-byte input, the second the
    // start of the mismatched end tag after two 3-byte tags.
    EXPECT_EQ(parse("<w:document><w:body>").error().text(),
              "can't read the file: XML error at 20: unexpected end of input: <w:body> is not closed");
    EXPECT_EQ(parse("<a><b></a>").error().text(), "can't read the file: XML error at 6: end tag </a> does not match <b>");
}

TEST(OfficeTree, DeepNestingIsRefusedAndDeepTreesNeverRecurse) {
    // 100,000 nested elements in a 1 MB part: refused at the limit, not by the stack.
    std::string deep;
    for (int i = 0; i < 100'000; ++i) deep += "<a>";
    const auto refused = parse(deep);
    ASSERT_FALSE(refused);
    // The 257th start tag is the first one too deep, and the position is just past it: 257 * 3 =
    // 771.
    EXPECT_EQ(refused.error().text(), "can't read the file: XML error at 771: elements nested deeper than 256");
    std::string ok;
    for (int i = 0; i < 256; ++i) ok += "<a>";
    ok += "x";
    for (int i = 0; i < 256; ++i) ok += "</a>";
    ASSERT_TRUE(parse(ok));

    // A tree built by hand far deeper than any part: text, copies and destruction are iterative.
    El root("top");
    El* at = &root;
    for (int i = 0; i < 300'000; ++i) {
        at->children.emplace_back(El("n"));
        // Moves down to the child just added, so the next one is nested inside it and the tree
        // becomes a single chain.
        at = at->children.back().el();
    }
    at->children.emplace_back(std::string("leaf"));
    // The copy, the comparison and the destruction of both trees at the end of the test each cover
    // the full depth, where one stack frame per level could exhaust the stack.
    const El copy = root;
    EXPECT_EQ(copy.text_content(), "leaf");
    EXPECT_TRUE(copy == root);
}

}  // namespace
