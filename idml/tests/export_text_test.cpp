// The IDML export of text: stories, tables, styles, the designmap and the
// assembled package.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/json/record.hpp"
#include "base/zip/reader.hpp"
#include "doc/document/document.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "doc/style/styles.hpp"
#include "geom/shapes.hpp"
#include "idml/export/exporter.hpp"
#include "idml/import/package.hpp"
#include "idml/xml.hpp"

namespace {

using velmora_doc::Document;
using velmora_idml::xml::El;
namespace ex = velmora_idml::export_;
namespace story = velmora_doc::story;
namespace table = velmora_doc::table;
namespace styles = velmora_doc::styles;

// An exporter over a document, with the swatch and style ids assigned.
struct TextFixture {
    Document doc;
    ex::IdmlExportOptions options;
    // Left empty until ex() is first called, so a test can fill doc and options beforehand.
    std::optional<ex::Ex> state;
    // Builds the exporter on the first call and returns that same one afterwards. Ids are assigned
    // just once, so the styles and swatches a test needs must be in doc before the first call.
    // What the exporter gathers, such as xref_sources and index_topics, carries over from one call
    // to the next within a fixture.
    ex::Ex& ex() {
        if (!state) {
            state.emplace(doc, options);
            state->assign_swatch_ids();
            state->assign_style_ids();
        }
        return *state;
    }
};

// ASSERT macros return without a value and so can't be used in a helper that returns one. A
// failure is recorded with EXPECT instead, and an empty story with the same id stands in for the
// missing result.
story::Story text_story(std::uint64_t id, std::string_view text) {
    auto made = story::Story::with_text(id, text, story::ParaFormat{});
    EXPECT_TRUE(made.has_value());
    return made ? std::move(*made) : story::Story(id);
}

// Writes the element at depth 0. The text is indented with tabs and each closing line ends in a
// newline, so exact comparisons have to include both.
std::string text_written(const El& el) {
    std::string out;
    el.write(out, 0);
    return out;
}

// The pointers lead into el's own tree, so that tree must outlive the returned vector.
std::vector<const El*> text_children(const El& el, std::string_view name) { return el.find_all(name); }

// Every element of a tree, depth first.
void text_walk(const El& el, const std::function<void(const El&)>& visit) {
    // An explicit stack takes the place of recursion. A parent is visited before its children, but
    // siblings come out last to first because the latest push is popped first. Callers gather into
    // maps and sets and so don't depend on the sibling order.
    std::vector<const El*> stack{&el};
    while (!stack.empty()) {
        const El* at = stack.back();
        stack.pop_back();
        visit(*at);
        for (const El& child : at->elements()) stack.push_back(&child);
    }
}

TEST(IdmlExportStory, ParagraphsRangesAndBreaks) {
    TextFixture f;
    // One run, one paragraph: one range, no Br.
    auto paras = f.ex().story_paras(text_story(1, "Hello"));
    ASSERT_EQ(paras.size(), 1u);
    EXPECT_EQ(paras[0].name, "ParagraphStyleRange");
    EXPECT_EQ(paras[0].get("AppliedParagraphStyle"), "ParagraphStyle/$ID/NormalParagraphStyle");
    ASSERT_EQ(text_children(paras[0], "CharacterStyleRange").size(), 1u);
    const El& range = *text_children(paras[0], "CharacterStyleRange")[0];
    EXPECT_EQ(range.get("AppliedCharacterStyle"), "CharacterStyle/$ID/[No character style]");
    EXPECT_EQ(text_written(*range.elements().begin()), "<Content>Hello</Content>\n");
    EXPECT_EQ(range.child("Br"), nullptr);

    // Two paragraphs: a Br after the first only.
    paras = f.ex().story_paras(text_story(1, "A\nB"));
    ASSERT_EQ(paras.size(), 2u);
    // The Br stands for the newline that ends a paragraph. "A\nB" has one newline, so only the
    // range of "A" gets one.
    EXPECT_NE(paras[0].child("CharacterStyleRange")->child("Br"), nullptr);
    EXPECT_EQ(paras[1].child("CharacterStyleRange")->child("Br"), nullptr);

    // An empty story keeps one empty range; an empty middle paragraph holds only Br.
    paras = f.ex().story_paras(story::Story(1));
    ASSERT_EQ(paras.size(), 1u);
    ASSERT_EQ(text_children(paras[0], "CharacterStyleRange").size(), 1u);
    // Neither a Content nor a Br may be written here: there is no text, and no newline to stand
    // for.
    EXPECT_TRUE(paras[0].child("CharacterStyleRange")->children.empty());
    paras = f.ex().story_paras(text_story(1, "A\n\nB"));
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_EQ(text_written(*paras[1].child("CharacterStyleRange")),
              "<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\">\n\t<Br/>\n"
              "</CharacterStyleRange>\n");

    // A page number is an instruction inside the Content.
    paras = f.ex().story_paras(text_story(1, "Page \uE000"));
    EXPECT_NE(text_written(paras[0]).find("<Content>Page <?ACE 18?></Content>"), std::string::npos);

    // A page break ending a paragraph takes the place of its Br.
    paras = f.ex().story_paras(text_story(1, "A\uE004\nB"));
    // The break character splits off a range of its own, so "A" is range 0 and the break type sits
    // on range 1.
    const auto ranges = text_children(paras[0], "CharacterStyleRange");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1]->get("ParagraphBreakType"), "NextPage");
    // Equal first and last positions mean that Br does not occur twice; the check also holds when
    // there is none, as both searches then give npos.
    EXPECT_EQ(text_written(paras[0]).find("<Br/>"), text_written(paras[0]).rfind("<Br/>"));

    // Bold in the middle of a paragraph that is not the last: three ranges, Br in the last.
    story::Story bold = text_story(1, "plain bold plain\nnext");
    // Offsets are half open: 6 to 10 covers "bold" in "plain bold plain", leaving "plain " before
    // it and " plain" after it as ranges of their own.
    bold.format_chars(6, 10, [](story::CharFormat& format) { format.over.font_style = "Bold"; });
    paras = f.ex().story_paras(bold);
    const auto three = text_children(paras[0], "CharacterStyleRange");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1]->get("FontStyle"), "Bold");
    EXPECT_NE(three[2]->child("Br"), nullptr);
}

TEST(IdmlExportStory, NotesAnchorsCrossReferencesIndexAndObjects) {
    TextFixture f;
    f.doc.footnote_options.make_mut().separator = "\t";
    // The reference position is a document-wide footnote option, yet it is expected below as a
    // Position attribute in the story's own markup.
    f.doc.footnote_options.make_mut().ref_position = velmora_doc::attrs::Position::Superscript;
    story::Story s = text_story(0x20, "See  and ");
    // Offset 3 is just after "See", between the word and the first of the two spaces.
    ASSERT_TRUE(s.insert_note(3, "Note", story::ParaFormat{}));
    auto anchor = s.insert_anchor(0, "Start");
    ASSERT_TRUE(anchor.has_value());
    // The text size is read again for each insert at the end, so every new mark lands after the
    // ones already there.
    s.insert_xref(s.text.size(), velmora_doc::xref::CrossRef{.target = *anchor, .format = "Missing"});
    // No anchor in this document has the id 12345, which makes this the reference that can't be
    // resolved.
    s.insert_xref(s.text.size(), velmora_doc::xref::CrossRef{.target = 12345, .format = ""});
    velmora_doc::index::IndexRef mark;
    mark.topics = {"A", "B"};
    s.insert_index_ref(0, mark);
    // Both index marks go in at offset 0, so this later one ends up in front of the A, B mark.
    velmora_doc::index::IndexRef see;
    see.topics = {"A"};
    see.range = velmora_doc::index::See{"Z"};
    s.insert_index_ref(0, see);
    auto rect = velmora_doc::item::Item::make(0x40, 1, velmora_doc::item::Shape::Rectangle,
                                             velmora_geom::shapes::rectangle({0, 0, 10, 10}));
    ASSERT_TRUE(rect.has_value());
    s.insert_object(s.text.size(), velmora_doc::anchored::AnchoredObject{.item = *rect, .position = {}});
    // Text after the rectangle is needed for the order check below, which expects a Content right
    // behind the object.
    ASSERT_TRUE(s.insert(s.text.size(), "tail").has_value());
    f.doc.stories.insert_or_assign(0x20, s);

    const auto paras = f.ex().story_paras(*f.doc.story(0x20));
    const std::string text = text_written(paras[0]);
    // The footnote's text starts with its number and the separator.
    EXPECT_NE(text.find("<Footnote>"), std::string::npos);
    EXPECT_NE(text.find("<Content><?ACE 4?>\tNote</Content>"), std::string::npos);
    EXPECT_NE(text.find("Position=\"Superscript\""), std::string::npos);
    // The anchor, the two cross-references (one to a missing anchor).
    EXPECT_NE(text.find("HyperlinkTextDestination Self=\"HyperlinkTextDestination/a" + std::to_string(*anchor)),
              std::string::npos);
    EXPECT_NE(text.find("Name=\"Cross-Reference 1\""), std::string::npos);
    EXPECT_NE(text.find("Name=\"Cross-Reference 2\""), std::string::npos);
    // The literal is split because two question marks followed by "<" form a trigraph, which would
    // turn into "{" where trigraphs are enabled. Adjacent literals are joined only after that
    // step, so the searched text still holds both question marks.
    EXPECT_NE(text.find("<Content>?" "?</Content>"), std::string::npos);
    ASSERT_EQ(f.ex().xref_sources.size(), 2u);
    // The source is recorded with the target as given, even though nothing has that id.
    EXPECT_EQ(f.ex().xref_sources[1].second, 12345u);
    // One page reference (the "see" mark writes none), topics A and A, B recorded.
    EXPECT_EQ(text.find("PageReference "), text.rfind("PageReference "));
    // A topic's Self is "ix" followed by "Topicn" and the name for each level, so the path A, B
    // gives ixTopicnATopicnB.
    EXPECT_NE(text.find("ReferencedTopic=\"ixTopicnATopicnB\""), std::string::npos);
    // Both marks name topic A, but it is counted once: the entries are A, and B under A.
    EXPECT_EQ(f.ex().index_topics.size(), 2u);
    ASSERT_EQ(f.ex().index_xrefs.size(), 1u);
    EXPECT_EQ(f.ex().index_xrefs[0].kind, "See");
    // The inline rectangle stands between two Contents.
    const El* range = nullptr;
    // The story is cut into several ranges by its marks, so the one that holds the rectangle is
    // searched for and not taken by index.
    for (const El* r : paras[0].find_all("CharacterStyleRange")) {
        if (r->child("Rectangle") != nullptr) range = r;
    }
    ASSERT_NE(range, nullptr);
    std::vector<std::string> order;
    for (const El& child : range->elements()) order.push_back(child.name);
    const auto at = std::find(order.begin(), order.end(), "Rectangle");
    ASSERT_NE(at, order.end());
    // Makes sure there is an element behind the rectangle before the next line reads it.
    ASSERT_NE(at + 1, order.end());
    EXPECT_EQ(*(at + 1), "Content");
    // The object was inserted with a default position, and that is written as inline.
    EXPECT_EQ(range->child("Rectangle")->child("AnchoredObjectSetting")->get("AnchoredPosition"), "InlinePosition");

    // Cross-references are numbered across stories.
    story::Story other = text_story(0x21, "x");
    other.insert_xref(0, velmora_doc::xref::CrossRef{.target = *anchor, .format = ""});
    EXPECT_NE(text_written(f.ex().story_paras(other)[0]).find("Name=\"Cross-Reference 3\""), std::string::npos);
}

// Makes a table of two columns. The row counts are taken in the order header, body, footer, while
// create wants body first, then the columns, then header and footer. A failure is recorded and an
// empty table returned.
table::Table text_table(std::uint64_t id, std::uint64_t header, std::uint64_t body, std::uint64_t footer) {
    auto made = table::Table::create(id, body, 2, header, footer, 100);
    EXPECT_TRUE(made.has_value());
    return made ? std::move(*made) : table::Table{};
}

TEST(IdmlExportTable, CountsSpansHeightsTintsAndUniqueSelves) {
    TextFixture f;
    El el = f.ex().table_el(text_table(1, 1, 3, 1));
    EXPECT_EQ(el.get("HeaderRowCount"), "1");
    EXPECT_EQ(el.get("BodyRowCount"), "3");
    EXPECT_EQ(el.get("FooterRowCount"), "1");
    // The alternating fill and stroke counts are written as 0 when the table has no alternation;
    // they are not left out.
    EXPECT_EQ(el.get("StartRowFillCount"), "0");
    EXPECT_EQ(el.get("EndColumnStrokeCount"), "0");

    table::Table grid = text_table(1, 0, 2, 0);
    // This height is below what SingleRowHeight is expected to show: the row is written with 3
    // there, while MinimumHeight keeps the 2 that was set.
    grid.rows[0].height = 2;
    // Cells are stored row by row, so in a grid of two columns index 3 is row 1, column 1.
    grid.cells[3].fill_tint = 0.3f;
    // Joins the two cells of row 0. The covered cell is not written, which leaves three of the
    // four.
    ASSERT_TRUE(grid.merge({0, 0, 0, 1}).has_value());
    el = f.ex().table_el(grid);
    const auto cells = el.find_all("Cell");
    ASSERT_EQ(cells.size(), 3u);
    // Names are column first, then row: "0:1" is the first cell of the second row, and the covered
    // cell would have been "1:0".
    EXPECT_EQ(cells[0]->get("Name"), "0:0");
    EXPECT_EQ(cells[1]->get("Name"), "0:1");
    EXPECT_EQ(cells[2]->get("Name"), "1:1");
    const std::string self(*el.get("Self"));
    // The number in a cell's Self is its index in the grid, not its place among the written cells.
    // The covered cell at index 1 uses up its number, so the second written cell gets i2.
    EXPECT_EQ(cells[1]->get("Self"), self + "i2");
    // 0.3f widened to double is about 0.30000001192, and times 100 that gives this text. The
    // float's own value is written without rounding it to 30, so an import can get back the very
    // same float.
    EXPECT_EQ(cells[2]->get("FillTint"), "30.000001192");
    EXPECT_EQ(el.find_all("Row")[0]->get("SingleRowHeight"), "3");
    EXPECT_EQ(el.find_all("Row")[0]->get("MinimumHeight"), "2");
    // A plain edge writes nothing; a priority alone writes the stroke.
    EXPECT_EQ(cells[0]->get("TopEdgeStrokeWeight"), std::nullopt);

    // Two stories' first tables both have the local id 1, yet distinct Selfs.
    EXPECT_NE(f.ex().table_el(text_table(1, 0, 1, 0)).get("Self"), f.ex().table_el(text_table(1, 0, 1, 0)).get("Self"));

    // Column strokes write a line style in place of the stroke type.
    table::Table striped = text_table(2, 0, 1, 0);
    striped.options.column_strokes = table::AltStrokes{};
    el = f.ex().table_el(striped);
    EXPECT_EQ(el.get("EndColumnStrokeType"), std::nullopt);
    EXPECT_EQ(el.get("EndColumnLineStyle"), "StrokeStyle/$ID/Solid");
}

// Parses the styles part just as it would be stored in the package, so the tests look at the
// written XML and not at the exporter's inner state. A parse failure is recorded and gives an
// empty element.
El text_styles_root(TextFixture& f) {
    auto root = velmora_idml::xml::parse(f.ex().styles_part());
    EXPECT_TRUE(root.has_value());
    return root ? *root : El();
}

TEST(IdmlExportStyles, EmptyListsGroupsNextStyleSeparatorsAndCollisions) {
    TextFixture empty;
    // Replaces the document's default styles with none at all, so each style found below was added
    // by the exporter itself.
    empty.doc.styles = base::Shared<styles::Styles>(styles::Styles{});
    El root = text_styles_root(empty);
    std::vector<std::string> names;
    for (const El& el : root.elements()) names.push_back(el.name);
    // All five root groups are written, in this order, even when the document has no styles.
    EXPECT_EQ(names, (std::vector<std::string>{"RootCharacterStyleGroup", "RootParagraphStyleGroup",
                                               "RootCellStyleGroup", "RootTableStyleGroup", "RootObjectStyleGroup"}));
    EXPECT_EQ(root.child("RootCellStyleGroup")->find_all("CellStyle").size(), 1u);
    EXPECT_EQ(root.child("RootTableStyleGroup")->find_all("TableStyle").size(), 2u);
    EXPECT_EQ(root.child("RootObjectStyleGroup")->find_all("ObjectStyle").size(), 3u);

    TextFixture f;
    styles::Styles set;
    // A slash in a style name separates group and style, and is written as a colon in Name. "A/B"
    // and "A:B" therefore both become the Name "A:B" and compete for the same Self.
    for (const char* name : {"Body", "A/B", "A/C", "A:B"}) set.paragraph.push_back(styles::ParagraphStyle{.name = name});
    // Has to lead to the grouped style "A/B" and not to its namesake "A:B", which is why the
    // reference expected below is the one without the number.
    set.paragraph[0].next_style = "A/B";
    f.doc.styles = base::Shared<styles::Styles>(std::move(set));
    f.doc.stories.insert_or_assign(1, story::Story(1));
    f.doc.toc = velmora_doc::Toc{.story = 1, .title = "Contents", .entries = {velmora_doc::TocEntry{.style = "Body"}}};
    // The caret is the escape sign in the written separator: a tab becomes ^t and a literal caret
    // is doubled, so these two characters give ^t^^.
    f.doc.toc->entries[0].separator = "\t^";
    root = text_styles_root(f);
    const El& group = *root.child("RootParagraphStyleGroup");
    std::map<std::string, const El*> by_name;
    // A multiset keeps repeats, so a Self used twice shows up as a count of 2 below.
    std::multiset<std::string> selves;
    text_walk(group, [&](const El& el) {
        // The map is keyed by the written Name, so the two styles called "A:B" share one entry.
        // Only the unambiguous names "Body" and "A:C" are looked up.
        if (el.name == "ParagraphStyle") by_name[std::string(*el.get("Name"))] = &el;
        if (auto self = el.get("Self")) selves.emplace(*self);
    });
    EXPECT_EQ(by_name.at("Body")->get("NextStyle"), "ParagraphStyle/A%3aB");
    // A style without a next style of its own refers to itself.
    EXPECT_EQ(by_name.at("A:C")->get("NextStyle"), "ParagraphStyle/A%3aC");
    // A/B and A/C share one group A; A/B and A:B keep their names but not one Self.
    ASSERT_EQ(group.find_all("ParagraphStyleGroup").size(), 1u);
    // Only the styles with a slash in their names are in the group; "A:B" stays outside it,
    // because its colon is a plain character of the name.
    EXPECT_EQ(group.find_all("ParagraphStyleGroup")[0]->find_all("ParagraphStyle").size(), 2u);
    for (const std::string& self : selves) EXPECT_EQ(selves.count(self), 1u) << self;
    // The style that comes later in the list gives way: "A/B" was first and keeps the plain Self,
    // while "A:B" gets " 2" added.
    EXPECT_TRUE(selves.contains("ParagraphStyle/A%3aB 2"));
    // A reference uses the style's own Self.
    EXPECT_EQ(f.ex().style_ref(ex::StyleKind::Paragraph, "A:B"), "ParagraphStyle/A%3aB 2");
    // The table of contents' separator.
    ASSERT_NE(root.child("TOCStyle"), nullptr);
    EXPECT_EQ(root.child("TOCStyle")->child("TOCStyleEntry")->get("Separator"), "^t^^");
}

// Passes three empty lists, so the parsed designmap shows only what comes from the document and
// from the exporter's gathered state.
El text_designmap(TextFixture& f) {
    auto root = velmora_idml::xml::parse(f.ex().designmap({}, {}, {}));
    EXPECT_TRUE(root.has_value());
    return root ? *root : El();
}

TEST(IdmlExportDesignmap, LayersSectionsIndexAndHyperlinks) {
    TextFixture none;
    none.doc.layers = base::Shared<std::vector<velmora_doc::Layer>>(std::vector<velmora_doc::Layer>{});
    El root = text_designmap(none);
    EXPECT_EQ(root.get("ActiveLayer"), "n");

    TextFixture f;
    std::vector<velmora_doc::Layer> layers;
    // Gives layers 1, 2 and 3 the names A, B and C.
    for (std::uint64_t i = 1; i <= 3; ++i) layers.push_back(velmora_doc::Layer{.id = i, .name = std::string(1, char('A' + i - 1))});
    layers[0].color = {255, 0, 0};
    f.doc.layers = base::Shared<std::vector<velmora_doc::Layer>>(std::move(layers));
    velmora_doc::page::Spread spread;
    // Ten pages with the ids 0x100 to 0x109; the section lengths below must add up to these ten.
    for (std::uint64_t i = 0; i < 10; ++i) spread.pages.push_back(velmora_doc::page::Page{.id = 0x100 + i});
    f.doc.spreads.push_back(base::Shared<velmora_doc::page::Spread>(std::move(spread)));
    // The sections are listed out of order on purpose for the checks below: the one that starts at
    // page index 3 comes before the one at index 0.
    f.doc.sections = base::Shared<std::vector<velmora_doc::page::Section>>(
        std::vector<velmora_doc::page::Section>{{.start = 3}, {.start = 0, .start_number = 1}});
    // The lists that story export would fill are set by hand, so no story has to be exported
    // first. This is also the fixture's first ex() call, which is why the layers, spreads and
    // sections are in place before it.
    f.ex().index_topics = {{{"A"}, ""}, {{"A", "B"}, ""}};
    // A target above 32 bits tells apart the two ways it is written: the unique key keeps only the
    // low 32 bits, here 5, while the destination's name holds the full number, 4294967301.
    f.ex().xref_sources = {{"u5", (std::uint64_t{1} << 32) + 5}};
    root = text_designmap(f);
    EXPECT_EQ(root.get("ActiveLayer"), "u1");
    std::vector<std::string> order;
    for (const El* layer : root.find_all("Layer")) order.emplace_back(*layer->get("Name"));
    // Layers are written from the last in the document to the first.
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));
    // Because of that reversal the last Layer element is A, the one coloured 255, 0, 0. A colour
    // that matches a named one is written by its name.
    EXPECT_EQ(root.find_all("Layer")[2]->prop_el("LayerColor")->text_content(), "Red");
    const auto sections = root.find_all("Section");
    ASSERT_EQ(sections.size(), 2u);
    // Sections come out sorted by start: the first covers page indexes 0 to 2, and the second runs
    // from index 3 to the end, 10 - 3 = 7 pages.
    EXPECT_EQ(sections[0]->get("Length"), "3");
    // A page's Self is "u" and its id in hexadecimal, so 0x100 gives u100.
    EXPECT_EQ(sections[0]->get("PageStart"), "u100");
    EXPECT_EQ(sections[1]->get("Length"), "7");
    // The section at index 3 has no start number, so it goes on from the pages before it.
    EXPECT_EQ(sections[1]->get("ContinueNumbering"), "true");
    const El* index = root.child("Index");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->child("Topic")->get("Self"), "ixTopicnA");
    // Topics are nested by level, while each Self still spells out the whole path.
    EXPECT_EQ(index->child("Topic")->child("Topic")->get("Self"), "ixTopicnATopicnB");
    const El* link = root.child("Hyperlink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->get("DestinationUniqueKey"), "5");
    EXPECT_EQ(link->prop_el("Destination")->text_content(), "HyperlinkTextDestination/a4294967301");

    // Without sections one section starts at 1.
    TextFixture plain;
    velmora_doc::page::Spread one;
    one.pages.push_back(velmora_doc::page::Page{.id = 7});
    plain.doc.spreads.push_back(base::Shared<velmora_doc::page::Spread>(std::move(one)));
    // The section list is emptied explicitly, so the single section found below is supplied by the
    // exporter.
    plain.doc.sections = base::Shared<std::vector<velmora_doc::page::Section>>(std::vector<velmora_doc::page::Section>{});
    root = text_designmap(plain);
    ASSERT_EQ(root.find_all("Section").size(), 1u);
    EXPECT_EQ(root.child("Section")->get("PageNumberStart"), "1");
    EXPECT_EQ(root.child("Section")->get("ContinueNumbering"), "false");
}

TEST(IdmlExportDesignmap, CrossReferenceFormatBlocks) {
    // Builds one format and flattens each of its building blocks to "type|text|delimiter|include",
    // so that a whole definition can be compared as a list of strings. The index 2 passed in must
    // come back as the f2 in Self.
    const auto blocks = [](std::string definition) {
        const El el = ex::xref_format_el({.name = "F", .definition = std::move(definition)}, 2);
        EXPECT_EQ(el.get("Self"), "CrossReferenceFormat/f2");
        std::vector<std::string> out;
        for (const El* b : el.find_all("BuildingBlock")) {
            out.push_back(std::string(*b->get("BlockType")) + "|" + std::string(*b->get("CustomText")) + "|" +
                          std::string(*b->get("AppliedDelimiter")) + "|" + std::string(*b->get("IncludeDelimiter")));
        }
        return out;
    };
    // Spaces inside the angle brackets are tolerated, and the literal text in front becomes a
    // block of its own that keeps its trailing space. A text or delimiter that isn't given is
    // written as $ID/.
    EXPECT_EQ(blocks("page < pageNum / >"), (std::vector<std::string>{"CustomStringBuildingBlock|page |$ID/|false",
                                                                     "PageNumberBuildingBlock|$ID/|$ID/|false"}));
    EXPECT_EQ(blocks("<partialPara delim=\".\" includeDelim=\"true\"/>"),
              (std::vector<std::string>{"PartialParagraphBuildingBlock|$ID/|.|true"}));
    // Neither an unknown tag nor a "<" that is never closed gets lost: each is kept as literal
    // text, in a block separate from its neighbours.
    EXPECT_EQ(blocks("<odd/>x<"), (std::vector<std::string>{"CustomStringBuildingBlock|<odd/>|$ID/|false",
                                                           "CustomStringBuildingBlock|x|$ID/|false",
                                                           "CustomStringBuildingBlock|<|$ID/|false"}));
    EXPECT_TRUE(blocks("").empty());
}

// Opens the package, reads one part by name and parses it. Every step that can fail records the
// failure and returns an empty element, so the later steps don't touch a missing result.
El text_part(const std::vector<std::uint8_t>& bytes, std::string_view name) {
    auto archive = base::zip::Archive::open(bytes);
    EXPECT_TRUE(archive.has_value());
    if (!archive) return El();
    auto data = archive->read(name, 64u << 20);
    EXPECT_TRUE(data.has_value()) << name;
    if (!data) return El();
    auto root = velmora_idml::xml::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    EXPECT_TRUE(root.has_value()) << name;
    return root ? *root : El();
}

TEST(IdmlExportEntry, PagesFontsPreferencesAndPartOrder) {
    auto made = Document::make(velmora_doc::build::NewDocument{});
    ASSERT_TRUE(made.has_value());
    Document doc = std::move(*made);
    // Taken as a copy before the loop, since doc.spreads grows while the new spreads are made from
    // it.
    velmora_doc::page::Spread template_spread = *doc.spreads[0];
    std::uint64_t fresh = 0x1000;
    // Adds two spreads of two pages each behind the document's first spread, which gives the page
    // counts 1, 2, 2.
    for (std::size_t pages : {2u, 2u}) {
        velmora_doc::page::Spread spread = template_spread;
        spread.id = fresh++;
        // Items copied from the template would carry the same ids as the originals, so the new
        // spreads start without any.
        spread.items.clear();
        spread.pages.assign(pages, template_spread.pages[0]);
        // The pages are copies of one template page, so each needs an id of its own.
        for (auto& page : spread.pages) page.id = fresh++;
        doc.spreads.push_back(base::Shared<velmora_doc::page::Spread>(std::move(spread)));
    }
    // Moves the document's id counter past the ids handed out above; otherwise the frame and story
    // added next could get one that is already in use.
    doc.next_id = fresh;
    auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 0, 100, 100}, 1, "Regular Bold",
                                    story::ParaFormat{});
    ASSERT_TRUE(frame.has_value());
    // The pair returned by add_text_frame holds the item's id first and the story's id second.
    // Characters 0 to 7 are the word "Regular" and 8 to 12 the word "Bold"; the space at 7 keeps
    // the default font.
    doc.story_mut(frame->second)->format_chars(0, 7, [](story::CharFormat& format) {
        format.over.font_family = "Fam";
        format.over.font_style = "Regular";
    });
    doc.story_mut(frame->second)->format_chars(8, 12, [](story::CharFormat& format) {
        format.over.font_family = "Fam";
        format.over.font_style = "Bold";
    });
    // Four equal sides are what makes the uniform bleed flag true.
    doc.settings.make_mut().bleed = {9, 9, 9, 9};
    doc.settings.make_mut().horizontal_units = velmora_geom::units::Unit::q;
    // Three digits means up to two zeros in front, as in 001, hence the name DoubleLeadingZeros
    // expected below.
    doc.footnote_options.make_mut().style = velmora_doc::attrs::NumberStyle::ArabicThreeDigits;
    const ex::IdmlExportOptions options;
    auto bytes = ex::export_idml_with(doc, options);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();

    auto archive = base::zip::Archive::open(*bytes);
    ASSERT_TRUE(archive.has_value());
    std::vector<std::string> names;
    for (const auto& entry : archive->entries()) names.push_back(entry.name);
    // Seven fixed parts, three spreads and at least one story make 11. The check also has to stand
    // before the next one, which reads seven names from the front.
    ASSERT_GE(names.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
              (std::vector<std::string>{"mimetype", "META-INF/container.xml", "designmap.xml", "Resources/Graphic.xml",
                                        "Resources/Fonts.xml", "Resources/Styles.xml", "Resources/Preferences.xml"}));
    EXPECT_TRUE(names.back().starts_with("Stories/Story_"));

    // The third spread starts at page index 3: its first page is named 4.
    const El third = text_part(*bytes, fmt::format("Spreads/Spread_{}.xml", ex::self_id(doc.spreads[2]->id)));
    EXPECT_EQ(third.child("Spread")->child("Page")->get("Name"), "4");

    const El fonts = text_part(*bytes, "Resources/Fonts.xml");
    std::vector<const El*> families;
    // Other families may be listed as well, so only "Fam" is counted: its two faces must share a
    // single entry.
    for (const El* family : fonts.find_all("FontFamily")) {
        if (family->get("Name") == "Fam") families.push_back(family);
    }
    ASSERT_EQ(families.size(), 1u);
    const auto faces = families[0]->find_all("Font");
    ASSERT_EQ(faces.size(), 2u);
    // Faces are sorted by style name, not by where they appear in the text, which uses Regular
    // first.
    EXPECT_EQ(faces[0]->get("FontStyleName"), "Bold");
    EXPECT_EQ(faces[1]->get("PostScriptName"), "$ID/Fam-Regular");

    const El prefs = text_part(*bytes, "Resources/Preferences.xml");
    EXPECT_EQ(prefs.child("DocumentPreference")->get("DocumentBleedUniformSize"), "true");
    EXPECT_EQ(prefs.child("DocumentPreference")->get("PreserveLayoutWhenShuffling"), "true");
    EXPECT_EQ(prefs.child("ViewPreference")->get("HorizontalMeasurementUnits"), "U");
    EXPECT_EQ(prefs.child("FootnoteOption")->prop_el("FootnoteNumberingStyle")->text_content(), "DoubleLeadingZeros");
}

}  // namespace

namespace {

// A document with the text features the package carries: styles in groups,
// a table, a footnote, a text anchor with a cross-reference, index marks,
// conditions and CJK settings.
Document text_round_trip_fixture() {
    // Builds the document in an order that matters: named styles and the condition come first,
    // then formatting by fixed offsets, then the inserts. The checks are EXPECT because the
    // function returns a value.
    auto made = Document::make(velmora_doc::build::NewDocument{});
    EXPECT_TRUE(made.has_value());
    Document doc = std::move(*made);
    styles::Styles& set = doc.styles_mut();
    styles::ParagraphStyle heading{.name = "Heads/H1", .based_on = "[Basic Paragraph]"};
    heading.para.align = velmora_doc::attrs::Align::Center;
    heading.para.space_after = 6;
    // Sets an explicit value, which differs from leaving the attribute unset.
    heading.para.kinsoku = base::json::Nullable<velmora_doc::cjk::Kinsoku>::set(
        velmora_doc::cjk::Kinsoku{.name = "Strict", .no_start = "\u3001", .no_end = "\u300C"});
    heading.chars.size = 18;
    set.paragraph.push_back(heading);
    set.character.push_back(styles::CharacterStyle{.name = "Emphasis"});
    set.character.back().chars.font_style = "Italic";
    set.mojikumi_tables.push_back(velmora_doc::cjk::MojikumiTable{.name = "Tight"});
    doc.conditions.make_mut().push_back(velmora_doc::Condition{.name = "Print", .color = {255, 0, 0}});

    // The offsets used below count in this string: "Title" is 0 to 5, its newline is at 5, "Body"
    // is 6 to 10 and "with" is 11 to 15. The third paragraph is empty and later takes the table;
    // the last one brings in Japanese text.
    auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 400, 500}, 1,
                                    "Title\nBody with a note and more text.\n\nAfter the table \u3042\u3044.",
                                    story::ParaFormat{});
    EXPECT_TRUE(frame.has_value());
    story::Story& s = *doc.story_mut(frame->second);
    s.format_paras(0, 0, [](story::ParaFormat& format) { format.style = "Heads/H1"; });
    s.format_paras(6, 6, [](story::ParaFormat& format) {
        format.para.left_indent = 12;
        format.para.first_line_indent = -6;
        format.para.space_before = 3;
        format.para.hyphenate = false;
        format.para.keep_with_next = 2;
    });
    s.format_chars(6, 10, [](story::CharFormat& format) {
        format.style = "Emphasis";
        format.over.tracking = 25;
        format.over.h_scale = 0.9;
        format.over.baseline_shift = 1.5;
        format.over.underline = true;
        format.over.no_break = true;
        // Conditions are referred to by name, so this must match the "Print" condition added
        // above.
        format.over.conditions = std::vector<std::string>{"Print"};
    });
    s.format_chars(11, 15, [](story::CharFormat& format) {
        format.over.size = 11;
        format.over.capitalization = velmora_doc::attrs::Capitalization::SmallCaps;
        format.over.position = velmora_doc::attrs::Position::Superscript;
        format.over.fill_tint = 0.5f;
        format.over.skew = 10;
        format.over.strikethrough = true;
        format.over.ligatures = false;
    });
    // Offset 22 is directly behind the word "note". It is counted in the original text, so this
    // insert comes before the others.
    EXPECT_TRUE(s.insert_note(22, "The note.", story::ParaFormat{}).has_value());
    auto anchor = s.insert_anchor(0, "Top");
    EXPECT_TRUE(anchor.has_value());
    // Asked from the story and not counted by hand, because the inserts above may have moved the
    // paragraph's end.
    const std::size_t body_end = s.para_range(1).second;
    s.insert_xref(body_end, velmora_doc::xref::CrossRef{.target = anchor.value_or(0), .format = "Full Paragraph"});
    velmora_doc::index::IndexRef mark;
    mark.topics = {"Topics", "Notes"};
    s.insert_index_ref(7, mark);
    // Looked up only now, after the cross-reference and the index mark went into the paragraph
    // before it. Paragraph 2 is the empty one, so the table lands there.
    const std::size_t table_at = s.para_range(2).first;
    auto grid = table::Table::from_strings(1, {{"a", "b"}, {"c", "d\u3046"}}, story::ParaFormat{}, story::CharFormat{}, 120);
    EXPECT_TRUE(grid.has_value());
    grid->rows[0].kind = table::RowKind::Header;
    grid->cells[3].fill = "[Black]";
    // 0.3 has no exact float, so this tint shows whether the written decimals are enough to get
    // the same value back.
    grid->cells[3].fill_tint = 0.3f;
    s.insert_table(table_at, std::move(*grid));
    return doc;
}

// xmllint --noout over every part of the package; its exit status.
int text_xmllint(const std::vector<std::uint8_t>& bytes) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("velmora_text_rt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner scope closes the stream, and so flushes the file, before unzip reads it.
        std::ofstream out(dir / "p.idml", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string cd = "cd '" + dir.string() + "' && ";
    // Needs a shell with unzip, find and xmllint. The steps are joined with &&, so a missing tool
    // or a failed step also gives a status other than 0; callers compare the result with 0 only.
    const int status =
        std::system((cd + "unzip -qo p.idml -d x && xmllint --noout $(find x -name '*.xml') >/dev/null 2>&1").c_str());
    // Cleans up whether or not the check passed, since the status is already stored.
    std::filesystem::remove_all(dir);
    return status;
}

// Turns a set of attributes into a map from JSON key to value, so that callers can compare
// attribute by attribute and name the key that differs. Anything that doesn't serialise to an
// object gives an empty map.
std::map<std::string, base::json::Value> text_keys_of(const auto& attrs) {
    std::map<std::string, base::json::Value> out;
    auto value = base::json::to_value(attrs);
    EXPECT_TRUE(value.has_value());
    if (value && value->is_object()) {
        for (const auto& [key, v] : value->as_object()) out.emplace(key, v);
    }
    return out;
}

TEST(IdmlExportRoundTrip, TextTablesNotesReferencesAndCjkComeBack) {
    const Document doc = text_round_trip_fixture();
    std::size_t tables = 0, notes = 0, xrefs = 0, marks = 0;
    for (const auto& entry : doc.stories) {
        tables += entry.value->tables.size();
        notes += entry.value->notes.size();
        xrefs += entry.value->xrefs.size();
        marks += entry.value->index_refs.size();
    }
    // Guards the comparisons further down: if the fixture lost its table, note, cross-reference or
    // index mark, the loops would have nothing to compare and would pass.
    ASSERT_EQ(std::vector<std::size_t>({tables, notes, xrefs, marks}), std::vector<std::size_t>({1, 1, 1, 1}));
    const ex::IdmlExportOptions options;
    auto bytes = ex::export_idml_with(doc, options);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();

    // The package: every part parses, no Self repeats, every applied style is defined.
    auto archive = base::zip::Archive::open(*bytes);
    ASSERT_TRUE(archive.has_value());
    std::multiset<std::string> selves;
    std::set<std::string> style_selves;
    std::set<std::string> applied;
    for (const auto& entry : archive->entries()) {
        if (!entry.name.ends_with(".xml") || entry.name.starts_with("META-INF/")) continue;
        const El root = text_part(*bytes, entry.name);
        text_walk(root, [&](const El& el) {
            if (auto self = el.get("Self")) {
                // Gathered over all the parts walked, so a Self must be unique in the whole
                // package and not just within its part.
                selves.emplace(*self);
                if (entry.name == "Resources/Styles.xml") style_selves.emplace(*self);
            }
            // Gathers references such as AppliedParagraphStyle by the shape of the attribute's
            // name. They are checked only after the loop, since a reference may be read before the
            // part that defines its style.
            for (const auto& [name, value] : el.attrs) {
                // "n" is IDML's none (cross-reference formats apply no character style).
                if (name.starts_with("Applied") && name.ends_with("Style") && name != "AppliedTOCStyle" && value != "n") {
                    applied.insert(value);
                }
            }
        });
    }
    for (const std::string& self : selves) EXPECT_EQ(selves.count(self), 1u) << self;
    for (const std::string& ref : applied) EXPECT_TRUE(style_selves.contains(ref)) << ref;
    EXPECT_EQ(text_xmllint(*bytes), 0);

    // The callback answers nullopt for every name it is asked for, so the import can draw only on
    // the package itself.
    auto imported = velmora_idml::import::import_idml_report(
        *bytes, [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
    ASSERT_TRUE(imported.has_value()) << imported.error().text();
    const Document& back = imported->document;

    // Texts byte for byte, nested ones included.
    std::vector<const story::Story*> before;
    std::vector<const story::Story*> after;
    for (const auto& entry : doc.stories) before.push_back(&*entry.value);
    for (const auto& entry : back.stories) after.push_back(&*entry.value);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const story::Story& a = *before[i];
        const story::Story& b = *after[i];
        EXPECT_EQ(b.text.str(), a.text.str());
        ASSERT_EQ(b.notes.size(), a.notes.size());
        for (std::size_t n = 0; n < a.notes.size(); ++n) EXPECT_EQ(b.notes[n]->text.text.str(), a.notes[n]->text.text.str());
        ASSERT_EQ(b.tables.size(), a.tables.size());
        // Both iterators advance together while only ta is tested for the end; the size check
        // above is what keeps tb in range.
        for (auto ta = a.tables.begin(), tb = b.tables.begin(); ta != a.tables.end(); ++ta, ++tb) {
            const table::Table& x = *ta->table;
            const table::Table& y = *tb->table;
            ASSERT_EQ(y.cells.size(), x.cells.size());
            for (std::size_t c = 0; c < x.cells.size(); ++c) EXPECT_EQ(y.cells[c].text.text.str(), x.cells[c].text.text.str());
            EXPECT_EQ(y.rows[0].kind, table::RowKind::Header);
            // An exact comparison of floats, which holds because the tint is written with enough
            // decimals, 30.000001192 for 0.3f.
            EXPECT_EQ(y.cells[3].fill_tint, x.cells[3].fill_tint);
        }
        // For these three only the number is compared, not their contents or ids.
        EXPECT_EQ(b.xrefs.size(), a.xrefs.size());
        EXPECT_EQ(b.index_refs.size(), a.index_refs.size());
        EXPECT_EQ(b.anchors.size(), a.anchors.size());

        // The paragraph and character attributes set here come back with their values.
        ASSERT_EQ(b.paras.size(), a.paras.size());
        for (std::size_t p = 0; p < a.paras.size(); ++p) {
            EXPECT_EQ(b.paras[p]->style, a.paras[p]->style);
            const auto want = text_keys_of(a.paras[p]->para);
            const auto got = text_keys_of(b.paras[p]->para);
            // Checks one way only: each key that was set must come back with its value, while the
            // import may add further keys.
            for (const auto& [key, value] : want) {
                EXPECT_TRUE(got.contains(key) && got.at(key) == value) << "paragraph " << p << " key " << key;
            }
        }
        for (const auto& run : a.runs()) {
            // An empty run has no character whose format could be looked up.
            if (run.run->len == 0) continue;
            // The position run.start is also the end of the run before. One further on has this
            // run's first character on its left, even when the run is a single character long.
            const story::CharFormat& there = b.format_at(run.start + 1);
            EXPECT_EQ(there.style, run.run->format().style) << "at " << run.start;
            const auto want = text_keys_of(run.run->format().over);
            const auto got = text_keys_of(there.over);
            for (const auto& [key, value] : want) {
                EXPECT_TRUE(got.contains(key) && got.at(key) == value) << "run at " << run.start << " key " << key;
            }
        }
    }

    // Style names, CJK settings, conditions.
    const auto names_of = [](const auto& list) {
        std::set<std::string> out;
        for (const auto& style : list) out.insert(style.name);
        return out;
    };
    // The import may bring in styles beyond these, so the names only have to be contained; the
    // conditions below must match exactly.
    for (const auto& name : names_of(doc.styles->paragraph)) EXPECT_TRUE(names_of(back.styles->paragraph).contains(name)) << name;
    for (const auto& name : names_of(doc.styles->character)) EXPECT_TRUE(names_of(back.styles->character).contains(name)) << name;
    const auto* heading = [&]() -> const styles::ParagraphStyle* {
        for (const auto& style : back.styles->paragraph) {
            if (style.name == "Heads/H1") return &style;
        }
        return nullptr;
    }();
    ASSERT_NE(heading, nullptr);
    // Two questions in one: whether the attribute is given at all, and whether what it holds is a
    // value and not null.
    ASSERT_TRUE(heading->para.kinsoku && *heading->para.kinsoku);
    EXPECT_EQ((*heading->para.kinsoku)->no_start, "\u3001");
    EXPECT_EQ(heading->chars.size, 18.0);
    EXPECT_EQ(names_of(*back.conditions), names_of(*doc.conditions));

    // Item geometry.
    const auto items_a = doc.all_items();
    const auto items_b = back.all_items();
    ASSERT_EQ(items_b.size(), items_a.size());
    for (std::size_t i = 0; i < items_a.size(); ++i) {
        const auto ra = doc.item(items_a[i])->bounds();
        const auto rb = back.item(items_b[i])->bounds();
        // Coordinates pass through decimal text on the way, so a small tolerance takes the place
        // of equality.
        EXPECT_NEAR(rb.x0, ra.x0, 1e-6);
        EXPECT_NEAR(rb.y0, ra.y0, 1e-6);
        EXPECT_NEAR(rb.x1, ra.x1, 1e-6);
        EXPECT_NEAR(rb.y1, ra.y1, 1e-6);
    }
}

}  // namespace

namespace {

// A paragraph break formatted unlike the text before it (or alone in an
// empty paragraph) keeps its format through export and import.
TEST(IdmlExportRoundTrip, BreaksKeepTheirOwnFormat) {
    auto made = Document::make(velmora_doc::build::NewDocument{});
    ASSERT_TRUE(made.has_value());
    Document doc = std::move(*made);
    // The characters are A at 0, breaks at 1 and 2, B at 3, a break at 4 and C at 5.
    auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 400, 500}, 1, "A\n\nB\nC",
                                    story::ParaFormat{});
    ASSERT_TRUE(frame.has_value());
    story::Story& s = *doc.story_mut(frame->second);
    // Covers the break after A and the one that is the whole of the empty paragraph, but no
    // letter.
    s.format_chars(1, 3, [](story::CharFormat& format) { format.over.size = 30; });
    // Covers only the break after B, so its format differs from the letters on both sides.
    s.format_chars(4, 5, [](story::CharFormat& format) { format.over.font_style = "Bold"; });
    auto bytes = ex::export_idml_with(doc, ex::IdmlExportOptions{});
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto imported = velmora_idml::import::import_idml_report(
        *bytes, [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
    ASSERT_TRUE(imported.has_value()) << imported.error().text();
    // Lists each run as length:size:style, with 0 and "-" for values that aren't set, so one
    // string shows both where the runs split and how they are formatted.
    const auto runs = [](const story::Story& st) {
        std::string out;
        for (const auto& run : st.chars) {
            out += fmt::format("{}:{}:{} ", run->len, run->format().over.size.value_or(0), run->format().over.font_style.value_or("-"));
        }
        return out;
    };
    const story::Story& back = *imported->document.stories.begin()->value;
    EXPECT_EQ(back.text.str(), s.text.str());
    // The lengths 1, 2, 1, 1, 1 add up to the six characters, and the two formatted runs are
    // exactly the breaks.
    EXPECT_EQ(runs(back), "1:0:- 2:30:- 1:0:- 1:0:Bold 1:0:- ");
    EXPECT_EQ(runs(back), runs(s));
}

// A frame whose column rule is left at the defaults keeps them under an
// object style that rules its columns.
TEST(IdmlExportRoundTrip, DefaultColumnRuleUnderARuledObjectStyle) {
    auto made = Document::make(velmora_doc::build::NewDocument{});
    ASSERT_TRUE(made.has_value());
    Document doc = std::move(*made);
    styles::ObjectStyle ruled{.name = "Ruled"};
    // The text frame settings of an object style are optional and have to be created before they
    // can be filled.
    ruled.text_frame.emplace();
    ruled.text_frame->columns = 2;
    ruled.text_frame->column_rule = true;
    ruled.text_frame->column_rule_weight = 3;
    doc.styles_mut().object.push_back(ruled);
    auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 400, 500}, 1, "Text",
                                    story::ParaFormat{});
    ASSERT_TRUE(frame.has_value());
    // Only the style's name is set here; the frame's own options stay as add_text_frame made them.
    doc.item_mut(frame->first)->object_style = "Ruled";
    auto bytes = ex::export_idml_with(doc, ex::IdmlExportOptions{});
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto imported = velmora_idml::import::import_idml_report(
        *bytes, [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
    ASSERT_TRUE(imported.has_value()) << imported.error().text();
    const Document& back = imported->document;
    const story::Story& s = *back.stories.begin()->value;
    // Goes from the story to its first frame, so the test doesn't need the item to keep its id
    // through the import.
    const velmora_doc::item::Item* item = back.item(s.frames.front());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->object_style, "Ruled");
    const auto& options = std::get<velmora_doc::item::TextFrame>(item->content).options;
    // The style says true and 3, the frame false and 1. The frame's values come back only if they
    // are carried in the package even though they are defaults; if they were left out, the style's
    // rule would show through.
    EXPECT_FALSE(options.column_rule);
    EXPECT_EQ(options.column_rule_weight, 1.0);
}

}  // namespace
