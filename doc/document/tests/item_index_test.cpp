// The item index against the walk through every spread: after any sequence of
// edits, on the edited copy and on the snapshots taken on the way, every
// lookup by id answers as the walk does, and putting items in refuses exactly
// the ids that the walk finds in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "doc/document/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using testing::group_item;
using testing::letter;
using testing::rect_item;

// Every id handed out so far and a few never handed out: the index and the walk agree.
void expect_lookups_as_walk(const Document& doc, const char* after) {
    // The lookup of many ids at once answers as each looked up alone, every
    // other id first (so that one found by the walk comes between others).
    std::vector<ids::ItemId> every;
    for (ids::ItemId id = doc.next_id + 3; id >= 1; id = id > 2 ? id - 2 : 0) every.push_back(id);
    for (ids::ItemId id = doc.next_id + 2; id >= 1; id = id > 2 ? id - 2 : 0) every.push_back(id);
    const std::vector<const item::Item*> many = doc.items(every);
    ASSERT_EQ(many.size(), every.size());
    for (std::size_t i = 0; i < every.size(); ++i) ASSERT_EQ(many[i], doc.item(every[i])) << every[i] << " after " << after;
    for (ids::ItemId id = 1; id <= doc.next_id + 3; ++id) {
        const auto walked = doc.find_by_walk(id);
        ASSERT_EQ(doc.find(id), walked) << "item " << id << " after " << after;
        const item::Item* found = doc.item(id);
        ASSERT_EQ(found != nullptr, walked.has_value()) << "item " << id << " after " << after;
        if (found != nullptr) {
            ASSERT_EQ(found->id, id);
        }
    }
    ASSERT_EQ(doc.index_disagreement(), std::nullopt) << after;
}

struct IndexEditor {
    Document doc = letter(4);
    std::mt19937 random{135};
    // Ids drawn from the counter for items placed on a spread other than
    // through insert_items: putting items in takes an id drawn since the
    // index's walk as new when the index does not list it, so these are not
    // asked about (the edits that place items so keep their ids unique).
    std::vector<ids::ItemId> placed_directly;
    // Items taken out to be put back later, directly, with their ids (which
    // are not asked about meanwhile).
    std::vector<base::Shared<item::Item>> taken_out;
    // The id of the item the last edit moved, took out or put back.
    ids::ItemId touched = 0;

    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
    velmora_geom::Rect some_rect() {
        const double x = static_cast<double>(below(400));
        return {x, x, x + 20, x + 30};
    }
    std::vector<ids::ItemId> items() const { return doc.all_items(); }
    // A top-level item of some spread, or none.
    std::optional<std::pair<std::size_t, std::size_t>> some_top() {
        const std::size_t s = below(doc.spreads.size());
        const std::size_t n = doc.spreads[s]->items.size();
        if (n == 0) return std::nullopt;
        return std::pair{s, below(n)};
    }

    // Puts in items with ids in use or not (one of them picked from every id
    // handed out and a few more, the others fresh): refused exactly when the
    // walk finds the picked one, which alone can be in use.
    void expect_clash_as_walk() {
        std::vector<item::Item> made;
        for (std::size_t k = below(3); k > 0; --k) made.push_back(rect_item(doc.take_id(), some_rect()));
        ids::ItemId asked = 0;
        const auto in_use_now = items();
        do {
            // The item an edit just moved, one in use, or any id at all.
            const std::size_t way = below(3);
            asked = way == 0 && touched != 0                ? touched
                    : way == 1 && !in_use_now.empty() ? in_use_now[below(in_use_now.size())]
                                                            : below(doc.next_id + 3) + 1;
        } while (std::ranges::find(placed_directly, asked) != placed_directly.end() ||
                 std::ranges::find(taken_out, asked, [](const auto& out) { return out->id; }) != taken_out.end() ||
                 std::ranges::find(made, asked, &item::Item::id) != made.end());
        const bool in_use = doc.find_by_walk(asked).has_value();
        made.insert(made.begin() + static_cast<std::ptrdiff_t>(below(made.size() + 1)), rect_item(asked, some_rect()));
        const std::size_t s = below(doc.spreads.size());
        const auto put = doc.insert_items(edit::SpreadRef::doc(s), std::move(made), std::nullopt);
        ASSERT_EQ(put.has_value(), !in_use) << "item " << asked;
        if (!put) {
            EXPECT_EQ(put.error().text(), "item " + ids::show_item(asked) + " already exists");
        }
        // The counter stays ahead of every id in use.
        doc.next_id = std::max(doc.next_id, asked);
    }

    // One edit of a kind picked at random; returns its name.
    const char* edit() {
        switch (below(13)) {
            case 11: {
                const auto ids = items();
                if (ids.empty()) return "nothing to take out";
                auto out = doc.remove_item(ids[below(ids.size())]);
                if (out && !(*out)->group() && !std::holds_alternative<item::TextFrame>((*out)->content)) {
                    taken_out.push_back(std::move(*out));
                }
                return "take an item out to put back";
            }
            case 12: {
                if (taken_out.empty()) return "nothing to put back";
                auto& list = doc.spread_mut(edit::SpreadRef::doc(below(doc.spreads.size())))->items;
                touched = taken_out.back()->id;
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(below(list.size() + 1)), taken_out.back());
                taken_out.pop_back();
                return "put an item back, directly";
            }
            case 9: {
                expect_clash_as_walk();
                return "insert_items with an id picked among all";
            }
            case 10: {
                // On top, where the places of the items already there stay.
                std::vector<item::Item> made;
                for (std::size_t k = below(6) + 1; k > 0; --k) made.push_back(rect_item(doc.take_id(), some_rect()));
                const auto ref = below(4) == 0 ? edit::SpreadRef::parent(0) : edit::SpreadRef::doc(below(doc.spreads.size()));
                EXPECT_TRUE(doc.insert_items(ref, std::move(made), std::nullopt));
                return "insert_items on top";
            }
            case 0: {
                std::vector<item::Item> made;
                for (std::size_t k = below(4) + 1; k > 0; --k) made.push_back(rect_item(doc.take_id(), some_rect()));
                const std::size_t s = below(doc.spreads.size());
                const std::size_t at = below(doc.spreads[s]->items.size() + 1);
                EXPECT_TRUE(doc.insert_items(edit::SpreadRef::doc(s), std::move(made), at));
                return "insert_items";
            }
            case 1: {
                const ids::ItemId group = doc.take_id();
                const ids::ItemId a = doc.take_id();
                const ids::ItemId b = doc.take_id();
                std::vector<item::Item> inner;
                inner.push_back(rect_item(b, some_rect()));
                std::vector<item::Item> members;
                members.push_back(rect_item(a, some_rect()));
                members.push_back(group_item(doc.take_id(), std::move(inner)));
                const auto ref = below(4) == 0 ? edit::SpreadRef::parent(0) : edit::SpreadRef::doc(below(doc.spreads.size()));
                EXPECT_TRUE(doc.insert_item(ref, group_item(group, std::move(members)), 0));
                return "insert a nested group";
            }
            case 2: {
                const auto ids = items();
                if (!ids.empty()) (void)doc.remove_item(ids[below(ids.size())]);
                return "remove_item";
            }
            case 3: {
                const auto ids = items();
                std::vector<ids::ItemId> doomed;
                for (const ids::ItemId id : ids)
                    if (below(5) == 0) doomed.push_back(id);
                (void)doc.remove_items(doomed);
                return "remove_items";
            }
            case 4: {
                // Reordered in place, through the spread's own list.
                const auto top = some_top();
                if (!top) return "nothing to reorder";
                auto& list = doc.spread_mut(edit::SpreadRef::doc(top->first))->items;
                std::vector<base::Shared<item::Item>> order = list.to_vector();
                std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top->second), order.end());
                list = page::ItemList(std::move(order));
                touched = list.front()->id;
                return "rotate a spread's items";
            }
            case 5: {
                // An item changes spread, its id kept.
                const auto top = some_top();
                if (!top) return "nothing to carry";
                auto& from = doc.spreads.mut(top->first).make_mut().items;
                base::Shared<item::Item> carried = from[top->second];
                touched = carried->id;
                from.erase(from.begin() + static_cast<std::ptrdiff_t>(top->second));
                auto& to = doc.spreads.mut(below(doc.spreads.size())).make_mut().items;
                to.insert(to.begin(), std::move(carried));
                return "carry an item to another spread";
            }
            case 6: {
                // An item is put into a new group in its place.
                const auto top = some_top();
                if (!top) return "nothing to group";
                auto& list = doc.spread_mut(edit::SpreadRef::doc(top->first))->items;
                item::Item group = item::Item::make(doc.take_id(), 1, item::Shape::Group, {}).value();
                placed_directly.push_back(group.id);
                EXPECT_TRUE(group.set_group({list[top->second]}).has_value());
                list.set(top->second, base::Shared<item::Item>(std::move(group)));
                return "group an item in place";
            }
            case 7: {
                const std::uint64_t after = below(doc.page_count());
                EXPECT_TRUE(doc.insert_pages(after, below(3) + 1, std::nullopt));
                return "insert_pages";
            }
            default: {
                if (doc.page_count() < 3) return "too few pages to delete";
                const std::uint64_t page = below(doc.page_count());
                EXPECT_TRUE(doc.delete_pages(std::span(&page, 1)));
                return "delete_pages";
            }
        }
    }
};

TEST(ItemIndex, EveryLookupAsTheWalkThroughRandomEdits) {
    IndexEditor editor;
    std::vector<std::pair<Document, std::size_t>> snapshots;
    for (std::size_t step = 0; step < 150; ++step) {
        // Copy-on-write: the edit goes to a copy, the earlier document stays as undo keeps it.
        if (step % 7 == 0) snapshots.emplace_back(editor.doc, step);
        const char* what = editor.edit();
        // Items put in after the edit, before lookups mend the index.
        editor.expect_clash_as_walk();
        if (::testing::Test::HasFatalFailure()) return;
        // Lookups between edits, so that the index is built and then left behind.
        if (step % 3 == 0) {
            for (const ids::ItemId id : editor.items()) (void)editor.doc.item(id);
        }
        expect_lookups_as_walk(editor.doc, what);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Snapshots share indexes built by their copies and still answer as their own walk.
    for (const auto& [snapshot, step] : snapshots) {
        expect_lookups_as_walk(snapshot, "the edits after a snapshot");
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(editor.doc.check()) << editor.doc.check().error().text();
}

// Many items put in on top between lookups: the index takes their places as
// they go in (and merges them into the walk's now and then) rather than
// walking the document again, and still answers as the walk does.
TEST(ItemIndex, ItemsPutInOnTopAreFoundAsTheWalkFindsThem) {
    IndexEditor editor;
    Document& doc = editor.doc;
    std::vector<std::pair<Document, std::size_t>> snapshots;
    for (std::size_t round = 0; round < 70; ++round) {
        if (round % 30 == 10) snapshots.emplace_back(doc, round);
        std::vector<item::Item> made;
        for (std::size_t k = editor.below(80) + 1; k > 0; --k) made.push_back(rect_item(doc.take_id(), editor.some_rect()));
        const auto ref = round % 5 == 0 ? edit::SpreadRef::parent(0) : edit::SpreadRef::doc(editor.below(doc.spreads.size()));
        ASSERT_TRUE(doc.insert_items(ref, std::move(made), std::nullopt));
        editor.expect_clash_as_walk();
        if (::testing::Test::HasFatalFailure()) return;
        if (round % 30 == 29) {
            expect_lookups_as_walk(doc, "items put in on top");
            if (::testing::Test::HasFatalFailure()) return;
        } else {
            // Lookups of a few items now and then, so that the index is kept.
            for (const ids::ItemId id : {ids::ItemId{1}, doc.next_id, doc.next_id / 2}) {
                const item::Item* found = doc.item(id);
                ASSERT_EQ(found != nullptr, doc.find_by_walk(id).has_value()) << id;
            }
        }
    }
    EXPECT_GT(doc.all_items().size(), 2000U) << "enough items for the added places to be merged in";
    for (const auto& [snapshot, round] : snapshots) {
        expect_lookups_as_walk(snapshot, "the items put in after a snapshot");
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(doc.check()) << doc.check().error().text();
}

// Items put in, on top with fresh ids and with ids drawn long before (which
// fall among the places listed already), are found through the index their
// putting in left: no lookup walks the spreads to mend it.
TEST(ItemIndex, ItemsPutInAreFoundWithoutAWalk) {
    IndexEditor editor;
    Document& doc = editor.doc;
    std::vector<ids::ItemId> early;
    for (int i = 0; i < 3000; ++i) early.push_back(doc.take_id());
    std::ranges::shuffle(early, editor.random);
    std::vector<ids::ItemId> in;
    for (std::size_t round = 0; round < 40; ++round) {
        std::vector<item::Item> made;
        std::vector<ids::ItemId> made_ids;
        for (std::size_t k = editor.below(150) + 1; k > 0; --k) {
            const bool drawn_early = round % 2 == 1 && !early.empty();
            const ids::ItemId id = drawn_early ? early.back() : doc.take_id();
            if (drawn_early) early.pop_back();
            made.push_back(rect_item(id, editor.some_rect()));
            made_ids.push_back(id);
        }
        ASSERT_TRUE(doc.insert_items(edit::SpreadRef::doc(editor.below(doc.spreads.size())), std::move(made), std::nullopt));
        const auto index = doc.item_index.get();
        for (std::size_t k = 0; k < 40 && !in.empty(); ++k) ASSERT_NE(doc.item(in[editor.below(in.size())]), nullptr);
        for (const ids::ItemId id : made_ids) ASSERT_NE(doc.item(id), nullptr) << id;
        ASSERT_EQ(doc.item_index.get(), index) << "a lookup walked the spreads after round " << round;
        in.insert(in.end(), made_ids.begin(), made_ids.end());
    }
    EXPECT_GT(in.size(), 2500U) << "enough places for several chunks";
    expect_lookups_as_walk(doc, "items put in with fresh and early ids");
}

TEST(ItemIndex, LookupsOnThreadsShareOneDocument) {
    IndexEditor editor;
    for (int i = 0; i < 60; ++i) (void)editor.edit();
    const Document& doc = editor.doc;
    const std::vector<ids::ItemId> ids = editor.items();
    std::vector<std::thread> readers;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        readers.emplace_back([&, t] {
            for (const ids::ItemId id : ids) {
                const item::Item* found = doc.item(id);
                if (found == nullptr || found->id != id) ++wrong[t];
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace velmora_doc
