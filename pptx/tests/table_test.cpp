// Tables placed in text frames as PowerPoint tables: the grid rebuilt from
// the placed cells, spans and merged slots, borders and their coverage, and
// tables, footnotes and text made through the commands.
#include "pptx/tests/helpers.hpp"

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

#include "compose/flow/composed_story.hpp"
#include "pptx/table.hpp"

namespace {

using namespace velmora_pptx;
using namespace velmora_pptx::testing;
using velmora_compose::table::PlacedCell;
using velmora_compose::table::StrokeSeg;
using velmora_compose::table::TableFrag;
using velmora_geom::Affine;

// Sets nothing but the box, so the cell has no text, fill or graphic unless the test adds one.
PlacedCell cell_at(double x0, double y0, double x1, double y1) {
    PlacedCell c;
    c.cell_box = {x0, y0, x1, y1};
    return c;
}

// The ends may be given in either order, which the border test makes use of.
StrokeSeg stroke_of(double x0, double y0, double x1, double y1, double weight = 1) {
    StrokeSeg s;
    s.color = "Red";
    s.weight = weight;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    return s;
}

// The fragment's table as the writer gives it, with the exporter's warnings and next shape id.
struct Written {
    std::string xml;
    std::vector<std::string> warnings;
    // Starts at 2 in a fresh exporter, so the difference from 2 tells how many ids the tables
    // took.
    std::uint32_t next_id = 0;
};

// Runs the table writer alone on a frame that holds nothing but the fragments. The document is
// shared between calls, but exporter and cache are new each time, so ids and warnings never carry
// over from one call to the next.
Written written(std::vector<TableFrag> frags, const Affine& transform = Affine::identity(), double scale = 1) {
    static const velmora_doc::Document doc = single_pages(1);
    velmora_compose::cache::Cache cache;
    const PptxOptions options;
    slide::Exporter exporter(doc, cache, options);
    velmora_compose::FrameText frame;
    frame.tables = std::move(frags);
    table::tables(exporter, frame, transform, scale, 1.0, nullptr);
    return {exporter.xml, exporter.warnings, exporter.next_id};
}

// The box stays 200 by 100 whatever the cells are; in the test of a 2 × 2 span they reach out to
// 300 by 150.
TableFrag grid_of(std::vector<PlacedCell> cells) {
    TableFrag f;
    f.cells = std::move(cells);
    f.box = {0, 0, 200, 100};
    return f;
}

TEST(PptxTables, EdgesKeepValuesAQuarterPointApart) {
    // A value is measured against the last edge kept, not against its neighbour. Sorted, 0.2 is
    // dropped as too near 0, then 0.4 is 0.4 away from 0 and stays, although it is just 0.2 from
    // the dropped value.
    const std::vector<double> near{0.4, 0.2, 0};
    EXPECT_EQ(table::edges(near), (std::vector<double>{0, 0.4}));
    // NaN and infinity are left out, the rest is sorted, and of two close values the lower one
    // stands for both, so 100.2 goes into 100.
    const std::vector<double> mixed{100.2, std::nan(""), 100, 50, INFINITY};
    EXPECT_EQ(table::edges(mixed), (std::vector<double>{50, 100}));
}

// The placed cells carry no row or column numbers here, only boxes, so the grid has to be derived
// from their edges, and a cell's span from the number of grid slots its box covers.
TEST(PptxTables, GridSpansAndEmptySlots) {
    // A 2 × 2 grid whose cells meet exactly; 100.2 falls on the edge at 100.
    const Written plain = written({grid_of({cell_at(0, 0, 100, 50), cell_at(100.2, 0, 200, 50), cell_at(0, 50, 100, 100),
                                            cell_at(100, 50, 200, 100)})});
    // Without the merging of 100.2 into 100 there would be a third column 0.2 pt wide, and the
    // cells would count as spanning.
    EXPECT_EQ(count_of(plain.xml, "<a:gridCol w=\"1270000\"/>"), 2U) << plain.xml;
    EXPECT_EQ(count_of(plain.xml, "<a:tr h=\"635000\">"), 2U);
    EXPECT_EQ(count_of(plain.xml, "<a:tc>"), 4U);
    EXPECT_FALSE(has(plain.xml, "Span") || has(plain.xml, "Merge"));
    EXPECT_TRUE(has(plain.xml, "<p:cNvPr id=\"2\" name=\"Table 2\"/>"));
    EXPECT_TRUE(has(plain.xml, "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"));
    EXPECT_TRUE(has(plain.xml, "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"2540000\" cy=\"1270000\"/>"));
    // A cell without text: the empty paragraph and no insets.
    EXPECT_TRUE(has(plain.xml, "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\" dirty=\"0\"/>"
                               "</a:p></a:txBody><a:tcPr marL=\"0\" marR=\"0\" marT=\"0\" marB=\"0\"><a:lnL w=\"0\">"));

    // Spans: two columns on top, two rows on the left; the bottom-right slot is reached by no cell.
    const Written spans = written({grid_of({cell_at(0, 0, 200, 30), cell_at(0, 30, 100, 100)}),
                                   grid_of({cell_at(0, 0, 100, 50), cell_at(100, 0, 200, 50), cell_at(0, 50, 200, 100)})});
    EXPECT_TRUE(has(spans.xml, "<a:tc gridSpan=\"2\">")) << spans.xml;
    // A row must have a cell element for each grid column, so the slot hidden under a span is
    // still written and marked as merged.
    EXPECT_TRUE(has(spans.xml, "<a:tc hMerge=\"1\"><a:txBody>"));
    EXPECT_TRUE(has(spans.xml, "<a:tcPr marL=\"0\" marR=\"0\" marT=\"0\" marB=\"0\"><a:noFill/></a:tcPr>"))
        << "the slot no cell reaches";
    // The two fragments take ids 2 and 3.
    EXPECT_EQ(spans.next_id, 4U) << "one shape id per fragment";
    const Written rows = written({grid_of({cell_at(0, 0, 100, 100), cell_at(100, 0, 200, 50), cell_at(100, 50, 200, 100)})});
    EXPECT_TRUE(has(rows.xml, "<a:tc rowSpan=\"2\">")) << rows.xml;
    EXPECT_TRUE(has(rows.xml, "<a:tc vMerge=\"1\">"));
    // The edge at x = 100 comes from the bottom row and the edge at y = 50 from the right column.
    // They split the first cell's area into four slots, which makes it a 2 × 2 span.
    const Written square = written({grid_of({cell_at(0, 0, 200, 100), cell_at(200, 0, 300, 50), cell_at(200, 50, 300, 100),
                                             cell_at(0, 100, 100, 150), cell_at(100, 100, 300, 150)})});
    EXPECT_TRUE(has(square.xml, "<a:tc gridSpan=\"2\" rowSpan=\"2\">")) << square.xml;
    EXPECT_TRUE(has(square.xml, "<a:tc hMerge=\"1\" vMerge=\"1\">")) << "the slot below-right of a 2 × 2 span";

    // Fragments without cells take no shape id and write nothing.
    const Written none = written({TableFrag{}, TableFrag{}});
    EXPECT_EQ(none.xml, "");
    EXPECT_EQ(none.next_id, 2U);
}

// Strokes arrive as loose segments and must be assigned to cell sides. The side tested is the left
// one, x = 0 with y from 0 to 50, so a length of 25 is exactly half and not enough, while 30 is 60
// percent and counts.
TEST(PptxTables, BordersNeedMoreThanHalfASide) {
    struct Case {
        std::string_view name;
        StrokeSeg stroke;
        std::string_view left;
    };
    // Long enough to count as a border, so the case tests the dash alone. A table border gets the
    // preset dash, not the custom dash list a shape's outline has.
    StrokeSeg dashed = stroke_of(0, 0, 0, 30);
    dashed.kind = velmora_doc::item::StrokeType::dashed({3, 2});
    const Case cases[] = {
        {"half", stroke_of(0, 0, 0, 25), "<a:lnL w=\"0\"><a:noFill/></a:lnL>"},
        {"60 percent, ends either way", stroke_of(0.5, 30, 0.5, 0), "<a:lnL w=\"12700\" cap=\"flat\" cmpd=\"sng\"><a:solidFill>"
                                                                    "<a:srgbClr val=\"FF0000\"/></a:solidFill><a:prstDash val=\"solid\"/></a:lnL>"},
        {"dashed", dashed, "<a:prstDash val=\"dash\"/></a:lnL>"},
        {"weight 0", stroke_of(0, 0, 0, 50, 0), "<a:lnL w=\"0\"><a:noFill/></a:lnL>"},
        {"2000 points", stroke_of(0, 0, 0, 50, 2000), "<a:lnL w=\"20116800\" cap=\"flat\""},
        {"too far off the side", stroke_of(0.8, 0, 0.8, 50), "<a:lnL w=\"0\"><a:noFill/></a:lnL>"},
    };
    // Besides the left side, each case checks that the right and top sides stay empty, so a stroke
    // is not given to a neighbouring side.
    for (const Case& c : cases) {
        TableFrag frag = grid_of({cell_at(0, 0, 100, 50)});
        frag.strokes.push_back(c.stroke);
        const Written w = written({frag});
        EXPECT_TRUE(has(w.xml, c.left)) << c.name << "\n" << w.xml;
        EXPECT_TRUE(has(w.xml, "<a:lnR w=\"0\"><a:noFill/></a:lnR><a:lnT w=\"0\"><a:noFill/></a:lnT>")) << c.name;
    }
    // A fill that resolves, and one that does not.
    std::vector<PlacedCell> fills = {cell_at(0, 0, 100, 50), cell_at(100, 0, 200, 50)};
    fills[0].fill = "Red";
    // A fill name that no swatch answers to ends as no fill and does not make the export fail.
    fills[1].fill = "Nowhere";
    TableFrag filled = grid_of(fills);
    const Written w = written({filled});
    // The fill comes after the four borders, as the schema fixes the order of the elements within
    // tcPr.
    EXPECT_TRUE(has(w.xml, "</a:lnB><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:tcPr>")) << w.xml;
    EXPECT_TRUE(has(w.xml, "</a:lnB><a:noFill/></a:tcPr>"));
}

// The same fragment goes through two transforms, because a rotation is dropped with a warning but
// a skew drops the table.
TEST(PptxTables, TurnedSkewedAndGraphicCells) {
    PlacedCell graphic = cell_at(0, 0, 100, 50);
    graphic.graphic = velmora_doc::item::Graphic{};
    TableFrag frag = grid_of({graphic});
    const Written turned = written({frag}, Affine::rotate(30.0 * std::numbers::pi / 180.0));
    EXPECT_EQ(turned.warnings, (std::vector<std::string>{"tables in rotated or flipped frames are exported upright",
                                                         "graphic cells are exported empty"}));
    // The offset follows directly on the opening tag, so the xfrm carries no rot or flip
    // attribute.
    EXPECT_TRUE(has(turned.xml, "<p:xfrm><a:off ")) << "no rotation on a table";
    const Written skewed = written({frag}, Affine::from_coeffs(1, 0, 0.5, 1, 0, 0));
    // A skewed table leaves no trace here: no XML, no id taken, and not even the warning about the
    // graphic cell, which shows that the writer turns back before it looks at the cells.
    EXPECT_EQ(skewed.xml, "");
    EXPECT_TRUE(skewed.warnings.empty());
    EXPECT_EQ(skewed.next_id, 2U);
}

// ASSERT_TRUE returns from this helper alone. After a failed command the test is marked as failed,
// but the calling test goes on to its next step.
void run(velmora_engine::Session& session, std::string_view command, std::string_view params) {
    const auto done = session.execute(command, params_of(params));
    ASSERT_TRUE(done) << command << ": " << error_of(done);
}

// Exports through the same command a user's export goes through, checks the package and returns
// the first slide's shapes. It has a return value, so it can't use ASSERT and instead gives back
// an empty string on failure. The warnings are filled in on success alone.
std::string deck(velmora_engine::Session& session, std::string_view params, std::string* warnings = nullptr) {
    const auto answer = session.execute("file.exportPptx", params_of(params));
    EXPECT_TRUE(answer) << error_of(answer);
    if (!answer) return {};
    if (warnings != nullptr) *warnings = warnings_of(*answer);
    const std::vector<std::uint8_t> bytes = decoded(*answer);
    EXPECT_EQ(judged("check", bytes), "") << params;
    return shapes_of(bytes);
}

// Builds the table and note through session commands, so selection and cursor matter: each command
// acts where the one before it left off, and the order of the steps can't be changed freely.
TEST(PptxTables, TablesAndFootnotesMadeByCommands) {
    velmora_doc::Document doc = single_pages(1);
    // The story's id must be taken before the document is moved into the session. The first
    // paragraph has 17 characters, so anchor 17 below is its end, just before the line break.
    const auto story = text_frame(doc, {50, 50, 400, 600}, "Before the table.\nAfter the table.");
    velmora_engine::Session session = session_with(std::move(doc));
    run(session, "text.select", fmt::format(R"({{"story": {}, "anchor": 17}})", story));
    run(session, "table.insert", R"({"rows": 2, "cols": 2})");
    // After the insertion the cursor is in the first cell, and a tab moves it on to the next one,
    // so a, b, c and d fill the table row by row.
    for (const std::string_view t : {"a", "\t", "b", "\t", "c", "\t", "d"}) {
        // A bare tab is not allowed inside a JSON string, so it is passed as the escape for one.
        run(session, "text.insert", fmt::format(R"({{"text": "{}"}})", t == "\t" ? "\\t" : t));
    }
    // Joins the cells of the second row, those with c and d, which gives the gridSpan and hMerge
    // pair expected below.
    run(session, "table.merge", R"({"row": 1, "cols": [0, 1]})");
    // Position 6 is right behind the word Before. The note's mark then stands in the middle of the
    // sentence, which is why the first piece looked for further down is Before and not the whole
    // sentence.
    run(session, "text.select", fmt::format(R"({{"story": {}, "anchor": 6}})", story));
    run(session, "footnote.insert", R"({"text": "A note below."})");

    const std::string kept = deck(session, R"({"lineBreaks": "keep"})");
    EXPECT_EQ(count_of(kept, "<p:graphicFrame>"), 1U) << kept;
    EXPECT_EQ(count_of(kept, "<a:gridCol "), 2U);
    EXPECT_EQ(count_of(kept, "<a:tr "), 2U);
    EXPECT_TRUE(has(kept, "<a:tc gridSpan=\"2\">") && has(kept, "<a:tc hMerge=\"1\">")) << kept;
    EXPECT_GE(count_of(kept, "name=\"Text "), 2U) << "the table's line splits the text";
    EXPECT_GE(count_of(kept, "name=\"Footnote "), 1U);
    const std::string all = texts_of(kept);
    // Number and text may be joined directly or by a space or tab; the test accepts all three.
    EXPECT_TRUE(has(all, "1A note below.") || has(all, "1 A note below.") || has(all, "1\tA note below."))
        << "the note's number stands before its text: " << all;
    for (const std::string_view piece : {"Before", "After the table.", "a", "b", "c", "A note below."}) {
        EXPECT_TRUE(has(all, piece)) << piece << " in " << all;
    }

    const std::string reflowed = deck(session, R"({"lineBreaks": "reflow"})");
    EXPECT_EQ(count_of(reflowed, "<p:graphicFrame>"), 0U) << "a reflowed body holds only the text";
    EXPECT_TRUE(has(texts_of(reflowed), "After the table."));
}

}  // namespace

namespace {

// Each word LibreOffice draws on the first slide, with its top and bottom.
std::map<std::string, std::pair<double, double>> table_words(std::span<const std::uint8_t> bytes) {
    // Reads one word with its top and bottom per line. A repeated word keeps its first position,
    // since emplace doesn't overwrite, so words looked up should be unique on the slide.
    std::map<std::string, std::pair<double, double>> out;
    const std::string read = judged("words", bytes);
    std::istringstream lines(read);
    std::string word;
    double top = 0;
    double bottom = 0;
    while (lines >> word >> top >> bottom) out.emplace(word, std::pair{top, bottom});
    return out;
}

// The text after a table starts below the table as PowerPoint draws it:
// the cells' text fits their rows, so no row grows over the next line.
TEST(PptxTables, TextAfterATableStaysBelowItsLastRow) {
    velmora_doc::Document doc = single_pages(1);
    const auto story = text_frame(doc, {50, 50, 400, 600}, "Before the table.\nAfterwards.");
    velmora_engine::Session session = session_with(std::move(doc));
    run(session, "text.select", fmt::format(R"({{"story": {}, "anchor": 17}})", story));
    run(session, "table.insert", R"({"rows": 4, "cols": 2})");
    // A tab goes before each cell except the first, and none after Cell7, so the cursor stays in
    // the last cell. The numbered words are all different and can be looked up one by one.
    for (int cell = 0; cell < 8; ++cell) {
        if (cell > 0) run(session, "text.insert", R"({"text": "\t"})");
        run(session, "text.insert", fmt::format(R"({{"text": "Cell{}"}})", cell));
    }
    const auto answer = session.execute("file.exportPptx", params_of(R"({"lineBreaks": "keep"})"));
    ASSERT_TRUE(answer) << error_of(answer);
    const auto words = table_words(decoded(*answer));
    // The words come from outside programs; no words at all means they could not be run, which is
    // skipped and not counted as a failure.
    if (words.empty()) GTEST_SKIP() << "LibreOffice Impress or pdftotext is not installed";
    ASSERT_TRUE(words.contains("Cell7") && words.contains("Afterwards.")) << judged("words", decoded(*answer));
    // A word's box runs from its font's ascent to its descent: the line below may reach into
    // the descent part of the box above, no further.
    const auto [cell_top, cell_bottom] = words.at("Cell7");
    // Positions grow downwards. The next line may reach into the lowest 30 percent of the box
    // above: with Cell7 from 100 to 110 it may start at 107 or lower.
    EXPECT_GE(words.at("Afterwards.").first, cell_bottom - 0.3 * (cell_bottom - cell_top))
        << judged("words", decoded(*answer));

}

}  // namespace

namespace {

// A table inside a cell is a table of its own over that cell; a footnote in
// a cell keeps its text.
TEST(PptxTables, NestedTablesAndCellNotesKeepTheirText) {
    // The document is put together by hand here, not by commands, so markers in the text,
    // paragraph records and table or note entries have to be matched up by the test itself.
    velmora_doc::Document doc = single_pages(1);
    // The second paragraph consists of the marker character alone; it is the place where the table
    // goes.
    const auto story = text_frame(doc, {50, 50, 500, 600}, "Before.\n\xee\x80\x89\nAfter.");
    velmora_doc::story::Story noted = table_text("Noted\xee\x80\x8a");
    velmora_doc::notes::Footnote note;
    note.id = 1;
    note.text = table_text("A note in a cell.");
    // Entry 0 belongs to the first note mark in the cell's text, the character that ends Noted.
    noted.notes.set(0, base::Shared<velmora_doc::notes::Footnote>(note));
    // This cell's text is nothing but a table marker. The number 7 has to agree in three places:
    // the key in the cell's table map, the table itself and the paragraph that points to it.
    velmora_doc::story::Story holder = table_text("\xee\x80\x89");
    holder.tables.insert_or_assign(
        7, base::Shared<velmora_doc::table::Table>(table_holding(7, 1, 2, {table_text("Inner1"), table_text("Inner2")})));
    holder.paras.update(0, [](auto& e) { e.make_mut().table = 7; });
    // Refers into the document, so the changes through it must be finished before the document is
    // moved into the session.
    velmora_doc::story::Story& s = *doc.story_mut(story);
    s.tables.insert_or_assign(
        1, base::Shared<velmora_doc::table::Table>(table_holding(1, 2, 2, {noted, holder, table_text("Plain"), table_text("")})));
    // Index 1 is the marker paragraph, between Before and After.
    s.paras.update(1, [](auto& e) { e.make_mut().table = 1; });
    velmora_engine::Session session = session_with(std::move(doc));
    std::string warnings;
    const std::string kept = deck(session, R"({"lineBreaks": "keep"})", &warnings);
    // One frame for the outer table and one for the table within its cell.
    EXPECT_EQ(count_of(kept, "<p:graphicFrame>"), 2U) << kept;
    const std::string all = texts_of(kept);
    for (const std::string_view piece : {"Noted", "A note in a cell.", "Inner1", "Inner2", "Plain", "After."}) {
        EXPECT_TRUE(has(all, piece)) << piece << " in " << all;
    }
    // An empty JSON list: neither the nested table nor the note in a cell is reported as left out
    // or approximated.
    EXPECT_EQ(warnings, "[]");
}

}  // namespace
