// The Table panel over scripted "table.get" answers and over a real table:
// what it shows of the table and the commands its controls send.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/panels/table/table_panel.hpp"
#include "ui/tests/scripted_answers.hpp"
#include "ui/widgets/num_field.hpp"

namespace {

using ui_test::Object;
using ui_test::PanelUnderTest;
using ui_test::json;

// Gives each test its own panel and harness. Through it a test sets what a command answers or how
// it fails, and reads back the parameters of the commands that were sent.
PanelUnderTest table_panel() { return PanelUnderTest([](velmora_ui::VelmoraApp& app) {
    velmora_ui::panels::table::show(app);
}); }

// A table of `rows` rows and `cols` columns with the selection at (r0, c0) and more keys.
std::string table_panel_answer(int rows, int cols, int r0, int c0, std::string_view more = "") {
    // Builds the JSON text of an answer for table 26 with a range of one cell, r1 equal to r0 and
    // c1 to c0. `more` holds further keys without a leading comma, as in "headerRows": 1.
    std::string out = R"({"table": 26, "rows": [)";
    for (int i = 0; i < rows; ++i) out += std::string(i > 0 ? ", " : "") + R"({"height": 12, "mode": "atLeast"})";
    out += R"(], "columns": [)";
    for (int i = 0; i < cols; ++i) out += std::string(i > 0 ? ", " : "") + R"({"width": 50})";
    out += R"(], "range": {"r0": )" + std::to_string(r0) + R"(, "c0": )" + std::to_string(c0) + R"(, "r1": )" +
           std::to_string(r0) + R"(, "c1": )" + std::to_string(c0) + "}";
    if (!more.empty()) out += ", " + std::string(more);
    return out + "}";
}

// Clicking the field must leave its old value ready to be replaced, so that typing 4 over 3 gives
// 4 and not 34. Enter then commits the value.
void table_commit(ui_test::PanelHarness& h, std::string_view field, std::string_view typed) {
    h.click(field);
    h.type(typed);
    h.press_key(ImGuiKey_Enter);
}

TEST(TablePanel, WithoutATableOffersToCreateOne) {
    auto p = table_panel();
    // The panel learns that there is no table from the failure of "table.get" itself, and shows
    // its own sentence instead of the error's.
    p.fail("table.get", "the insertion point is not in a table");
    EXPECT_EQ(p.h.item("tp_none").text, "Place the insertion point in a table, or create one.");
    EXPECT_FALSE(p.h.has("tp_rows"));
    p.h.click("Create Table…");
    ASSERT_EQ(p.sent("app.insertTableDialog"), std::vector<std::string>{"{}"});
}

TEST(TablePanel, MoveButtonsFollowTheSelectedRowAndColumn) {
    struct Case {
        int r0, c0;
        bool up, down, left, right;
    };
    // Indexes start at 0, so in 3 rows and 2 columns the last cell is (2, 1), where down and right
    // are off. The middle row can go both ways.
    for (const Case c : {Case{0, 0, false, true, false, true}, Case{2, 1, true, false, true, false},
                         Case{1, 0, true, true, false, true}}) {
        auto p = table_panel();
        p.answer("table.get", table_panel_answer(3, 2, c.r0, c.c0));
        EXPECT_EQ(p.h.item("Row ↑").enabled, c.up) << c.r0;
        EXPECT_EQ(p.h.item("Row ↓").enabled, c.down) << c.r0;
        EXPECT_EQ(p.h.item("Col ←").enabled, c.left) << c.c0;
        EXPECT_EQ(p.h.item("Col →").enabled, c.right) << c.c0;
    }
    auto p = table_panel();
    p.answer("table.get", table_panel_answer(3, 2, 1, 0));
    p.h.click("Row ↑");
    // Both sides are parsed before they are compared, so spacing doesn't matter.
    EXPECT_EQ(json(p.sent("table.moveRow").at(0)), json(R"({"from": 1, "to": 0})"));
}

TEST(TablePanel, AFailedMoveNamesTheTable) {
    auto p = table_panel();
    p.answer("table.get", table_panel_answer(3, 2, 1, 0));
    p.fail("table.moveRow", "rows cross a merged cell");
    p.h.click("Row ↓");
    // The error of a refused move goes to the status line with "Table: " before it, so the user
    // can tell where it came from.
    EXPECT_EQ(p.h.app.ui.status, "Table: rows cross a merged cell");
}

TEST(TablePanel, FallbacksForMissingStylesAndACoveredCell) {
    auto p = table_panel();
    // The top-left cell of the range is covered by a merged cell: no element of "cells" has it.
    p.answer("table.get", table_panel_answer(2, 2, 1, 1, R"("style": "", "cells": [{"row": 0, "col": 0, "vj": "top",
        "insets": [1, 1, 1, 1], "style": "Head"}])"));
    EXPECT_EQ(p.h.item("tp_style:table").text, "[Basic Table]");
    EXPECT_EQ(p.h.item("tp_style:cell").text, "[None]");
    EXPECT_FALSE(p.h.item("tp_vj:top").selected);
    // Without a cell to read, the four insets show 4 points each. The expected text is made by the
    // formatter for points, so the test doesn't fix how a measure is written.
    const std::string four = velmora_ui::widgets::NumKind::measure(velmora_geom::units::Unit::points).format(4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.h.item("tp_inset" + std::to_string(i)).text, four) << i;
    // This answer lists the selected cell (0, 0), so its own style and alignment replace the
    // fallbacks.
    p.answer("table.get", table_panel_answer(2, 2, 0, 0, R"("style": "Grid", "cells": [{"row": 0, "col": 0,
        "vj": "bottom", "style": "Head"}])"));
    EXPECT_EQ(p.h.item("tp_style:table").text, "Grid");
    EXPECT_EQ(p.h.item("tp_style:cell").text, "Head");
    EXPECT_TRUE(p.h.item("tp_vj:bottom").selected);
    EXPECT_FALSE(p.h.item("tp_vj:top").selected);
}

TEST(TablePanel, OptionsSendFixedPatternsAndOnlyRealChanges) {
    auto p = table_panel();
    p.answer("table.get", table_panel_answer(2, 2, 0, 0, R"("options": {"direction": "leftToRight", "altRows": null})"));
    p.h.click("Left to Right");
    EXPECT_TRUE(p.sent("table.options").empty()) << "the selected direction sends nothing";
    p.h.click("Alternating Row Fills");
    p.h.click("Right to Left");
    // The sent commands don't alter a scripted answer, so the state after switching the fills on
    // has to be supplied by hand before the same box can be clicked to switch them off.
    p.answer("table.get", table_panel_answer(2, 2, 0, 0, R"("options": {"altRows": {"first": 2}, "repeatHeader": false})"));
    EXPECT_FALSE(p.h.item("Repeat Header Rows").selected);
    p.h.click("Alternating Row Fills");
    p.h.click("Repeat Header Rows");
    const auto sent = p.sent("table.options");
    ASSERT_EQ(sent.size(), 4U);
    // Switching on sends one fixed pattern: a row of [Black] at 10 percent, then a row of [None].
    // Switching off sends null for the whole key, and not a pattern of zeros.
    EXPECT_EQ(json(sent[0]), json(R"({"altRows": {"first": 1, "firstColor": "[Black]", "firstTint": 0.1, "next": 1,
        "nextColor": "[None]"}})"));
    EXPECT_EQ(json(sent[1]), json(R"({"direction": "rightToLeft"})"));
    EXPECT_EQ(json(sent[2]), json(R"({"altRows": null})"));
    EXPECT_EQ(json(sent[3]), json(R"({"repeatHeader": true})"));
}

TEST(TablePanel, HeaderAndFooterCountsAreWholeAndNotNegative) {
    auto p = table_panel();
    p.answer("table.get", table_panel_answer(4, 2, 0, 0, R"("headerRows": 1, "footerRows": 0)"));
    EXPECT_EQ(p.h.item("tp_hdr").text, "1");
    // Header and footer counts are cut down to whole numbers, 2.7 to 2, unlike the table's row and
    // column counts, which are rounded. A negative entry becomes 0, since a table may have no
    // header or footer.
    table_commit(p.h, "tp_hdr", "2.7");
    table_commit(p.h, "tp_ftr", "-3");
    const auto sent = p.sent("table.options");
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(json(sent[0]), json(R"({"headerRows": 2})"));
    EXPECT_EQ(json(sent[1]), json(R"({"footerRows": 0})"));
}

TEST(TablePanel, CountsRoundHalfAwayAndStayAtLeastOne) {
    using velmora_ui::panels::table::committed_count;
    EXPECT_EQ(committed_count(2.5), 3U);
    EXPECT_EQ(committed_count(2.4), 2U);
    EXPECT_EQ(committed_count(0), 1U);
    EXPECT_EQ(committed_count(-5), 1U);
    // NaN compares false with everything, so an ordinary lower limit may let it through; it has to
    // end as 1 too.
    EXPECT_EQ(committed_count(std::nan("")), 1U);
}

TEST(TablePanel, TypedRowCountsInsertOrDeleteAtTheEnd) {
    struct Case {
        std::string_view typed;
        std::string_view command;
        std::string_view params;
    };
    // The table has rows 0 to 3. Typing 6 inserts 6 - 4 = 2 below row 3; typing 2 deletes rows 2
    // to 3, both ends included. 0 and -5 count as 1, so row 0 is always kept.
    for (const Case& c : {Case{"6", "table.insertRow", R"({"table": 26, "rows": [3, 3], "where": "below", "count": 2})"},
                          Case{"2", "table.deleteRow", R"({"table": 26, "rows": [2, 3]})"},
                          Case{"0", "table.deleteRow", R"({"table": 26, "rows": [1, 3]})"},
                          Case{"-5", "table.deleteRow", R"({"table": 26, "rows": [1, 3]})"}}) {
        auto p = table_panel();
        p.answer("table.get", table_panel_answer(4, 2, 0, 0));
        table_commit(p.h, "tp_rows", c.typed);
        const auto sent = p.sent(c.command);
        ASSERT_EQ(sent.size(), 1U) << c.typed;
        EXPECT_EQ(json(sent[0]), json(c.params)) << c.typed;
    }
    auto p = table_panel();
    p.answer("table.get", table_panel_answer(4, 2, 0, 0));
    // 2.5 rounds to 3, one more than the two columns, so one goes in to the right of column 1. The
    // scripted answer still has two columns afterwards, which makes 2.4 no change.
    table_commit(p.h, "tp_cols", "2.5");
    table_commit(p.h, "tp_cols", "2.4");
    const auto sent = p.sent("table.insertColumn");
    ASSERT_EQ(sent.size(), 1U) << "2.4 rounds to the current count";
    EXPECT_EQ(json(sent[0]), json(R"({"table": 26, "cols": [1, 1], "where": "right", "count": 1})"));
    EXPECT_TRUE(p.sent("table.deleteColumn").empty());
}

TEST(TablePanel, RowHeightModeAndInsets) {
    auto p = table_panel();
    // A sparse answer: rows without keys, a range without r1 and c1, and one inset of four. The
    // panel must take row 2 from r0 and get by without the rest.
    p.answer("table.get", R"({"table": 26, "rows": [{}, {}, {"height": 18, "mode": "exactly"}],
        "columns": [{"width": 50}], "range": {"r0": 2, "c0": 0}, "cells": [{"row": 2, "col": 0, "insets": [2]}]})");
    EXPECT_EQ(p.h.item("tp_rowmode").text, "Exactly");
    const auto points = velmora_ui::widgets::NumKind::measure(velmora_geom::units::Unit::points);
    EXPECT_EQ(p.h.item("tp_rowh").text, points.format(18));
    EXPECT_EQ(p.h.item("tp_inset0").text, points.format(2));
    EXPECT_EQ(p.h.item("tp_inset1").text, "") << "only the insets given are shown";
    // A changed inset is sent with all four. Those the answer lacks are filled in as 4, so typing
    // 6 in the third gives 2, 4, 6, 4. The next edit starts from the unchanged answer, hence 4
    // again in third place, and -3 becomes 0.
    table_commit(p.h, "tp_inset2", "6");
    table_commit(p.h, "tp_inset0", "-3");
    const auto sent = p.sent("table.setCell");
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0], R"({"insets":[2.0,4.0,6.0,4.0]})");
    EXPECT_EQ(sent[1], R"({"insets":[0.0,4.0,4.0,4.0]})");
    p.h.click("tp_rowmode");
    p.h.click("tp_rowmode:exactly");
    EXPECT_EQ(p.sent("table.setRowHeight"), std::vector<std::string>{R"({"mode":"exactly"})"});
}

TEST(TablePanel, PickingTheCurrentStyleStillAppliesIt) {
    auto p = table_panel();
    // The list of styles to pick from belongs to a document, so one has to be open even though the
    // table's answer is scripted.
    p.h.open_document();
    p.answer("table.get", table_panel_answer(2, 2, 0, 0, R"("style": "")"));
    p.h.click("tp_style:table");
    p.h.click("tp_style:table:[Basic Table]");
    const auto sent = p.sent("style.table.apply");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(json(sent[0]), json(R"({"name": "[Basic Table]", "table": 26})"));
    p.h.click("tp_new:table");
    p.h.click("tp_new:cell");
    // The new style gets a numbered name. A cell style is also told to take its settings from the
    // selection, and a table style is not.
    EXPECT_EQ(p.sent("style.table.create"), std::vector<std::string>{R"({"name":"Table Style 1"})"});
    EXPECT_EQ(json(p.sent("style.cell.create").at(0)), json(R"({"name": "Cell Style 1", "fromSelection": true})"));
}

// A real 3 × 4 table in a new text frame, with the caret in it and the panel
// showing it.
void insert_real_table(PanelUnderTest& p) {
    p.h.open_document();
    auto& app = p.h.app;
    auto frame = app.run("frame.create", json(R"({"rect": [36, 36, 400, 400], "content": "text", "text": "ab"})"));
    ASSERT_TRUE(frame.has_value()) << frame.error();
    // Equal anchor and focus make a caret, here between the two letters; "table.insert" needs it
    // to know where in the story the table goes.
    ASSERT_TRUE(app.run("text.select", Object{{"story", *frame->find("story")}, {"anchor", 1}, {"focus", 1}}).has_value());
    auto made = app.run("table.insert", json(R"({"rows": 3, "cols": 4})"));
    ASSERT_TRUE(made.has_value()) << made.error();
    p.h.steps(2);
    EXPECT_EQ(p.h.item("tp_rows").text, "3");
}

// A real table: a 3 × 4 table with the caret in it grows to 4 rows from the panel.
TEST(TablePanel, TypingARowCountGrowsARealTable) {
    auto p = table_panel();
    // The helper's ASSERTs end just the helper; this wrapper turns such a failure into the end of
    // the test.
    ASSERT_NO_FATAL_FAILURE(insert_real_table(p));
    auto& app = p.h.app;
    table_commit(p.h, "tp_rows", "4");
    // Asks the engine for the table again instead of reading the panel, so the check is on the
    // document and not on what the field shows.
    auto got = app.session.execute("table.get", Object{});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->find("rows")->as_array().size(), 4U);
}

}  // namespace

// The panel keeps its answer between frames only while nothing it shows can
// have changed: an edit made elsewhere, an undo and a caret moved to another
// cell (which changes no revision) all show in the next frame.
TEST(TablePanel, EditsUndoAndAMovedCaretShowInTheNextFrame) {
    auto p = table_panel();
    ASSERT_NO_FATAL_FAILURE(insert_real_table(p));
    auto& app = p.h.app;
    // After the insertion the caret is in the first row, so there is no row above to move past.
    EXPECT_FALSE(p.h.item("Row ↑").enabled);

    ASSERT_TRUE(app.run("table.insertRow", json(R"({"where": "below"})")).has_value());
    p.h.steps(1);
    EXPECT_EQ(p.h.item("tp_rows").text, "4");
    ASSERT_TRUE(app.run("edit.undo", Object{}).has_value());
    p.h.steps(1);
    EXPECT_EQ(p.h.item("tp_rows").text, "3");

    auto* state = app.session.active_doc();
    ASSERT_TRUE(state != nullptr && state->selection.text && state->selection.text->cell);
    // Writes the row straight into the selection, so no command runs. A panel that redrew only on
    // a new revision would miss it and leave the buttons as they were for the first row.
    state->selection.text->cell->row = 2;
    p.h.steps(1);
    EXPECT_TRUE(p.h.item("Row ↑").enabled);
    EXPECT_FALSE(p.h.item("Row ↓").enabled);
}

namespace {

// A size the engine refuses: the field shows the table's value again and the status line says why, in a
// person's words.
TEST(TablePanel, ARefusedSizeSaysWhyInTheStatusLine) {
    auto p = table_panel();
    ASSERT_NO_FATAL_FAILURE(insert_real_table(p));
    auto& app = p.h.app;
    struct Case {
        const char* field;
        const char* typed;
    };
    for (const Case& c : {Case{"tp_colw", "1000000"}, Case{"tp_rowh", "-5"}, Case{"tp_inset1", "100000"}}) {
        // The text is copied because the frames drawn below replace the items. It must be back
        // after the refusal, so the field never goes on showing a size the table doesn't have.
        const std::string before = p.h.item(c.field).text;
        // Cleared for each case, so that a message left by the one before can't satisfy the checks
        // below.
        app.ui.status.clear();
        table_commit(p.h, c.field, c.typed);
        p.h.steps(2);
        EXPECT_EQ(p.h.item(c.field).text, before) << c.field;
        // shown() gives the status as the user would read it, and the search below is on that
        // text: it must hold the reason but no command names, backquotes or parameter jargon.
        const std::string said = app.shown(app.ui.status);
        EXPECT_NE(said.find("out of range"), std::string::npos) << c.field << ": " << said;
        for (std::string_view technical : {"`", "table.", "invalid parameters"})
            EXPECT_EQ(said.find(technical), std::string::npos) << c.field << ": " << said;
    }
}

}  // namespace
