// Hyperlinks on slides: web, mail and slide links on text in kept lines and
// in reflowed text, a link on a picture, links in footnotes and table cells,
// each read back from the PDF that LibreOffice Impress makes of the slides; a
// warning for each link left out.
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "doc/document/links.hpp"
#include "pptx/tests/helpers.hpp"

namespace {

using namespace velmora_pptx::testing;
namespace hl = velmora_doc::hyperlink;

// The annotations LibreOffice reads from the slides' PDF, each kind once; empty
// when LibreOffice Impress or qpdf is missing.
std::set<std::string> links_read(std::span<const std::uint8_t> bytes) {
    const std::string read = judged("links", bytes);
    std::set<std::string> found;
    // Splits the answer at its newlines. The last line may lack one, in which case `find` gives
    // npos and `min` brings the end back to the size. A closing newline adds no empty entry, since
    // `at` then equals the size and the loop stops.
    for (std::size_t at = 0; at < read.size();) {
        const std::size_t end = std::min(read.find('\n', at), read.size());
        // The set merges repeats, because a link cut into several runs can give several
        // annotations with the same target.
        found.insert(read.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

TEST(PptxLinks, TextAndPictureLinksReachLibreOffice) {
    velmora_doc::Document doc = single_pages(2);
    const std::string text = "Visit the site or mail us.\nOn to the next page.";
    const auto story = text_frame(doc, {50, 50, 500, 300}, text);
    // The 4 × 4 picture scaled by 25 covers its 100 × 100 frame exactly.
    Item picture = picture_item(doc, {50, 400, 150, 500}, add_asset(doc, "dot.png", "image/png", png_bytes()), {4, 4},
                                velmora_geom::Affine::scale(25, 25));
    // The id is read before the item is moved into the document; the picture's link needs it
    // further down.
    const auto picture_id = picture.id;
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(picture), std::nullopt));
    // Builds a link source from the first place `words` occur in the story's text, as a half-open
    // range. "the site" starts at 6 and is 8 long, giving 6 to 14. The empty list of steps means
    // the story's own text, not a note or a cell. The words must occur in `text`.
    const auto on = [&](std::string_view words) {
        const std::size_t at = text.find(words);
        return hl::TextSource{story, at, at + words.size(), {}};
    };
    auto& links = doc.hyperlinks.make_mut();
    links.push_back({1, "Site", on("the site"), hl::Url{"https://example.org/site?a=1&b=2"}});
    links.push_back({2, "Mail", on("mail us"), hl::Email{"us@example.org"}});
    // Pages count from zero here: page 1 is the second page, written as `slide2.xml` and read back
    // as "page 2".
    links.push_back({3, "Next", on("next page"), hl::Page{1}});
    links.push_back({4, "Picture", hl::ItemSource{picture_id}, hl::Url{"https://example.org/picture"}});
    // The one link that must not be written. It is expected as a warning, and its address must be
    // absent from the relationships.
    links.push_back({5, "Script", on("Visit"), hl::Url{"javascript:alert(1)"}});
    velmora_engine::Session session = session_with(std::move(doc));

    for (const std::string_view mode : {"keep", "reflow"}) {
        const auto answer =
            session.execute("file.exportPptx", params_of(fmt::format(R"({{"lineBreaks": "{}"}})", mode)));
        ASSERT_TRUE(answer) << error_of(answer);
        // The whole list is compared, so the other four links must raise no warning in either
        // mode.
        EXPECT_EQ(warnings_of(*answer),
                  R"(["hyperlink `Script` leads to an address that runs a script; left out"])");
        const std::vector<std::uint8_t> bytes = decoded(*answer);
        EXPECT_EQ(judged("check", bytes), "") << mode;
        const std::string shapes = shapes_of(bytes);
        const std::string rels = part(bytes, "ppt/slides/_rels/slide1.xml.rels");
        // Kept lines may cut a link's words into runs of their own spacing, each linked.
        EXPECT_GE(count_of(shapes, "<a:hlinkClick"), 4u) << mode << ": " << shapes;
        EXPECT_TRUE(has(shapes, "action=\"ppaction://hlinksldjump\"")) << shapes;
        // The ampersand is escaped in the relationships part, which is XML; the address read back
        // from the PDF below has it plain again.
        EXPECT_TRUE(has(rels, "Target=\"https://example.org/site?a=1&amp;b=2\" TargetMode=\"External\"")) << rels;
        EXPECT_TRUE(has(rels, "Target=\"slide2.xml\"")) << rels;
        EXPECT_FALSE(has(rels, "javascript")) << rels;

        const std::set<std::string> found = links_read(bytes);
        // An empty set means the tools are missing, since four links are expected. The skip stands
        // after the package checks so that these run without LibreOffice.
        if (found.empty()) GTEST_SKIP() << "LibreOffice Impress or qpdf is not installed";
        EXPECT_EQ(found, (std::set<std::string>{"page 2", "uri https://example.org/picture",
                                                "uri https://example.org/site?a=1&b=2", "uri mailto:us@example.org"}))
            << mode;
    }
}

// Links in a footnote, in a table cell and in a footnote inside a cell are
// written on their runs; a reflowed body holds no tables, so the cell's
// links are named as left out there.
TEST(PptxLinks, LinksInFootnotesAndCellsReachLibreOffice) {
    velmora_doc::Document doc = single_pages(1);
    // U+E00A marks the place of a footnote, and U+E009, alone in the second paragraph, that of a
    // table. The note and the table themselves are attached below.
    const auto story = text_frame(doc, {50, 50, 500, 600}, "Read the note\xee\x80\x8a.\n\xee\x80\x89\nAfter.");
    velmora_doc::story::Story& top = *doc.story_mut(story);
    velmora_doc::notes::Footnote note;
    note.id = 1;
    note.text = table_text("This note links the guide.");
    // Keyed by 0, for the first note mark in the text. The shared value is built from a copy, so
    // `note` can be given new text for the cell's footnote without changing this one.
    top.notes.set(0, base::Shared<velmora_doc::notes::Footnote>(note));
    velmora_doc::story::Story noted = table_text("Noted\xee\x80\x8a");
    note.text = table_text("Deep in a cell.");
    noted.notes.set(0, base::Shared<velmora_doc::notes::Footnote>(note));
    // The key 1 must agree with the table's own id, with the `table` set on the paragraph below,
    // and with the first number of each `CellStep`.
    top.tables.insert_or_assign(1, base::Shared<velmora_doc::table::Table>(
                                       table_holding(1, 1, 2, {table_text("Cell with a map"), noted})));
    top.paras.update(1, [](auto& e) { e.make_mut().table = 1; });
    // `steps` leads from the story down to the text that holds the words, and the range counts
    // within that innermost text. "the guide" is 16 to 25 of the note, wherever the note's mark
    // stands in the body.
    const auto in = [&](std::vector<hl::StoryStep> steps, std::string_view text, std::string_view words) {
        const std::size_t at = text.find(words);
        return hl::TextSource{story, at, at + words.size(), std::move(steps)};
    };
    auto& links = doc.hyperlinks.make_mut();
    links.push_back({1, "Guide", in({hl::NoteStep{1}}, "This note links the guide.", "the guide"),
                     hl::Url{"https://example.org/guide"}});
    links.push_back({2, "Map", in({hl::CellStep{1, 0, 0}}, "Cell with a map", "a map"), hl::Url{"https://example.org/map"}});
    // Table 1, row 0, column 1, then note 1 of that cell. The body's footnote also has id 1; only
    // the path tells the two apart.
    links.push_back({3, "Deep", in({hl::CellStep{1, 0, 1}, hl::NoteStep{1}}, "Deep in a cell.", "Deep"),
                     hl::Email{"deep@example.org"}});
    velmora_engine::Session session = session_with(std::move(doc));

    const auto kept = session.execute("file.exportPptx", params_of(R"({"lineBreaks": "keep"})"));
    ASSERT_TRUE(kept) << error_of(kept);
    // With kept lines the table is drawn, so all three links find their runs and nothing is left
    // out.
    EXPECT_EQ(warnings_of(*kept), "[]");
    const std::vector<std::uint8_t> bytes = decoded(*kept);
    EXPECT_EQ(judged("check", bytes), "");
    const std::string rels = part(bytes, "ppt/slides/_rels/slide1.xml.rels");
    for (const std::string_view target : {"https://example.org/guide", "https://example.org/map", "mailto:deep@example.org"}) {
        EXPECT_TRUE(has(rels, fmt::format("Target=\"{}\" TargetMode=\"External\"", target))) << target << ": " << rels;
    }

    const auto reflowed = session.execute("file.exportPptx", params_of(R"({"lineBreaks": "reflow"})"));
    ASSERT_TRUE(reflowed) << error_of(reflowed);
    // Both links inside the table are lost with it, the one in the cell's footnote included, and
    // are named in the order they were added. The footnote of the body is still written, so
    // `Guide` raises no warning.
    EXPECT_EQ(warnings_of(*reflowed),
              R"(["hyperlink `Map` is in a footnote or a table cell that the slides leave out (tables in text )"
              R"(PowerPoint lays out again, footnotes in vertical text); left out",)"
              R"("hyperlink `Deep` is in a footnote or a table cell that the slides leave out (tables in text )"
              R"(PowerPoint lays out again, footnotes in vertical text); left out"])");
    EXPECT_TRUE(has(part(decoded(*reflowed), "ppt/slides/_rels/slide1.xml.rels"), "https://example.org/guide"));

    // Reads `bytes`, the export with kept lines, and so expects all three links, not just the one
    // that survives reflow.
    const std::set<std::string> found = links_read(bytes);
    if (found.empty()) GTEST_SKIP() << "LibreOffice Impress or qpdf is not installed";
    EXPECT_EQ(found, (std::set<std::string>{"uri https://example.org/guide", "uri https://example.org/map",
                                            "uri mailto:deep@example.org"}));
}

}  // namespace
