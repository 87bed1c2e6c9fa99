/*
 * Builds small documents, exports them and reads the PDF back to check its structure tree, link
 * annotations, buttons, cross-references and bookmarks. Some checks search the bytes of the file,
 * others the output of qpdf, pdfinfo or pdftotext, run on a scratch copy. The test of references
 * across threaded frames asks links::annotations directly instead of exporting. Document
 * coordinates run down from the top of the page and PDF coordinates up from the bottom, so tests
 * that compare the two mirror y within the Letter height of 792 points.
 */
#include <gtest/gtest.h>

#include <array>

#include "base/testing/pdf_probe.hpp"
#include "doc/story/xref.hpp"
#include "pdf/links.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using base::testing::run_tool;
using base::testing::ScratchFile;

// Runs the command on a scratch file holding the bytes. What comes after the file name goes in
// `after`, such as " -", which sends the output of pdftotext or qpdf to standard output. A run
// without a result gives an empty string.
std::string nav_tool(const std::vector<std::uint8_t>& bytes, const std::string& command, const std::string& after = "") {
    ScratchFile file(".pdf");
    file.write(bytes);
    return run_tool(command + " " + file.quoted() + after).value_or("");
}

// The search goes on one character after each hit, so overlapping hits count as well. It matches
// plain text, not whole tokens: "/F 4" would also be found in "/F 40".
std::size_t link_occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A one-page document with a text frame of `text`, its paragraphs in the
// given styles, each style exported under a tag; answers the story.
velmora_doc::ids::StoryId with_story(velmora_doc::Document& doc, std::string_view text, const velmora_geom::Rect& rect,
                                     const std::vector<std::pair<std::string, std::string>>& styles_and_tags = {}) {
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), rect, doc.layers->front().id, text,
                                   velmora_doc::story::ParaFormat{});
    // Reported with EXPECT, since ASSERT cannot leave a function that returns a value; the 0 below
    // then stands in for the story's id.
    EXPECT_TRUE(made.has_value());
    if (!made) return 0;
    velmora_doc::story::Story* story = doc.story_mut(made->second);
    // Styles go to paragraphs by position, and the shorter of the two lists ends the loop.
    // Paragraphs beyond the list keep the format they were made with.
    for (std::size_t i = 0; i < styles_and_tags.size() && i < story->paras.size(); ++i) {
        const auto& [style, tag] = styles_and_tags[i];
        story->paras.update(i, [&](base::Shared<velmora_doc::story::ParaFormat>& f) { f.make_mut().style = style; });
        // An empty tag gives the paragraph its style but no export tag, which lets a test see the
        // element chosen by default.
        if (!tag.empty()) {
            doc.styles_mut().export_tags[velmora_doc::styles::Styles::export_tag_key(style, false)] =
                velmora_doc::styles::ExportTag{tag, ""};
        }
    }
    return made->second;
}

TEST(PdfTagging, ParagraphsHeadingsQuotesAndFiguresInReadingOrder) {
    velmora_doc::Document doc = facing_pages(1);
    // Three paragraphs for three cases: a heading tag, a style without a tag, which must come out
    // as P, and a quote tag.
    with_story(doc, "Chapter title\nBody text here.\nA quoted line.", {72, 72, 500, 300},
               {{"Head", "h3"}, {"Body", ""}, {"Quote", "blockquote"}});
    velmora_doc::item::Item picture = rect_item(doc, {72, 400, 200, 500}, "Red");
    picture.alt_text = "A red square";
    place(doc, 0, std::move(picture));
    PdfOptions options = plain_options();
    options.tagged = true;
    const ExportReport report = exported(doc, options);
    expect_valid(report.bytes);
    const std::string tree = nav_tool(report.bytes, "pdfinfo -struct-text");
    const std::size_t h3 = tree.find("H3");
    // Searched from the heading onwards, so that a "P " earlier in the printout is not taken for
    // the body paragraph. Positions in the printed tree stand for the reading order in the
    // comparisons below.
    const std::size_t p = tree.find("P ", h3);
    const std::size_t quote = tree.find("BlockQuote");
    const std::size_t figure = tree.find("Figure");
    ASSERT_NE(h3, std::string::npos) << tree;
    EXPECT_NE(tree.find("Chapter title"), std::string::npos) << tree;
    EXPECT_LT(h3, p) << tree;
    EXPECT_LT(p, quote) << tree;
    EXPECT_LT(quote, figure) << tree;
    const std::string json = nav_tool(report.bytes, "qpdf --json");
    EXPECT_NE(json.find("A red square"), std::string::npos);

    // Untagged: no marks, no tree.
    const ExportReport plain = exported(doc, plain_options());
    // StructTreeRoot is the catalog's entry for the structure tree, and BDC the operator that
    // opens marked content with properties in a content stream.
    EXPECT_EQ(text_of(plain.bytes).find("StructTreeRoot"), std::string::npos);
    EXPECT_EQ(text_of(plain.bytes).find("BDC"), std::string::npos);
}

// Half opacity puts the text in a group with a content stream of its own. Marked content outside
// the page's own stream is found only if the tree's reference names that stream, which is what
// /Stm does.
TEST(PdfTagging, TextInsideATransparencyGroupIsFoundThroughTheTree) {
    velmora_doc::Document doc = facing_pages(1);
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 400, 200}, doc.layers->front().id,
                                   "Faded words", velmora_doc::story::ParaFormat{});
    ASSERT_TRUE(made.has_value());
    doc.item_mut(made->first)->opacity = 0.5f;
    PdfOptions options = plain_options();
    options.tagged = true;
    const ExportReport report = exported(doc, options);
    expect_valid(report.bytes);
    EXPECT_NE(text_of(report.bytes).find("/Stm "), std::string::npos);
    const std::string tree = nav_tool(report.bytes, "pdfinfo -struct-text");
    EXPECT_NE(tree.find("Faded words"), std::string::npos) << tree;
}

// Heading levels are held between 1 and 6, so h0 gives H1 and h9 gives H6, and an h without a
// digit, as in "hr", gives H1. Capital "H1" and the unlisted "div" fall back to P, so the case of
// the tag matters.
TEST(PdfTagging, ExportTagsChooseTheElement) {
    const std::pair<const char*, const char*> cases[] = {
        {"h0", "H1"}, {"h9", "H6"}, {"hr", "H1"}, {"H1", "P"}, {"div", "P"}, {"h4", "H4"},
    };
    for (const auto& [tag, element] : cases) {
        velmora_doc::Document doc = facing_pages(1);
        with_story(doc, "Some words", {72, 72, 500, 300}, {{"Styled", tag}});
        PdfOptions options = plain_options();
        options.tagged = true;
        const std::string tree = nav_tool(exported(doc, options).bytes, "pdfinfo -struct");
        // The two spaces match the indent pdfinfo puts before an element's name.
        EXPECT_NE(tree.find(std::string("  ") + element), std::string::npos) << tag << "\n" << tree;
        // A tag that falls back to P must leave no heading of any level in the tree.
        if (std::string(element) == "P") {
            EXPECT_EQ(tree.find("  H"), std::string::npos) << tag << "\n" << tree;
        }
    }
}

TEST(PdfLinks, AHyperlinkOverThreeLinesGivesThreeAnnotations) {
    velmora_doc::Document doc = facing_pages(1);
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
    // The frame is 118 points wide, too narrow for the words on one line, so the text wraps.
    const auto story = with_story(doc, words, {72, 72, 190, 400});
    doc.hyperlinks.make_mut().push_back(velmora_doc::Hyperlink{
        1, "Site", velmora_doc::hyperlink::TextSource{story, 0, words.size()},
        velmora_doc::hyperlink::Url{"https://example.com/\xC3\xA4"}});
    // Covers "alpha", which the link over the whole text covers as well. Links may overlap, and
    // each gets its own annotation.
    doc.hyperlinks.make_mut().push_back(velmora_doc::Hyperlink{
        2, "Mail", velmora_doc::hyperlink::TextSource{story, 0, 5}, velmora_doc::hyperlink::Email{"ed@example.com"}});
    // An address that would run a script (a file may hold one) is never written.
    doc.hyperlinks.make_mut().push_back(velmora_doc::Hyperlink{
        3, "Script", velmora_doc::hyperlink::TextSource{story, 6, 10}, velmora_doc::hyperlink::Url{" JavaScript:alert(1)"}});
    velmora_compose::cache::Cache cache;
    // The expected number of lines comes from composing the same story, so the test does not
    // depend on where a font happens to break them. Lines without glyphs are left out of the
    // count.
    const auto composed = cache.get(doc, story, std::nullopt);
    ASSERT_TRUE(composed);
    std::size_t lines = 0;
    for (const auto& line : composed->frames.front().lines) lines += line.glyphs.empty() ? 0 : 1;
    const ExportReport report = exported(doc);
    expect_valid(report.bytes);
    // QDF form without object streams or compression leaves dictionaries and contents as plain
    // text that can be searched.
    const std::string qdf = nav_tool(report.bytes, "qpdf --qdf --object-streams=disable --stream-data=uncompress", " -");
    ASSERT_GE(lines, 3u);
    EXPECT_EQ(link_occurrences(qdf, "/Contents (Site)"), lines);
    // Flag value 4 marks an annotation as one that prints. There is one for each line of the long
    // link and one for the mail link, whose single word sits on one line.
    EXPECT_EQ(link_occurrences(qdf, "/F 4"), lines + 1);
    EXPECT_NE(qdf.find("/URI (mailto:ed@example.com)"), std::string::npos);
    // A non-ASCII address is written as a URI: its UTF-8 bytes escaped.
    EXPECT_NE(qdf.find("/URI (https://example.com/%C3%A4)"), std::string::npos);
    // The raw UTF-8 bytes must not appear beside the escaped form.
    EXPECT_EQ(qdf.find("\xC3\xA4"), std::string::npos);
    // The script address has a leading space and mixed case, and is left out in spite of both.
    EXPECT_EQ(qdf.find("alert"), std::string::npos);
    EXPECT_EQ(link_occurrences(qdf, "/Contents (Script)"), 0u);
}

TEST(PdfLinks, EachHotSpotLiesOverWhatItLinks) {
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdftotext")) GTEST_SKIP();
    velmora_doc::Document doc = facing_pages(1);
    const std::string words = "alpha beta gamma";
    const auto story = with_story(doc, words, {72, 72, 400, 200});
    // Offsets count bytes with the end left out: "alpha " takes 0 to 5, so 6 to 10 is exactly
    // "beta".
    doc.hyperlinks.make_mut().push_back(velmora_doc::Hyperlink{
        1, "Beta", velmora_doc::hyperlink::TextSource{story, 6, 10}, velmora_doc::hyperlink::Url{"https://example.com/b"}});
    velmora_doc::item::Item button = rect_item(doc, {300, 500, 372, 540}, "Red");
    button.button = velmora_doc::item::GoToUrl{"https://example.com/button"};
    button.name = "Go";
    place(doc, 0, std::move(button));
    const ExportReport report = exported(doc);

    // The rectangles of the annotations in PDF coordinates, in the order written.
    const std::string qdf = nav_tool(report.bytes, "qpdf --qdf --object-streams=disable --stream-data=uncompress", " -");
    const auto links = base::testing::pdf_annotations(qdf);
    ASSERT_EQ(links.size(), 2u) << qdf;
    // The checks below count on this order: the text's hyperlink first, the button second.
    const std::array<base::testing::PdfBox, 2> rects{links[0].rect, links[1].rect};
    const double page_height = 792.0;

    // Poppler's centre of the word "beta" (PDF coordinates), and the same point mirrored top to bottom.
    const std::string boxes = nav_tool(report.bytes, "pdftotext -bbox", " -");
    const auto beta = base::testing::pdf_word_centre(boxes, "beta");
    ASSERT_TRUE(beta.has_value()) << boxes;
    EXPECT_TRUE(base::testing::pdf_box_covers(rects[0], *beta))
        << rects[0][0] << " " << rects[0][1] << " " << rects[0][2] << " " << rects[0][3];
    // The word stands near the top of the page, so its mirror image lies near the bottom. A
    // rectangle written without turning y over would cover that point instead.
    EXPECT_FALSE(base::testing::pdf_box_covers(rects[0], {(*beta)[0], page_height - (*beta)[1]}));
    // The button's frame: (300, 500) to (372, 540) from the top left.
    EXPECT_NEAR(rects[1][0], 300.0, 0.01);
    // The bottom edge at 540 from the top becomes the lower y, 792 - 540 = 252, and the top edge
    // at 500 becomes 292.
    EXPECT_NEAR(rects[1][1], page_height - 540.0, 0.01);
    EXPECT_NEAR(rects[1][2], 372.0, 0.01);
    EXPECT_NEAR(rects[1][3], page_height - 500.0, 0.01);
}

TEST(PdfLinks, CrossReferencesLinkFromTheSheetWhereTheyPrintToTheirTarget) {
    // One story threaded over pages 1, 2 and 3 (pages 2 and 3 share a spread),
    // its target on the last page and a cross-reference in every frame.
    velmora_doc::Document doc = facing_pages(3);
    ASSERT_EQ(doc.spreads.size(), 2u);
    ASSERT_EQ(doc.spreads[1]->pages.size(), 2u);
    // Items are placed in spread coordinates, so a frame on the second page of a spread has to add
    // that page's own x.
    const double right = doc.spreads[1]->pages[1].x;
    std::string text;
    // Six short paragraphs without a newline at either end. The frames are only 28 points high, so
    // the text has to run on through all three.
    for (int i = 0; i < 6; ++i) text += (i ? "\npara " : "para ") + std::to_string(i);
    const velmora_doc::ids::LayerId layer = doc.layers->front().id;
    auto a = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 300, 100}, layer, text, {});
    auto b = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(1), {72, 72, 300, 100}, layer, "", {});
    auto c = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(1), {right + 72, 72, right + 300, 100}, layer, "", {});
    ASSERT_TRUE(a && b && c);
    // Only the first frame was made with text. Threading in the order a, b, c carries its overflow
    // into the two empty ones.
    ASSERT_TRUE(doc.thread(a->first, b->first).has_value());
    ASSERT_TRUE(doc.thread(b->first, c->first).has_value());
    const auto story_id = a->second;
    velmora_compose::cache::Cache cache;
    const auto before = cache.get(doc, story_id, std::nullopt);
    ASSERT_EQ(before->frames.size(), 3u);
    // A frame without text would have no paragraph of its own to take a reference, and its sheet
    // would show no link.
    for (const auto& frame : before->frames) ASSERT_LT(frame.start, frame.end) << "every frame holds text";
    // The target at the start of the last frame's text; a cross-reference at the end of each frame's.
    velmora_doc::story::Story& story = *doc.story_mut(story_id);
    std::vector<std::size_t> ends;
    // Copied before the story is edited; these are offsets in the text as it was composed without
    // the anchor and the references.
    for (const auto& frame : before->frames) ends.push_back(frame.end);
    const std::size_t target_at = before->frames[2].start;
    const auto anchor = story.insert_anchor(target_at, "target");
    ASSERT_TRUE(anchor.has_value());
    // Runs from the last frame to the first: an insertion moves only the text behind it, so the
    // ends still to be used stay right.
    for (std::size_t f = 3; f-- > 0;) {
        // Only the last frame's end lies behind the target, so only that one moves by the mark's
        // three bytes: an end of 41 would become 44.
        const std::size_t end = ends[f] > target_at ? ends[f] + 3 : ends[f];  // past the anchor's mark
        // One step back from the end lands inside the frame's last paragraph rather than at the
        // start of the next frame's. The reference goes at that paragraph's end.
        const std::size_t at = story.para_ranges()[story.para_at(end - 1)].second;
        story.insert_xref(at, velmora_doc::xref::CrossRef{.target = *anchor, .format = "Page Number"});
    }

    const auto all = export_::sheets(doc, plain_options());
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        const auto links = links::annotations(doc, cache, *all, s);
        ASSERT_EQ(links.size(), 1u) << "sheet " << s;
        EXPECT_EQ(links[0].contents, "Cross-reference: Page Number");
        // Sheets count from 0, so 2 is the third page, where the target stands. The reference on
        // that page links to its own sheet.
        EXPECT_EQ(std::get<std::uint32_t>(links[0].target), 2u) << "sheet " << s;
        // On the sheet, over the frame that prints it (frames stand 72 pt in from the page's left).
        EXPECT_GT(links[0].rect.x0, 72.0f - 1.0f);
        // The third frame stands at right + 72 in its spread, so these bounds also require
        // rectangles measured from the page's left edge and not the spread's.
        EXPECT_LT(links[0].rect.x1, 300.0f + 1.0f);
    }
}

// A cross-reference's text, composed over three lines, is live over all of it:
// every word Poppler finds between "See" and "now" lies in one of its rectangles.
TEST(PdfLinks, ACrossReferenceIsLiveOverEveryLineOfItsText) {
    // qpdf gives the link rectangles and pdftotext the words, and the test compares one with the
    // other.
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdftotext")) GTEST_SKIP();
    velmora_doc::Document doc = facing_pages(1);
    // The two spaces after "See" leave a gap for the reference, with a space on each side of it,
    // so that its words do not join their neighbours.
    const auto story_id = with_story(doc, "The quick brown fox jumps over the lazy dog\nSee  now.", {72, 72, 250, 400});
    velmora_doc::story::Story& story = *doc.story_mut(story_id);
    const auto anchor = story.insert_anchor(0, "target");
    ASSERT_TRUE(anchor.has_value());
    // Looked up after the anchor went in at the front, as the mark has moved the rest of the text.
    const std::size_t at = story.text.str().find("See ") + 4;
    // This format repeats the whole target paragraph and adds its page, which makes the reference
    // long enough to wrap in a frame 178 points wide.
    story.insert_xref(at, velmora_doc::xref::CrossRef{.target = *anchor, .format = "Full Paragraph & Page Number"});
    const ExportReport report = exported(doc);
    expect_valid(report.bytes);

    const std::string qdf = nav_tool(report.bytes, "qpdf --qdf --object-streams=disable --stream-data=uncompress", " -");
    std::vector<base::testing::PdfBox> rects;
    for (const auto& link : base::testing::pdf_annotations(qdf, "Cross-reference: ")) rects.push_back(link.rect);
    ASSERT_EQ(rects.size(), 3u) << "the text wraps twice, at spaces";
    const std::string boxes = nav_tool(report.bytes, "pdftotext -bbox", " -");
    const auto words = base::testing::pdf_words(boxes);
    const auto see = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.first == "See"; });
    const auto now = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.first == "now."; });
    ASSERT_TRUE(see != words.end() && now != words.end()) << boxes;
    // The target paragraph alone has nine words, so "now." must come at least nine places after
    // "See".
    ASSERT_GT(now - see, 8) << "the cross-reference's words lie between";
    // pdf_words gives boxes measured from the top of the page, so the centre's y is turned over
    // before it is held against the PDF rectangles.
    const auto centre = [](const base::testing::PdfBox& b) {
        return std::array<double, 2>{(b[0] + b[2]) / 2, 792.0 - (b[1] + b[3]) / 2};
    };
    const auto linked = [&](const base::testing::PdfBox& b) {
        return std::any_of(rects.begin(), rects.end(),
                           [&](const base::testing::PdfBox& r) { return base::testing::pdf_box_covers(r, centre(b)); });
    };
    for (auto w = std::next(see); w != now; ++w) EXPECT_TRUE(linked(w->second)) << w->first;
    // The words on either side stay outside, so the link covers no more than the reference's own
    // text.
    for (const auto& w : {*see, *now}) EXPECT_FALSE(linked(w.second)) << w.first;
}

// On a one-page document there is no next or previous page, so those buttons get no annotation.
// First and last both mean the page itself, and an address needs no page at all.
TEST(PdfLinks, ButtonsOnlyPointAtPagesThatExist) {
    struct Case {
        velmora_doc::item::ButtonAction action;
        bool annotated;
    };
    const Case cases[] = {
        {velmora_doc::item::GoToNextPage{}, false},
        {velmora_doc::item::GoToPreviousPage{}, false},
        {velmora_doc::item::GoToFirstPage{}, true},
        {velmora_doc::item::GoToLastPage{}, true},
        {velmora_doc::item::GoToUrl{"https://example.com"}, true},
    };
    for (const Case& c : cases) {
        velmora_doc::Document doc = facing_pages(1);
        velmora_doc::item::Item button = rect_item(doc, {72, 72, 144, 100}, "Red");
        button.button = c.action;
        button.name = "Go";
        place(doc, 0, std::move(button));
        const ExportReport report = exported(doc);
        // Searches the exported bytes as written, with no space between the key and its value.
        EXPECT_EQ(text_of(report.bytes).find("/Subtype/Link") != std::string::npos, c.annotated);
    }
}

TEST(PdfLinks, ABookmarkToAnUnexportedPageHidesItsChildren) {
    velmora_doc::Document doc = facing_pages(3);
    // "Child" points at a page that is exported and must still vanish, because its parent points
    // at page index 2, which is not. "Shown" and "Inner" prove that nesting as such is kept.
    doc.bookmarks.make_mut() = {
        velmora_doc::Bookmark{"Hidden", 2, {velmora_doc::Bookmark{"Child", 0, {}}}},
        velmora_doc::Bookmark{"Shown", 0, {velmora_doc::Bookmark{"Inner", 0, {}}}},
    };
    PdfOptions options = plain_options();
    // Page indices count from 0, so this exports the first page alone.
    options.pages = std::vector<std::uint64_t>{0};
    const ExportReport report = exported(doc, options);
    expect_valid(report.bytes);
    const std::string outlines = nav_tool(report.bytes, "qpdf --json --json-key=outlines");
    EXPECT_NE(outlines.find("Shown"), std::string::npos) << outlines;
    EXPECT_NE(outlines.find("Inner"), std::string::npos) << outlines;
    EXPECT_EQ(outlines.find("Hidden"), std::string::npos) << outlines;
    EXPECT_EQ(outlines.find("Child"), std::string::npos) << outlines;
}

}  // namespace
