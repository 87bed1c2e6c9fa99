// The table module where the case tables cannot reach: frames of a chosen
// width, identifiers across stories, random sequences of grid edits checked
// after every step, the tab key in a cell, and files placed in graphic cells.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/json/writer.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/file_access.hpp"
#include "engine/reach.hpp"
#include "images/images.hpp"

namespace engine_cmd_test {
namespace {

// The text fixture; `widen` makes its 260-pt frames 300 pt wide.
velmora_engine::Document table_text_fixture(bool widen = false) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/text.json", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    for (std::size_t at = 0; widen && (at = text.find(" 260,", at)) != std::string::npos;) text.replace(at, 5, " 300,");
    auto doc = velmora_engine::Document::from_json(json(text));
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : velmora_engine::Document();
}

// A member of an object, null when missing.
const Value& member(const Value& v, std::string_view key) {
    static const Value null;
    const Value* found = v.find(key);
    return found ? *found : null;
}

std::string compact(const Value& v) {
    auto text = base::json::to_compact(v);
    return text ? *text : "<unwritable>";
}

// Story 21 "Hello world" in frames 20 and 22; story 25 in frames 23 and 24.
using StoryIdOf = velmora_engine::StoryId;

struct Tables {
    Session s = velmora_engine::new_session();
    explicit Tables(bool widen = false) { s.add_document(DocState(table_text_fixture(widen))); }

    DocState& state() { return *s.active_doc(); }
    void caret(std::uint64_t story, std::uint64_t at, std::optional<velmora_engine::CellAddr> cell = std::nullopt,
               std::optional<std::uint64_t> frame = std::nullopt) {
        auto& sel = state().selection;
        sel = {};
        sel.text = velmora_engine::TextSel{.story = story, .anchor = at, .focus = at, .frame = frame, .cell = cell};
    }
    Value ok(std::string_view name, std::string_view params = "{}") {
        auto r = s.execute(name, json(params));
        EXPECT_TRUE(r.has_value()) << name << " " << params << ": " << error_text(r);
        return r ? *r : Value();
    }
    std::string fails(std::string_view name, std::string_view params = "{}") {
        auto r = s.execute(name, json(params));
        EXPECT_FALSE(r.has_value()) << name << " " << params << " answered " << (r ? compact(*r) : "");
        return error_text(r);
    }
    std::string story_text(std::uint64_t story) { return state().doc->story(story)->text.str(); }
};

TEST(TableCommands, CreatingSizesTheGrid) {
    Tables t(true);
    t.caret(21, 3, std::nullopt, 20);
    EXPECT_EQ(compact(t.ok("table.insert")), R"({"story":21,"table":26})");
    const Value got = t.ok("table.get");
    ASSERT_EQ(member(got, "columns").as_array().size(), 4U);
    for (const Value& column : member(got, "columns").as_array()) EXPECT_EQ(member(column, "width").as_f64(), 75.0);
    EXPECT_EQ(member(got, "rows").as_array().size(), 4U);
    EXPECT_EQ(t.story_text(21), "Hel\n\uE009\nlo world");

    // The largest grid the command makes.
    t.caret(25, 0);
    t.ok("table.insert", R"({"rows": 1000, "cols": 1000})");
    const Value big = t.ok("table.get");
    EXPECT_EQ(member(big, "rows").as_array().size(), 500U);
    EXPECT_EQ(member(big, "columns").as_array().size(), 200U);
    EXPECT_TRUE(t.state().doc->check().has_value());
}

TEST(TableCommands, DeletingAtATablesEdgeNeverJoinsTextToItsParagraph) {
    // "Hel", the table's paragraph at 4 (its mark and line feed), "lo world" from 8.
    const std::string with_table = "Hel\n\uE009\nlo world";
    struct Case {
        std::uint64_t caret;
        std::string_view params;
        std::string after;
    };
    const Case cases[] = {
        {8, "{}", with_table},                                  // backspace after the table
        {8, R"({"word": true})", with_table},                   // and a word's backspace
        {4, "{}", with_table},                                  // backspace before the table
        {3, R"({"forward": true})", with_table},                // forward delete before it
        {3, R"({"forward": true, "word": true})", with_table},  // a word forward
        {9, "{}", "Hel\n\uE009\no world"},                     // text beside it still goes
        {3, "{}", "He\n\uE009\nlo world"},
    };
    for (const Case& c : cases) {
        Tables t;
        t.caret(21, 3, std::nullopt, 20);
        t.ok("table.insert");
        ASSERT_EQ(t.story_text(21), with_table);
        t.caret(21, c.caret, std::nullopt, 20);
        t.ok("text.delete", c.params);
        EXPECT_EQ(t.story_text(21), c.after) << c.caret << " " << c.params;
        const auto& story = *t.state().doc->story(21);
        EXPECT_EQ(story.paras.size(), 3U) << c.caret << " " << c.params;
        EXPECT_TRUE(story.paras[1]->table.has_value()) << c.caret << " " << c.params;
        EXPECT_TRUE(t.state().doc->check().has_value());
    }
}

// Numbers that place or size a table past what drawing and export can carry
// are refused with their range and leave the document as it was (the setters
// of row heights and column widths too, just outside their ranges); inserted
// columns take any width within reach, and the ends of each range are kept as
// given.
TEST(TableCommands, SpacesAndWidthsPastTheirRangeAreRefused) {
    struct Case {
        const char* command;
        const char* params;
        const char* refusal;  // empty: accepted
    };
    const std::string space = "table space before or after out of range (-15552 to 15552 pt)";
    const std::string reach = std::string(velmora_engine::reach::kCoordinateOutOfRange);
    const std::string width = "column width out of range (3 to 10000 pt)";
    const std::string height = "row height out of range (0 to 10000 pt)";
    const Case cases[] = {
        {"table.options", R"({"spaceAfter": -1e308})", space.c_str()},
        {"table.options", R"({"spaceBefore": 15553, "spaceAfter": 2})", space.c_str()},
        {"table.options", R"({"spaceBefore": -15552, "spaceAfter": 15552})", ""},
        {"style.table.create", R"({"name": "T", "spaceBefore": 1e39})", space.c_str()},
        {"style.table.create", R"({"name": "T", "spaceAfter": -15552})", ""},
        {"style.table.edit", R"({"name": "[Basic Table]", "spaceAfter": 1e20})", space.c_str()},
        {"table.insertColumn", R"({"width": 1e308})", reach.c_str()},
        {"table.insertColumnLeft", R"({"width": 1e11})", reach.c_str()},
        {"table.insertColumnRight", R"({"width": 1e10})", ""},
        {"table.setColumnWidth", R"({"width": -1e308})", width.c_str()},
        {"table.setColumnWidth", R"({"width": 2.99})", width.c_str()},
        {"table.setColumnWidth", R"({"width": 10000.01})", width.c_str()},
        {"table.setColumnWidth", R"({"width": "NaN"})", "column width must be a number (3 to 10000 pt)"},
        {"table.setRowHeight", R"({"height": -1e308})", height.c_str()},
        {"table.setRowHeight", R"({"height": -0.01})", height.c_str()},
        {"table.setRowHeight", R"({"height": 10000.01})", height.c_str()},
        {"table.setRowHeight", R"({"height": "9", "mode": "exactly"})", "row height must be a number (0 to 10000 pt)"},
    };
    for (const Case& c : cases) {
        Tables t;
        t.caret(21, 3, std::nullopt, 20);
        t.ok("table.insert");
        t.caret(21, 4, std::nullopt, 20);  // the table's paragraph: the whole table
        const auto before = t.state().doc;
        if (*c.refusal != '\0') {
            EXPECT_EQ(t.fails(c.command, c.params), fmt::format("invalid parameters for `{}`: {}",
                                                                std::string_view(c.command).starts_with("table.insertColumn")
                                                                    ? "table.insertColumn" : c.command, c.refusal));
            EXPECT_TRUE(t.state().doc.ptr_eq(before)) << c.command << " " << c.params;
            continue;
        }
        t.ok(c.command, c.params);
    }
    Tables t;
    t.caret(21, 3, std::nullopt, 20);
    t.ok("table.insert");
    t.caret(21, 4, std::nullopt, 20);
    t.ok("table.setColumnWidth", R"({"width": 10000})");
    t.ok("table.setRowHeight", R"({"height": 0})");
    t.ok("table.insertColumnRight", R"({"width": 3})");
    t.ok("table.options", R"({"spaceBefore": -15552, "spaceAfter": 15552})");
    const Value got = t.ok("table.get");
    EXPECT_EQ(member(member(got, "columns").as_array()[0], "width").as_f64(), 10000.0);
    EXPECT_EQ(member(member(got, "columns").as_array().back(), "width").as_f64(), 3.0);
    EXPECT_EQ(member(member(got, "rows").as_array()[0], "height").as_f64(), 0.0);
    EXPECT_EQ(compact(member(member(got, "options"), "spaceBefore")), "-15552.0");
    EXPECT_EQ(compact(member(member(got, "options"), "spaceAfter")), "15552.0");

    // A width a command works out is held to the range too: columns as wide as a
    // file could hold them before, distributed, would sum to infinity.
    const std::uint64_t story = 21;
    ASSERT_TRUE(t.s.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> cmd::Result {
        auto& tables = doc.story_mut(story)->tables;
        auto& table = tables.find_mut(tables.keys().front())->make_mut();
        for (auto& column : table.columns) column.width = 1e308;
        return Value();
    }));
    const auto wide = t.state().doc;
    EXPECT_EQ(t.fails("table.distributeColumns"),
              "invalid parameters for `table.distributeColumns`: column width out of range (3 to 10000 pt): the columns' "
              "mean width would be inf pt");
    EXPECT_TRUE(t.state().doc.ptr_eq(wide));
}

TEST(TableCommands, NewTablesTakeIncreasingIdsAndAFailureTakesNone) {
    Tables t;
    t.caret(21, 0);
    const std::uint64_t first = member(t.ok("table.insert"), "table").as_u64();
    t.caret(25, 0);
    const std::uint64_t second = member(t.ok("table.insert"), "table").as_u64();
    EXPECT_LT(first, second);
    const std::uint64_t counter = t.state().doc->next_id;
    EXPECT_EQ(counter, second);
    // The caret now stands in a cell: nesting is refused and uses no id.
    EXPECT_EQ(t.fails("table.insert"), "invalid parameters for `table.insert`: tables can't be nested in cells");
    EXPECT_EQ(t.state().doc->next_id, counter);
    t.caret(21, 0);
    EXPECT_EQ(member(t.ok("table.insert"), "table").as_u64(), counter + 1);
}

TEST(TableCommands, TwoStoriesWithTheSameTableId) {
    Tables t;
    // Both stories anchor a table with id 1.
    auto doc = *t.state().doc;
    for (StoryIdOf id : {StoryIdOf{21}, StoryIdOf{25}}) {
        auto table = velmora_doc::table::Table::create(1, id == 21 ? 2 : 3, 1, 0, 0, 100).value();
        doc.story_mut(id)->insert_table(0, std::move(table));
    }
    t.state().doc = base::Shared<velmora_engine::Document>(std::move(doc));
    t.state().selection = {};
    EXPECT_EQ(member(t.ok("table.get", R"({"table": 1})"), "story").as_u64(), 21U);
    EXPECT_EQ(member(t.ok("table.get", R"({"table": 1, "story": 25})"), "rows").as_array().size(), 3U);
    EXPECT_EQ(t.fails("table.get", R"({"table": 2})"), "invalid parameters for `table.get`: no table 2");

    // A caret outside cells in the paragraph of a table's mark targets the whole table.
    t.caret(21, 0);
    EXPECT_TRUE(cmd::table::in_table(t.s).has_value());
    EXPECT_EQ(compact(member(t.ok("table.get"), "range")), R"({"c0":0,"c1":0,"r0":0,"r1":1})");
    // The neighbouring paragraph is not in a table.
    t.caret(21, 6);
    EXPECT_EQ(cmd::table::in_table(t.s).error(), "place the insertion point in a table");
    EXPECT_EQ(t.fails("table.get"), "invalid parameters for `table.get`: the insertion point is not in a table");
}

TEST(TableCommands, ClampingFollowsTheGrid) {
    Tables t;
    t.caret(21, 0);
    t.ok("table.insert", R"({"rows": 5, "cols": 2})");
    const std::uint64_t id = 26;
    // A caret in row 4 at offset 7 of an empty cell; a cell selection of rows 3..4.
    velmora_engine::Selection sel;
    sel.text = velmora_engine::TextSel{.story = 21, .anchor = 7, .focus = 7, .cell = velmora_engine::CellAddr{id, 4, 1}};
    sel.cells = velmora_doc::selection::TableSel{.story = 21, .table = id, .range = {3, 0, 4, 1}};
    auto doc = *t.state().doc;
    auto* table = doc.story_mut(21)->table_mut(id);
    table->delete_rows(3, 2);
    ASSERT_TRUE(table->merge({1, 0, 2, 1}).has_value());
    velmora_engine::clamp_selection(doc, sel);
    ASSERT_TRUE(sel.cells && sel.text && sel.text->cell);
    EXPECT_EQ(sel.cells->range, (velmora_doc::table::CellRange{2, 0, 2, 1}));
    // Row 4 is now row 2, covered by the merged cell at (1, 0).
    EXPECT_EQ(*sel.text->cell, (velmora_engine::CellAddr{id, 1, 0}));
    EXPECT_EQ(sel.text->anchor, 0U);

    // The table gone: the caret falls back into the story, the cell selection goes.
    sel.text->anchor = sel.text->focus = 7;
    doc.story_mut(21)->erase(0, doc.story(21)->text.size());
    velmora_engine::clamp_selection(doc, sel);
    EXPECT_FALSE(sel.cells.has_value());
    ASSERT_TRUE(sel.text.has_value());
    EXPECT_FALSE(sel.text->cell.has_value());
    EXPECT_EQ(sel.text->anchor, 0U);

}

// Random grid edits through the commands; after each the grid is read back
// and every slot must have exactly one owner inside the grid.
TEST(TableCommands, RandomGridEditsKeepTheGridWhole) {
    Tables t;
    t.caret(21, 0);
    t.ok("table.insert", R"({"rows": 3, "cols": 3, "headerRows": 1, "footerRows": 1})");
    std::mt19937 random(46);
    const char* commands[] = {"table.insertRow",  "table.insertColumn", "table.deleteRow",
                              "table.deleteColumn", "table.moveRow",      "table.moveColumn",
                              "table.merge",      "table.unmerge",      "table.splitHorizontally",
                              "table.splitVertically", "table.sortRows"};
    for (int i = 0; i < 300; ++i) {
        Value got = t.ok("table.get", R"({"story": 21, "table": 26})");
        const std::uint64_t rows = member(got, "rows").as_array().size();
        const std::uint64_t cols = member(got, "columns").as_array().size();
        std::vector<int> covered(rows * cols, 0);
        for (const Value& cell : member(got, "cells").as_array()) {
            const std::uint64_t r = member(cell, "row").as_u64(), c = member(cell, "col").as_u64();
            const std::uint64_t rs = member(cell, "rowSpan").as_u64(), cs = member(cell, "colSpan").as_u64();
            ASSERT_LE(r + rs, rows) << compact(got);
            ASSERT_LE(c + cs, cols) << compact(got);
            for (std::uint64_t y = r; y < r + rs; ++y) {
                for (std::uint64_t x = c; x < c + cs; ++x) ++covered[y * cols + x];
            }
        }
        for (int n : covered) ASSERT_EQ(n, 1) << "step " << i << ": " << compact(got);
        ASSERT_TRUE(t.state().doc->check().has_value()) << "step " << i;
        // Keep the table small enough to read back quickly.
        const char* command = commands[random() % std::size(commands)];
        if (rows * cols > 80 && std::string_view(command).starts_with("table.insert")) command = "table.deleteRow";
        auto pick = [&](std::uint64_t n) { return random() % n; };
        const std::uint64_t r0 = pick(rows), r1 = pick(rows), c0 = pick(cols), c1 = pick(cols);
        const std::string params = "{\"story\": 21, \"table\": 26, \"rows\": [" + std::to_string(r0) + ", " +
                                   std::to_string(r1) + "], \"cols\": [" + std::to_string(c0) + ", " +
                                   std::to_string(c1) + "], \"from\": " + std::to_string(pick(rows)) +
                                   ", \"to\": " + std::to_string(pick(rows)) + "}";
        // Deleting every row removes the table; keep it.
        if (std::string_view(command) == "table.deleteRow" && rows <= std::max(r0, r1) - std::min(r0, r1) + 1) continue;
        if (std::string_view(command) == "table.deleteColumn" && cols <= std::max(c0, c1) - std::min(c0, c1) + 1) continue;
        (void)t.s.execute(command, json(params));  // refusals (spans, row kinds) are fine
    }
}

// Files for a graphic cell are checked before they are read: a FIFO is
// refused without blocking, a file too large for the native file's asset
// entries is refused from its length alone, and automation may read only
// inside its read folder.
TEST(TableCommands, GraphicCellFilesAreCheckedBeforeTheyAreRead) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velmora-cell-graphics-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "inside");
    const fs::path fifo = dir / "inside" / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir / "inside" / "huge.png";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);  // sparse: nothing is written
        ::close(fd);
    }
    const auto png = velmora_images::encode_png(20, 10, [](std::uint32_t, std::uint8_t* out) {
        for (int i = 0; i < 80; ++i) out[i] = 0x7f;
    });
    ASSERT_FALSE(png.empty());
    for (const fs::path& path : {dir / "inside" / "pic.png", dir / "outside.png"}) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                     static_cast<std::streamsize>(png.size()));
    }

    Tables t;
    t.caret(21, 0, std::nullopt, 20);
    t.ok("table.insert");
    const auto params = [](const fs::path& path) { return compact(Value(base::json::Object{{"path", path.string()}})); };
    const auto assets = [&] { return t.state().doc->assets.size(); };
    const std::size_t before = assets();
    const std::uint64_t next_id = t.state().doc->next_id;

    EXPECT_EQ(t.fails("table.placeGraphic", params(fifo)), fifo.string() + ": not a regular file");
    EXPECT_EQ(t.fails("table.placeGraphic", params(huge)), huge.string() + ": larger than 1024 MiB");
    EXPECT_EQ(assets(), before);
    EXPECT_EQ(t.state().doc->next_id, next_id);

    // Automation reads only inside its read folder; the file's path becomes the asset's link.
    auto roots = velmora_engine::file_access::AutomationRoots::from_folders(dir / "inside", std::nullopt);
    ASSERT_TRUE(roots.has_value()) << roots.error();
    {
        velmora_engine::file_access::Scope scope(std::make_shared<const velmora_engine::file_access::AutomationRoots>(*roots));
        const std::string refused = t.fails("table.placeGraphic", params(dir / "outside.png"));
        EXPECT_NE(refused.find("automation path rejected: outside the read root"), std::string::npos) << refused;
        EXPECT_EQ(assets(), before);
        const Value placed = t.ok("table.placeGraphic", params(dir / "inside" / "pic.png"));
        const auto id = member(placed, "asset").as_u64();
        const auto* asset = t.state().doc->assets.find(id);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ((*asset)->name, "pic.png");
        EXPECT_EQ((*asset)->link, (dir / "inside" / "pic.png").string());
        EXPECT_EQ((*asset)->pixels, std::pair(20U, 10U));
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace engine_cmd_test
