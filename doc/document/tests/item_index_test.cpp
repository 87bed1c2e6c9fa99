// The item index against the walk through every spread: after any sequence of
// edits, on the edited copy and on the snapshots taken on the way, every
// lookup by id answers as the walk does.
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

    // One edit of a kind picked at random; returns its name.
    const char* edit() {
        switch (below(9)) {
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
                std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(top->second), list.end());
                return "rotate a spread's items";
            }
            case 5: {
                // An item changes spread, its id kept.
                const auto top = some_top();
                if (!top) return "nothing to carry";
                auto& from = doc.spreads.mut(top->first).make_mut().items;
                base::Shared<item::Item> carried = from[top->second];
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
                EXPECT_TRUE(group.set_group({list[top->second]}).has_value());
                list[top->second] = base::Shared<item::Item>(std::move(group));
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
