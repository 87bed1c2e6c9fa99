// Saving and opening again: the fixed layout of the archive, equality after the
// round trip, and what happens to assets on the way.
#include <gtest/gtest.h>

#include <sstream>

#include "base/base64.hpp"
#include "base/json/parse.hpp"
#include "base/testing/zip_testing.hpp"
#include "base/zip/reader.hpp"
#include "format/tests/helpers.hpp"

namespace velmora_format {
namespace {

using namespace testing;
using base::base64_encode;

// The loaded document is compared with doc itself and not with a compacted copy, so this holds
// only while the helper's document has no asset that saving would drop or merge.
TEST(FormatRoundTrip, OpenOfSaveGivesTheSameDocument) {
    const velmora_doc::Document doc = document_with_assets();
    const auto bytes = saved(doc);
    const velmora_doc::Document back = loaded(bytes);
    EXPECT_TRUE(back == doc);
    EXPECT_EQ(document_text(back), document_text(doc));
}


TEST(FormatRoundTrip, FixturesComeBackEqualInBothForms) {
    for (const char* name : {"minimal_document.json", "full_document.json"}) {
        SCOPED_TRACE(name);
        const std::string text = data_file(name);
        // The value stays mutable because the legacy form is made from it further down, by adding
        // the asset bytes as one more member.
        auto value = base::json::parse(text).value();
        // Asset bytes for every record, as entries of a zip archive and as Base64 members.
        std::vector<RawEntry> entries = head_entries(text);
        base::json::Object asset_data;
        // A fixture without an "assets" member skips the loop: the archive then has just its head
        // entries, and the legacy form gets an empty "assetData".
        if (const auto* assets = value.find("assets")) {
            for (const auto& [key, record] : assets->as_object()) {
                // Size and seed both come from the key, so records get different contents: key "7"
                // gives 101 bytes from seed 7, key "12" gives 102 bytes from seed 12. A key that
                // doesn't start with a number would make stoul throw.
                const auto bytes = random_bytes(100 + key.size(), static_cast<unsigned>(std::stoul(key)));
                entries.push_back({"assets/" + key + ".png", text_of(bytes)});
                asset_data.insert_or_assign(key, base64_encode(bytes));
            }
        }
        // Done after the loop, which still walks a member of this same value. The record keys in
        // "assetData" are those of "assets", which is how opening pairs them.
        value.as_object().insert_or_assign("assetData", std::move(asset_data));
        const auto legacy = base::json::to_compact(value).value();

        for (const auto& file : {raw_archive(entries), std::vector<std::uint8_t>(legacy.begin(), legacy.end())}) {
            const velmora_doc::Document doc = loaded(file);
            // A loaded document may still hold unused or duplicate assets, which saving leaves
            // out, so the round trip is measured against a compacted copy.
            velmora_doc::Document expected = doc;
            expected.compact_assets();
            const auto bytes = saved(doc);
            EXPECT_TRUE(loaded(bytes) == expected);
            // A second save of what was just opened must give the same bytes, so nothing in the
            // file may depend on the run or on how the document came into memory.
            EXPECT_EQ(saved(loaded(bytes)), bytes);
        }
    }
}

TEST(FormatRoundTrip, AssetEntriesAreNamedByTheKeyOpeningMatches) {
    // A record filed under another key than its own "id" (which the document check
    // lets through): its bytes must come back all the same.
    velmora_doc::Document doc = one_page();
    // Placed with no bytes on purpose: the contents arrive through "assetData" below, the legacy
    // way.
    const auto id = placed_asset(doc, "image/png", {});
    auto value = base::json::parse(document_text(doc)).value();
    auto& record = value.as_object()["assets"].as_object()[std::to_string(id)].as_object();
    // Only the member inside the record changes, not the key it is filed under. With an id of 7,
    // the record says 1007 but still sits under "7".
    record.insert_or_assign("id", id + 1000);
    // The bytes are filed under the key, not under the changed id. They are the Base64 of the four
    // bytes expected after loading.
    value.as_object().insert_or_assign("assetData", base::json::Object{{std::to_string(id), "AQIDBA=="}});
    const auto legacy = base::json::to_compact(value).value();
    const velmora_doc::Document first = loaded(bytes_of(legacy));
    ASSERT_EQ(*(*first.assets.find(id))->bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // Saving must name the entry after the key. Named after the record's own id, it would not be
    // matched to this record on opening, and the four bytes would be missing here.
    const velmora_doc::Document second = loaded(saved(first));
    EXPECT_TRUE(second == first);
}

TEST(FormatRoundTrip, EveryEntryHasTheFixedLayout) {
    const auto bytes = saved(document_with_assets());
    // Guards the fixed offsets below. A local header takes 30 bytes, the name "mimetype" 8 and the
    // media type 27, so the last span ends at byte 65. The contents start at 38 only because the
    // entry comes first, is stored and has no extra field.
    ASSERT_GT(bytes.size(), 70u);
    EXPECT_EQ(text_of(std::span(bytes).first(4)), "PK\x03\x04");
    EXPECT_EQ(text_of(std::span(bytes).subspan(30, 8)), "mimetype");
    EXPECT_EQ(text_of(std::span(bytes).subspan(38, 27)), "application/vnd.velmora+zip");

    auto archive = base::zip::Archive::open(bytes);
    ASSERT_TRUE(archive.has_value());
    std::vector<std::string> names;
    for (const auto& e : archive->entries()) names.push_back(e.name);
    // Assets by ascending id: jpeg, png, pdf and the upper-case media type.
    const auto ids = [&] {
        std::vector<std::uint64_t> out;
        for (const auto& name : names) {
            // Dropping the 7 characters of "assets/" leaves the id in front, and stoull stops at
            // the dot: "assets/12.jpg" gives 12.
            if (name.starts_with("assets/")) out.push_back(std::stoull(name.substr(7)));
        }
        return out;
    }();
    // Must stop the test on failure, as the expected names index ids[0] to ids[3].
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "meta.json", "document.json",
                                               fmt::format("assets/{}.jpg", ids[0]), fmt::format("assets/{}.png", ids[1]),
                                               fmt::format("assets/{}.pdf", ids[2]), fmt::format("assets/{}.bin", ids[3])}));
    // One method for each name above, in the same order: 0 is stored, 8 is deflated. The jpeg and
    // png go in as they are, while the pdf and the .bin entry are deflated. A new entry in the
    // list above needs its method here.
    const std::uint16_t methods[] = {0, 8, 8, 0, 0, 8, 8};

    using base::zip::testing::get_le;
    // Walks the central directory by hand alongside the reader's entries, so this relies on both
    // being in the same order.
    std::size_t central = base::zip::testing::central_offset(bytes);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& entry = archive->entries()[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.method, methods[i]);
        const std::size_t local = entry.header_offset;
        EXPECT_EQ(get_le(bytes, local, 4), 0x04034b50u);
        EXPECT_EQ(get_le(bytes, local + 6, 2), 0u);         // no data descriptor, ASCII name, no encryption
        EXPECT_EQ(get_le(bytes, local + 8, 2), methods[i]);
        EXPECT_EQ(get_le(bytes, local + 10, 2), 0u);        // time 00:00:00
        // A DOS date packs years since 1980, month and day as (0 << 9) | (1 << 5) | 1, which is
        // 0x21. A fixed date keeps the bytes the same whenever the file is saved.
        EXPECT_EQ(get_le(bytes, local + 12, 2), 0x0021u);   // date 1980-01-01
        EXPECT_EQ(get_le(bytes, local + 14, 4), entry.crc);  // CRC-32 and sizes in the local header
        EXPECT_EQ(get_le(bytes, local + 18, 4), entry.compressed_size);
        EXPECT_EQ(get_le(bytes, local + 22, 4), entry.size);
        EXPECT_EQ(get_le(bytes, local + 28, 2), 0u);        // no extra field

        EXPECT_EQ(get_le(bytes, central, 4), 0x02014b50u);
        // The central header has an additional version field near its start, so flags, time and
        // date sit two bytes further on than in the local header.
        EXPECT_EQ(get_le(bytes, central + 8, 2), 0u);
        EXPECT_EQ(get_le(bytes, central + 12, 2), 0u);
        EXPECT_EQ(get_le(bytes, central + 14, 2), 0x0021u);
        EXPECT_EQ(get_le(bytes, central + 30, 2), 0u);      // no extra field
        EXPECT_EQ(get_le(bytes, central + 32, 2), 0u);      // no comment
        // The upper 16 bits of the external attributes hold the Unix mode, here a regular file
        // with permissions 644.
        EXPECT_EQ(get_le(bytes, central + 38, 4), 0100644u << 16);
        // A central header is 46 bytes plus name, extra field and comment. The last two were just
        // checked to be empty, so the name length at offset 28 is enough: "document.json" makes a
        // step of 46 + 13 = 59.
        central += 46 + get_le(bytes, central + 28, 2);
    }
    EXPECT_EQ(get_le(bytes, bytes.size() - 2, 2), 0u);      // no archive comment
    auto meta = archive->read("meta.json", 1000);
    ASSERT_TRUE(meta.has_value());
    // Compared as text and not as parsed JSON, so member order and the absence of spaces are part
    // of the layout too. The generator string has to change here along with the program's.
    EXPECT_EQ(text_of(*meta), R"({"format":"velmora","generator":"Velmora 0.8.0","version":4})");
}

// Each tool is tried only if installed, so that programs sharing no code with our own reader can
// judge the archive.
TEST(FormatRoundTrip, IndependentReadersAgree) {
    const auto bytes = saved(document_with_assets());
    base::zip::testing::ScratchFile file(".velmora");
    file.write(bytes);
    if (base::zip::testing::have_tool("python3")) {
        auto listing = base::zip::testing::python_listing(file.path());
        ASSERT_TRUE(listing.has_value());
        // The 27 and 0 agree with the layout test: a 27-byte media type, stored.
        EXPECT_TRUE(listing->starts_with("mimetype 27 0 ")) << *listing;
        EXPECT_NE(listing->find("document.json "), std::string::npos);
    }
    if (base::zip::testing::have_tool("unzip")) {
        auto tested = base::zip::testing::run_tool("unzip -t " + file.quoted());
        ASSERT_TRUE(tested.has_value());
        EXPECT_NE(tested->find("No errors detected"), std::string::npos) << *tested;
    }
    if (base::zip::testing::have_tool("zipdetails")) {
        auto details = base::zip::testing::run_tool("zipdetails " + file.quoted());
        ASSERT_TRUE(details.has_value());
        // Every entry's extra field is empty in both headers, and no entry has a data descriptor.
        std::istringstream lines(*details);
        std::size_t extra_lengths = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Extra Length") == std::string::npos) continue;
            ++extra_lengths;
            EXPECT_TRUE(line.ends_with("0000")) << line;
        }
        // Seven entries with a local and a central header each. Without this count, a tool that
        // worded its output differently would match no line and the loop would pass having checked
        // nothing.
        EXPECT_EQ(extra_lengths, 14u);
        EXPECT_EQ(details->find("DATA DESCRIPTOR"), std::string::npos) << *details;
    }
    // Comes last so that the zipdetails checks run even where the test is then marked as skipped.
    if (!base::zip::testing::have_tool("python3") && !base::zip::testing::have_tool("unzip")) {
        GTEST_SKIP() << "neither python3 nor unzip is installed";
    }
}

TEST(FormatRoundTrip, SavingWritesOnlyUsedAssetsMergedAndLeavesTheDocumentAlone) {
    velmora_doc::Document doc = one_page();
    const auto used = placed_asset(doc, "image/png", random_bytes(100, 3));
    const auto twin = placed_asset(doc, "image/png", random_bytes(100, 3));  // the same file again
    // Added but not placed on a page, so nothing in the document uses it.
    const auto unused = add_asset(doc, "image/png", random_bytes(100, 4));
    const auto empty = placed_asset(doc, "image/png", {});
    // Kept to show that saving does its dropping and merging without touching the caller's
    // document.
    const velmora_doc::Document before = doc;

    const auto bytes = saved(doc);
    EXPECT_TRUE(doc == before);
    EXPECT_TRUE(doc.assets.contains(unused) && doc.assets.contains(twin));

    auto archive = base::zip::Archive::open(bytes);
    ASSERT_TRUE(archive.has_value());
    std::vector<std::string> assets;
    for (const auto& e : archive->entries()) {
        if (e.name.starts_with("assets/")) assets.push_back(e.name);
    }
    // One entry for four records: the twin is merged into the first, the unused one is dropped,
    // and the empty one has no bytes to write.
    EXPECT_EQ(assets, std::vector<std::string>{fmt::format("assets/{}.png", used)});

    const velmora_doc::Document back = loaded(bytes);
    EXPECT_FALSE(back.assets.contains(unused));
    EXPECT_FALSE(back.assets.contains(twin));
    // An asset in use but without bytes keeps its record and opens with an empty buffer, although
    // the archive has no entry for it.
    ASSERT_TRUE(back.assets.contains(empty));
    EXPECT_TRUE((*back.assets.find(empty))->bytes->empty());
    // Saving the loaded document again writes the same file.
    EXPECT_EQ(saved(back), bytes);
}

TEST(FormatRoundTrip, EqualAssetEntriesLoadAsOneBuffer) {
    // Two records that differ (other names and links) but hold equal bytes.
    velmora_doc::Document doc = one_page();
    const auto a = placed_asset(doc, "image/png", random_bytes(500, 5));
    const auto b = add_asset(doc, "image/png", random_bytes(500, 5));
    // The differing link keeps b a record of its own. With equal records, saving would merge b
    // into a, as with the twin in the test above.
    doc.assets.find_mut(b)->make_mut().link = "/elsewhere/b.png";
    place_asset(doc, b);
    // Same size, other bytes; and the bytes of a once more, as a third record.
    const auto c = add_asset(doc, "image/png", random_bytes(500, 6));
    doc.assets.find_mut(c)->make_mut().link = "/elsewhere/c.png";
    place_asset(doc, c);
    // Here the media type alone sets the record apart from a.
    const auto d = add_asset(doc, "image/gif", random_bytes(500, 5));
    place_asset(doc, d);
    const auto bytes = saved(doc);
    const velmora_doc::Document back = loaded(bytes);
    ASSERT_TRUE(back.assets.contains(a) && back.assets.contains(b) && back.assets.contains(c) &&
                back.assets.contains(d));
    // Hands out the buffer itself, so that ptr_eq can tell one shared buffer from two with equal
    // contents.
    const auto buffer = [&](std::uint64_t id) { return (*back.assets.find(id))->bytes; };
    EXPECT_TRUE(buffer(a).ptr_eq(buffer(b)));
    EXPECT_TRUE(buffer(a).ptr_eq(buffer(d)));
    // Equal size must not be enough to share: c has 500 bytes like a, but other ones.
    EXPECT_FALSE(buffer(a).ptr_eq(buffer(c)));
    EXPECT_EQ(*buffer(c), random_bytes(500, 6));
}

TEST(FormatRoundTrip, PackedCacheSparesUnchangedAssets) {
    velmora_doc::Document doc = one_page();
    // Large enough to be deflated in pieces: the cache packs it the same way as a save without one.
    std::vector<std::uint8_t> tiff = random_bytes(2'500'000, 6);
    // Every second byte becomes the same letter, which leaves deflate something to gain while the
    // rest stays random.
    for (std::size_t i = 0; i < tiff.size(); i += 2) tiff[i] = 't';
    placed_asset(doc, "image/tiff", std::move(tiff));
    placed_asset(doc, "image/jpeg", random_bytes(2000, 6));
    // Small ones, packed side by side.
    for (unsigned k = 0; k < 5; ++k) placed_asset(doc, "application/pdf", std::vector<std::uint8_t>(3000 + k, 'a' + k));
    base::zip::PackedCache packs;
    auto first = save(doc, packs);
    ASSERT_TRUE(first.has_value());
    // The tiff, the jpeg and five pdfs. The second save must leave the count at 7, as all of its
    // assets come from the cache.
    EXPECT_EQ(packs.packed_count(), 7u);
    auto second = save(doc, packs);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(packs.packed_count(), 7u);
    EXPECT_EQ(*first, *second);
    // The cache may save work but must not show in the file: a save without one gives the same
    // bytes.
    EXPECT_EQ(*first, saved(doc));
    placed_asset(doc, "image/png", random_bytes(10, 7));
    ASSERT_TRUE(save(doc, packs).has_value());
    // Adding one asset costs one packing; the seven earlier ones are not packed again.
    EXPECT_EQ(packs.packed_count(), 8u);
    EXPECT_TRUE(loaded(*second) == loaded(*first));
}

TEST(FormatRoundTrip, RecordsSharingABufferKeepTheirOwnMethods) {
    // One buffer under a stored and a deflated media type (as opening leaves equal bytes).
    velmora_doc::Document doc = one_page();
    const auto png = placed_asset(doc, "image/png", std::vector<std::uint8_t>(5000, 'x'));
    const auto pdf = placed_asset(doc, "application/pdf", {});
    // Replaces the empty buffer with the png's own. The records still differ in media type, so
    // saving keeps both.
    doc.assets.find_mut(pdf)->make_mut().bytes = (*doc.assets.find(png))->bytes;
    base::zip::PackedCache packs;
    // The first round fills the cache and the second draws on it. If packed data were looked up by
    // buffer alone, one record could be given the other's method.
    for (int round = 0; round < 2; ++round) {
        auto bytes = save(doc, packs);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, saved(doc)) << round;
        auto archive = base::zip::Archive::open(*bytes);
        ASSERT_TRUE(archive.has_value());
        EXPECT_EQ(archive->find(fmt::format("assets/{}.png", png))->method, 0u);
        EXPECT_EQ(archive->find(fmt::format("assets/{}.pdf", pdf))->method, 8u);
    }
}

}  // namespace
}  // namespace velmora_format
