// Tables of imported stories: grid, rows and columns, styles, cells, strokes,
// alternating fills, anchoring in the text, and the bound on nesting.
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "format/format.hpp"
#include "idml/import/importer.hpp"
#include "idml/import/package.hpp"
#include "idml/tests/helpers.hpp"

namespace {

namespace import = velmora_idml::import;
namespace mtable = velmora_doc::table;
using velmora_idml::xml::El;

// A parse failure is recorded without stopping the test, and an empty El comes back so that the
// caller never moves out of an absent result.
El table_el(std::string_view text) {
    auto root = velmora_idml::xml::parse(text);
    EXPECT_TRUE(root) << (root ? "" : root.error());
    return root ? std::move(*root) : El();
}

// The table an importer with default styles reads from `xml`.
mtable::Table table_read(std::string_view xml) {
    import::Importer im = import::Importer::make(nullptr);
    // A failed read is recorded and replaced by an empty table. The size checks that some callers
    // make with ASSERT_EQ then end the test before they index into rows or cells.
    auto read = im.table(table_el(xml));
    EXPECT_TRUE(read);
    return read ? std::move(*read) : mtable::Table{};
}

// The rows are named by their index, so n = 2 gives `<Row Name="0"/><Row Name="1"/>`. They carry
// no height, which leaves each reader default visible to the tests.
std::string table_rows(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "<Row Name=\"" + std::to_string(i) + "\"/>";
    return out;
}

TEST(IdmlTable, GridRowsAndColumns) {
    const mtable::Table plain = table_read("<Table>" + table_rows(2) + "<Column/><Column/><Column/></Table>");
    ASSERT_EQ(plain.rows.size(), 2u);
    ASSERT_EQ(plain.columns.size(), 3u);
    // The table has no Cell elements, yet 2 rows × 3 columns give 6 cells: the grid is filled from
    // the row and column counts alone.
    ASSERT_EQ(plain.cells.size(), 6u);
    for (const mtable::Row& row : plain.rows) {
        EXPECT_EQ(row.height, 3.0);
        EXPECT_EQ(row.mode, mtable::RowHeightMode::AtLeast);
        EXPECT_EQ(row.kind, mtable::RowKind::Body);
    }
    for (const mtable::Column& column : plain.columns) EXPECT_EQ(column.width, 72.0);
    EXPECT_EQ(plain.cells[0].insets, (std::array<double, 4>{4, 4, 4, 4}));
    EXPECT_EQ(plain.style, "");
    EXPECT_TRUE(plain.options.repeat_header);

    const mtable::Table sized = table_read(
        "<Table HeaderBehavior=\"RepeatOnce\"><Row SingleRowHeight=\"20\"/><Row AutoGrow=\"false\" "
        "SingleRowHeight=\"20\"/><Row AutoGrow=\"false\"/><Column SingleColumnWidth=\"1\"/></Table>");
    // The first row gives a SingleRowHeight of 20 but no AutoGrow, and it keeps the smallest
    // height, 3. The 20 counts only for the second row, where AutoGrow is false and the height
    // becomes exact.
    EXPECT_EQ(sized.rows[0].height, 3.0);
    EXPECT_EQ(sized.rows[1].mode, mtable::RowHeightMode::Exactly);
    EXPECT_EQ(sized.rows[1].height, 20.0);
    // A row of exact height that gives no SingleRowHeight gets 12, not the 3 of a growing row.
    EXPECT_EQ(sized.rows[2].height, 12.0);
    // A width of 1 is raised to the smallest column width, 3.
    EXPECT_EQ(sized.columns[0].width, 3.0);
    // RepeatOnce switches the repeated header off; the plain table above, without the attribute,
    // has it on.
    EXPECT_FALSE(sized.options.repeat_header);

    using K = mtable::RowKind;
    // Each case is read with five rows. Two header rows and one footer row leave two for the body.
    // Three and two use up all five, and with no body row left both counts are ignored, so every
    // row is Body. A count of 1.9 is cut to 1, not rounded to 2.
    const struct {
        const char* counts;
        std::array<K, 5> kinds;
    } cases[] = {
        {"HeaderRowCount=\"2\" FooterRowCount=\"1\"", {K::Header, K::Header, K::Body, K::Body, K::Footer}},
        {"HeaderRowCount=\"3\" FooterRowCount=\"2\"", {K::Body, K::Body, K::Body, K::Body, K::Body}},
        {"HeaderRowCount=\"1.9\"", {K::Header, K::Body, K::Body, K::Body, K::Body}},
    };
    for (const auto& c : cases) {
        const mtable::Table t = table_read(std::string("<Table ") + c.counts + ">" + table_rows(5) + "<Column/></Table>");
        for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(t.rows[r].kind, c.kinds[r]) << c.counts << " row " << r;
    }
    // A table with neither rows nor columns still becomes a grid of one by one, so later code can
    // count on at least one cell.
    const mtable::Table empty = table_read("<Table/>");
    EXPECT_EQ(empty.rows.size(), 1u);
    EXPECT_EQ(empty.columns.size(), 1u);
}

TEST(IdmlTable, CellsSpansStrokesAndFills) {
    // A cell's Name is column first, then row, while t.cells runs row by row. In this grid of
    // three columns `0:1` is therefore cells[1 * 3 + 0], index 3, and `+2:1` is index 5; a leading
    // plus is accepted.
    const mtable::Table t = table_read(
        "<Table TopBorderStrokeWeight=\"-1\" StartRowFillCount=\"1\">" + table_rows(3) +
        "<Column/><Column/><Column/>"
        "<Cell Name=\"0:0\" ColumnSpan=\"5\"><Content>wide</Content></Cell>"
        "<Cell Name=\"0:1\" FillColor=\"Color/Black\" FillTint=\"150\" TopInset=\"-2\" "
        "VerticalJustification=\"CenterAlign \" TopEdgeStrokePriority=\"3\" BottomEdgeStrokePriority=\"-3\" "
        "RightEdgeStrokePriority=\"x\" LeftEdgeStrokeWeight=\"2\"/>"
        "<Cell Name=\"+2:1\" VerticalJustification=\"BottomAlign\"/>"
        "<Cell Name=\"-1:0\" FillColor=\"Color/Black\"/><Cell Name=\"1\" FillColor=\"Color/Black\"/>"
        "<Cell Name=\" 1:0\" FillColor=\"Color/Black\"/><Cell Name=\"0:0:1\" FillColor=\"Color/Black\"/>"
        "<Cell Name=\"1:2\" FillColor=\"Color/Black\"/><Cell Name=\"2:2\" FillColor=\"Color/Black\"/>"
        "</Table>");
    ASSERT_EQ(t.cells.size(), 9u);
    // The span of 5 starts in column 0 of three columns, so it is cut to the 3 that exist.
    EXPECT_EQ(t.cells[0].col_span, 3u);
    EXPECT_EQ(t.cells[0].text.text.str(), "wide");

    const mtable::Cell& c = t.cells[3];
    EXPECT_EQ(c.fill, "[Black]");
    // A tint of 150 percent is held at the full 1.0, and the inset of -2 below is raised to 0.
    EXPECT_EQ(c.fill_tint, 1.0f);
    EXPECT_EQ(c.insets[0], 0.0);
    // The value in the file ends in a space, so it matches no known alignment and the cell falls
    // back to Top. Values of this kind are compared exactly, without trimming.
    EXPECT_EQ(c.vj, velmora_doc::item::VerticalJustification::Top);
    // The four sides are ordered top, left, bottom, right. The right priority `x` is not a number
    // and reads as 0, as does the left one, which is not given.
    EXPECT_EQ(c.stroke_priorities, (std::array<std::int32_t, 4>{3, 0, -3, 0}));
    // Only a priority above zero marks a side as overriding the table's border: top has 3 and is
    // marked, while bottom keeps its -3 but is not.
    EXPECT_EQ(c.border_overrides, (mtable::SideFlags{true, false, false, false}));
    // A side counts as defined when the cell gives a stroke attribute for it, here the left
    // weight. A priority alone does not do this, so top and bottom stay undefined.
    EXPECT_EQ(c.stroke_defined, (mtable::SideFlags{false, true, false, false}));
    EXPECT_EQ(c.strokes[1].weight, 2.0);
    // The top side has no weight of its own and shows the default of 1, next to the 2 given for
    // the left.
    EXPECT_EQ(c.strokes[0].weight, 1.0);
    EXPECT_EQ(t.cells[5].vj, velmora_doc::item::VerticalJustification::Bottom);
    // Badly named cells are skipped; the last two are in range.
    EXPECT_EQ(t.cells[1].fill, "[None]");
    // `1:2` is column 1 of row 2, so index 2 * 3 + 1 = 7, and `2:2` is the last cell, 8.
    EXPECT_EQ(t.cells[7].fill, "[Black]");
    EXPECT_EQ(t.cells[8].fill, "[Black]");

    // The negative weight of the top border is raised to 0, both in the common border and in the
    // top side's own entry; the left side keeps a weight of 1.
    EXPECT_EQ(t.options.border.weight, 0.0);
    ASSERT_TRUE(t.options.borders[0]);
    EXPECT_EQ(t.options.borders[0]->weight, 0.0);
    EXPECT_EQ(t.options.borders[1]->weight, 1.0);
    // StartRowFillCount alone is enough to switch alternating rows on. Everything else comes from
    // defaults: black at a tint of 0.2 for the first group, then one row without fill.
    ASSERT_TRUE(t.options.alt_rows);
    EXPECT_EQ(t.options.alt_rows->first, 1u);
    EXPECT_EQ(t.options.alt_rows->first_color, "[Black]");
    EXPECT_FLOAT_EQ(t.options.alt_rows->first_tint, 0.2f);
    EXPECT_EQ(t.options.alt_rows->next, 1u);
    EXPECT_EQ(t.options.alt_rows->next_color, "[None]");
    EXPECT_EQ(t.options.alt_rows->next_tint, 1.0f);
    // Rows and columns alternate independently, and no column count was given.
    EXPECT_FALSE(t.options.alt_cols);
}

TEST(IdmlTable, PatternReaders) {
    import::Importer im = import::Importer::make(nullptr);
    // The attribute readers are called directly on one element here, without reading a whole
    // table, so each odd value can be checked by itself.
    const El el = table_el(
        "<Table StartRowFillTint=\"40\" EndRowFillTint=\"-1\" StartRowFillCount=\"2.7\" EndRowFillCount=\"-3\" "
        "SkipFirstAlternatingFillRows=\"1e12\" EndColumnStrokeType=\"StrokeStyle/$ID/Solid\" "
        "EndColumnLineStyle=\"StrokeStyle/$ID/Dashed\" EndRowStrokeType=\"StrokeStyle/$ID/Dashed\" "
        "TopBorderStrokeWeight=\"abc\"/>");
    const auto fills = im.alt_fill_attrs(el, "Row");
    EXPECT_FLOAT_EQ(*fills.first_tint, 0.4f);
    // A tint of -1 means full strength and is not held at 0, unlike a count of -3, which becomes
    // 0.
    EXPECT_EQ(fills.next_tint, 1.0f);
    // Counts lose their fraction, so 2.7 gives 2.
    EXPECT_EQ(fills.first, 2u);
    EXPECT_EQ(fills.next, 0u);
    // 1e12 does not fit in 32 bits and stops at the largest value, 4294967295, instead of wrapping
    // round.
    EXPECT_EQ(fills.skip_first, 4294967295u);
    // A weight that is not a number is left absent and does not become 0, so it cannot override a
    // value from elsewhere.
    EXPECT_FALSE(im.cell_stroke_attrs(el, "TopBorder").weight);
    // The element gives both EndColumnStrokeType (Solid) and EndColumnLineStyle (Dashed) for the
    // columns, and the LineStyle one wins. The rows give only the StrokeType one, which is then
    // used.
    EXPECT_EQ(im.alt_stroke_attrs(el, "Column").next_stroke.kind, velmora_idml::names::stroke_type_in("StrokeStyle/$ID/Dashed"));
    EXPECT_EQ(im.alt_stroke_attrs(el, "Row").next_stroke.kind, velmora_idml::names::stroke_type_in("StrokeStyle/$ID/Dashed"));
    // The second argument picks the attributes by name. The element has column strokes but no
    // column fills, so the column fills are empty although the row fills are not.
    EXPECT_TRUE(im.alt_fill_attrs(el, "Column").is_empty());
}

TEST(IdmlTable, StylesOfTablesAndCells) {
    // The colon in the style's name is written `%3a` in its Self and in each reference to it, so
    // references must be decoded before they can match the name.
    const El root = table_el(
        "<Document><RootCellStyleGroup><CellStyle Self=\"CellStyle/Head%3aBold\" Name=\"Head:Bold\" "
        "FillColor=\"Color/Black\"/></RootCellStyleGroup>"
        "<RootTableStyleGroup><TableStyle Self=\"TableStyle/Striped\" Name=\"Striped\" StartRowFillCount=\"0\" "
        "HeaderRegionCellStyle=\"CellStyle/Head%3aBold\" SpaceBefore=\"9\"/>"
        "<TableStyle Self=\"TableStyle/Banded\" Name=\"Banded\" StartRowFillCount=\"2\"/></RootTableStyleGroup>"
        "</Document>");
    import::Importer im = import::Importer::make(nullptr);
    // The styles must be read into the importer before im.table is called below, since the tables
    // find them there by reference. The same importer serves all the tables of this test.
    im.run(root.cloned_elements());
    const auto t = im.table(table_el("<Table AppliedTableStyle=\"TableStyle/Striped\" HeaderRowCount=\"1\">" +
                                     table_rows(2) + "<Column/><Cell Name=\"0:1\" "
                                     "AppliedCellStyle=\"CellStyle/Head%3aBold\"/></Table>"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->style, "Striped");
    EXPECT_EQ(t->options.space_before, 9.0);
    EXPECT_EQ(t->cells[0].fill, "[Black]");  // from the header region
    // The style of the header region lends the cell its fill but is not recorded as the cell's own
    // style. Only an AppliedCellStyle does that, as in the next cell.
    EXPECT_EQ(t->cells[0].style, "");
    // `%3a` is decoded to a colon, and the colon then becomes a slash, so `Head%3aBold` gives
    // `Head/Bold`.
    EXPECT_EQ(t->cells[1].style, "Head/Bold");
    // No style of this name was read: the result comes from the text of the reference alone.
    EXPECT_EQ(im.cell_style_ref("CellStyle/Other%3aOne"), "Other/One");

    const auto banded = im.table(table_el("<Table AppliedTableStyle=\"TableStyle/Banded\" StartRowFillCount=\"0\">" +
                                          table_rows(2) + "<Column/></Table>"));
    // The style asks for alternating groups of 2, but the table's own count of 0 takes precedence
    // and switches them off. A given 0 is thus different from an absent count.
    EXPECT_FALSE(banded->options.alt_rows);
    const auto missing = im.table(table_el("<Table AppliedTableStyle=\"TableStyle/Grid\"/>"));
    // A table keeps the name of a style that was never read, and the read still succeeds.
    EXPECT_EQ(missing->style, "Grid");
}

// A story element whose text holds `before`, a table of rows × columns,
// `after`; the cell 0:0 holds `inner`.
std::string table_story(std::string_view before, std::string_view inner, std::string_view after) {
    // The grid is fixed at two rows and three columns. Since `inner` is story content, the output
    // of one call can be passed as `inner` to the next, which is how the tests below nest tables.
    return "<ParagraphStyleRange><CharacterStyleRange><Content>" + std::string(before) +
           "</Content><Table><Row/><Row/><Column/><Column/><Column/><Cell Name=\"0:0\">" + std::string(inner) +
           "</Cell></Table><Content>" + std::string(after) + "</Content></CharacterStyleRange></ParagraphStyleRange>";
}

TEST(IdmlTable, TablesStandAloneInTheirParagraphs) {
    import::Importer im = import::Importer::make(nullptr);
    im.story_depth = 0;
    const auto s = im.story_with_para(1, table_el("<Story>" + table_story("ab", "", "cd") + "</Story>"),
                                      velmora_doc::story::ParaFormat{});
    // The three bytes are U+E009, a private-use character that stands for the table in the text.
    // Line breaks are put round it, so `ab`, the table and `cd` become three paragraphs although
    // the source has only one.
    EXPECT_EQ(s.text.str(), "ab\n\xEE\x80\x89\ncd");
    ASSERT_EQ(s.paras.size(), 3u);
    ASSERT_TRUE(s.paras[1]->table);
    EXPECT_FALSE(s.paras[0]->table);
    // The paragraph holds only a key; the table itself lies in the story's `tables`, and the key
    // must be found there.
    EXPECT_TRUE(s.tables.find(*s.paras[1]->table));
    EXPECT_TRUE(s.check());

    const auto first = im.story_with_para(2, table_el("<Story>" + table_story("", "", "") + "</Story>"),
                                          velmora_doc::story::ParaFormat{});
    // With no text before or after, no line breaks are added, so the table leaves no empty
    // paragraphs round it.
    EXPECT_EQ(first.text.str(), "\xEE\x80\x89");
    EXPECT_TRUE(first.check());
}

// Tables nested 20 deep: the document's story and the cells of 15 tables
// make 16 levels; deeper tables are dropped, and the document saves and
// reads back.
TEST(IdmlTable, NestingStopsWhereFilesStop) {
    std::string inner = "<Content>core</Content>";
    // The nest is built from the inside out: each pass wraps what exists in one more table, so
    // `core` ends up in the innermost cell.
    for (int i = 0; i < 20; ++i) inner = table_story("x", inner, "");
    const std::string story = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<idPkg:Story xmlns:idPkg=\"" +
                              std::string(velmora_idml_test::kPackaging) +
                              "\" DOMVersion=\"8.0\"><Story Self=\"st\">" + inner + "</Story></idPkg:Story>";
    velmora_idml_test::Parts parts = velmora_idml_test::minimal_parts();
    // The designmap takes the place of the second entry of minimal_parts, so the order of that
    // list matters here. The new one also names the story part, which is added next.
    parts[1].second = velmora_idml_test::designmap({"Spreads/Spread_s1.xml"}, "<idPkg:Story src=\"Stories/st.xml\"/>");
    parts.emplace_back("Stories/st.xml", story);
    const auto bytes = velmora_idml_test::zip_of(parts);
    auto result = import::import_idml_report(bytes, nullptr);
    ASSERT_TRUE(result) << result.error().text();
    const velmora_doc::Document& doc = result->document;
    // The texts of cells are not entries of doc.stories, so 20 nested tables still leave a single
    // story.
    ASSERT_EQ(doc.stories.size(), 1u);
    EXPECT_EQ(velmora_doc::story::nesting_depth(*doc.stories.begin()->value), velmora_doc::story::kMaxNesting);
    EXPECT_TRUE(doc.check());
    const auto saved = velmora_format::save(doc);
    ASSERT_TRUE(saved) << saved.error().text();
    const auto reopened = velmora_format::load(*saved);
    ASSERT_TRUE(reopened) << reopened.error().text();
    // The depth must be the same after saving and loading: a tree exactly at the limit has to be
    // accepted by the reader as well.
    EXPECT_EQ(velmora_doc::story::nesting_depth(*reopened->stories.begin()->value), velmora_doc::story::kMaxNesting);
}

// Damaged styles, items, tables and long-document records never end the
// program: every import gives a checked document that saves, or an error.
TEST(IdmlTable, DamagedContentGivesSavableDocumentsOrErrors) {
    using velmora_idml_test::designmap;
    // Even before any damage these resources hold loops: the object style is based on itself, and
    // the index topic refers to itself. The import has to come to an end on both.
    const std::string resources =
        "<CompositeFont Self=\"cf\" Name=\"CF\"><CompositeFontEntry Name=\"K\" RelativeSize=\"120\" "
        "HorizontalScale=\"90\"/></CompositeFont><MojikumiTable Self=\"m\" Name=\"M\"><Properties>"
        "<OverrideMojikumiAkiList><OverrideMojikumiAkiType TargetMojikumiClass=\"3\" Desired=\"50\"/>"
        "</OverrideMojikumiAkiList></Properties></MojikumiTable>"
        "<Color Self=\"Color/o\" Name=\"O\" Space=\"RGB\" ColorValue=\"255 128 0\"/>"
        "<RootCellStyleGroup><CellStyle Self=\"CellStyle/C\" Name=\"C\" FillColor=\"Color/o\" TopInset=\"3\" "
        "TopEdgeStrokeWeight=\"2\"/></RootCellStyleGroup><RootTableStyleGroup><TableStyle Self=\"TableStyle/T\" "
        "Name=\"T\" BodyRegionCellStyle=\"CellStyle/C\" StartRowFillCount=\"1\" StartColumnStrokeCount=\"2\"/>"
        "</RootTableStyleGroup><RootObjectStyleGroup><ObjectStyle Self=\"ObjectStyle/O\" Name=\"O\" "
        "StrokeColor=\"Color/o\" EnableTextFrameGeneralOptions=\"true\"><TextFramePreference "
        "TextColumnCount=\"2\"/><Properties><BasedOn>ObjectStyle/O</BasedOn></Properties></ObjectStyle>"
        "</RootObjectStyleGroup><FootnoteOption StartAt=\"3\" RuleTint=\"40\"/>"
        "<TOCStyle Self=\"toc\" Title=\"Contents\"><TOCStyleEntry Name=\"H\" Level=\"2\"/></TOCStyle>"
        "<Index><Topic Self=\"t1\" Name=\"A\"><CrossReference ReferencedTopic=\"t1\"/></Topic></Index>";
    // The story joins a table within a table to one whose first cell spans two rows, although only
    // one row is a header, so the span crosses from the header into the body.
    const std::string story =
        "<idPkg:Story xmlns:idPkg=\"" + std::string(velmora_idml_test::kPackaging) +
        "\"><Story Self=\"st\" AppliedTOCStyle=\"toc\">" +
        table_story("ab", table_story("in", "<Content>x</Content>", ""), "cd") +
        "<ParagraphStyleRange><CharacterStyleRange><Table AppliedTableStyle=\"TableStyle/T\" HeaderRowCount=\"1\">"
        "<Row/><Row/><Row/><Column/><Column/><Cell Name=\"0:0\" RowSpan=\"2\" ColumnSpan=\"2\" "
        "AppliedCellStyle=\"CellStyle/C\"><Content>m</Content></Cell><Cell Name=\"1:2\" FillTint=\"30\"/></Table>"
        "<Footnote><Content>n</Content></Footnote></CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>";
    const velmora_idml_test::Parts sound = {
        {"designmap.xml", designmap({"Spreads/Spread_s1.xml"}, resources + "<idPkg:Story src=\"Stories/st.xml\"/>")},
        {"Spreads/Spread_s1.xml",
         velmora_idml_test::spread_part(
             "<Page Self=\"p1\" GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\"/>"
             "<Rectangle Self=\"r\" FillColor=\"Color/o\" StrokeWeight=\"4\" CornerOption=\"RoundedCorner\" "
             "AppliedObjectStyle=\"ObjectStyle/O\"><TransparencySetting><DropShadowSetting Mode=\"Drop\"/>"
             "</TransparencySetting><TextWrapPreference TextWrapMode=\"Contour\"/></Rectangle>"
             "<TextFrame Self=\"f\" ParentStory=\"st\" AppliedObjectStyle=\"ObjectStyle/O\"/>")},
        {"Stories/st.xml", story},
    };
    // The parts are zipped after the damage is done, so the archive itself is always well formed
    // and the damage reaches the readers of the parts.
    const auto import_parts = [](const velmora_idml_test::Parts& parts) {
        const auto bytes = velmora_idml_test::zip_of(parts);
        return import::import_idml_report(bytes, nullptr);
    };
    {
        // The undamaged parts must import first. Otherwise the rounds below could end in errors
        // for a reason that has nothing to do with the damage.
        auto result = import_parts(sound);
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_TRUE(result->document.check());
        EXPECT_TRUE(result->document.toc);
    }
    // The array is a list of single characters, so its sizeof is exactly their number, 13, with
    // the NUL at the end as one of the choices.
    const char replacements[] = {'<', '>', '"', '/', '-', '9', 'e', '.', ' ', '&', 'N', ':', '\0'};
    // The seed is fixed, so every run does the same damage and a round number in a failure can be
    // reproduced.
    std::uint64_t seed = 11;
    auto next = [&seed] {
        // The unsigned product wraps modulo 2^64, which is well defined. The shift by 33 keeps the
        // upper 31 bits, because the low bits of such a generator repeat after short periods.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(seed >> 33);
    };
    int documents = 0;
    for (int round = 0; round < 200; ++round) {
        velmora_idml_test::Parts damaged = sound;
        std::string& text = damaged[next() % damaged.size()].second;
        // Bytes are overwritten in place, so a part never changes length and the modulus never
        // becomes 0. The right side of the assignment is evaluated first, so the replacement is
        // drawn before the position; changing this changes every round.
        for (int k = 0; k < 3; ++k) text[next() % text.size()] = replacements[next() % sizeof replacements];
        auto result = import_parts(damaged);
        // An error is an accepted outcome; only documents that do come back are checked further.
        if (!result) continue;
        ++documents;
        EXPECT_TRUE(result->document.check()) << round;
        EXPECT_TRUE(velmora_format::save(result->document)) << round;
    }
    // If every round ended in an error, the two checks in the loop would never have run, so at
    // least one damaged package has to import.
    EXPECT_GT(documents, 0);
}

}  // namespace
