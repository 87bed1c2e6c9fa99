// Hyperlinks and cross-references in the flowing exports: web, mail and page
// links on text (a note's too) and on pictures, cross-references as links to
// their anchors across chapter files, each read back by epubcheck and by a
// check that every fragment link finds its id; and a warning for each link
// the book can't hold.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/testing/json_testing.hpp"
#include "doc/document/links.hpp"
#include "doc/story/notes.hpp"
#include "epub/tests/helpers.hpp"

namespace {

using namespace velmora_epub::testing;
namespace hl = velmora_doc::hyperlink;
using base::json::testing::warnings_of;

// Turns the hex digits into bytes, two at a time. The loop looks at `p[0]` before `p[1]`, so it
// never reads past the terminator, and a lone last digit would be dropped.
std::vector<std::uint8_t> links_png() {
    static const char* const kHex =
        "89504E470D0A1A0A0000000D49484452000000010000000108060000001F15C4890000000D49444154789C6300010000000500010D0A"
        "2DB40000000049454E44AE426082";
    std::vector<std::uint8_t> out;
    for (const char* p = kHex; p[0] != 0 && p[1] != 0; p += 2) {
        // Base 16 is given explicitly and the string is cut to two characters, so "0D" becomes 13
        // and the value always fits a byte.
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return out;
}

// A byte offset, not a character count, of the first match; npos when the words are absent.
std::size_t links_at(std::string_view text, std::string_view words) { return text.find(words); }

// Builds a link over the first occurrence of `words`, as a half-open byte range. In the first
// chapter "the site & more" starts at 18 and is 15 bytes long, so the range is 18 to 33. The id is
// left at 0 for linked_book to number.
velmora_doc::Hyperlink links_text(std::string name, velmora_doc::ids::StoryId story, std::string_view text,
                                  std::string_view words, velmora_doc::HyperlinkDest dest) {
    const std::size_t start = links_at(text, words);
    EXPECT_NE(start, std::string_view::npos) << words;
    return {0, std::move(name), hl::TextSource{story, start, start + words.size(), {}}, std::move(dest)};
}

// Two chapters on two pages, a hidden third story, a picture and a rectangle.
struct LinkedBook {
    velmora_doc::Document doc = blank_document(2);
    std::uint64_t target = 0;
    velmora_doc::ids::ItemId first_frame = 0;
    velmora_doc::ids::ItemId second_frame = 0;
};

// Builds the one document both tests export. It mixes links that must survive with three that must
// end in a warning: a script address, a link on an empty rectangle and a cross-reference into a
// hidden story.
LinkedBook linked_book() {
    LinkedBook book;
    velmora_doc::Document& doc = book.doc;
    paragraph_style(doc, "Heading 1");
    // The escaped characters near the end take three bytes each. The two equal ones pair with the
    // cross-references set at 0 and 1 below, the last one with the footnote set at 0.
    const std::string one = "Chapter One\nVisit the site & more, or write to us.\nSee \xee\x80\x8c and \xee\x80\x8c.\xee\x80\x8a";
    const auto first = text_frame(doc, {36, 36, 400, 300}, one);
    const std::string two = "Chapter Two\nThe target paragraph.";
    // Built by hand because text_frame can only put its frame on the first spread. The steps are
    // the same, with the frame list carried over to the new story.
    const auto second_frame = frame_at(doc, {36, 36, 400, 300}, velmora_doc::edit::SpreadRef::doc(1));
    const auto second = doc.give_empty_story(second_frame).value();
    {
        velmora_doc::story::Story* s = doc.story_mut(second);
        auto filled = velmora_doc::story::Story::with_text(second, two, {}).value();
        filled.frames = s->frames;
        *s = std::move(filled);
    }
    const auto hidden = text_frame(doc, {36, 320, 400, 400}, "Hidden words.");
    book.first_frame = doc.story(first)->frames.front();
    book.second_frame = second_frame;
    for (const auto id : {first, second}) {
        // Only the first paragraph of each chapter becomes a heading; the others keep their style.
        doc.story_mut(id)->paras.update(0, [](auto& e) { e.make_mut().style = "Heading 1"; });
    }
    // The anchor lands at byte 16, inside the second paragraph: "Chapter Two" and its line break
    // take 12 bytes, "The " four more. The returned id ends up in the exported `anchor-…` id.
    book.target = doc.story_mut(second)->insert_anchor(two.find("target"), "Target").value();
    const std::uint64_t gone = doc.story_mut(hidden)->insert_anchor(0, "Hidden").value();
    // The story and its anchor still exist in the document, so the cross-reference has a real
    // target that the book then leaves out.
    doc.item_mut(doc.story(hidden)->frames.front())->hidden = true;
    velmora_doc::story::Story& s = *doc.story_mut(first);
    s.xrefs.set(0, base::Shared<velmora_doc::xref::CrossRef>(velmora_doc::xref::CrossRef{book.target, "Paragraph Text"}));
    s.xrefs.set(1, base::Shared<velmora_doc::xref::CrossRef>(velmora_doc::xref::CrossRef{gone, "Paragraph Text"}));
    velmora_doc::notes::Footnote note;
    note.id = 1;
    note.text = velmora_doc::story::Story::with_text(0, "Read the notes online.", {}).value();
    s.notes.set(0, base::Shared<velmora_doc::notes::Footnote>(note));

    const auto picture = graphic_frame(doc, {36, 320, 136, 420}, "dot.png", "image/png", links_png());
    doc.item_mut(picture)->alt_text = "A dot";
    // A frame with no picture and no story, which gives the "Box" link nothing to attach to.
    const auto box = frame_at(doc, {200, 320, 300, 420});

    const std::string words = one;  // the offsets as they stand before any edit
    auto& links = doc.hyperlinks.make_mut();
    links.push_back(links_text("Site", first, words, "the site & more", hl::Url{"https://example.org/a?b=1&c=2"}));
    links.push_back(links_text("Mail", first, words, "write to us", hl::Email{"us@example.org"}));
    // Pages count from zero, so this leads to the second page.
    links.push_back(links_text("Onward", first, words, "See", hl::Page{1}));
    // "Visit" covers 12 to 17 and the "Site" link begins at 18, so the two ranges don't overlap
    // and the dropped link can't disturb its neighbour.
    links.push_back(links_text("Script", first, words, "Visit", hl::Url{"javascript:alert(1)"}));
    links.push_back({0, "Picture", hl::ItemSource{picture}, hl::Url{"https://example.org/dot"}});
    links.push_back({0, "Box", hl::ItemSource{box}, hl::Url{"https://example.org/box"}});
    // The note step names the footnote by its id, 1, and the offsets then count in the note's own
    // text: 9 to 15 is "notes" with the space after it.
    links.push_back({0, "Note", hl::TextSource{first, 9, 15, {hl::NoteStep{1}}}, hl::Url{"https://example.org/notes"}});
    // All links were added with id 0; this gives each its own, counting from 100 in list order.
    for (std::size_t i = 0; i < links.size(); ++i) links[i].id = 100 + i;
    return book;
}

// The hrefs of a page and whether each fragment finds its id ("file#id" among `files`).
std::vector<std::string> links_hrefs(const std::string& text) {
    std::vector<std::string> out;
    // Captures the value exactly as written, without resolving entities, which is why the expected
    // addresses below contain `&amp;`. Only double-quoted attributes match.
    const std::regex href("href=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), href); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

std::set<std::string> links_ids(const std::string& text) {
    std::set<std::string> out;
    const std::regex id("id=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it) out.insert((*it)[1]);
    return out;
}

bool links_has(const std::vector<std::string>& hrefs, const std::string& wanted) {
    return std::ranges::find(hrefs, wanted) != hrefs.end();
}

TEST(EpubLinks, EveryLinkIsWrittenOrNamedInAWarning) {
    const LinkedBook book = linked_book();
    velmora_engine::Session session = session_with(book.doc);
    // Compared as a whole list, so number, wording and order all count, and both exports must give
    // the same one.
    const std::vector<std::string> expected_warnings = {
        "hyperlink `Script` leads to an address that runs a script; its text is written without the link",
        "hyperlink `Box` is on a frame the book doesn't write as a picture or as the whole of a story; left out",
        "a cross-reference to `Hidden` leads to text the book leaves out; its text is written without a link",
    };
    const std::string anchor = fmt::format("anchor-{}", book.target);

    const auto epub = session.execute("file.exportEpub", params_of(R"({"title": "Links"})"));
    ASSERT_TRUE(epub) << error_of(epub);
    const auto bytes = decoded(*epub);
    EXPECT_EQ(warnings_of(*epub), expected_warnings);
    EXPECT_EQ(judged("epub", bytes), "");
    const std::string one = entry(bytes, "OEBPS/content.xhtml");
    const std::string two = entry(bytes, "OEBPS/content2.xhtml");
    ASSERT_FALSE(two.empty()) << one;
    const auto hrefs = links_hrefs(one);
    EXPECT_TRUE(links_has(hrefs, "https://example.org/a?b=1&amp;c=2")) << one;
    EXPECT_NE(one.find("<a href=\"https://example.org/a?b=1&amp;c=2\">the site &amp; more</a>"), std::string::npos) << one;
    EXPECT_TRUE(links_has(hrefs, "mailto:us@example.org")) << one;
    // The page link leads to the section the second page's story starts.
    const std::size_t section = two.find("<section id=\"");
    ASSERT_NE(section, std::string::npos) << two;
    // 13 is the length of `<section id="`. With the tag at 100 and the closing quote at 118, the
    // id starts at 113 and is 118 - 100 - 13 = 5 characters long.
    const std::string page_two = two.substr(section + 13, two.find('"', section + 13) - section - 13);
    EXPECT_TRUE(links_has(hrefs, "content2.xhtml#" + page_two)) << one;
    EXPECT_TRUE(links_has(hrefs, "content2.xhtml#" + anchor)) << one;
    // The picture may land in either chapter file; the test leaves that open.
    EXPECT_TRUE(links_has(hrefs, "https://example.org/dot") || links_has(links_hrefs(two), "https://example.org/dot"));
    EXPECT_TRUE(links_has(hrefs, "https://example.org/notes")) << one;
    EXPECT_EQ(one.find("javascript"), std::string::npos);
    EXPECT_EQ(one.find("example.org/box"), std::string::npos);
    EXPECT_TRUE(links_ids(two).contains(anchor)) << two;
    // The cross-references show their text; the one to hidden text without a link.
    EXPECT_NE(one.find("The target paragraph.\u201d</a>"), std::string::npos) << one;
    // The hidden story's words still appear, because the cross-reference quotes them.
    EXPECT_NE(one.find("Hidden words."), std::string::npos) << one;

    const auto html = session.execute("file.exportHtml", params_of("{}"));
    ASSERT_TRUE(html) << error_of(html);
    EXPECT_EQ(warnings_of(*html), expected_warnings);
    // Without xmllint the test ends here and passes on the checks made so far.
    if (!base::testing::have_tool("xmllint")) return;
    // The links and ids as an HTML parser reads them.
    const std::string page = html->find("text")->as_string();
    base::testing::ScratchFile file(".html");
    file.write(std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size()));
    // Prints the matching attributes as `name="value"`, so the two regex helpers can read them as
    // well. The path sits in single quotes and must not contain one. A failed run gives an empty
    // string, which the checks below then reject.
    const auto read = [&](std::string_view path) {
        return base::testing::run_tool(fmt::format("xmllint --html --xpath '{}' {}", path, file.quoted())).value_or("");
    };
    const auto page_hrefs = links_hrefs(read("//a/@href"));
    const auto ids = links_ids(read("//@id"));
    std::size_t fragments = 0;
    for (const std::string& href : page_hrefs) {
        if (!href.starts_with("#")) continue;
        ++fragments;
        EXPECT_TRUE(ids.contains(href.substr(1))) << href;
    }
    EXPECT_TRUE(links_has(page_hrefs, "#" + anchor)) << page;
    // The HTML page is expected to give the second chapter's section the same id as the EPUB did.
    EXPECT_TRUE(links_has(page_hrefs, "#" + page_two));
    EXPECT_TRUE(links_has(page_hrefs, "https://example.org/dot"));
    EXPECT_TRUE(links_has(page_hrefs, "https://example.org/a?b=1&amp;c=2"));
    // Without this count the loop above would also pass on a page with no fragment links. A link
    // to the hidden text would make it five.
    EXPECT_EQ(fragments, 4u) << "the note's two links, the page link and the cross-reference";
}

// In the articles' order a page link leads to the story on that page,
// wherever the articles put it.
TEST(EpubLinks, PageLinksFollowTheArticlesOrder) {
    LinkedBook book = linked_book();
    // Lists the second page's frame first, so story order and page order differ.
    book.doc.articles.make_mut().push_back({"Story", {book.second_frame, book.first_frame}, true});
    velmora_engine::Session session = session_with(book.doc);
    const auto html = session.execute("file.exportHtml", params_of("{}"));
    ASSERT_TRUE(html) << error_of(html);
    const std::string page = html->find("text")->as_string();
    const std::size_t two = page.find("Chapter Two");
    // Searches backwards from the heading to get the section that encloses it; a forward search
    // would find the page's first section, whichever story that holds.
    const std::size_t section = page.rfind("<section id=\"", two);
    // Must hold before the arithmetic below: npos + 13 wraps round to 12 and would cut out
    // unrelated text.
    ASSERT_TRUE(two != std::string::npos && section != std::string::npos) << page;
    const std::string id = page.substr(section + 13, page.find('"', section + 13) - section - 13);
    EXPECT_NE(page.find("<a href=\"#" + id + "\">See</a>"), std::string::npos) << page;
}

}  // namespace
