// Tables in the native file: written compact in files of the current version,
// read back into the same document; the full form of older files read as it
// always was.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/zip/reader.hpp"
#include "format/tests/helpers.hpp"
#include "format/upgrade.hpp"

namespace velmora_format {
namespace {

using namespace testing;

// A one-page document whose text frame holds, after a line of text, a table of
// `rows` × 5 short texts ("r12c3") with a filled header row and two merged cells.
velmora_doc::Document table_document(std::size_t rows) {
    using namespace velmora_doc;
    Document doc = one_page();
    auto added = doc.add_text_frame(edit::SpreadRef::doc(0), {10, 10, 500, 700}, doc.layers->front().id, "Before", {});
    EXPECT_TRUE(added.has_value());
    std::vector<std::vector<std::string>> texts(rows, std::vector<std::string>(5));
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < 5; ++c) texts[r][c] = fmt::format("r{}c{}", r, c);
    }
    table::Table table = table::Table::from_strings(1, texts, {}, {}, 400).value();
    table.rows[0].kind = table::RowKind::Header;
    for (std::size_t c = 0; c < 5; ++c) table.cells[c].fill = "[Black]";
    EXPECT_TRUE(table.merge({1, 0, 1, 1}));
    story::Story story = *doc.story(added->second);
    story.insert_table(story.text.size(), std::move(table));
    doc.stories.insert_or_assign(story.id, std::move(story));
    EXPECT_TRUE(doc.check().has_value());
    return doc;
}

std::string entry_text(std::span<const std::uint8_t> file, std::string_view name) {
    auto archive = base::zip::Archive::open(file);
    EXPECT_TRUE(archive.has_value());
    if (!archive) return {};
    auto entry = archive->read(name, MAX_JSON_BYTES);
    EXPECT_TRUE(entry.has_value()) << name;
    return entry ? text_of(*entry) : std::string();
}

TEST(FormatTables, SavedCompactAndOpenedEqual) {
    const velmora_doc::Document doc = table_document(1000);
    const auto bytes = saved(doc);
    EXPECT_EQ(entry_text(bytes, "meta.json"), R"({"format":"velmora","generator":"Velmora 0.8.0","version":4})");
    const std::string text = entry_text(bytes, "document.json");
    EXPECT_NE(text.find("\"grid\": [\n"), std::string::npos);
    EXPECT_EQ(text.find("\"cells\""), std::string::npos);
    // A cell of short text takes a line of the grid; the whole file is far below 200 bytes a cell.
    EXPECT_NE(text.find("\n            \"r999c4\"\n"), std::string::npos);
    EXPECT_LT(text.size(), 200u * 5000u);
    const velmora_doc::Document back = loaded(bytes);
    EXPECT_TRUE(back == doc);
    EXPECT_EQ(saved(back), bytes);
    // Other writers keep the full form.
    EXPECT_NE(document_text(doc).find("\"cells\": [\n"), std::string::npos);
}

TEST(FormatTables, OlderFilesOpenAsBefore) {
    const velmora_doc::Document doc = table_document(3);
    // document.json as the writer of version 2 made it: the full form.
    const std::string full = document_text(doc);
    for (const char* meta : {R"({"version":2})", R"({"version":3})"}) {
        SCOPED_TRACE(meta);
        EXPECT_TRUE(loaded(raw_archive(head_entries(full, meta))) == doc);
    }
    // The legacy form is version 1: same tables, with its paragraph upgrade applied.
    velmora_doc::Document upgraded = doc;
    upgrade(upgraded, 1);
    EXPECT_TRUE(loaded(bytes_of(full)) == upgraded);

    // The compact form belongs to version 3: in an older file its table has no rows.
    const std::string compact = entry_text(saved(doc), "document.json");
    for (const auto& file : {raw_archive(head_entries(compact, R"({"version":2})")),
                             std::vector<std::uint8_t>(compact.begin(), compact.end())}) {
        auto refused = load(file);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().text(), "not a Velmora document: missing field `rows`");
    }
}

}  // namespace
}  // namespace velmora_format
