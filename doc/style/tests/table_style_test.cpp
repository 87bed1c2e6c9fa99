// Table styles: alternating fills and strokes, resolution along the chain and
// application to tables and their region cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"

namespace velmora_doc::styles {
namespace {

// A table with one header row, two body rows and one footer row of `cols` columns.
table::Table grid_table(std::size_t cols) { return table::Table::create(7, 2, cols, 1, 1, 300).value(); }

// The cell-style names of the grid, "-" for none, rows joined by " | ".
std::string style_grid(const table::Table& t) {
    std::string out;
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
        // Cells are stored row by row, so a multiple of the column count starts a row: with three
        // columns, cell 3 gets the bar. Counting by columns keeps this working for cut-off cell
        // lists and for a table whose rows were cleared.
        if (i > 0) out += i % t.columns.size() == 0 ? " | " : ",";
        out += t.cells[i].style.empty() ? "-" : t.cells[i].style;
    }
    return out;
}

// Cell styles that fill with their own name; "Left" also sets a tint.
std::vector<CellStyle> region_cell_styles() {
    // The tint is set by "Left" alone, so a cell with 0.5 must have had the left column laid on
    // it, whatever its final fill is.
    return {CellStyle{.name = "Body", .fill = "body"}, CellStyle{.name = "Left", .fill = "left", .fill_tint = 0.5f},
            CellStyle{.name = "Right", .fill = "right"}, CellStyle{.name = "Head", .fill = "head"},
            CellStyle{.name = "Foot", .fill = "foot"}};
}

// Names a cell style for each region and leaves the same-as-body flags unset; the cases change one
// thing at a time from here.
TableStyle all_regions() {
    return TableStyle{.name = "Regions",
                      .header = "Head",
                      .body = "Body",
                      .footer = "Foot",
                      .left_column = "Left",
                      .right_column = "Right"};
}

// A table whose options are all away from their defaults.
table::Table dressed_table() {
    table::Table t = grid_table(2);
    t.options.border = table::CellStroke{2.0, "Blue", 0.5f, {}};
    // A side override that differs from the table border in weight, colour and tint, so tests can
    // tell which of the two a new stroke started from.
    t.options.borders[table::kLeft] = table::CellStroke{3.0, "Red", 1.0f, {}};
    t.options.alt_rows = table::AltFills{.first = 2, .first_color = "Grey"};
    t.options.column_strokes = table::AltStrokes{.first = 1, .next = 1};
    t.options.space_before = 9;
    t.cells[1].fill = "Own";
    t.style = "Before";
    return t;
}

// Body cells come first, then the left or right column, then the header or footer row, so a row
// beats a column in the corners. The grids show the last style laid on each cell.
TEST(TableStyles, RegionsLayBodyThenColumnThenRow) {
    const std::vector<CellStyle> cells = region_cell_styles();
    struct Case {
        std::string what;
        TableStyle style;
        std::size_t cols;
        bool rtl;
        std::string grid;
    };
    TableStyle header_as_body = all_regions();
    header_as_body.header_same_as_body = true;
    // A flag set to false must act like one left unset: the footer keeps "Foot".
    header_as_body.footer_same_as_body = false;
    TableStyle left_as_body = all_regions();
    left_as_body.left_column_same_as_body = true;
    TableStyle no_left = all_regions();
    // "[None]" and an unset name differ. In a one-column table both columns fall on the same cell:
    // "[None]" still claims it for the left and leaves "Body", while an unset left lets "Right"
    // in.
    no_left.left_column = "[None]";
    TableStyle unset_left = all_regions();
    unset_left.left_column.reset();
    const std::vector<Case> cases{
        {"plain", all_regions(), 3, false, "Head,Head,Head | Left,Body,Right | Left,Body,Right | Foot,Foot,Foot"},
        {"right to left", all_regions(), 3, true,
         "Head,Head,Head | Right,Body,Left | Right,Body,Left | Foot,Foot,Foot"},
        {"header same as body", header_as_body, 3, false,
         "Body,Body,Body | Left,Body,Right | Left,Body,Right | Foot,Foot,Foot"},
        {"left same as body", left_as_body, 2, false, "Head,Head | Body,Right | Body,Right | Foot,Foot"},
        {"one column", all_regions(), 1, false, "Head | Left | Left | Foot"},
        {"one column, left none", no_left, 1, false, "Head | Body | Body | Foot"},
        {"one column, left unset", unset_left, 1, false, "Head | Right | Right | Foot"},
        {"two columns, left none", no_left, 2, true, "Head,Head | Right,Body | Right,Body | Foot,Foot"},
        {"no cell styles", TableStyle{.name = "T", .body = "[None]"}, 1, false, "- | - | - | -"},
    };
    for (const Case& c : cases) {
        table::Table t = grid_table(c.cols);
        // Must be set before the style is applied, since the direction decides which end of a row
        // gets "Left".
        if (c.rtl) t.options.direction = attrs::TextDirection::RightToLeft;
        c.style.apply_to(t, cells);
        EXPECT_EQ(style_grid(t), c.grid) << c.what;
        EXPECT_EQ(t.style, c.style.name) << c.what;
    }

    // The corners: the row region's attributes win, the column's show through where it alone sets them.
    table::Table t = grid_table(3);
    all_regions().apply_to(t, cells);
    // Cell 0 is first laid with "Left" (fill "left", tint 0.5) and then with "Head", which
    // replaces the fill but has no tint of its own. Cell 1 is in no side column and keeps the
    // default tint of 1.
    EXPECT_EQ(t.cells[0].fill, "head");
    EXPECT_EQ(t.cells[0].fill_tint, 0.5f);
    EXPECT_EQ(t.cells[1].fill_tint, 1.0f);
    // Starts from a fresh table, because attributes laid by the previous style would stay in the
    // cells.
    t = grid_table(3);
    header_as_body.apply_to(t, cells);
    // With the header same as body, the body style is laid again as the row region, over "Left":
    // its fill wins and the column's tint remains.
    EXPECT_EQ(t.cells[0].fill, "body");
    EXPECT_EQ(t.cells[0].fill_tint, 0.5f);
}

TEST(TableStyles, RegionsNamingMissingCellStylesAndShortCellLists) {
    table::Table t = grid_table(3);
    TableStyle style = all_regions();
    // The name of a missing cell style is still written to the cells; there are just no attributes
    // to go with it.
    style.body = "Missing";
    style.apply_to(t, region_cell_styles());
    EXPECT_EQ(style_grid(t), "Head,Head,Head | Left,Missing,Right | Left,Missing,Right | Foot,Foot,Foot");
    EXPECT_EQ(t.cells[4].fill, "[None]");  // the missing style set nothing

    table::Table short_table = grid_table(3);
    // Five of the twelve cells: the header row and two cells of the first body row. Applying has
    // to stop at the end of the cell list, not at rows times columns.
    short_table.cells.resize(5);
    all_regions().apply_to(short_table, region_cell_styles());
    EXPECT_EQ(style_grid(short_table), "Head,Head,Head | Left,Body");

    table::Table empty = grid_table(2);
    // The eight cells remain but no longer belong to any row, so no region reaches them. The table
    // still records the style's name.
    empty.rows.clear();
    all_regions().apply_to(empty, region_cell_styles());
    EXPECT_EQ(style_grid(empty), "-,- | -,- | -,- | -,-");
    EXPECT_EQ(empty.style, "Regions");
}

// Each block starts again from `before`, whose options are already set, so the checks cover what a
// style leaves alone as well as what it changes.
TEST(TableStyles, ApplyingBordersFillsStrokesAndSpaces) {
    const table::Table before = dressed_table();

    table::Table t = before;
    // "[Basic Table]" is recorded as an empty style name, and a style with nothing set changes
    // nothing else.
    TableStyle{.name = "[Basic Table]"}.apply_to(t, {});
    table::Table expected = before;
    expected.style.clear();
    EXPECT_EQ(t, expected);

    t = before;
    const table::CellStroke thick{4.0, "Green", 1.0f, item::StrokeType::Dotted{}};
    // A whole border replaces the table's border and also clears the side overrides, here the red
    // left one.
    TableStyle{.name = "Border", .border = thick}.apply_to(t, {});
    EXPECT_EQ(t.options.border, thick);
    EXPECT_EQ(t.options.borders, (std::array<std::optional<table::CellStroke>, 4>{}));

    t = before;
    TableStyle left_only{.name = "Left"};
    left_only.borders[table::kLeft].weight = 6.0;
    // With the override gone, the left side has to start from the table border: blue at tint 0.5,
    // with the weight alone changed to 6.
    t.options.borders[table::kLeft].reset();
    left_only.apply_to(t, {});
    const table::CellStroke old = before.options.border;
    table::CellStroke heavy = old;
    heavy.weight = 6.0;
    // Setting one side writes out all four, the untouched ones as copies of the table border,
    // which itself stays as it was.
    EXPECT_EQ(t.options.borders, (std::array<std::optional<table::CellStroke>, 4>{old, heavy, old, old}));
    EXPECT_EQ(t.options.border, old);
    // A side with an override of its own starts from that override.
    t = before;
    left_only.apply_to(t, {});
    // Red and full tint come from the side's own override, and the weight goes from 3 to 6.
    EXPECT_EQ(t.options.borders[table::kLeft], (table::CellStroke{6.0, "Red", 1.0f, {}}));

    t = before;
    // Resolving turns the inherited border into four complete sides and leaves `border` itself
    // unset, so applying goes through the sides and not through the whole-border case above.
    const TableStyle resolved =
        resolve_table_style(std::vector<TableStyle>{TableStyle{.name = "Parent", .border = thick},
                                                    TableStyle{.name = "Child", .based_on = "Parent"}},
                            "Child");
    EXPECT_FALSE(resolved.border);
    resolved.apply_to(t, {});
    EXPECT_EQ(t.options.borders, (std::array<std::optional<table::CellStroke>, 4>{thick, thick, thick, thick}));
    // All four sides come out alike here and the table border follows them; with the left side
    // alone changed it kept its old value.
    EXPECT_EQ(t.options.border, thick);

    t = before;
    // A whole record and single fields for the same rows: alt_rows first replaces the table's grey
    // fills, then row_fills sets the next colour in that new record.
    TableStyle fills{
        .name = "Fills", .alt_rows = table::AltFills{.first = 3, .first_color = "Rows"}, .space_after = 2.0};
    fills.row_fills.next_color = "Next";
    fills.column_fills.first_color = "Cols";
    fills.row_strokes.skip_last = 1;
    fills.column_strokes.first_stroke.color = "Striped";
    fills.apply_to(t, {});
    EXPECT_EQ(t.options.alt_rows, (table::AltFills{.first = 3, .first_color = "Rows", .next_color = "Next"}));
    // The table had no column fills, so the one field that is set starts from a default record.
    EXPECT_EQ(t.options.alt_cols, (table::AltFills{.first_color = "Cols"}));
    EXPECT_EQ(t.options.row_strokes, (table::AltStrokes{.skip_last = 1}));
    // Column strokes were present, so they are patched: both counts of 1 stay and the first stroke
    // changes colour alone.
    table::AltStrokes columns = *before.options.column_strokes;
    columns.first_stroke.color = "Striped";
    EXPECT_EQ(t.options.column_strokes, columns);
    // The style leaves this unset, so the table's 9 remains.
    EXPECT_EQ(t.options.space_before, 9.0);
    EXPECT_EQ(t.options.space_after, 2.0);
}

// Fills and strokes differ on a first count of 0: fills are switched off and become empty, while
// strokes are kept as a record holding that 0. In both, attributes with nothing set never create a
// record.
TEST(TableStyles, AlternatingRecordsApply) {
    std::optional<table::AltFills> fills = table::AltFills{.first = 4};
    AltFillsAttrs{.first = 0}.apply_to(fills);
    EXPECT_FALSE(fills);
    AltFillsAttrs{.first = 0}.apply_to(fills);
    EXPECT_FALSE(fills);
    AltFillsAttrs{}.apply_to(fills);
    EXPECT_FALSE(fills);
    // One field is enough to bring the fills back, with defaults for the others; the earlier count
    // of 4 is gone.
    AltFillsAttrs{.first_color = "Sky"}.apply_to(fills);
    EXPECT_EQ(fills, (table::AltFills{1, "Sky", 0.2f, 1, "[None]", 1.0f, 0, 0}));

    std::optional<table::AltStrokes> strokes;
    AltStrokesAttrs{}.apply_to(strokes);
    EXPECT_FALSE(strokes);
    AltStrokesAttrs{.first = 0}.apply_to(strokes);
    EXPECT_EQ(strokes, table::AltStrokes{});  // a count of 0 leaves them on
    // The next stroke is patched field by field, so a weight of 3 keeps the default colour and
    // tint.
    AltStrokesAttrs some{.next = 2, .next_stroke = {.weight = 3.0}, .skip_first = 1};
    some.apply_to(strokes);
    EXPECT_EQ(strokes,
              (table::AltStrokes{0, 2, table::CellStroke{}, table::CellStroke{3.0, "[Black]", 1.0f, {}}, 1, 0}));

    AltStrokesAttrs merged{.first = 1, .first_stroke = {.color = "A", .tint = 0.5f}};
    // The argument wins wherever it has a value, also inside a stroke: "B" replaces "A", the tint
    // of 0.5 stays, and skip_last is added.
    merged.merge(AltStrokesAttrs{.first_stroke = {.color = "B"}, .skip_last = 2});
    EXPECT_EQ(merged, (AltStrokesAttrs{.first = 1, .first_stroke = {.color = "B", .tint = 0.5f}, .skip_last = 2}));
    // What counts is whether a field is set, not its value, so an explicit 0 is not empty.
    EXPECT_FALSE(AltStrokesAttrs{.skip_first = 0}.is_empty());
    EXPECT_TRUE(AltStrokesAttrs{}.is_empty());
}

// Flattening lays the chain from the root down to the named style. The result stands on its own:
// it has no base, and whole borders and whole fill records are spread into their single fields.
TEST(TableStyles, ResolutionFlattensTheChain) {
    std::vector<TableStyle> list{
        TableStyle{.name = "Root",
                   .header_same_as_body = true,
                   .header = "H0",
                   .body = "B0",
                   .borders = {CellStrokeAttrs{.color = "Top"}},
                   .alt_rows = table::AltFills{.first = 5},
                   .space_before = 1.0},
        TableStyle{.name = "Mid",
                   .based_on = "Root",
                   .header_same_as_body = false,
                   .body = "B1",
                   .border = table::CellStroke{2.0, "Mid", 1.0f, {}},
                   .row_fills = {.first_color = "MidRows"},
                   .row_strokes = {.next = 3, .first_stroke = {.weight = 0.5}}},
        TableStyle{.name = "Leaf",
                   .based_on = "Mid",
                   .footer = "F2",
                   .borders = {CellStrokeAttrs{}, CellStrokeAttrs{.weight = 9.0}},
                   .row_strokes = {.first_stroke = {.color = "Leaf"}},
                   .space_after = 3.0},
    };
    const TableStyle leaf = resolve_table_style(list, "Leaf");
    EXPECT_EQ(leaf.name, "Leaf");
    EXPECT_FALSE(leaf.based_on || leaf.border || leaf.alt_rows);
    // Mid's explicit false beats Root's true, which would be lost if false were treated as unset.
    EXPECT_EQ(leaf.header_same_as_body, false);
    EXPECT_EQ(leaf.header, "H0");
    EXPECT_EQ(leaf.body, "B1");
    EXPECT_EQ(leaf.footer, "F2");
    // Mid's whole border becomes a full stroke for all four sides; Leaf then changes the weight of
    // the second side, and its empty first entry changes nothing.
    const CellStrokeAttrs mid{2.0, "Mid", 1.0f, item::StrokeType{}};
    CellStrokeAttrs left = mid;
    left.weight = 9.0;
    EXPECT_EQ(leaf.borders, (EdgeAttrs{mid, left, mid, mid}));  // Mid's border drops Root's top colour
    // Root's alt_rows is spread into all its fields with a first count of 5, then Mid's colour
    // replaces that one field.
    EXPECT_EQ(leaf.row_fills, (AltFillsAttrs{5, "MidRows", 0.2f, 1, "[None]", 1.0f, 0, 0}));
    // One stroke built from two styles: the weight is Mid's, the colour Leaf's.
    EXPECT_EQ(leaf.row_strokes, (AltStrokesAttrs{.next = 3, .first_stroke = {.weight = 0.5, .color = "Leaf"}}));
    EXPECT_EQ(leaf.space_before, 1.0);
    EXPECT_EQ(leaf.space_after, 3.0);

    // An unknown name is no error; the result carries the name and nothing else.
    EXPECT_EQ(resolve_table_style(list, "None"), TableStyle{.name = "None"});

    // A based on B and B on A; a chain of 40 keeps the named style and its 31 nearest ancestors.
    std::vector<TableStyle> cycle{TableStyle{.name = "A", .based_on = "B", .body = "a"},
                                  TableStyle{.name = "B", .based_on = "A", .body = "b", .footer = "fb"}};
    // From "A" the chain is B then A, so A's body wins and B's footer shows through. From "B" the
    // order turns round and B's own body wins.
    EXPECT_EQ(resolve_table_style(cycle, "A"), (TableStyle{.name = "A", .body = "a", .footer = "fb"}));
    EXPECT_EQ(resolve_table_style(cycle, "B"), (TableStyle{.name = "B", .body = "b", .footer = "fb"}));
    std::vector<TableStyle> chain;
    // T1 is the leaf and T40 the root. T32 is the last style within the limit and T33 the first
    // beyond it, so one attribute on each marks the exact boundary.
    for (int n = 1; n <= 40; ++n) {
        TableStyle s{.name = "T" + std::to_string(n), .space_before = n};
        if (n < 40) s.based_on = "T" + std::to_string(n + 1);
        if (n == 33) s.footer = "far";
        if (n == 32) s.header = "reached";
        chain.push_back(s);
    }
    const TableStyle t1 = resolve_table_style(chain, "T1");
    EXPECT_FALSE(t1.footer);
    EXPECT_EQ(t1.header, "reached");
    // Each style sets its own number here, so 1 shows that the nearest one wins.
    EXPECT_EQ(t1.space_before, 1.0);

    Styles set = Styles::make_default();
    set.table = list;
    // The member function must give the same result as the free function on the set's own table
    // list.
    EXPECT_EQ(set.resolve_table_style("Leaf"), leaf);
}

}  // namespace
}  // namespace velmora_doc::styles
