// Table grid operations: owners and regions, the check, row and column edits,
// merging and splitting, construction and plain text.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <set>

#include "helpers.hpp"

namespace velmora_doc::table {
namespace {

using story::testing::plain_table;

// The texts of the cells, rows joined by "|", cells by ",".
std::string cell_texts(const Table& t) {
    std::string out;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (r > 0) out += "|";
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (c > 0) out += ",";
            // Cells are stored row by row, so slot (r, c) is at r * columns + c. The list must be
            // full for this, and a covered slot shows its own stored text, not its owner's.
            out += t.cells[r * t.columns.size() + c].text.text.str();
        }
    }
    return out;
}

// The regions as "row.col:rsxcs" joined by spaces.
std::string region_text(const Table& t) {
    std::string out;
    // regions() leaves out cells of span 1 by 1, so an empty result means that nothing is merged.
    for (const Region& r : t.regions()) {
        if (!out.empty()) out += " ";
        out += fmt::format("{}.{}:{}x{}", r.row, r.col, r.row_span, r.col_span);
    }
    return out;
}

// A table whose cells hold the given texts, row-major.
Table text_table(std::size_t rows, std::size_t cols, std::vector<std::string> texts) {
    Table t = plain_table(1, rows, cols);
    // There may be fewer texts than cells, and the rest stay empty, but not more, or the index
    // runs past the list.
    for (std::size_t i = 0; i < texts.size(); ++i) t.cells[i].text = story::testing::story_with(0, texts[i]);
    return t;
}

std::string check_of(const Table& t) {
    // Success becomes "ok" and failure its message, so a test can compare either with one string.
    auto ok = t.check();
    return ok ? "ok" : ok.error().text();
}

TEST(TableGrid, OwnersRegionsAndCheck) {
    Table t = plain_table(1, 2, 2);
    t.cells[0].col_span = 2;
    // owners() names for each slot the cell that shows there. The first cell spans two columns, so
    // slots (0,0) and (0,1) both belong to (0,0).
    EXPECT_EQ(t.owners(), (std::vector<Slot>{{0, 0}, {0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(region_text(t), "0.0:1x2");
    EXPECT_EQ(check_of(t), "ok");

    Table overlap = plain_table(4, 2, 2);
    // Cell (0,1) reaches down and cell (1,0) reaches right, and both cover (1,1). owners() gives
    // that slot to (1,0), the later of the two, and the check reports it.
    overlap.cells[1].row_span = 2;
    overlap.cells[2].col_span = 2;
    EXPECT_EQ(overlap.owners()[3], Slot(1, 0));
    EXPECT_EQ(check_of(overlap), "table 4: overlapping merged cells at 1,1");

    Table tall = plain_table(5, 2, 2);
    // Starting in row 1, three rows run past a grid of two. owners() works with the part inside,
    // while regions() reports the span as it is stored.
    tall.cells[3].row_span = 3;
    EXPECT_EQ(tall.owners()[3], Slot(1, 1));
    EXPECT_EQ(region_text(tall), "1.1:3x1");
    EXPECT_EQ(check_of(tall), "table 5: span out of bounds at 1,1");

    Table zero = plain_table(6, 2, 2);
    // A cell with a span of 0 still owns its own slot and is no region; only the check refuses it.
    zero.cells[1].col_span = 0;
    EXPECT_EQ(zero.owners()[1], Slot(0, 1));
    EXPECT_EQ(region_text(zero), "");
    EXPECT_EQ(check_of(zero), "table 6: zero span at 0,1");

    struct Kinds {
        std::vector<RowKind> kinds;
        bool valid;
    };
    using enum RowKind;
    for (const Kinds& k : {Kinds{{Header, Body, Header}, false}, Kinds{{Footer, Body}, false},
                           Kinds{{Header, Footer}, true}, Kinds{{Header, Header}, true}, Kinds{{Footer}, true}}) {
        // Header rows must come first and footer rows last. Body rows may be missing altogether,
        // and a table of nothing but header or footer rows is valid.
        Table rows = plain_table(2, k.kinds.size(), 1);
        for (std::size_t i = 0; i < k.kinds.size(); ++i) rows.rows[i].kind = k.kinds[i];
        EXPECT_EQ(check_of(rows), k.valid ? "ok" : "table 2: header/footer rows out of order");
    }
    Table empty = plain_table(3, 0, 2);
    EXPECT_EQ(check_of(empty), "table 3: no rows or columns");
    Table short_list = plain_table(7, 2, 3);
    // One of the six cells is missing. The check refuses the table, yet owners() still answers for
    // all six slots.
    short_list.cells.resize(5);
    EXPECT_EQ(check_of(short_list), "table 7: 5 cells for 2\u00d73");
    EXPECT_TRUE(short_list.owners().size() == 6);  // missing cells are plain, never read
}

// A copy of a table shares its cells: changing one cell copies only the
// chunk that holds it, and the original never sees the change; whole-grid
// edits that leave spans alone keep the other chunks shared too.
TEST(TableGrid, CellsAreSharedUntilChanged) {
    const Table original = plain_table(1, 100, 20);
    Table copy = original;
    // Right after copying, the two lists have every chunk in common. Writing one cell then
    // separates exactly one chunk.
    EXPECT_EQ(copy.cells.shared_chunks(original.cells), copy.cells.chunk_count());
    copy.cells[1234].fill = "Red";
    EXPECT_EQ(copy.cells.shared_chunks(original.cells), copy.cells.chunk_count() - 1);
    EXPECT_EQ(original.cells[1234].fill, "[None]");
    EXPECT_EQ(copy.cells[1234].fill, "Red");
    EXPECT_NE(copy, original);

    // Merging two cells writes the spans of those two only.
    Table merged = original;
    ASSERT_TRUE(merged.merge(CellRange{0, 0, 0, 1}).has_value());
    // The two cells may lie in one chunk, so at most one chunk stops being shared. A merge that
    // wrote to every cell would fail here.
    EXPECT_GE(merged.cells.shared_chunks(original.cells), merged.cells.chunk_count() - 1);
    EXPECT_EQ(check_of(merged), "ok");
    merged.unmerge(0, 0);
    EXPECT_EQ(merged.cells[0].col_span, 1U);
    EXPECT_EQ(original.cells[0].col_span, 1U);
}

// The cells with spans are read again only in the chunks an edit changed:
// after each edit of a run on a table of many chunks (and of copies sharing
// them, as the undo history holds), the owners, regions and spanning cells
// are those of a fresh list of the same cells, read whole. Spans that
// overlap, run past the grid or are 0 are among them.
TEST(TableGrid, SpansReadAgainOnlyWhereChangedAgreeWithAFreshRead) {
    Table t = plain_table(1, 400, 5);
    const auto fresh = [](const Table& of) {
        // Rebuilding the list from a plain vector leaves behind whatever the original had
        // remembered about its spans, which makes it the reference to compare with.
        Table copy = of;
        copy.cells = CellList(of.cells.to_vector());
        return copy;
    };
    const auto agree = [&](const Table& of, const std::string& what) {
        const Table other = fresh(of);
        EXPECT_EQ(of.owners(), other.owners()) << what;
        EXPECT_EQ(of.regions(), other.regions()) << what;
        // The spanning cells against a walk of every cell.
        std::vector<CellList::Spanning> walked;
        for (std::size_t i = 0; i < of.cells.size(); ++i)
            if (of.cells[i].row_span != 1 || of.cells[i].col_span != 1)
                walked.push_back({i, of.cells[i].row_span, of.cells[i].col_span});
        const auto a = of.cells.spanning();
        // The sizes must agree before the loop reads both lists by index. A failed ASSERT leaves
        // only this lambda, not the whole test.
        ASSERT_EQ(a->size(), walked.size()) << what;
        for (std::size_t i = 0; i < a->size(); ++i) {
            EXPECT_EQ((*a)[i].index, walked[i].index) << what;
            EXPECT_EQ((*a)[i].row_span, walked[i].row_span) << what;
            EXPECT_EQ((*a)[i].col_span, walked[i].col_span) << what;
        }
    };
    agree(t, "a plain table");
    // A list made of its cells at once has read their spans already; its
    // edits read again only what they change, as a list read later does.
    {
        std::vector<Cell> cells = t.cells.to_vector();
        cells[3].col_span = 2;
        // With five columns, cell 1500 is row 300, column 0, far from cell 3, so the spans lie
        // well apart in the list.
        cells[1500].row_span = 4;
        t.cells = CellList(std::move(cells));
        agree(t, "a list made with spans");
        t.cells[3].col_span = 1;
        t.cells[1800].col_span = 3;
        agree(t, "a list made with spans, edited");
        // Both remaining spans go back to 1, so the run of edits below starts from a plain table
        // again.
        t.cells[1800].col_span = 1;
        t.cells[1500].row_span = 1;
        agree(t, "spans taken out again");
    }
    std::vector<Table> history;
    // The edits run in turn on one table, so their order matters. The block merged in rows 10 to
    // 12 moves to 11 to 13 when a row goes in at 5, and deleting rows 11 to 13 takes it out. The
    // row move comes last, when no cell spans several rows any more, as move_row() can refuse such
    // a table.
    const std::vector<std::pair<const char*, std::function<void(Table&)>>> edits = {
        {"two cells merged", [](Table& x) { ASSERT_TRUE(x.merge({200, 1, 200, 2}).has_value()); }},
        {"a block merged", [](Table& x) { ASSERT_TRUE(x.merge({10, 0, 12, 3}).has_value()); }},
        {"a row inserted above both", [](Table& x) { ASSERT_TRUE(x.insert_rows(5, 1).has_value()); }},
        {"rows inserted between them", [](Table& x) { ASSERT_TRUE(x.insert_rows(100, 70).has_value()); }},
        {"rows deleted through a merged cell", [](Table& x) { x.delete_rows(11, 3); }},
        {"a span past the grid's edge", [](Table& x) { x.cells[x.cells.size() - 2].col_span = 9; }},
        {"a span of 0", [](Table& x) { x.cells[777].row_span = 0; }},
        {"a span overlapping a merged cell", [](Table& x) { x.cells[5 * 270].row_span = 3; x.cells[5 * 271 + 1].col_span = 2; }},
        {"a merged cell split", [](Table& x) { x.unmerge(270, 0); }},
        {"a column inserted", [](Table& x) { ASSERT_TRUE(x.insert_cols(1, 1, 20).has_value()); }},
        {"a row moved", [](Table& x) { ASSERT_TRUE(x.move_row(300, 2).has_value()); }},
    };
    for (const auto& [what, edit] : edits) {
        // The copy is taken before the edit and shares its chunks with t. An edit that wrote into
        // a shared chunk would show up in the second comparison.
        history.push_back(t);
        edit(t);
        agree(t, what);
        // The version before, still sharing most chunks, reads as it did.
        agree(history.back(), std::string("before: ") + what);
    }
}

TEST(TableGrid, ExpandAndSelect) {
    Table t = plain_table(1, 1, 3);
    t.cells[0].col_span = 2;
    // A range that touches part of a merged cell grows to hold all of it.
    EXPECT_EQ(t.expand_range({0, 0, 0, 0}), (CellRange{0, 0, 0, 1}));
    Table chain = plain_table(1, 2, 4);
    chain.cells[5].col_span = 2;  // (1,1)
    chain.cells[2].col_span = 2;  // (0,2)
    // Growing repeats until nothing changes. Columns 0 and 1 touch (1,1), which reaches column 2;
    // that touches (0,2), which reaches column 3.
    EXPECT_EQ(chain.expand_range({0, 0, 1, 1}), (CellRange{0, 0, 1, 3}));
    Table grid = plain_table(1, 3, 3);
    // A range wholly outside selects nothing, and one partly outside is cut to the grid: 9 becomes
    // 2 here.
    EXPECT_TRUE(grid.selected_owners({5, 5, 9, 9}).empty());
    EXPECT_EQ(grid.selected_owners({1, 1, 9, 9}), (std::vector<Slot>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    grid.cells[0].row_span = 2;
    grid.cells[0].col_span = 2;
    // A covered slot selects the cell that covers it, even when that cell starts outside the
    // range.
    EXPECT_EQ(grid.selected_owners({1, 1, 1, 1}), (std::vector<Slot>{{0, 0}}));
}

// Merged cells that cross the range's edges from outside, on each side, and
// the merged cells read again after every change of a span, in the table
// asked before and in a copy.
TEST(TableGrid, SelectedOwnersOfMergedCellsAcrossTheEdgesAndAfterChanges) {
    Table t = plain_table(1, 8, 6);
    const auto merge_at = [](Table& table, std::uint64_t r, std::uint64_t c, std::uint32_t rs, std::uint32_t cs) {
        // The spans are written straight into the cells, without merge(), so that one can reach
        // past the grid. The 6 is the number of columns.
        table.cells[r * 6 + c].row_span = rs;
        table.cells[r * 6 + c].col_span = cs;
    };
    merge_at(t, 0, 1, 3, 2);  // rows 0-2, columns 1-2: reaches down into the range
    merge_at(t, 3, 0, 1, 2);  // row 3, columns 0-1: reaches right into it
    merge_at(t, 4, 4, 4, 5);  // rows 4-7, cut at column 5: reaches in from the right and below
    merge_at(t, 6, 1, 2, 1);  // rows 6-7, column 1: wholly below
    const CellRange range{2, 1, 4, 4};
    // The range holds 12 slots but has 11 owners, since (2,1) and (2,2) both belong to (0,1). The
    // list is in row order, with each owner once.
    const std::vector<Slot> expected{{0, 1}, {2, 3}, {2, 4}, {3, 0}, {3, 2}, {3, 3}, {3, 4}, {4, 1}, {4, 2}, {4, 3}, {4, 4}};
    EXPECT_EQ(t.selected_owners(range), expected);
    EXPECT_EQ(t.selected_owners({7, 5, 7, 5}), (std::vector<Slot>{{4, 4}}));

    // The copy is made while the cell at (0,1) is still merged. Splitting it in t must not change
    // what the copy answers, although both started from the same cells.
    Table copy = t;
    t.unmerge(0, 1);
    EXPECT_EQ(t.regions().size(), 3U);
    EXPECT_EQ(t.selected_owners({2, 1, 2, 2}), (std::vector<Slot>{{2, 1}, {2, 2}}));
    EXPECT_EQ(copy.selected_owners({2, 1, 2, 2}), (std::vector<Slot>{{0, 1}})) << "the copy keeps its merged cell";
    copy.cells[2 * 6 + 5].row_span = 2;  // a new merged cell: rows 2-3 of the last column
    EXPECT_EQ(copy.selected_owners({3, 5, 3, 5}), (std::vector<Slot>{{2, 5}}));
    // The merged cell at (2,5) moves to (3,5), so the slot it covers is now in row 4.
    ASSERT_TRUE(copy.insert_rows(0, 1).has_value());
    EXPECT_EQ(copy.selected_owners({4, 5, 4, 5}), (std::vector<Slot>{{3, 5}})) << "moved down with its row";
    // The same cells read as a grid of other columns.
    Table narrower = plain_table(1, 8, 6);
    merge_at(narrower, 1, 0, 1, 2);
    EXPECT_EQ(narrower.regions(), (std::vector<Region>{{1, 0, 1, 2}}));
    // Only the column count changes, not the cells. Cell 6 was (1,0) with six columns and is (2,0)
    // with three, so regions must not be remembered as rows and columns regardless of the grid's
    // width.
    narrower.columns.resize(3);
    EXPECT_EQ(narrower.regions(), (std::vector<Region>{{2, 0, 1, 2}}));
}

// The owners a range selects, read from the merged cells alone, are those
// of `owners()`: spans that overlap, reach past the grid or hide in a covered
// slot, and more merged cells than the short way reads.
TEST(TableGrid, SelectedOwnersAgreeWithTheOwnerOfEverySlot) {
    // The fixed seed gives the same numbers on each run, so a failing round can be repeated.
    std::mt19937 rng(11);
    // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap at 0.
    const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); };
    for (int round = 0; round < 60; ++round) {
        Table t = plain_table(1, 12, 9);
        // The first 40 rounds write at most 7 spans, the last 20 write 90 into 108 cells, so both
        // sparse and crowded tables are compared.
        const int merges = round < 40 ? static_cast<int>(below(8)) : 90;
        for (int m = 0; m < merges; ++m) {
            Cell& cell = t.cells[below(static_cast<std::uint32_t>(t.cells.size()))];
            cell.row_span = 1 + below(4);
            cell.col_span = 1 + below(4);
        }
        const std::vector<Slot> own = t.owners();
        for (int pick = 0; pick < 8; ++pick) {
            // The corners are drawn independently, so the end can come before the start. The loops
            // below then collect nothing, and selected_owners() must return an empty list too.
            const CellRange range{below(12), below(9), below(12), below(9)};
            // The set sorts the owners and drops repeats, which is the form that selected_owners()
            // returns.
            std::set<Slot> expected;
            for (std::uint64_t r = range.r0; r <= range.r1; ++r)
                for (std::uint64_t c = range.c0; c <= range.c1; ++c) expected.insert(own[r * 9 + c]);
            EXPECT_EQ(t.selected_owners(range), std::vector<Slot>(expected.begin(), expected.end()))
                << round << " " << range.r0 << "," << range.c0 << " " << range.r1 << "," << range.c1;
        }
    }
}

TEST(TableRows, Insert) {
    using enum RowKind;
    Table t = plain_table(1, 3, 2);
    t.rows = {Row{10, RowHeightMode::Exactly, Header}, Row{20, RowHeightMode::AtLeast, Body}, Row{30, RowHeightMode::AtLeast, Body}};
    t.cells[2].fill = "Green";
    t.cells[2].text = story::testing::story_with(0, "keep out");
    // The new row copies height, mode and kind from the row at the insertion point, here the body
    // row of height 20, not from the header above. Its cells copy the fill but not the text.
    ASSERT_TRUE(t.insert_rows(1, 1));
    EXPECT_EQ(t.rows[1], (Row{20, RowHeightMode::AtLeast, Body}));
    EXPECT_EQ(t.cells[2].fill, "Green");
    EXPECT_TRUE(t.cells[2].text.text.empty());
    EXPECT_EQ(check_of(t), "ok");

    struct Case {
        std::vector<RowKind> kinds;
        std::uint64_t at;
        RowKind made;
    };
    // Rows put above a footer or below the last header become body rows, so the order of kinds
    // holds. Position 9 is cut to the end, where the new rows continue the footer.
    for (const Case& c : {Case{{Header, Body}, 0, Header}, Case{{Footer}, 0, Body}, Case{{Body, Footer}, 9, Footer},
                          Case{{Header}, 1, Body}, Case{{}, 0, Body}}) {
        Table k = plain_table(1, c.kinds.size(), 1);
        for (std::size_t i = 0; i < c.kinds.size(); ++i) k.rows[i].kind = c.kinds[i];
        ASSERT_TRUE(k.insert_rows(c.at, 2));
        EXPECT_EQ(k.rows[std::min<std::size_t>(c.at, c.kinds.size())].kind, c.made);
        EXPECT_EQ(k.cells.size(), k.rows.size());
    }
    // The merged cell covers rows 0 to 2. Two rows at 1 fall inside and stretch it to 5, at 0 they
    // push it down to row 2, and at 3 they lie just below and leave it alone.
    for (const auto& [at, expected] : std::vector<std::pair<std::uint64_t, std::string>>{
             {1, "0.0:5x1"}, {0, "2.0:3x1"}, {3, "0.0:3x1"}}) {
        Table m = plain_table(1, 4, 2);
        m.cells[0].row_span = 3;
        ASSERT_TRUE(m.insert_rows(at, 2));
        EXPECT_EQ(region_text(m), expected) << at;
        EXPECT_EQ(check_of(m), "ok");
    }
    Table none = plain_table(1, 2, 2);
    ASSERT_TRUE(none.insert_rows(1, 0));
    EXPECT_EQ(none, plain_table(1, 2, 2));
}

TEST(TableRows, DeleteAndMove) {
    Table t = text_table(4, 1, {"merged", "", "", "last"});
    t.cells[0].row_span = 4;
    Table upper = t;
    // Rows 1 and 2 lie inside the merged cell, so its span shrinks from 4 to 2.
    upper.delete_rows(1, 2);
    EXPECT_EQ(region_text(upper), "0.0:2x1");
    Table top = t;
    // The row in which the merged cell starts is deleted. Its content and the rest of its span
    // move to the first row that remains, so the text is not lost.
    top.delete_rows(0, 2);
    EXPECT_EQ(region_text(top), "0.0:2x1");
    EXPECT_EQ(top.cells[0].text.text.str(), "merged");
    EXPECT_EQ(check_of(top), "ok");

    Table three = text_table(3, 1, {"a", "b", "c"});
    Table all = three;
    // A table must keep at least one row. A range that covers them all leaves the last one, "c"; a
    // single column is kept in the same way.
    all.delete_rows(0, 10);
    EXPECT_EQ(cell_texts(all), "c");
    Table one = text_table(1, 1, {"x"});
    one.delete_rows(2, 1);
    EXPECT_EQ(cell_texts(one), "x");
    one.delete_cols(0, 5);
    EXPECT_EQ(cell_texts(one), "x");

    Table moved = three;
    // The second argument is the row's place after the move: "a" ends at index 2 and the others
    // close up.
    ASSERT_TRUE(moved.move_row(0, 2));
    EXPECT_EQ(cell_texts(moved), "b|c|a");
    moved = three;
    ASSERT_TRUE(moved.move_row(2, 0));
    EXPECT_EQ(cell_texts(moved), "c|a|b");
    EXPECT_EQ(three.move_row(1, 3).error().text(), "no such row");
    Table spans = text_table(2, 3, {"a", "b", "c", "d", "e", "f"});
    // This cell spans columns 1 and 2 of one row. Moving a column would tear it apart, but a row
    // move takes it along whole, so only the first is refused. Below, a cell spanning rows gives
    // the reverse.
    spans.cells[4].col_span = 2;
    EXPECT_EQ(spans.move_col(0, 1).error().text(), "unmerge cells that span columns first");
    ASSERT_TRUE(spans.move_row(1, 0));
    EXPECT_EQ(cell_texts(spans), "d,e,f|a,b,c");
    Table tall = text_table(2, 2, {"a", "b", "c", "d"});
    tall.cells[0].row_span = 2;
    EXPECT_EQ(tall.move_row(0, 1).error().text(), "unmerge cells that span rows first");
    ASSERT_TRUE(tall.move_col(1, 0));
    EXPECT_EQ(cell_texts(tall), "b,a|d,c");
    EXPECT_EQ(tall.move_col(0, 2).error().text(), "no such column");
}

TEST(TableColumns, InsertAndDelete) {
    Table t = text_table(2, 2, {"a", "b", "c", "d"});
    t.cells[0].col_span = 2;
    // Position 1 lies inside the merged cell, so it stretches from 2 to 4 columns. The "b" is in a
    // covered slot and moves to column 3 with its column.
    ASSERT_TRUE(t.insert_cols(1, 2, 36.0));
    EXPECT_EQ(t.columns.size(), 4u);
    EXPECT_EQ(t.columns[1].width, 36.0);
    EXPECT_EQ(t.columns[2].width, 36.0);
    EXPECT_EQ(region_text(t), "0.0:1x4");
    EXPECT_EQ(cell_texts(t), "a,,,b|c,,,d");
    EXPECT_EQ(check_of(t), "ok");
    // The merged cell loses its first two columns. Its text "a" moves to the first one left, while
    // "c" was an ordinary cell there and goes.
    t.delete_cols(0, 2);
    EXPECT_EQ(region_text(t), "0.0:1x2");
    EXPECT_EQ(cell_texts(t), "a,b|,d");
    EXPECT_EQ(check_of(t), "ok");
}

TEST(TableMerge, MergeAndUnmerge) {
    Table t = text_table(2, 2, {"a", "", "c", "d"});
    t.cells[2].fill = "Blue";
    t.cells[2].text.chars.update(0, [](auto& run) { run.make_mut().format_mut().style = "C"; });
    // The texts are joined in row order with a line feed between them, and empty ones are skipped,
    // so no blank paragraph appears for the second cell.
    ASSERT_TRUE(t.merge({0, 0, 1, 1}));
    EXPECT_EQ(region_text(t), "0.0:2x2");
    EXPECT_EQ(t.cells[0].text.text.str(), "a\nc\nd");
    EXPECT_EQ(story::testing::run_layout(t.cells[0].text), "[None]:2,C:2,[None]:1");  // a line feed takes the format before it
    // A covered cell gives up its text but keeps its fill, so it still has one after unmerging.
    EXPECT_EQ(t.cells[2].fill, "Blue");
    EXPECT_TRUE(t.cells[2].text.text.empty());
    EXPECT_EQ(check_of(t), "ok");

    Table empty_top = text_table(2, 2, {"", "", "only", ""});
    empty_top.cells[2].text.paras.set(0, base::Shared<story::ParaFormat>(story::testing::para_style("P")));
    // The first cell is empty, so the merged text starts with the first non-empty one, without a
    // leading line feed and with that text's paragraph format.
    ASSERT_TRUE(empty_top.merge({0, 0, 1, 1}));
    EXPECT_EQ(empty_top.cells[0].text.text.str(), "only");
    EXPECT_EQ(story::testing::para_layout(empty_top.cells[0].text), "P");

    Table grow = text_table(2, 3, {"a", "b", "c", "d", "e", "f"});
    grow.cells[1].row_span = 2;  // (0,1) spans two rows
    // The range names row 1 only, but (1,1) belongs to the cell at (0,1), so it grows to rows 0
    // and 1. The "e" hidden in the covered slot is not joined in.
    ASSERT_TRUE(grow.merge({1, 0, 1, 1}));
    EXPECT_EQ(region_text(grow), "0.0:2x2");
    EXPECT_EQ(grow.cells[0].text.text.str(), "a\nb\nd");

    Table one = text_table(1, 3, {"x", "y", "z"});
    const Table before = one;
    // A single plain cell has nothing to merge with. This succeeds and leaves the table equal to
    // what it was.
    ASSERT_TRUE(one.merge({0, 1, 0, 1}));
    EXPECT_EQ(one, before);
    // merge() refuses a range that reaches outside, where selected_owners() would cut it to the
    // grid.
    EXPECT_EQ(one.merge({0, 0, 0, 5}).error().text(), "cell range out of bounds");

    Table wide = plain_table(1, 2, 3);
    ASSERT_TRUE(wide.merge({0, 0, 1, 2}));
    // Any slot of a merged cell will do for unmerging; (1,2) is its far corner.
    wide.unmerge(1, 2);
    EXPECT_EQ(region_text(wide), "");
    EXPECT_EQ(check_of(wide), "ok");
}

TEST(TableMerge, MergeKeepsNotesAndNestedTables) {
    Table t = plain_table(1, 1, 2);
    t.cells[0].text = story::testing::story_with(0, "left");
    story::Story right = story::testing::story_with(0, "right");
    // Joining stories must move the records along with the marks. The right cell therefore holds
    // both a note and a nested table, and the check below fails if a mark arrives without its
    // record.
    ASSERT_TRUE(right.insert_note(5, "the note", {}));
    right.insert_table(0, plain_table(3, 1, 1));
    right.table_mut(3)->cells[0].text = story::testing::story_with(0, "inner");
    t.cells[1].text = right;
    ASSERT_TRUE(t.merge({0, 0, 0, 1}));
    const story::Story& merged = t.cells[0].text;
    EXPECT_EQ(story::testing::check_text(merged), "ok");
    ASSERT_EQ(merged.notes.size(), 1u);
    EXPECT_EQ(merged.notes[0]->text.text.str(), "the note");
    ASSERT_EQ(merged.tables.size(), 1u);
    EXPECT_EQ((*merged.tables.begin()).table->cells[0].text.text.str(), "inner");
}

TEST(TableMerge, Split) {
    Table t = plain_table(1, 2, 2);
    t.rows[0].height = 20;
    t.rows[1].height = 20;
    t.cells[0].text = story::testing::story_with(0, "kept");
    // The cell is cut into an upper and a lower half, which needs a new row; the 20 points of
    // height are shared as 10 and 10. The neighbour on the right then spans both rows, so it looks
    // as before.
    ASSERT_TRUE(t.split_cells({0, 0, 0, 0}, true));
    EXPECT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].height, 10.0);
    EXPECT_EQ(t.rows[1].height, 10.0);
    EXPECT_EQ(region_text(t), "0.1:2x1");
    EXPECT_EQ(cell_texts(t), "kept,|,|,");
    EXPECT_EQ(check_of(t), "ok");

    Table tall = plain_table(1, 3, 1);
    tall.cells[0].row_span = 3;
    // A merged cell is split along grid lines it already covers, so no row is added. The first
    // part takes the larger share: 3 becomes 2 and 1, and 5 below becomes 3 and 2.
    ASSERT_TRUE(tall.split_cell(2, 0, true));
    EXPECT_EQ(region_text(tall), "0.0:2x1");
    Table wide = plain_table(1, 1, 5);
    wide.cells[0].col_span = 5;
    ASSERT_TRUE(wide.split_cell(0, 0, false));
    EXPECT_EQ(region_text(wide), "0.0:1x3 0.3:1x2");

    Table column = plain_table(1, 2, 1);
    column.columns[0].width = 100;
    // Splitting side by side halves the column's width, and the cell in the other row spans both
    // halves.
    ASSERT_TRUE(column.split_cell(0, 0, false));
    EXPECT_EQ(column.columns[0].width, 50.0);
    EXPECT_EQ(column.columns[1].width, 50.0);
    EXPECT_EQ(region_text(column), "1.0:1x2");

    Table pair = text_table(2, 1, {"a", "b"});
    // Each selected cell is split once. The row added for the first one shifts "b" down, and it
    // must still be split at its new place.
    ASSERT_TRUE(pair.split_cells({0, 0, 1, 0}, true));
    EXPECT_EQ(pair.rows.size(), 4u);
    EXPECT_EQ(cell_texts(pair), "a||b|");
    EXPECT_EQ(check_of(pair), "ok");

    Table graphic = plain_table(1, 1, 1);
    graphic.cells[0].graphic = item::Graphic{3, {10, 10}};
    ASSERT_TRUE(graphic.split_cells({0, 0, 0, 0}, false));
    EXPECT_TRUE(graphic.cells[0].graphic.has_value());
    // The graphic stays with the first half and is not doubled.
    EXPECT_FALSE(graphic.cells[1].graphic.has_value());
    EXPECT_EQ(graphic.split_cells({1, 0, 0, 0}, true).error().text(), "cell range out of bounds");
}

TEST(TableBuild, CreateFromStringsAndPlainText) {
    // Zero body rows and zero columns are both raised to 1, so one header, one body and one footer
    // row make three.
    Table t = Table::create(7, 0, 0, 1, 1, 100).value();
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].kind, RowKind::Header);
    EXPECT_EQ(t.rows[1].kind, RowKind::Body);
    EXPECT_EQ(t.rows[2].kind, RowKind::Footer);
    EXPECT_EQ(t.columns, (std::vector<Column>{Column{100}}));
    EXPECT_EQ(t.cells.size(), 3u);
    // The width is shared among the columns but not below 3: 8 / 4 = 2 becomes 3, and 400 / 4 =
    // 100 stays. A width that is not a number also ends at 3.
    EXPECT_EQ(Table::create(1, 4, 4, 0, 0, 8)->columns[0].width, 3.0);
    EXPECT_EQ(Table::create(1, 4, 4, 0, 0, 400)->columns[3].width, 100.0);
    EXPECT_EQ(Table::create(1, 1, 2, 0, 0, std::nan(""))->columns[0].width, 3.0);

    const story::ParaFormat para = story::testing::para_style("Cell");
    const story::CharFormat bold = story::testing::char_style("Bold");
    // The longest row sets the number of columns, 3, and the shorter one is filled up with empty
    // cells. With no rows at all, a table of one cell results.
    auto built = Table::from_strings(2, {{"a", "b\nc", "d"}, {"e"}}, para, bold, 90);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->columns.size(), 3u);
    EXPECT_EQ(cell_texts(*built), "a,b\nc,d|e,,");
    EXPECT_EQ(story::testing::para_layout(built->cells[1].text), "Cell,Cell");
    EXPECT_EQ(story::testing::run_layout(built->cells[0].text), "Bold:1");
    EXPECT_EQ(check_of(*built), "ok");
    auto nothing = Table::from_strings(3, {}, para, bold, 90);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->cells.size(), 1u);

    Table text = text_table(2, 2, {"a", "b\nc", "", "d"});
    // Cells are parted by tabs and rows by line feeds, so a line feed within a cell becomes a
    // space. A covered slot keeps its tab, which holds later columns in line.
    EXPECT_EQ(text.plain_text(), "a\tb c\n\td");
    Table merged = text_table(2, 2, {"x", "", "y", "z"});
    merged.cells[0].col_span = 2;
    EXPECT_EQ(merged.plain_text(), "x\t\ny\tz");
    // Three rows without columns still give the two line feeds between them.
    EXPECT_EQ(plain_table(1, 3, 0).plain_text(), "\n\n");
    EXPECT_EQ(plain_table(1, 0, 2).plain_text(), "");
}

// Grid operations on tables whose cell lists are shorter than rows x columns:
// missing cells count as plain cells, and nothing is read or written past the end.
TEST(TableGrid, OperationsOnShortCellLists) {
    struct Op {
        const char* what;
        std::function<void(Table&)> run;
    };
    const Op ops[] = {
        {"split cells across", [](Table& t) { (void)t.split_cells({0, 0, 2, 2}, true); }},
        {"split cells down", [](Table& t) { (void)t.split_cells({0, 0, 2, 2}, false); }},
        {"split the last cell", [](Table& t) { (void)t.split_cells({2, 2, 2, 2}, true); }},
        {"split the first cell across", [](Table& t) { (void)t.split_cells({0, 0, 0, 0}, true); }},
        {"split the first cell down", [](Table& t) { (void)t.split_cells({0, 0, 0, 0}, false); }},
        {"split one cell", [](Table& t) { (void)t.split_cell(0, 1, true); }},
        {"merge", [](Table& t) { (void)t.merge({0, 0, 2, 2}); }},
        {"unmerge", [](Table& t) { t.unmerge(2, 2); }},
        {"insert rows", [](Table& t) { (void)t.insert_rows(1, 2); }},
        {"insert columns", [](Table& t) { (void)t.insert_cols(1, 2, 20); }},
        {"delete rows", [](Table& t) { t.delete_rows(0, 1); }},
        {"delete columns", [](Table& t) { t.delete_cols(0, 1); }},
        {"move a row", [](Table& t) { (void)t.move_row(0, 2); }},
        {"move a column", [](Table& t) { (void)t.move_col(0, 2); }},
        {"expand and select", [](Table& t) { (void)t.selected_owners(t.expand_range({0, 0, 2, 2})); }},
        {"plain text", [](Table& t) { (void)t.plain_text(); }},
    };
    for (const std::size_t kept : {0u, 1u, 4u, 8u}) {
        for (const bool tall : {false, true}) {
            for (const Op& op : ops) {
                // The span is set while the list is full and the list is cut afterwards, so span
                // and missing cells meet. With 0 cells kept, even the spanning cell is gone.
                Table t = plain_table(3, 3, 3);
                (tall ? t.cells[0].row_span : t.cells[0].col_span) = 2;
                t.cells.resize(kept);
                op.run(t);  // under the address sanitizer, any access past the list fails the test
                // An operation may refuse or may leave the list short, so its result is ignored;
                // what must hold is that the list does not outgrow the grid.
                EXPECT_LE(t.cells.size(), t.rows.size() * t.columns.size()) << op.what << " with " << kept << " cells";
            }
        }
    }
}

TEST(TableRows, HeaderRowsStayOnTopAndFooterRowsAtTheBottom) {
    using enum RowKind;
    struct Case {
        std::vector<RowKind> kinds;
        std::uint64_t from, to;
        bool allowed;
    };
    // A row may trade places within its own kind, but a move that would put a header below another
    // kind, or a footer above one, is refused in either direction.
    const Case cases[] = {
        {{Header, Body, Body}, 0, 2, false}, {{Header, Body, Body}, 2, 0, false}, {{Body, Body, Footer}, 2, 0, false},
        {{Body, Body, Footer}, 0, 2, false}, {{Header, Header, Body}, 0, 1, true}, {{Header, Body, Body, Footer}, 1, 2, true},
        {{Header, Footer}, 0, 1, false},
    };
    for (const Case& c : cases) {
        Table t = plain_table(4, c.kinds.size(), 2);
        for (std::size_t i = 0; i < c.kinds.size(); ++i) t.rows[i].kind = c.kinds[i];
        // A refused move must change nothing, so the whole table is compared afterwards.
        const Table before = t;
        auto moved = t.move_row(c.from, c.to);
        EXPECT_EQ(moved.has_value(), c.allowed) << c.from << " to " << c.to;
        if (!c.allowed) {
            EXPECT_EQ(moved.error().text(), "header rows stay at the top and footer rows at the bottom");
            EXPECT_EQ(t, before);
        }
        EXPECT_EQ(check_of(t), "ok");
    }
}

// Sizes beyond the limit, sums and products that would wrap, and column widths
// that are negative or not finite end in errors, never in a failed allocation.
TEST(TableGrid, SizesAndWidthsAreBounded) {
    const std::string too_many = fmt::format("a table holds at most {} cells", story::kMaxTableCells);
    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
    struct Make {
        std::uint64_t body, cols, header, footer;
    };
    // 2^32 times 2^32 is 2^64 and would wrap to 0, and the huge header and footer counts would
    // wrap when added. 1000 by 1001 and 999,999 + 1 + 1 rows are just over the limit.
    for (const Make& m : {Make{kHuge, 1, 0, 0}, Make{1, kHuge, 0, 0}, Make{1000, 1001, 0, 0}, Make{1, 1, kHuge, kHuge},
                          Make{std::uint64_t{1} << 32, std::uint64_t{1} << 32, 0, 0}, Make{999'999, 1, 1, 1}}) {
        auto made = Table::create(1, m.body, m.cols, m.header, m.footer, 100);
        ASSERT_FALSE(made.has_value()) << m.body << " " << m.cols;
        EXPECT_EQ(made.error().text(), too_many);
    }
    // Exactly 1,000,000 cells are still allowed.
    EXPECT_TRUE(Table::create(1, 1000, 1000, 0, 0, 100).has_value());

    Table t = plain_table(1, 2, 2);
    const Table before = t;
    EXPECT_EQ(t.insert_rows(0, kHuge).error().text(), too_many);
    EXPECT_EQ(t.insert_cols(0, kHuge, 10).error().text(), too_many);
    // Half the limit in new rows seems to fit two columns, but the two rows already there make
    // 500,002 * 2 = 1,000,004 cells.
    EXPECT_EQ(t.insert_rows(0, story::kMaxTableCells / 2).error().text(), too_many);
    EXPECT_EQ(t.insert_cols(0, 1, -5).error().text(), "column width -5 is negative or not finite");
    EXPECT_EQ(t.insert_cols(0, 1, std::nan("")).error().text(), "column width nan is negative or not finite");
    // None of the five refused insertions may leave a part of its work behind.
    EXPECT_EQ(t, before);

    Table negative = plain_table(9, 1, 2);
    negative.columns[1].width = -1;
    EXPECT_EQ(check_of(negative), "table 9: column 1 width -1 is negative or not finite");
    negative.columns[1].width = std::numeric_limits<double>::infinity();
    EXPECT_EQ(check_of(negative), "table 9: column 1 width inf is negative or not finite");
    // This table has no cells at all, yet the check reports its size, so the limit is tested
    // before the cell count.
    Table big;
    big.id = 5;
    big.rows.resize(1001);
    big.columns.resize(1000);
    EXPECT_EQ(check_of(big), "table 5: 1001\u00d71000 is more than 1000000 cells");
}

TEST(TableBuild, BlankCells) {
    Cell source;
    source.fill = "Green";
    source.graphic = item::Graphic{1, {10, 10}};
    source.row_span = 2;
    source.text = story::testing::story_with(0, "bold text");
    source.text.chars.update(0, [](auto& run) { run.make_mut().format_mut().over.font_style = "Bold"; });
    // A blank cell takes over the look of its source, with fill, graphic and character format, but
    // neither its text nor its span.
    const Cell blank = Cell::blank_like(source);
    EXPECT_EQ(blank.fill, "Green");
    EXPECT_TRUE(blank.graphic.has_value());
    EXPECT_EQ(blank.row_span, 1u);
    EXPECT_TRUE(blank.text.text.empty());
    // The empty run keeps the bold override, so text typed into the blank cell later starts in the
    // source's format.
    EXPECT_EQ(blank.text.chars[0]->format().over.font_style, std::optional<std::string>("Bold"));
    EXPECT_TRUE(blank.text.check());
    auto with = Cell::with_text("x\ny", story::testing::para_style("P"));
    ASSERT_TRUE(with);
    EXPECT_EQ(story::testing::para_layout(with->text), "P,P");
}

}  // namespace
}  // namespace velmora_doc::table
