// The writers on small documents: style sheet, story markup, reading order
// and the package files.
#include <gtest/gtest.h>

#include "doc/attrs/para_attrs.hpp"
#include "epub/body.hpp"
#include "epub/package.hpp"
#include "epub/story.hpp"
#include "epub/tests/helpers.hpp"

namespace velmora_epub {
namespace {

using namespace velmora_epub::testing;

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(EpubStylesheet, SelectorsNumbersWeightsAndFamilies) {
    velmora_doc::Document doc = blank_document();
    auto& basic = doc.styles.make_mut().paragraph;
    // Lengths in the style sheet are written in em, so the base size must be known: at 12 points,
    // the space of 6 points set below comes out as 0.500em.
    for (auto& style : basic) {
        if (style.name == "[Basic Paragraph]") style.chars.size = 12.0;
    }
    paragraph_style(doc, "Heading 1", [](auto& s) {
        s.para.space_before = 6.0;
        // Tracking is in thousandths of an em: 50 is expected as 0.050em.
        s.chars.tracking = 50.0;
        s.chars.font_family = "Fira Mono";
    });
    paragraph_style(doc, "Upper", [](auto& s) {
        // A size of zero cannot serve as a divisor for the leading. The 14.000 expected below is
        // what 14 points give when divided by 1.
        s.chars.size = 0.0;
        s.chars.leading = velmora_doc::attrs::Leading::points(14.0);
        // The quotes inside the name must not end the CSS string. They are expected as the hex
        // escape \22 with a space after it, which closes the escape.
        s.chars.font_family = "Arial \"Narrow\"";
    });
    paragraph_style(doc, "Caption");
    export_tag(doc, "Heading 1", false, "h1");
    export_tag(doc, "Upper", false, "H1");
    export_tag(doc, "Caption", false, "figcaption");
    const std::string css = stylesheet_with(doc, {}, {});
    const std::size_t h1 = css.find("h1.heading-1 { text-align: left; margin: 0.500em");
    ASSERT_NE(h1, std::string::npos) << css;
    // Cuts out one rule, from its selector to the end of its line, so that the next two checks
    // cannot be met by another style's rule. This needs a rule to stay on a single line.
    const std::string heading = css.substr(h1, css.find('\n', h1) - h1);
    EXPECT_TRUE(has(heading, "letter-spacing: 0.050em;")) << heading;
    EXPECT_TRUE(has(heading, "font-family: \"Fira Mono\", monospace;")) << heading;
    EXPECT_TRUE(has(css, "p.upper {")) << "an element name in another case is not taken";
    EXPECT_TRUE(has(css, "line-height: 14.000;"));
    EXPECT_TRUE(has(css, "font-family: \"Arial \\22 Narrow\\22 \", sans-serif;"));
    EXPECT_TRUE(has(css, "p.caption {")) << "a caption outside a figure is a paragraph";
    // The styles without tracking must leave the property out, not write it as zero.
    EXPECT_FALSE(has(css, "letter-spacing: 0.000em"));

    // "SemiBold" also contains "Bold", so 600 shows that the longer word is matched first. Width
    // words such as "Condensed" do not change the weight, and a hyphen inside the name does no
    // harm.
    const std::pair<std::string_view, std::pair<std::uint16_t, std::string_view>> weights[] = {
        {"Light Italic", {300, "italic"}}, {"SemiBold", {600, "normal"}}, {"Bold Condensed", {700, "normal"}},
        {"Extra-Black", {900, "normal"}},  {"Regular", {400, "normal"}},
    };
    for (const auto& [style, expected] : weights) EXPECT_EQ(css_weight_style(style), expected) << style;
    EXPECT_EQ(class_selector("p", "intro lead"), "p.intro.lead");
    // A CSS identifier cannot begin with a digit, so the 2 is written as its code point, hex 32,
    // and the space ends the escape before "col".
    EXPECT_EQ(class_selector("p", "2col"), "p.\\32 col");
    // A name of blanks holds no class, and the answer is an empty selector rather than a bare "p".
    EXPECT_EQ(class_selector("p", "  "), "");
    // The three names differ in case alone and would share the class "body". The map is keyed by
    // the exact style name, and the third one gets the suffix 3.
    const ClassMap classes = para_classes({{.name = "Body"}, {.name = "body"}, {.name = "BODY"}});
    EXPECT_EQ(classes.at("BODY"), "body-3");
    // Untagged heading styles as word processors name them are headings; a tag wins.
    export_tag(doc, "Heading 3", false, "p");
    // The level must be one digit from 1 to 6 at the end of a name that starts with "heading" in
    // upper or lower case. "Heading 12" must not be read as level 1, and "Heading 3" is a
    // paragraph because of the tag set just above.
    const std::pair<std::string_view, std::string_view> headings[] = {
        {"heading 2", "h2"}, {"HEADING 6", "h6"}, {"Heading 3", "p"}, {"Heading 7", "p"}, {"Heading 12", "p"},
        {"Subheading 1", "p"}, {"Heading 1", "h1"}};
    for (const auto& [name, element] : headings) {
        EXPECT_EQ(export_mapping(*doc.styles, name, StyleKind::Paragraph, {}).first, element) << name;
    }
    // The same name as a character style stays a span: the heading rule is for paragraph styles.
    EXPECT_EQ(export_mapping(*doc.styles, "heading 2", StyleKind::Character, {}).first, "span");
}

TEST(EpubStory, ParagraphsListsNotesConditionsAndColour) {
    velmora_doc::Document doc = blank_document();
    // Both list styles are tagged "li", so the tag cannot tell which list to open. The list type
    // does: bullets give ul, numbers give ol.
    paragraph_style(doc, "Bullet", [](auto& s) { s.para.list_type = velmora_doc::attrs::ListType::Bullets; });
    paragraph_style(doc, "Number", [](auto& s) { s.para.list_type = velmora_doc::attrs::ListType::Numbers; });
    paragraph_style(doc, "Sub");
    export_tag(doc, "Bullet", false, "li");
    export_tag(doc, "Number", false, "li");
    export_tag(doc, "Sub", false, "h2");
    doc.conditions.make_mut().push_back({.name = "Draft", .color = {}, .visible = false});

    velmora_doc::story::ParaFormat format;
    // With one letter a paragraph, the letters stand at the even offsets: "d" covers 6 to 7 and
    // "e" 8 to 9, the line breaks lying between them. The splits below use these numbers.
    auto story = velmora_doc::story::Story::with_text(1, "a\nb\nc\nd\ne\nf", format);
    ASSERT_TRUE(story);
    const std::string styles[] = {"Bullet", "Bullet", "Number", "[Basic Paragraph]", "[Basic Paragraph]", "Sub"};
    for (std::size_t i = 0; i < 6; ++i) story->paras.update(i, [&](auto& e) { e.make_mut().style = styles[i]; });
    // "d" hidden by its only condition; "e" in orange.
    story->split_at(6);
    story->split_at(7);
    story->split_at(8);
    story->split_at(9);
    // After the splits a run begins exactly at offset 6, so it can be found by its start. It holds
    // the letter without its line break, so the paragraph itself remains when the text is hidden.
    for (const auto& span : story->runs()) {
        if (span.start == 6) story->chars.update(span.index, [&](auto& e) { e.make_mut().format_mut().over.conditions = std::vector<std::string>{"Draft"}; });
    }
    doc.swatches.make_mut().push_back({});
    doc.swatches.make_mut().back().name = "Orange";
    // The fill names the swatch, and the writer has to look up its colour: 1.0, 0.5 and 0.0 become
    // ff, 80 and 00, since 0.5 times 255 is 127.5 and rounds up to 128.
    doc.swatches.make_mut().back().value.value = velmora_color::swatch::SwatchValue::Color{velmora_color::Color::rgb(1.0f, 0.5f, 0.0f), velmora_color::swatch::ColorType::Process};
    for (const auto& span : story->runs()) {
        if (span.start == 8) story->chars.update(span.index, [&](auto& e) { e.make_mut().format_mut().over.fill = "Orange"; });
    }
    StoryWriter writer(doc, true);
    std::string out;
    // The string is the prefix of the heading ids. "f" is paragraph 5 counted from zero, the
    // hidden one included, which gives s3-p5.
    writer.paragraphs(*story, 0, {}, std::string("s3"), {}, out);
    // Neighbouring items of one kind share a list, and the change from bullets to numbers closes
    // one list before it opens the next. The hidden "d" leaves an empty paragraph behind, unlike
    // the empty story below, which gets a no-break space.
    EXPECT_EQ(out,
              "<ul>\n<li class=\"bullet\">a</li>\n<li class=\"bullet\">b</li>\n</ul>\n<ol>\n"
              "<li class=\"number\">c</li>\n</ol>\n<p class=\"basic-paragraph\"></p>\n"
              "<p class=\"basic-paragraph\"><span style=\"color: #ff8000;\">e</span></p>\n"
              "<h2 id=\"s3-p5\" class=\"sub\">f</h2>\n");

    auto empty = velmora_doc::story::Story::with_text(2, "", format);
    std::string blank;
    writer.paragraphs(*empty, 0, {}, std::nullopt, {}, blank);
    EXPECT_EQ(blank, "<p class=\"basic-paragraph\">&#160;</p>\n");
    // The first flag decides about the apostrophe, which is escaped here and left alone in the
    // next check.
    EXPECT_EQ(escape_markup("a<b & 'c'", true, false), "a&lt;b &amp; &apos;c&apos;");
    EXPECT_EQ(escape_markup("a<b & 'c'", false, false), "a&lt;b &amp; 'c'");
}

// Escaping between stretches of plain text: every special character in the
// middle of text, at its start and at its end.
TEST(EpubStory, EscapingAmongPlainText) {
    // The quote flag concerns the apostrophe: double quotes are escaped even without it. The
    // breaks flag turns the line separator U+2028 into a br element; without it the character
    // passes through.
    struct Case {
        std::string_view text;
        bool quote;
        bool breaks;
        std::string_view expected;
    };
    // XML 1.0 cannot hold control characters other than tab, line feed and carriage return, nor
    // U+FFFE and U+FFFF, so these are dropped, as is the note marker U+E00A. A byte that is not
    // UTF-8 becomes U+FFFD. The literal after \x01 is split because the "be" of "bell" would
    // otherwise be read as more hex digits.
    const Case cases[] = {
        {"say \"hi\" > x", false, false, "say &quot;hi&quot; &gt; x"},
        {"'a' & b<", true, false, "&apos;a&apos; &amp; b&lt;"},
        {"tab\tline\ncr\rend", false, false, "tab\tline\ncr\rend"},
        {"\x01" "bell\x07 and \x1f\x7f", false, false, "bell and \x7f"},
        {"soft\xc2\xadhyphen", false, false, "soft&#173;hyphen"},
        {"one\xe2\x80\xa8two", false, true, "one<br/>two"},
        {"one\xe2\x80\xa8two", true, false, "one\xe2\x80\xa8two"},
        {"note\xee\x80\x8a and \xef\xbf\xbe|\xef\xbf\xbf", false, false, "note and |"},
        {"bad \xff byte \xc3\xa9t\xc3\xa9", false, false, "bad \xef\xbf\xbd byte \xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_markup(c.text, c.quote, c.breaks), c.expected) << c.text;
}

TEST(EpubStory, FootnotesChaptersAndTables) {
    velmora_doc::Document doc = blank_document();
    paragraph_style(doc, "Title");
    export_tag(doc, "Title", false, "h1");
    velmora_doc::story::ParaFormat format;
    // U+E00A in the text is the place of a footnote, here right after the "x" of the second
    // paragraph.
    auto story = velmora_doc::story::Story::with_text(1, "T\nx\xee\x80\x8a", format);
    ASSERT_TRUE(story);
    story->paras.update(0, [&](auto& e) { e.make_mut().style = "Title"; });
    velmora_doc::notes::Footnote note;
    note.id = 1;
    note.text = *velmora_doc::story::Story::with_text(0, "n", format);
    // The marker made an empty note record; it gets its text.
    story->notes.set(0, base::Shared<velmora_doc::notes::Footnote>(note));
    StoryWriter writer(doc, true);
    std::string out;
    writer.paragraphs(*story, 0, {}, std::string("s0"), {}, out);
    // The h1 has a chapter marker in front of it, while the h2 of the test before had none.
    EXPECT_TRUE(has(out, "<!--vm:chapter--><h1 id=\"s0-p0\" class=\"title\">T</h1>")) << out;
    // The reference and the note point at each other: fnref-1 links to fn-1, and the note's first
    // paragraph links back. A change to one id has to be made in both places.
    EXPECT_TRUE(has(out, "<sup><a epub:type=\"noteref\" role=\"doc-noteref\" id=\"fnref-1\" href=\"#fn-1\">1</a></sup>"))
        << out;
    EXPECT_TRUE(has(out, "<aside epub:type=\"footnote\" role=\"doc-footnote\" id=\"fn-1\">\n"
                         "<p class=\"basic-paragraph\"><a href=\"#fnref-1\">1</a> n</p>\n</aside>\n"))
        << out;
    // Notes nested eight deep are dropped.
    std::string deep;
    // The second argument is the nesting depth. Starting at the limit tests the cut-off without
    // building notes inside notes.
    writer.paragraphs(*story, kMaxMarkupDepth, {}, std::nullopt, {}, deep);
    EXPECT_FALSE(has(deep, "<aside"));

    // 2 header, 3 body and 1 footer rows; a rowspan of 3 in the last body row.
    velmora_doc::table::Table table;
    table.id = 1;
    using Kind = velmora_doc::table::RowKind;
    for (Kind kind : {Kind::Header, Kind::Header, Kind::Body, Kind::Body, Kind::Body, Kind::Footer}) {
        table.rows.push_back({.height = 10, .mode = {}, .kind = kind});
    }
    table.columns = {{10}};
    // With a single column the cell index is the row index, so cell 4 is the last body row. Its
    // span of 3 would cover rows 4 to 6, running into the footer row 5 and past the end of the
    // table.
    std::vector<velmora_doc::table::Cell> cells(6);
    cells[4].row_span = 3;
    table.cells = cells;
    // U+E009 holds the place of a table. The writer gets from there to the rows through the
    // paragraph's table number, so that number and the key in the story's table map must both be
    // 1.
    auto holder = velmora_doc::story::Story::with_text(2, "\xee\x80\x89", format);
    holder->paras.update(0, [&](auto& e) { e.make_mut().table = 1; });
    holder->tables.insert_or_assign(1, base::Shared<velmora_doc::table::Table>(table));
    std::string grid;
    writer.paragraphs(*holder, 0, {}, std::nullopt, {}, grid);
    // Header cells are th, while the footer row is written with td. The sections must follow one
    // another as thead, tbody and tfoot.
    EXPECT_TRUE(grid.starts_with("<table>\n<thead>\n<tr><th>")) << grid;
    EXPECT_TRUE(has(grid, "</thead>\n<tbody>\n"));
    EXPECT_TRUE(has(grid, "</tbody>\n<tfoot>\n<tr><td>"));
    // The span is cut to the one row left in its section, and a span of 1 needs no attribute.
    EXPECT_FALSE(has(grid, "rowspan"));
}

TEST(EpubBody, ReadingOrderNavigationAndFigures) {
    velmora_doc::Document doc = blank_document();
    // The frames are made in another order than they are read. Comparing the second numbers
    // exactly would put 100.0 ahead of 100.04, but those two count as level, while 100.1 comes
    // after both.
    const auto later = text_frame(doc, {10, 100.1, 200, 150}, "Third");
    const auto first = text_frame(doc, {10, 100.04, 400, 150}, "First");
    // This text also serves the navigation check below: its 100 letters must be cut to 80.
    const auto second = text_frame(doc, {10, 100.0, 90, 150}, std::string(100, 'x'));
    const auto order = reading_order(doc);
    ASSERT_EQ(order.size(), 3U);
    EXPECT_EQ(std::get<StoryBlock>(order[0]).story, first);
    EXPECT_EQ(std::get<StoryBlock>(order[1]).story, second);
    EXPECT_EQ(std::get<StoryBlock>(order[2]).story, later);

    // The name is chosen for the file name check: the folder is dropped, the letters become lower
    // case and the blank becomes a hyphen.
    const auto picture = graphic_frame(doc, {10, 300, 100, 400}, "Photos/Beach Day.JPG", "image/jpeg", {0xFF, 0xD8, 0xFF});
    doc.item_mut(picture)->export_options.align = "center";
    doc.item_mut(picture)->export_options.page_break_before = true;
    const auto movie = graphic_frame(doc, {10, 500, 100, 600}, "clip.mp4", "video/mp4", {1, 2});
    const auto poster = graphic_frame(doc, {10, 700, 100, 720}, "still.png", "image/png", {3});
    velmora_doc::item::MediaOptions media;
    media.controls = true;
    media.loop = true;
    // The poster is given as the asset of another graphic, not as that frame itself. The frame
    // therefore also stays in the document as a picture and turns up among the images without
    // alternative text.
    media.poster = std::get<velmora_doc::item::Graphic>(doc.item(poster)->content).asset;
    doc.item_mut(movie)->media = media;

    // The function passed in decides how a picture is linked: this one gives a path in the
    // package, the one used further down puts the bytes into the page.
    const Body body = body_html(doc, &epub_href, true);
    ASSERT_EQ(body.nav.size(), 3U) << "one entry per story without headings";
    EXPECT_EQ(body.nav[1].text, std::string(80, 'x')) << "cut to 80 characters";
    EXPECT_TRUE(has(body.markup, "<figure style=\"text-align:center;page-break-before:always;break-before:page;\">"
                                 "<img src=\"images/beach-day-"))
        << body.markup;
    EXPECT_TRUE(has(body.markup, "controls=\"controls\" loop=\"loop\" poster=\"images/still-")) << body.markup;
    // The names are the original ones with their folders, and the video is not counted as an
    // image.
    EXPECT_EQ(images_without_alt(doc), (std::vector<std::string>{"Photos/Beach Day.JPG", "still.png"}));

    const Body page = body_html(doc, &html_href, false);
    // The single byte 3 has the bits 000000 11, filled up to 110000, which is "A" and "w" in
    // base64, then two padding signs.
    EXPECT_TRUE(has(page.markup, "src=\"data:image/png;base64,Aw==\"")) << "a 1-byte file ends with ==";
}

TEST(EpubPackage, ChaptersNavigationLanguageAndTimes) {
    velmora_doc::Document doc = blank_document();
    paragraph_style(doc, "H1");
    paragraph_style(doc, "H2");
    export_tag(doc, "H1", false, "h1");
    export_tag(doc, "H2", false, "h2");
    const auto story = text_frame(doc, {10, 10, 300, 300}, "One\nOne a\nOne b\nTwo");
    const std::string styles[] = {"H1", "H2", "H2", "H1"};
    for (std::size_t i = 0; i < 4; ++i) doc.story_mut(story)->paras.update(i, [&](auto& e) { e.make_mut().style = styles[i]; });

    EpubOptions options;
    // With an underscore this is no well-formed language tag, so the files say "und". The contents
    // heading still follows the language and reads "Inhalt".
    options.language = "de_DE";
    options.now = 1'700'000'000;
    options.cover = std::vector<std::uint8_t>{0xFF, 0xD8};
    auto bytes = export_epub(doc, options);
    ASSERT_TRUE(bytes) << bytes.error();
    const auto entries = entries_of(*bytes);
    std::vector<std::string> names;
    for (const auto& [name, _] : entries) names.push_back(name);
    // The order matters as well as the names: the EPUB container format wants mimetype as the
    // first entry. The second h1 opens content2.xhtml; the first file carries no number.
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/content.opf",
                                               "OEBPS/nav.xhtml", "OEBPS/style.css", "OEBPS/content.xhtml",
                                               "OEBPS/content2.xhtml", "OEBPS/images/cover.png", "OEBPS/cover.xhtml"}));
    const std::string nav = entry(*bytes, "OEBPS/nav.xhtml");
    EXPECT_TRUE(has(nav, "xml:lang=\"und\"")) << nav;
    // The two h2 entries are nested in the h1 before them. Paragraph numbers run on through the
    // story, so "Two" is s0-p3 although it opens a new file, and its link has to name that file.
    EXPECT_TRUE(has(nav, "<h1>Inhalt</h1><ol><li><a href=\"content.xhtml#s0-p0\">One</a><ol>"
                         "<li><a href=\"content.xhtml#s0-p1\">One a</a></li>"
                         "<li><a href=\"content.xhtml#s0-p2\">One b</a></li></ol></li>"
                         "<li><a href=\"content2.xhtml#s0-p3\">Two</a></li></ol>"))
        << nav;
    EXPECT_TRUE(has(entry(*bytes, "OEBPS/content.opf"), "<meta property=\"dcterms:modified\">2023-11-14T22:13:20Z</meta>"));

    // Another time changes nothing but the modification date.
    options.now = 1'800'000'000;
    auto again = export_epub(doc, options);
    ASSERT_TRUE(again);
    std::string a = entry(*bytes, "OEBPS/content.opf");
    std::string b = entry(*again, "OEBPS/content.opf");
    EXPECT_NE(a, b);
    // The 40 characters are the property name with 16, the quote and bracket with 2, the date with
    // 20 and 2 of the closing tag. What remains must be equal.
    a.erase(a.find("dcterms:modified"), 40);
    b.erase(b.find("dcterms:modified"), 40);
    EXPECT_EQ(a, b);
    // One second before 1970 belongs to the previous day. Division that rounds toward zero would
    // put it on day 0, so the day has to be rounded down.
    EXPECT_EQ(modified(0, 0, -1), "1969-12-31T23:59:59Z");
    // Without a time the date is a fixed one, not the clock's, so such exports can be compared.
    EXPECT_EQ(modified(0, 0, std::nullopt), "2026-01-01T00:00:00Z");
    // A first part of seven letters is well-formed in a language tag even if no such language is
    // registered. A single letter is not.
    EXPECT_EQ(language_tag("english"), "english");
    EXPECT_EQ(language_tag("x"), "und");

    // One chapter without markers; an empty body gives the title entry.
    velmora_doc::Document plain_doc = blank_document();
    auto plain = export_epub(plain_doc, {});
    ASSERT_TRUE(plain);
    EXPECT_TRUE(has(entry(*plain, "OEBPS/content.opf"), "<spine>\n<itemref idref=\"content\"/>\n</spine>"));
    // Without a heading there is no id to point at, so the link names the file alone.
    EXPECT_TRUE(has(entry(*plain, "OEBPS/nav.xhtml"), "<ol><li><a href=\"content.xhtml\">Test</a></li></ol>"));
}

TEST(EpubPackage, FixedLayoutPagesAndHtmlPage) {
    velmora_doc::Document doc = blank_document();
    // Page sizes are rounded to whole numbers: 595.3 gives 595 and 841.9 gives 842. A width of 0.3
    // would round to 0 and is raised to 1.
    const FixedPage pages[] = {{{0x89, 'P', 'N', 'G'}, "a<b\nc", 595.3, 841.9}, {{0x89, 'P', 'N', 'G'}, "", 0.3, 10}};
    auto bytes = export_fixed_epub(doc, pages, {});
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string page = entry(*bytes, "OEBPS/page1.xhtml");
    EXPECT_TRUE(has(page, "content=\"width=595, height=842\"")) << page;
    // In the text of a fixed page a line feed becomes a br element, while the story escaping
    // tested above leaves it as it is.
    EXPECT_TRUE(has(page, "<div class=\"t\">a&lt;b<br/>c</div>")) << page;
    EXPECT_TRUE(has(entry(*bytes, "OEBPS/page2.xhtml"), "width=1, height=10"));
    const std::string opf = entry(*bytes, "OEBPS/content.opf");
    EXPECT_TRUE(has(opf, "content=\"595x842\""));
    // If the first and the last place found are the same, the word does not occur twice.
    EXPECT_EQ(opf.find("cover-image"), opf.rfind("cover-image")) << "only the first page is the cover";
    EXPECT_TRUE(has(entry(*bytes, "OEBPS/nav.xhtml"), "<nav epub:type=\"toc\" id=\"toc\">"));
    EXPECT_EQ(export_fixed_epub(doc, {}, {}).error(), "the document has no pages to export");

    doc.title = "";
    const std::string html = export_html(doc, {});
    EXPECT_TRUE(has(html, "<title></title>"));
    EXPECT_TRUE(has(html, "<html lang=\"en\">"));
    // Both searches must stop at the same place, so the first language attribute on the page is
    // the one that says "und". The underscore in "pt_BR" is the reason, as in the package.
    EXPECT_EQ(export_html(doc, {.title = std::nullopt, .language = "pt_BR", .generic_families = {}}).find("lang=\"und\""),
              export_html(doc, {.title = std::nullopt, .language = "pt_BR", .generic_families = {}}).find("lang=\""));
}

}  // namespace
}  // namespace velmora_epub
