// Reading data-merge sources and the small rules the merge shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "engine/cmd/datamerge/datamerge_parse.hpp"

namespace {

namespace parse = velmora_engine::cmd::datamerge::parse;
using parse::Delimiter;

// The bytes are viewed in place, with the length taken from the view. The name matters as much as
// the text: its extension can settle the delimiter, and it is quoted in the message for bytes that
// are not UTF-8, which is why the default shows up there as "data.txt is not UTF-8".
std::expected<parse::Table, std::string> read_text(std::string_view text, std::string_view name = "data.txt") {
    return parse::table_from_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), name,
                                   std::nullopt);
}

// Keeps the order of the fields and drops their kinds, so a case can compare the header's names
// without spelling out a kind for each.
std::vector<std::string> names(const parse::Table& t) {
    std::vector<std::string> out;
    for (const auto& f : t.fields) out.push_back(f.name);
    return out;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(DataMergeParse, DelimitersQuotingAndLines) {
    // One source with everything expected of it; `what` is printed when a check fails and has no
    // part in the parse.
    struct Case {
        const char* what;
        std::string text;
        const char* name;
        Delimiter delimiter;
        std::vector<std::string> fields;
        Rows rows;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"comma with CR LF", "a,b\r\n1,2\r\n", "data.txt", Delimiter::Comma, {"a", "b"}, {{"1", "2"}}, {}},
        {"semicolon", "a;b\r\n1;2\r\n", "data.txt", Delimiter::Semicolon, {"a", "b"}, {{"1", "2"}}, {}},
        {"tab", "a\tb\r\n1\t2", "data.txt", Delimiter::Tab, {"a", "b"}, {{"1", "2"}}, {}},
        {"comma wins over semicolon", "a;b,c", "data.txt", Delimiter::Comma, {"a;b", "c"}, {}, {}},
        {"tab wins", "a\tb;c", "data.txt", Delimiter::Tab, {"a", "b;c"}, {}, {}},
        {"quoted comma leaves semicolon", "\"x,y\";z\n1;2", "data.txt", Delimiter::Semicolon, {"x,y", "z"},
         {{"1", "2"}}, {}},
        {"the name forces tab", "a,b\n1,2", "DATA.TSV", Delimiter::Tab, {"a,b"}, {{"1,2"}}, {}},
        {"doubled quotes, letters after a closing quote, a quote mid-field",
         "a,b,c\n\"x\"\"y\"\"z\",\"ab\"cd,e\"f\n", "data.csv", Delimiter::Comma, {"a", "b", "c"},
         {{"x\"y\"z", "abcd", "e\"f"}}, {}},
        {"a space before a quote makes it ordinary", "a,b\n \"x,y\"\n", "data.csv", Delimiter::Comma, {"a", "b"},
         {{" \"x", "y\""}}, {}},
        {"a quoted line end is counted in later lines", "a,b\n\"1\n2\",x\n3,4,5\n", "data.csv", Delimiter::Comma,
         {"a", "b"}, {{"1\n2", "x"}, {"3", "4"}},
         {"Row 4 has cells past the header. Those cells were ignored."}},
        {"a quoted CR LF or CR is the field's line feed", "a,b\r\n\"1\r\n2\",\"3\r4\"\r\n", "data.csv",
         Delimiter::Comma, {"a", "b"}, {{"1\n2", "3\n4"}}, {}},
        {"blank lines and lines of spaces and delimiters", "\n , \na,b\n\n1,2\n ,\n\r\n", "data.csv",
         Delimiter::Comma, {"a", "b"}, {{"1", "2"}}, {}},
        {"short rows are filled", "a,b,c\n1\n", "data.csv", Delimiter::Comma, {"a", "b", "c"}, {{"1", "", ""}}, {}},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" "a,b\n1,2", "data.csv", Delimiter::Comma, {"a", "b"},
         {{"1", "2"}}, {}},
        {"an open quote at the end", "a\n\"x", "data.csv", Delimiter::Comma, {"a"}, {{"x"}},
         {"The quote opened on line 2 is never closed: the rest of the file was read as one field."}},
        {"a quote that never closes takes the later lines", "a,b\n1,2\n\"3,4\n5,6\n", "data.csv", Delimiter::Comma,
         {"a", "b"}, {{"1", "2"}, {"3,4\n5,6\n", ""}},
         {"The quote opened on line 3 is never closed: the rest of the file was read as one field."}},
    };
    for (const auto& c : cases) {
        auto table = read_text(c.text, c.name);
        // Must stop the test here, since the checks below read through `table`, which holds a
        // value only on success. The error is read only when the assertion has failed, the one
        // time there is one.
        ASSERT_TRUE(table.has_value()) << c.what << ": " << table.error();
        EXPECT_EQ(table->delimiter, c.delimiter) << c.what;
        EXPECT_EQ(names(*table), c.fields) << c.what;
        EXPECT_EQ(table->rows, c.rows) << c.what;
        EXPECT_EQ(table->warnings, c.warnings) << c.what;
    }
}

// The two flags of the pair can differ: for ",,,\na;b" and a semicolon the first is false and the
// second true, as the semicolon stands only in the later line. A delimiter that occurs only inside
// quotes gives false for both, also when the quote is never closed.
TEST(DataMergeParse, HeaderCandidatesSkipLinesWithoutContent) {
    EXPECT_EQ(parse::header_delimiter_candidate(",,,\na,b", ','), std::pair(true, true));
    EXPECT_EQ(parse::header_delimiter_candidate(",,,\na;b", ';'), std::pair(false, true));
    EXPECT_EQ(parse::header_delimiter_candidate("\"x,y\";z", ','), std::pair(false, false));
    EXPECT_EQ(parse::header_delimiter_candidate("\"x,y\";z", ';'), std::pair(true, true));
    EXPECT_EQ(parse::header_delimiter_candidate("\"a;b", ';'), std::pair(false, false));
}

TEST(DataMergeParse, HeadersAndFailures) {
    // A leading apostrophe and the spaces around the mark and the name are dropped: "'@Photo"
    // becomes the image field Photo, "  # Code " the QR field Code, and a name with no mark is
    // text.
    auto typed = read_text("'@Photo,  # Code ,Name\n");
    ASSERT_TRUE(typed);
    ASSERT_EQ(typed->fields.size(), 3u);
    EXPECT_EQ(typed->fields[0], (parse::DataField{"Photo", parse::DataFieldKind::Image}));
    EXPECT_EQ(typed->fields[1], (parse::DataField{"Code", parse::DataFieldKind::Qr}));
    EXPECT_EQ(typed->fields[2].kind, parse::DataFieldKind::Text);

    // Names are checked after the mark is taken off, so "@" alone leaves an empty name and
    // "photo,@photo" counts as a duplicate.
    const std::pair<std::string, std::string> failures[] = {
        {"@,b\n", "a field name is empty"},
        {"photo,@photo\n", "duplicate field name \"photo\""},
        {"\n \n", "the file has no header"},
        {"a,b\n\xff,1\n", "data.txt is not UTF-8"},
    };
    for (const auto& [text, message] : failures) {
        auto table = read_text(text);
        ASSERT_FALSE(table) << text;
        EXPECT_EQ(table.error(), message);
    }
    // 0xC3 opens a two-byte UTF-8 sequence and a line feed cannot continue it, so the sequence is
    // broken in the middle rather than at a byte that is never valid.
    auto bad = parse::table_from_bytes(std::vector<std::uint8_t>{'a', 0xC3, '\n'}, "data.csv", std::nullopt);
    EXPECT_EQ(bad.error(), "data.csv is not UTF-8");
}

TEST(DataMergeParse, ColumnAndRowLimits) {
    // header(3) gives "f0,f1,f2". The names all differ, so the duplicate check cannot answer in
    // place of the column limit.
    auto header = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += (i ? ",f" : "f") + std::to_string(i);
        return text + "\n";
    };
    EXPECT_EQ(read_text(header(200))->fields.size(), 200u);
    EXPECT_EQ(read_text(header(201)).error(), "the file has 201 columns; the limit is 200");
    // The header stops at its 201st field, whatever follows on the line.
    EXPECT_EQ(read_text(header(5000)).error(), "the file has 201 columns; the limit is 200");

    // The header line is not a data row: "a" and 100,000 lines of "x" just fit, and the one "y"
    // line added below goes over.
    std::string rows = "a\n";
    for (int i = 0; i < 100'000; ++i) rows += "x\n";
    EXPECT_EQ(read_text(rows)->rows.size(), 100'000u);
    rows += "y\n";
    EXPECT_EQ(read_text(rows).error(), "the file has more than 100000 data rows");

    // One header row and 100,001 data rows, so the limit holds for grids just as for text.
    std::vector<std::vector<std::string>> grid(100'002, std::vector<std::string>{"x"});
    EXPECT_EQ(parse::table_from_grid(grid, Delimiter::Comma).error(), "the file has more than 100000 data rows");
}

TEST(DataMergeParse, SheetRows) {
    // The first row is the header, and the delimiter is simply recorded, as the cells come already
    // split. The row of blank cells is dropped, "Bo" is filled out with an empty cell, and the row
    // with "extra" is row 2 because the header counts as row 1.
    auto table = parse::table_from_grid({{"Name", "@Pic"}, {"Ann", "a.png", "extra"}, {" ", ""}, {"Bo"}},
                                        Delimiter::Semicolon);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->delimiter, Delimiter::Semicolon);
    EXPECT_EQ(table->rows, (Rows{{"Ann", "a.png"}, {"Bo", ""}}));
    EXPECT_EQ(table->warnings, std::vector<std::string>{"Row 2 has cells past the header. Those cells were ignored."});
}

TEST(DataMergeParse, JsonRows) {
    // The first object alone sets the fields, and they come out as a, b although it writes b
    // first. In the second object a is null and b is absent, so its row is blank and dropped, yet
    // the warning about "c" stays. Rows are numbered from the first object here, there being no
    // header row.
    auto rows = base::json::parse(R"([{"b": 1, "a": true}, {"a": null, "c": "x"}, {"a": 2.5, "b": "t"}])");
    ASSERT_TRUE(rows);
    auto table = parse::table_from_objects(rows->as_array());
    ASSERT_TRUE(table);
    EXPECT_EQ(names(*table), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(table->rows, (Rows{{"true", "1"}, {"2.5", "t"}}));
    EXPECT_EQ(table->warnings, std::vector<std::string>{"Row 2 has an extra field \"c\". It was ignored."});

    // An object with no keys is refused as having an empty field name, and "@x" clashes with "x"
    // once its mark is off. A value that is not an object is refused in a later row as well as in
    // the first.
    const std::pair<const char*, const char*> failures[] = {
        {"[]", "no records"},
        {"[1]", "each row must be an object"},
        {R"([{"a": 1}, 2])", "each row must be an object"},
        {R"([{"a": [1]}])", "a cell must be a string, number, bool, or null"},
        {"[{}]", "a field name is empty"},
        {R"([{"@x": 1, "x": 2}])", "duplicate field name \"x\""},
    };
    for (const auto& [text, message] : failures) {
        auto parsed = base::json::parse(text);
        // The text has to be valid JSON, so that the error compared below comes from building the
        // table and not from the parser.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parse::table_from_objects(parsed->as_array()).error(), message) << text;
    }
}

// Records are numbered from 1 in what is asked for and in the messages, but the result holds
// indexes from 0: record 4 gives 3.
TEST(DataMergeParse, RecordSelection) {
    using Picked = std::vector<std::size_t>;
    EXPECT_EQ(parse::select_records(5, "range", 1, "3-1", std::nullopt).error(), "range 3-1 is reversed");
    // Records keep the order of first mention and repeats are dropped: 2 gives index 1, the second
    // 2 nothing, and 1-3 adds 0 and 2.
    EXPECT_EQ(*parse::select_records(5, "range", 1, "2, 2,1-3", std::nullopt), (Picked{1, 0, 2}));
    // The message names 6, the first number past the five records, not the 9 that ends the range.
    EXPECT_EQ(parse::select_records(5, "range", 1, "1-9", std::nullopt).error(), "record 6 is out of range");
    EXPECT_EQ(*parse::select_records(5, "all", 1, "", 2u), (Picked{0, 1}));
    EXPECT_EQ(*parse::select_records(5, "one", 4, "", std::nullopt), (Picked{3}));
    EXPECT_EQ(parse::select_records(5, "one", 0, "", std::nullopt).error(), "record 0 is out of range");
    EXPECT_EQ(parse::select_records(5, "all", 1, "", 0u).error(), "limit must be at least 1");
    EXPECT_EQ(parse::select_records(0, "all", 1, "", std::nullopt).error(), "no records");
    EXPECT_EQ(parse::select_records(5, "range", 1, " , ", std::nullopt).error(), "no records");
    EXPECT_EQ(parse::select_records(5, "some", 1, "", std::nullopt).error(), "unknown records value \"some\"");
    EXPECT_EQ(parse::select_records(5, "range", 1, "1,x", std::nullopt).error(), "bad record \"x\"");
    // A space is refused here, though a range such as "2, 2" may hold one after its comma.
    // 4294967296 is one more than 32 bits can hold; the largest value that fits is accepted below,
    // with its plus sign.
    for (const char* bad : {"", "+", "-1", " 1", "4294967296", "1.0"}) {
        EXPECT_FALSE(parse::parse_record_no(bad)) << bad;
    }
    EXPECT_EQ(*parse::parse_record_no("+4294967295"), 4294967295u);
}

// An image cell that is blank or a web address gives no candidates, whatever the case of the
// scheme. An absolute path stands alone, trimmed; a relative one is tried in the first folder,
// then the second, and listed once when both are the same.
TEST(DataMergeParse, PathsAndCandidates) {
    EXPECT_TRUE(parse::image_candidates("HTTPS://example.com/a.png", "/s", "/d").empty());
    EXPECT_TRUE(parse::image_candidates("  ", "/s", "/d").empty());
    EXPECT_EQ(parse::image_candidates("a.png", "/s", "/s"), std::vector<std::string>{"/s/a.png"});
    EXPECT_EQ(parse::image_candidates(" /x/a.png ", "/s", std::nullopt), std::vector<std::string>{"/x/a.png"});
    EXPECT_EQ(parse::image_candidates("a.png", "/s", "/d"), (std::vector<std::string>{"/s/a.png", "/d/a.png"}));

    // From /a/b the shared part is /a, so one step up and then c/d.csv. Two equal paths give the
    // last name rather than an empty text.
    EXPECT_EQ(parse::relative_between("/a/b", "/a/c/d.csv"), "../c/d.csv");
    EXPECT_EQ(parse::relative_between("/a", "/a"), "a");
    EXPECT_EQ(parse::relative_between("/p/q", "/p/data/list.csv"), "../data/list.csv");
    EXPECT_EQ(parse::extension("/x/DATA.TSV"), "tsv");
    // A name that only starts with a dot has no extension, nor has one that ends in a dot.
    EXPECT_EQ(parse::extension("/x/.csv"), "");
    EXPECT_EQ(parse::extension("/x/a."), "");
}

TEST(DataMergeParse, Tiling) {
    // The insets leave 540 by 720 for copies of 100 by 100: 5 across and 7 down, 35 to a page.
    // Tile 29 is then in row 5, which is 500 below the first.
    parse::TileSpec spec{.left = 36, .top = 36, .right = 136, .bottom = 136, .page_width = 612, .page_height = 792,
                         .insets = {36, 36, 36, 36}, .count = 30};
    auto t = parse::tile(spec);
    EXPECT_EQ(t.pages, 1u);
    EXPECT_FALSE(t.one_per_page);
    ASSERT_EQ(t.tiles.size(), 30u);
    EXPECT_EQ(t.tiles[5].column, 0);  // 5 columns fit across
    EXPECT_EQ(t.tiles[5].row, 1);
    EXPECT_DOUBLE_EQ(t.tiles[29].dy, 500);

    spec.count = 36;  // 35 on a page
    EXPECT_EQ(parse::tile(spec).pages, 2u);

    // Wider than half the page but short: one column going down.
    spec = {.left = 36, .top = 36, .right = 400, .bottom = 236, .page_width = 612, .page_height = 792,
            .insets = {36, 36, 36, 36}, .count = 4};
    // At 364 by 200 one column and three rows fit, so the fourth tile opens the second page; pages
    // count from 0.
    t = parse::tile(spec);
    EXPECT_EQ(t.pages, 2u);
    EXPECT_EQ(t.tiles[2].row, 2);
    EXPECT_EQ(t.tiles[2].column, 0);
    EXPECT_EQ(t.tiles[3].page, 1u);

    // Columns first.
    spec = {.left = 36, .top = 36, .right = 136, .bottom = 136, .page_width = 612, .page_height = 792,
            .insets = {36, 36, 36, 36}, .count = 8, .across_first = false};
    // Seven rows fill the first column with tiles 0 to 6, so tile 7 starts the next one at the
    // top.
    t = parse::tile(spec);
    EXPECT_EQ(t.tiles[7].column, 1);
    EXPECT_EQ(t.tiles[7].row, 0);

    // Too large for two copies.
    spec = {.left = 0, .top = 0, .right = 600, .bottom = 700, .page_width = 612, .page_height = 792,
            .insets = {36, 36, 36, 36}, .count = 3};
    // Each record takes a page of its own. This spec leaves out `across_first`, so the assignment
    // puts that back to its default.
    t = parse::tile(spec);
    EXPECT_TRUE(t.one_per_page);
    EXPECT_EQ(t.pages, 3u);
    EXPECT_EQ(t.tiles[2].page, 2u);
}

}  // namespace
