/*
 * Checks the built sample against fixed expectations: its settings and names, its threaded story,
 * pictures and table, its repeatability, and how it opens in a session. The first tests read one
 * shared document that sample_document() builds on first use, while the repeatability test builds
 * a second one to compare with it. The picture test goes below the document and pins the drawn
 * pixels by hash, then ties the built-in PNG files and the stored cover asset to them. Many
 * numbers here mirror literals in the builders and change together with them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/json/value.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/sample/picture.hpp"
#include "engine/sample/sample.hpp"
#include "engine/session.hpp"
#include "format/format.hpp"
#include "render/options.hpp"

namespace velmora_engine::sample {
namespace {

using velmora_doc::Document;
namespace item = velmora_doc::item;

// Built once, on the first call, and const, so no test can change what another one sees. A failed
// build is reported here and leaves an empty document, on which the tests then fail by their own
// checks.
const Document& sample_document() {
    static const Document doc = [] {
        auto built = build();
        EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().text());
        return built ? std::move(*built) : Document();
    }();
    return doc;
}

// Adds the predicate's answer as 0 or 1. The ids come from the document's own list, so each item
// is looked up without a null check.
std::size_t count_items(const Document& doc, const std::function<bool(const item::Item&)>& wanted) {
    std::size_t n = 0;
    for (velmora_doc::ids::ItemId id : doc.all_items()) n += wanted(*doc.item(id));
    return n;
}

TEST(SampleTest, FourPagesWithTheirSettingsStylesAndSwatches) {
    const Document& doc = sample_document();
    ASSERT_TRUE(doc.check()) << doc.check().error().text();
    EXPECT_EQ(doc.title, "Quarterly — Spring Issue");
    EXPECT_EQ(doc.page_count(), 4u);
    // Four facing pages fall into spreads of one, two and one.
    ASSERT_EQ(doc.spreads.size(), 3u);
    EXPECT_EQ(doc.spreads[1]->pages.size(), 2u);
    EXPECT_TRUE(doc.settings->facing_pages);
    EXPECT_EQ(doc.settings->bleed, (std::array<double, 4>{9, 9, 9, 9}));
    const auto& inner = *doc.page_at(1);
    EXPECT_EQ(inner.columns.count, 3u);
    EXPECT_EQ(inner.columns.gutter, 14.0);
    EXPECT_EQ(inner.margins.outside, 42.0);
    EXPECT_FALSE(doc.page_at(0)->parent);  // the cover has no parent
    EXPECT_TRUE(inner.parent);

    std::vector<std::string> names;
    for (const auto& style : doc.styles->paragraph) names.push_back(style.name);
    // The new document brings styles of its own, so only the tail of the list is compared. The 13
    // is the number of paragraph styles add_styles appends, and so is the 4 for the swatches
    // further down.
    const std::vector<std::string> appended(names.end() - 13, names.end());
    EXPECT_EQ(appended, (std::vector<std::string>{"Body", "Footnote", "Body First", "Headline", "Deck", "Kicker",
                                                  "Pull Quote", "Caption", "Table Head", "Table Body", "Folio",
                                                  "Cover Title", "Cover Deck"}));
    EXPECT_EQ(doc.styles->character.back().name, "Accent");
    std::vector<std::string> swatches;
    for (const auto& swatch : *doc.swatches) swatches.push_back(swatch.name);
    EXPECT_EQ(std::vector<std::string>(swatches.end() - 4, swatches.end()),
              (std::vector<std::string>{"Ink Plum", "Sunset", "Paper Warm", "Dusk Gradient"}));
    EXPECT_EQ(doc.footnote_options->para_style, "Footnote");
    EXPECT_EQ(kArticle.size(), 1713u);
    EXPECT_EQ(std::count(kArticle.begin(), kArticle.end(), '\n'), 5);
}

TEST(SampleTest, ThreadedArticleFootnotePullQuoteImagesAndTable) {
    const Document& doc = sample_document();
    // The article: two frames, one story holding the article three times (the last without its last
    // paragraph) and a footnote at its end.
    const velmora_doc::story::Story* article = nullptr;
    for (const auto& entry : doc.stories) {
        // The article is recognised as the story shown in two frames, the only threaded pair the
        // builders make.
        if (entry.value->frames.size() == 2) article = &*entry.value;
    }
    ASSERT_NE(article, nullptr);
    // Six paragraphs, six again, and five without the last one.
    EXPECT_EQ(article->paragraph_count(), 17u);
    ASSERT_EQ(article->notes.size(), 1u);
    EXPECT_EQ(article->paras[0]->style, "Body First");
    EXPECT_EQ(doc.next_frame(article->frames[0]), article->frames[1]);

    EXPECT_EQ(count_items(doc, [](const item::Item& i) { return i.wrap.mode == item::WrapMode::BoundingBox; }), 1u);
    EXPECT_EQ(count_items(doc, [](const item::Item& i) { return i.fill->swatch == "Dusk Gradient"; }), 1u);
    // One oval for each of the four colour chips on the back page.
    EXPECT_EQ(count_items(doc, [](const item::Item& i) { return i.shape == item::Shape::Oval; }), 4u);
    ASSERT_EQ(count_items(doc, [](const item::Item& i) { return std::holds_alternative<item::Graphic>(i.content); }),
              2u);
    ASSERT_EQ(doc.assets.size(), 2u);
    const auto& cover = *doc.assets.at_index(0).value;
    EXPECT_EQ(cover.name, "dusk-cover.png");
    EXPECT_EQ(cover.pixels, (std::pair<std::uint32_t, std::uint32_t>{1400, 1812}));
    // A PNG file opens with a signature of eight bytes whose second to fourth are the letters PNG,
    // so the length is checked before those are read.
    ASSERT_GT(cover.bytes->size(), 8u);
    EXPECT_EQ(std::string(cover.bytes->begin() + 1, cover.bytes->begin() + 4), "PNG");
    EXPECT_EQ(doc.assets.at_index(1).value->name, "hills.png");

    std::size_t tables = 0;
    for (const auto& entry : doc.stories) {
        for (const auto& held : entry.value->tables) {
            const auto& table = held.table;
            ++tables;
            EXPECT_EQ(table->row_count(), 5u);
            EXPECT_EQ(table->column_count(), 3u);
            EXPECT_EQ(table->columns[1].width, 90.0);
            EXPECT_EQ(table->cells[0].fill, "Ink Plum");
            // With three columns, index 3 is the first cell below the header row.
            EXPECT_EQ(table->cells[3].text.text.str(), "Ink Plum");
        }
    }
    EXPECT_EQ(tables, 1u);
}

TEST(SampleTest, EveryRunIsTheSameAndSavesAndReopensEqual) {
    auto again = build();
    ASSERT_TRUE(again);
    again->created = sample_document().created;  // the one thing a clock sets
    EXPECT_EQ(again->to_pretty_json().value(), sample_document().to_pretty_json().value());
    // The picture bytes are compared directly as well, besides the JSON text.
    EXPECT_EQ(*again->assets.at_index(0).value->bytes, *sample_document().assets.at_index(0).value->bytes);

    // Saves to bytes and loads them back, so whatever the file format dropped or altered in the
    // sample would show up as a difference in the JSON or in the picture.
    auto bytes = velmora_format::save(sample_document());
    ASSERT_TRUE(bytes) << bytes.error().text();
    auto reopened = velmora_format::load(*bytes);
    ASSERT_TRUE(reopened) << reopened.error().text();
    EXPECT_EQ(reopened->to_pretty_json().value(), sample_document().to_pretty_json().value());
    EXPECT_EQ(*reopened->assets.at_index(1).value->bytes, *sample_document().assets.at_index(1).value->bytes);
}

// The 64-bit FNV-1a hash: xor the byte in first, then multiply. The product wraps modulo 2 to the
// 64th, which is defined for unsigned integers and part of the algorithm. It condenses ten million
// bytes of pixels into one number that can be written in a test.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The pictures are pinned pixel for pixel, and the files built into the
// program are exactly those pictures encoded by the PNG writer now.
TEST(SampleTest, PicturesKeepEveryPixelAndTheBuiltInFilesMatchThem) {
    const std::vector<std::uint8_t> cover = picture(1400, 1812, 0.0f);
    ASSERT_EQ(cover.size(), 1400u * 1812u * 4u);
    EXPECT_EQ(fnv1a(cover), 0x204701e315141875ull);
    EXPECT_EQ(fnv1a(picture(1200, 760, 0.6f)), 0x4442afd503531070ull);
    // The sun's centre and the darkest hill at the bottom.
    const auto at = [&](std::size_t x, std::size_t y) {
        // Four bytes a pixel, rows from the top: (952, 761) starts at byte (761 * 1400 + 952) * 4
        // = 4265408. The last row is 1811, one less than the height.
        const std::uint8_t* px = &cover[(y * 1400 + x) * 4];
        // The bytes are widened to int so that a failed comparison prints numbers.
        return std::array<int, 4>{px[0], px[1], px[2], px[3]};
    };
    EXPECT_EQ(at(952, 761), (std::array<int, 4>{255, 219, 140, 255}));
    EXPECT_EQ(at(0, 1811), (std::array<int, 4>{25, 15, 35, 255}));

    const velmora_render::Rendered encoded{cover, 1400, 1812};
    const std::span<const std::uint8_t> built = built_in_png(kCoverPicture);
    // The file is encoded afresh and compared byte for byte, so a change to the drawing or to the
    // PNG writer fails here until the built-in files are made again.
    EXPECT_EQ(std::vector<std::uint8_t>(built.begin(), built.end()), encoded.to_png());
    const velmora_render::Rendered hills{picture(1200, 760, 0.6f), 1200, 760};
    const std::span<const std::uint8_t> built_hills = built_in_png(kHillsPicture);
    EXPECT_EQ(std::vector<std::uint8_t>(built_hills.begin(), built_hills.end()), hills.to_png());
    // The size is that of the cover but the variant differs, and a picture counts as built in only
    // when all three values match.
    EXPECT_TRUE(built_in_png({1400, 1812, 0.5f}).empty());
    // The sample's assets are those files.
    EXPECT_EQ(*sample_document().assets.at_index(0).value->bytes, encoded.to_png());
}

// The sample opens as the session's first document, without a path and with nothing to save. Its
// title comes from the document itself, and the count of untitled documents stays at 0.
TEST(SampleTest, TheCommandOpensItUnsaved) {
    Session s = velmora_engine::new_session();
    auto r = s.execute("file.newSample", base::json::Value());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->find("index")->as_u64(), 0u);
    EXPECT_FALSE(s.docs[0].path);
    EXPECT_FALSE(s.docs[0].dirty());
    EXPECT_EQ(s.docs[0].title(), "Quarterly — Spring Issue");
    EXPECT_EQ(s.untitled, 0u);
}

}  // namespace
}  // namespace velmora_engine::sample
