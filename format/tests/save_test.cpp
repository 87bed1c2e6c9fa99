// Saving never writes a file that opening would refuse: sizes over the limits
// of opening are refused at save, with the same limits on both sides.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/json/record.hpp"
#include "base/zip/packed.hpp"
#include "base/zip/reader.hpp"
#include "format/bench/generator.hpp"
#include "format/load.hpp"
#include "format/save.hpp"
#include "format/tests/helpers.hpp"

namespace velmora_format {
namespace {

using namespace testing;

TEST(FormatSave, SizesOverTheLimitsOfOpeningAreRefused) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    // Names count from 1, so a refused single asset is reported as assets/1.jpg. For the entry
    // limit, mimetype, meta.json and document.json count as well: MAX_ENTRIES - 3 assets make
    // exactly 100000 entries, one more makes 100001.
    const auto assets = [](std::size_t count, std::uint64_t size) {
        std::vector<std::pair<std::string, std::uint64_t>> out;
        for (std::size_t i = 0; i < count; ++i) out.emplace_back(fmt::format("assets/{}.jpg", i + 1), size);
        return out;
    };
    // The budget covers all three parts of the sizes: 100 + 200 + 3 GiB + (1 GiB - 300) is exactly
    // 4 GiB and passes, while - 299 is one byte too many. No asset in those rows is over its own
    // limit, so it is the sum that gets refused.
    const struct {
        const char* what;
        SaveSizes sizes;
        std::string error;  // empty: accepted
    } cases[] = {
        {"small", {60, 1000, assets(3, 100)}, ""},
        {"document.json at its limit", {60, MAX_JSON_BYTES, {}}, ""},
        {"document.json over its limit",
         {60, MAX_JSON_BYTES + 1, {}},
         "cannot save document.json: it holds 268435457 bytes, more than its 268435456-byte limit"},
        {"an asset at its limit", {60, 1000, assets(1, kGiB)}, ""},
        {"an asset over its limit",
         {60, 1000, assets(1, kGiB + 1)},
         "cannot save assets/1.jpg: it holds 1073741825 bytes, more than its 1073741824-byte limit"},
        {"everything at the budget", {100, 200, {{"a", kGiB}, {"b", kGiB}, {"c", kGiB}, {"d", kGiB - 300}}}, ""},
        {"one byte over the budget",
         {100, 200, {{"a", kGiB}, {"b", kGiB}, {"c", kGiB}, {"d", kGiB - 299}}},
         "cannot save: the document and its assets hold more than the 4294967296 bytes one file may hold"},
        {"five assets of a gibibyte",
         {60, 1000, assets(5, kGiB)},
         "cannot save: the document and its assets hold more than the 4294967296 bytes one file may hold"},
        {"as many entries as may be opened", {60, 1000, assets(MAX_ENTRIES - 3, 1)}, ""},
        {"one entry more", {60, 1000, assets(MAX_ENTRIES - 2, 1)}, "cannot save 100001 entries (at most 100000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on sizes alone, which lets the test go past gigabyte limits without holding such
        // data.
        const auto checked = check_save_sizes(c.sizes);
        if (c.error.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error().text();
        } else {
            ASSERT_FALSE(checked.has_value());
            // Compares the error as a whole, so the wording, the entry named and the numbers in it
            // are all fixed by the table.
            EXPECT_EQ(checked.error(), FormatError::other(c.error));
        }
    }
}

// What saving and opening say about one document under the same lowered limits.
TEST(FormatSave, WhatSavesOpensUnderTheSameLimits) {
    velmora_doc::Document doc = one_page();
    placed_asset(doc, "image/jpeg", random_bytes(5000, 20));
    placed_asset(doc, "image/tiff", std::vector<std::uint8_t>(3000, 't'));
    // The size before deflating, which is what the JSON limit is measured against.
    const std::uint64_t text = document_text(doc).size();
    // Has to be the very text that saving writes to meta.json; if its generator or version
    // changes, the total below is off.
    const std::uint64_t meta = std::string_view(R"({"format":"velmora","generator":"Velmora 0.8.0","version":4})").size();
    // Adds up unpacked sizes, with the two assets at 5000 and 3000 bytes. The mimetype entry is
    // not part of the sum.
    const std::uint64_t total = meta + text + 5000 + 3000;
    // Each row lowers one limit and leaves the others at their defaults, first to the exact size
    // and then to one below. Five entries are mimetype, meta.json, document.json and the two
    // assets.
    const Limits limits[] = {
        {},
        {.max_json_bytes = text},
        {.max_json_bytes = text - 1},
        {.max_asset_bytes = 5000},
        {.max_asset_bytes = 4999},
        {.max_total_bytes = total},
        {.max_total_bytes = total - 1},
        {.max_entries = 5},
        {.max_entries = 4},
    };
    // Saved under the default limits, so there is a file to open even for the rows where saving
    // under the lowered limits is refused.
    const auto unlimited = save(doc);
    ASSERT_TRUE(unlimited.has_value());
    for (const Limits& l : limits) {
        SCOPED_TRACE(fmt::format("{} {} {} {}", l.max_entries, l.max_json_bytes, l.max_asset_bytes, l.max_total_bytes));
        const auto bytes = save_with_limits(doc, nullptr, l);
        const auto opened = load_with_limits(*unlimited, l);
        // Saving refuses exactly what opening would refuse.
        EXPECT_EQ(bytes.has_value(), opened.has_value());
        if (bytes) {
            // A limit decides whether a file is written, not what is in it.
            EXPECT_EQ(*bytes, *unlimited);
        } else {
            EXPECT_EQ(bytes.error().kind, FormatError::Kind::Other);
            EXPECT_TRUE(bytes.error().text().starts_with("cannot save")) << bytes.error().text();
        }
    }
}

// A document of many spreads: its text is written on several threads and
// deflated piece by piece as it is written, and the entry is exactly what
// deflating the whole text in pieces gives.
TEST(FormatSave, TheDocumentTextDeflatedAsItIsWrittenIsTheWholeTextInPieces) {
    bench::GeneratedShape shape;
    shape.pages = 300;
    shape.items = 15'000;
    shape.stories = 30;
    shape.story_bytes = 2'000;
    shape.images = 2;
    shape.image_bytes = 1'000;
    const velmora_doc::Document doc = bench::generate_document(shape);
    // Saving writes the compacted document, so both the expected text and the reopened document
    // are compared with this copy.
    velmora_doc::Document compacted = doc;
    compacted.compact_assets();
    // The text as a file of this version writes it (its items compact).
    base::json::Writer writer(base::json::Style::Pretty);
    // Must be set before the writer is moved into write_with, as it decides the form in which the
    // items are written.
    writer.set_form_version(FORMAT_VERSION);
    const auto text = base::json::write_with(std::move(writer), compacted);
    ASSERT_TRUE(text.has_value());
    // Makes sure the text reaches into a third piece at least; a shorter one would hardly test the
    // joining of pieces.
    ASSERT_GT(text->size(), 2 * base::zip::kPackPieceSize);

    const auto bytes = save(doc);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
    auto archive = base::zip::Archive::open(*bytes);
    ASSERT_TRUE(archive.has_value());
    const base::zip::Entry* entry = archive->find("document.json");
    ASSERT_NE(entry, nullptr);
    // Gives the entry's data still deflated, so that the compressed bytes themselves can be
    // compared and not just what they unpack to.
    const auto raw = archive->read_raw(*entry, bytes->size());
    ASSERT_TRUE(raw.has_value());
    // The level has to be the one saving uses for document.json, or the deflated bytes would
    // differ although the text is the same.
    const auto whole = base::zip::pack_in_pieces(bytes_of(*text), {.level = 1}, 1);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(raw->crc, whole->crc);
    EXPECT_EQ(raw->size, text->size());
    EXPECT_TRUE(raw->data == whole->deflated);
    const auto opened = load(*bytes);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    EXPECT_TRUE(*opened == compacted);
}

// A document whose story holds `levels` stories nested in one another, each in
// the footnote (or the only table cell) of the one before.
velmora_doc::Document nested_stories(std::size_t levels, bool in_cells) {
    using namespace velmora_doc;
    // Wraps a story in a new one, which adds exactly one level whichever kind of holder is used.
    const auto holder = [&](story::Story inner) {
        if (!in_cells) {
            story::Story outer = story::Story::with_text(0, "x\xee\x80\x8a", {}).value();  // a footnote mark
            // The mark in the text is what gives the outer story its note 0, whose text is
            // replaced here.
            outer.notes.mut(0).make_mut().text = std::move(inner);
            return outer;
        }
        table::Table table;
        table.id = 1;
        table.rows = {table::Row{}};
        table.columns = {table::Column{}};
        // One row by one column needs one cell, and that cell takes the inner story.
        table.cells.resize(1);
        table.cells[0].text = std::move(inner);
        story::Story outer = story::Story::with_text(0, "x", {}).value();
        outer.insert_table(outer.text.size(), std::move(table));
        return outer;
    };
    story::Story inner = story::Story::with_text(0, "x", {}).value();
    // Starts at 2 because the innermost story and the top one below are made outside the loop.
    // With levels = 4 it runs for i = 2 and 3, giving three stories, and the top makes four. Fewer
    // than 2 levels still gives two stories.
    for (std::size_t i = 2; i < levels; ++i) inner = holder(std::move(inner));
    Document doc = one_page();
    // Creates a frame together with its story, whose id is the second part of the result; that
    // story is then replaced by the nested one.
    auto added = doc.add_text_frame(edit::SpreadRef::doc(0), {10, 10, 200, 200}, doc.layers->front().id, "x", {});
    EXPECT_TRUE(added.has_value());
    story::Story top = holder(std::move(inner));
    top.id = added->second;
    // Id and frames are taken over from the story being replaced, so that the frame on the page
    // and its story still refer to each other. This has to be read before the assignment below
    // overwrites it.
    top.frames = doc.story(added->second)->frames;
    doc.stories.insert_or_assign(top.id, std::move(top));
    return doc;
}

TEST(FormatSave, StoriesNestedDeeperThanOpeningGoesAreRefused) {
    for (const bool in_cells : {false, true}) {
        SCOPED_TRACE(in_cells ? "table cells" : "footnotes");
        // A document's own story and 16 levels of stories below it open.
        const velmora_doc::Document deepest = nested_stories(velmora_doc::story::kMaxNesting + 1, in_cells);
        ASSERT_TRUE(deepest.check().has_value()) << deepest.check().error().text();
        const auto bytes = save(deepest);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
        EXPECT_TRUE(load(*bytes).has_value());

        const velmora_doc::Document deeper = nested_stories(velmora_doc::story::kMaxNesting + 2, in_cells);
        // The document check accepts this depth, so the refusal that follows comes from saving
        // itself.
        ASSERT_TRUE(deeper.check().has_value());
        const auto refused = save(deeper);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), FormatError::other("cannot save: stories nested more than 16 deep"));
    }
}

}  // namespace
}  // namespace velmora_format
