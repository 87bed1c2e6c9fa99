// Embedded assets: identity, insertion, adoption, the reference walks,
// renumbering, duplicates and compaction.
#include <gtest/gtest.h>

#include "doc/document/assets.hpp"
#include "doc/document/tests/helpers.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc {
namespace {

// Each call makes a buffer of its own: two calls with the same text give equal bytes in separate
// storage, while copies of one Bytes share it. The tests below rely on that difference.
Bytes bytes_of(std::string_view text) { return Bytes(std::vector<std::uint8_t>(text.begin(), text.end())); }

// The name is built from the id, as "file101" for 101, so a test can tell by the name whose record
// survived a merge.
Asset asset(ids::AssetId id, std::string_view mime, Bytes bytes, std::optional<std::string> link = std::nullopt) {
    return Asset{.id = id, .name = "file" + std::to_string(id), .mime = std::string(mime), .link = std::move(link),
                 .bytes = std::move(bytes)};
}

item::Item graphic_item(ids::ItemId id, ids::AssetId asset_id) {
    item::Item it = testing::rect_item(id, {0, 0, 10, 10});
    it.content = item::Graphic{.asset = asset_id};
    return it;
}

TEST(Assets, SameFileComparesMediaTypePageLinkAndBytes) {
    const Bytes shared = bytes_of("PNG data");
    const Asset a = asset(1, "image/png", shared);
    // A second buffer with the same content, so the match below cannot come from shared storage.
    // Name and pixel size are then changed to show that neither takes part in the comparison.
    Asset b = asset(2, "image/png", bytes_of("PNG data"));
    b.name = "other";
    b.pixels = std::pair{4u, 4u};
    EXPECT_TRUE(Asset::same_file(a, b));
    EXPECT_TRUE(Asset::same_bytes(shared, b.bytes));
    EXPECT_FALSE(Asset::same_file(a, asset(2, "image/jpeg", shared)));
    Asset paged = asset(2, "image/png", shared);
    paged.page = 1;
    EXPECT_FALSE(Asset::same_file(a, paged));
    EXPECT_FALSE(Asset::same_file(a, asset(2, "image/png", shared, "/x.png")));
    // With no bytes on either side, an equal link is enough to make the same file. Without a link
    // as well there is nothing to compare, and two such records do not match. Bytes on one side
    // only are a difference even under one link.
    EXPECT_TRUE(Asset::same_file(asset(1, "m", Bytes(), "/x"), asset(2, "m", Bytes(), "/x")));
    EXPECT_FALSE(Asset::same_file(asset(1, "m", Bytes()), asset(2, "m", Bytes())));
    EXPECT_FALSE(Asset::same_file(asset(1, "m", bytes_of("b"), "/x"), asset(2, "m", Bytes(), "/x")));
}

TEST(Assets, InsertFindsTheSameFileAndSharesEqualBytes) {
    AssetMap map;
    ASSERT_EQ(assets::insert_asset(map, asset(7, "image/png", bytes_of("abc"))), 7u);
    // The offered id 9 is dropped and the id already holding this file comes back, so a caller
    // must go on with the returned id, not with the one it passed in.
    EXPECT_EQ(assets::insert_asset(map, asset(9, "image/png", bytes_of("abc"))), 7u);
    EXPECT_EQ(map.size(), 1u);
    // Another media type makes another file, so 8 gets its own record, yet its bytes end up in the
    // buffer that 7 holds.
    ASSERT_EQ(assets::insert_asset(map, asset(8, "image/gif", bytes_of("abc"))), 8u);
    EXPECT_TRUE((*map.find(8))->bytes.ptr_eq((*map.find(7))->bytes));
    EXPECT_EQ(assets::insert_asset(map, asset(8, "image/gif", bytes_of("other"))).error().text(),
              "asset 8 already exists");
    // The probe's own id 1 plays no part. Both 7 and 8 hold these bytes, and the media type
    // decides for 8.
    EXPECT_EQ(assets::find_same_asset(map, asset(1, "image/gif", bytes_of("abc"))), 8u);
}

TEST(Assets, AdoptingTakesANewIdOnlyForANewFile) {
    Document source;
    source.assets.insert_or_assign(3, base::Shared<Asset>(asset(3, "image/png", bytes_of("xyz"))));
    Document target;
    target.next_id = 20;
    // An id that the source does not have gives an empty value rather than an error and draws
    // nothing from the counter: the next adoption still gets 21, one after 20.
    EXPECT_EQ(target.adopt_asset(source, 99).value(), std::nullopt);
    EXPECT_EQ(target.adopt_asset(source, 3).value(), 21u);
    EXPECT_EQ(target.next_id, 21u);
    EXPECT_TRUE((*target.assets.find(21))->bytes.ptr_eq((*source.assets.find(3))->bytes));
    // The second adoption finds the file already in the target, so it returns 21 again and leaves
    // the counter alone.
    EXPECT_EQ(target.adopt_asset(source, 3).value(), 21u);
    EXPECT_EQ(target.next_id, 21u);
}

// A story holding an anchored group with a graphic, and a footnote whose
// story holds a table with a graphic cell.
story::Story story_with_nested_graphics(ids::StoryId id, ids::AssetId in_object, ids::AssetId in_cell) {
    story::Story s = story::Story::with_text(id, "ab", {}).value();
    s.insert_object(1, anchored::AnchoredObject{
                           .item = testing::group_item(50, {graphic_item(51, in_object)})});
    EXPECT_TRUE(s.insert_note(0, "note", {}).has_value());
    notes::Footnote& note = s.notes.mut(0).make_mut();
    table::Table t = table::Table::create(1, 1, 1, 0, 0, 100).value();
    t.cells[0].graphic = item::Graphic{.asset = in_cell};
    note.text.insert_table(note.text.text.size(), std::move(t));
    return s;
}

TEST(Assets, WalksReachGraphicsNestedInStories) {
    const story::Story s = story_with_nested_graphics(1, 5, 6);
    EXPECT_EQ(assets::story_asset_refs(s), (std::vector<ids::AssetId>{5, 6}));
    // The copy may share its parts with s, so the remap has to detach whatever it changes. If it
    // wrote through shared parts, the last check would read 15 and 16 from s.
    story::Story remapped = s;
    assets::remap_story(remapped, {{5, 15}, {6, 16}});
    EXPECT_EQ(assets::story_asset_refs(remapped), (std::vector<ids::AssetId>{15, 16}));
    EXPECT_EQ(assets::story_asset_refs(s), (std::vector<ids::AssetId>{5, 6}));
}

Document with_assets() {
    Document doc = testing::letter(1);
    // Four records of one file, each with its own buffer. Below, 102 is used by an item, 103 as a
    // poster, 104 by a story and the differing 105 from a parent spread; 101 is left without a
    // use.
    for (ids::AssetId id : {101, 102, 103, 104}) {
        doc.assets.insert_or_assign(id, base::Shared<Asset>(asset(id, "image/png", bytes_of("same"))));
    }
    doc.assets.insert_or_assign(105, base::Shared<Asset>(asset(105, "image/png", bytes_of("different"))));
    // The assets above were put in with ids chosen by hand, so the counter is raised past them and
    // past the ids 110 to 120 used next.
    doc.next_id = 200;
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), graphic_item(110, 102), {}));
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::parent(0), graphic_item(111, 105), {}));
    item::Item poster = testing::rect_item(112, {});
    poster.media = item::MediaOptions{.poster = 103};
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), std::move(poster), {}));
    doc.stories.insert_or_assign(120, base::Shared<story::Story>(story_with_nested_graphics(120, 104, 104)));
    return doc;
}

TEST(Assets, DuplicatesMergeIntoTheSmallestIdAndUnusedOnesGo) {
    Document doc = with_assets();
    (*doc.assets.find_mut(101)).make_mut().pixels = std::pair{8u, 8u};
    EXPECT_EQ(doc.used_assets(), (std::set<ids::AssetId>{102, 103, 104, 105}));
    // Three records go: 102, 103 and 104 merge into 101, the smallest id of the four, although
    // nothing used it. It keeps its own name and pixel size, and the uses of the other three now
    // point at it.
    EXPECT_EQ(doc.merge_duplicate_assets(), 3u);
    EXPECT_EQ(doc.assets.keys(), (std::vector<ids::AssetId>{101, 105}));
    EXPECT_EQ((*doc.assets.find(101))->name, "file101");
    EXPECT_EQ((*doc.assets.find(101))->pixels, (std::pair{8u, 8u}));
    EXPECT_EQ(std::get<item::Graphic>(doc.item(110)->content).asset, 101u);
    EXPECT_EQ(doc.item(112)->media->poster, 101u);
    EXPECT_EQ(assets::story_asset_refs(*doc.story(120)), (std::vector<ids::AssetId>{101, 101}));

    doc.assets.insert_or_assign(130, base::Shared<Asset>(asset(130, "image/png", bytes_of("unused"))));
    doc.compact_assets();
    EXPECT_EQ(doc.assets.keys(), (std::vector<ids::AssetId>{101, 105}));  // 105 is used from the parent spread
}

TEST(Assets, EachDistinctBufferIsHashedOnce) {
    const Bytes shared = bytes_of("one buffer");
    AssetMap map;
    for (ids::AssetId id : {1, 2, 3}) map.insert_or_assign(id, base::Shared<Asset>(asset(id, "image/png", shared)));
    map.insert_or_assign(4, base::Shared<Asset>(asset(4, "image/gif", shared)));
    map.insert_or_assign(5, base::Shared<Asset>(asset(5, "image/png", bytes_of("one buffer"))));
    map.insert_or_assign(6, base::Shared<Asset>(asset(6, "image/png", Bytes())));  // neither bytes nor link
    map.insert_or_assign(7, base::Shared<Asset>(asset(7, "image/png", Bytes())));
    int hashes = 0;
    const AssetRemap remap = assets::duplicates(map, [&](std::span<const std::uint8_t> b) {
        ++hashes;
        return assets::hash_bytes(b);
    });
    // One hash for the buffer that 1 to 4 share and one for the separate buffer of 5. The empty
    // records 6 and 7 are neither hashed nor merged.
    EXPECT_EQ(hashes, 2);
    // 5 joins 1 because its bytes are equal, while 4 stays apart for its media type even though it
    // shares the buffer.
    EXPECT_EQ(remap, (AssetRemap{{2, 1}, {3, 1}, {5, 1}}));
}

// Megabytes of assets (hashed on several threads): a record nothing used before
// stays when a use of a record merged into it moves over; one byte apart is
// another file.
TEST(Assets, CompactionKeepsTheRecordsUsesMoveTo) {
    Document doc = testing::letter(1);
    const std::vector<std::uint8_t> large(5 << 20, 'a');
    std::vector<std::uint8_t> other = large;
    // Only the last of 5,242,880 bytes differs, so comparing lengths or a leading part would
    // wrongly merge 203 with the rest.
    other.back() = 'b';
    for (const ids::AssetId id : {201, 202, 204}) {
        doc.assets.insert_or_assign(id, base::Shared<Asset>(asset(id, "image/png", Bytes(std::vector(large)))));
    }
    doc.assets.insert_or_assign(203, base::Shared<Asset>(asset(203, "image/png", Bytes(std::vector(other)))));
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), graphic_item(210, 202), {}));
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), graphic_item(211, 203), {}));
    // 202 and 204 merge into 201, which had no use until that of item 210 moved over from 202. If
    // the unused ids were settled before the merge and dropped after it, 201 would go and item 210
    // would point at nothing.
    doc.compact_assets();
    EXPECT_EQ(doc.assets.keys(), (std::vector<ids::AssetId>{201, 203}));
    EXPECT_EQ(std::get<item::Graphic>(doc.item(210)->content).asset, 201u);
    EXPECT_EQ(std::get<item::Graphic>(doc.item(211)->content).asset, 203u);
    EXPECT_EQ(*(*doc.assets.find(203))->bytes, other);
}

TEST(Assets, RenumberingCopiesOnlyWhatRefersToAnAsset) {
    const Document original = with_assets();
    Document doc = original;
    doc.remap_assets({});
    doc.remap_assets({{999, 1}});
    // A copied document shares its spreads and stories until one is changed, so an equal pointer
    // shows that nothing was detached. An empty map, or one naming only an id nobody uses, must
    // leave them shared.
    EXPECT_TRUE(doc.spreads[0].ptr_eq(original.spreads[0]));
    EXPECT_TRUE(doc.parents[0].ptr_eq(original.parents[0]));
    EXPECT_TRUE(doc.stories.find(120)->ptr_eq(*original.stories.find(120)));
    // Only the graphic on the parent spread refers to 105, so that spread alone is detached and
    // the original keeps its old reference.
    doc.remap_assets({{105, 1}});
    EXPECT_TRUE(doc.spreads[0].ptr_eq(original.spreads[0]));
    EXPECT_FALSE(doc.parents[0].ptr_eq(original.parents[0]));
    EXPECT_EQ(std::get<item::Graphic>(doc.item(111)->content).asset, 1u);
    EXPECT_EQ(std::get<item::Graphic>(original.item(111)->content).asset, 105u);
}

TEST(Assets, TooDeepABranchStopsMergingAndCompaction) {
    Document doc = with_assets();
    // 70 groups deep, built without the nesting check.
    item::Item inner = graphic_item(300, 101);
    for (ids::ItemId id = 301; id < 371; ++id) {
        item::Item outer = testing::rect_item(id, {});
        outer.shape = item::Shape::Group;
        outer.content = item::Group{item::GroupMembers{base::Shared<item::Item>(std::move(inner))}};
        inner = std::move(outer);
    }
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), std::move(inner), {}));
    // 101 now counts as used too; with_assets by itself gives four.
    EXPECT_EQ(doc.used_assets().size(), 5u);
    // Nothing merges, though 101 to 104 are still the same file: moving some uses while one branch
    // cannot be followed could leave a reference to a removed record.
    EXPECT_EQ(doc.merge_duplicate_assets(), 0u);
    doc.compact_assets();
    EXPECT_EQ(doc.assets.size(), 5u);
}

}  // namespace
}  // namespace velmora_doc
