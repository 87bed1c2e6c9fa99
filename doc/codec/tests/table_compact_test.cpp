// The compact form of tables that native files write: cell forms shared by
// runs of cells, cells of short text written as their text, reading back to
// the very same table; and the full form wherever no file form is asked for.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "base/json/record.hpp"
#include "doc/story/tests/helpers.hpp"

namespace velmora_doc::table {
namespace {

std::string compact_text(const Table& table, std::uint32_t version) {
    base::json::Writer w(base::json::Style::Compact);
    w.set_form_version(version);
    base::json::write(w, table);
    return std::move(w).finish().value_or("<unwritable>");
}

// The table read from `text` in the form of file version `version`, or the error.
std::expected<Table, std::string> compact_read(std::string_view text, std::uint32_t version) {
    auto value = base::json::parse(text);
    if (!value) return std::unexpected(value.error().text());
    auto table = base::json::read<Table>(*value, {.form_version = version});
    if (!table) return std::unexpected(table.error().text());
    return std::move(*table);
}

Table short_text_table() {
    story::ParaFormat para;
    para.style = "Cell Body";
    auto table = Table::from_strings(7, {{"a", "b"}, {"c", ""}}, para, story::testing::char_style("Em"), 100);
    EXPECT_TRUE(table) << table.error().text();
    table->cells[2].fill = "[Black]";
    table->cells[2].fill_tint = 0.5f;
    return std::move(*table);
}

TEST(TableCompactForm, ShortTextsShareTheirForm) {
    const Table table = short_text_table();
    const std::string text = compact_text(table, kCompactTablesVersion);
    // The empty cell's story has revision 0, the others 1; the filled cell has a form of its own.
    EXPECT_EQ(text,
              R"({"id":7,"rowRuns":[{"count":2}],"columns":[{"width":50.0},{"width":50.0}],)"
              R"("cellForms":[{"para":{"style":"Cell Body"},"charStyle":"Em","rev":1},)"
              R"({"fill":"[Black]","fillTint":0.5,"para":{"style":"Cell Body"},"charStyle":"Em","rev":1},)"
              R"({"para":{"style":"Cell Body"},"charStyle":"Em"}],)"
              R"("grid":["a","b",{"form":1,"text":"c"},{"form":2,"text":""}],)"
              R"("options":)" + base::json::write_compact(table.options).value() + "}");
    auto read = compact_read(text, kCompactTablesVersion);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, table);
    EXPECT_EQ(compact_text(*read, kCompactTablesVersion), text);
}

TEST(TableCompactForm, FullFormOutsideFiles) {
    const Table table = short_text_table();
    // A writer without a file version, and one of an older file, write the full form.
    for (const std::uint32_t version : {0u, kCompactTablesVersion - 1}) {
        const std::string text = compact_text(table, version);
        EXPECT_EQ(text, base::json::write_compact(table).value());
        EXPECT_NE(text.find("\"cells\":["), std::string::npos);
    }
    EXPECT_EQ(base::json::to_value(table).value().find("grid"), nullptr);
    // The compact form is read as such only in files of its versions: older ones know only "rows" and "cells".
    const std::string compact = compact_text(table, kCompactTablesVersion);
    EXPECT_EQ(compact_read(compact, kCompactTablesVersion - 1).error(), "missing field `rows`");
    // A full table that happens to carry a "grid" in an older file reads its cells, as it always did.
    std::string both = base::json::write_compact(table).value();
    both.insert(1, R"("grid":"ignored",)");
    auto read = compact_read(both, kCompactTablesVersion - 1);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, table);
}

TEST(TableCompactForm, ReadErrors) {
    const std::string head = R"({"id":1,"rowRuns":[{}],"columns":[{"width":9}],)";
    const std::string form = R"("cellForms":[{"para":{"style":"P"}}],)";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {head + R"("grid":["x"]})", "table cell 0 has form 0, but the table has 0 cell forms"},
        {head + form + R"("grid":[{"form":1,"text":"x"}]})", "table cell 0 has form 1, but the table has 1 cell forms"},
        {head + form + R"("grid":[{"rowSpan":2}]})", "missing field `text`"},
        {head + form + R"("grid":[7]})", "invalid type: integer `7`, expected a table cell: a text or an object"},
        {head + form + R"("grid":{}})", "invalid type: map, expected a sequence"},
        {head + form + R"("grid":[{"text":5}]})", "invalid type: integer `5`, expected struct Story"},
        {head + R"("cellForms":[{"fillTint":"x"}],"grid":[]})", "invalid type: string \"x\", expected f32"},
        {R"({"rowRuns":[],"columns":[],"grid":[]})", "missing field `id`"},
        {R"({"id":1,"columns":[],"grid":[]})", "missing field `rowRuns`"},
        {R"({"id":1,"rowRuns":[{"count":999999},{"count":2}],"columns":[],"grid":[]})",
         "a table holds at most 1000000 cells"},
        {R"({"id":1,"rowRuns":[{"count":18446744073709551615},{"count":18446744073709551615}],"columns":[],)"
         R"("grid":[]})",
         "a table holds at most 1000000 cells"},
    };
    for (const auto& c : cases) {
        auto read = compact_read(c.text, kCompactTablesVersion);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

// A random table: header and footer rows, merged cells, cell styles and
// attribute overrides, graphic cells, empty cells, texts of several
// paragraphs or runs, edited revisions and a table nested in a cell.
Table random_table(std::mt19937& random) {
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int rows = 1 + pick(6), cols = 1 + pick(4);
    const std::uint64_t header = pick(3) == 0 ? 1 : 0, footer = rows > 2 && pick(3) == 0 ? 1 : 0;
    auto made = Table::create(1 + pick(5), rows - header - footer, cols, header, footer, 30.0 * cols);
    EXPECT_TRUE(made);
    Table t = std::move(*made);
    const char* const texts[] = {"", "x", "two words", "line\nbreak", "\xC3\xBC", "r12c3"};
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
        Cell& cell = t.cells[i];
        story::ParaFormat para;
        if (pick(4) == 0) para.style = "Head";
        auto text = story::Story::with_text(0, texts[pick(6)], para);
        EXPECT_TRUE(text);
        if (text) cell.text = std::move(*text);
        switch (pick(12)) {
            case 0: cell.fill = "Sky"; cell.fill_tint = 0.3f; break;
            case 1: cell.insets = {1.0, 2.0, 3.0, 4.5}; break;
            case 2: cell.vj = item::VerticalJustification::Bottom; cell.rotation = 90.0; break;
            case 3:
                cell.strokes[kLeft] = CellStroke{2.0, "Red", 0.5f, item::StrokeType::dashed({3.0, 1.0})};
                cell.stroke_defined[kLeft] = true;
                cell.border_overrides[kTop] = true;
                cell.stroke_priorities = {0, 2, 0, 1};
                break;
            case 4: cell.style = "Shaded"; break;
            case 5: cell.graphic = item::Graphic{.asset = 9, .size = {40.0, 30.0}}; break;
            case 6: cell.text.insert(0, "tail"); break;                                       // a later revision
            case 7: cell.text = story::testing::raw_story(0, "ab", {{1, "A"}, {1, "B"}}); break;  // two runs
            case 8: cell.text.insert_table(0, story::testing::plain_table(1, 1, 1)); break;
            case 9: cell.text = story::Story(0); break;  // an empty cell as a table makes it
            default: break;
        }
    }
    if (rows > 1 && cols > 1 && pick(2) == 0) {
        const std::uint64_t r = pick(rows - 1), c = pick(cols - 1);
        EXPECT_TRUE(t.merge({r, c, r + 1, c + 1}));
    }
    if (pick(3) == 0) t.style = "Grid";
    if (pick(3) == 0) t.options.alt_rows = AltFills{};
    return t;
}

TEST(TableCompactForm, RandomTablesReadBackEqual) {
    std::mt19937 random(20261228);
    for (int round = 0; round < 60; ++round) {
        const Table table = random_table(random);
        const std::string text = compact_text(table, kCompactTablesVersion);
        auto read = compact_read(text, kCompactTablesVersion);
        ASSERT_TRUE(read) << read.error() << "\n" << text;
        EXPECT_EQ(*read, table) << text;
        EXPECT_TRUE(read->check()) << text;
        // Same table, same bytes, whether written from the table or from what was read.
        EXPECT_EQ(compact_text(table, kCompactTablesVersion), text);
        EXPECT_EQ(compact_text(*read, kCompactTablesVersion), text);
        // The nested tables of cell stories are compact too.
        if (text.find("\"tables\":") != std::string::npos) {
            EXPECT_EQ(text.find("\"cells\":"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace velmora_doc::table
