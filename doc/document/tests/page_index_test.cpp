// The page index against the walk through every spread: after any sequence
// of page edits, on the edited copy and on the snapshots taken on the way,
// the page count, the place of every page and the first page of every spread
// are what counting the spreads' pages gives.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "doc/document/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using testing::letter;

void expect_pages_as_walk(const Document& doc, const std::string& after) {
    std::uint64_t count = 0;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        ASSERT_EQ(doc.first_page_of(s), count) << "spread " << s << " after " << after;
        for (std::size_t p = 0; p < doc.spreads[s]->pages.size(); ++p) {
            ASSERT_EQ(doc.locate_page(count + p), (std::pair<std::size_t, std::size_t>{s, p}))
                << "page " << count + p << " after " << after;
        }
        count += doc.spreads[s]->pages.size();
    }
    ASSERT_EQ(doc.page_count(), count) << after;
    ASSERT_EQ(doc.first_page_of(doc.spreads.size()), count) << after;
    ASSERT_EQ(doc.locate_page(count), std::nullopt) << after;
}

TEST(PageIndex, EveryLookupAsTheWalkThroughRandomEdits) {
    Document doc = letter(3);
    std::mt19937 random(77);
    auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
    std::vector<std::pair<Document, std::string>> snapshots;
    for (std::size_t step = 0; step < 120; ++step) {
        if (step % 9 == 0) snapshots.emplace_back(doc, std::to_string(step));
        std::string what;
        const std::uint64_t pages = doc.page_count();
        switch (below(6)) {
            case 0:
            case 1: {
                const std::uint64_t count = 1 + below(3);
                what = "inserting " + std::to_string(count) + " pages";
                ASSERT_TRUE(doc.insert_pages(below(pages), count, std::nullopt).has_value());
                break;
            }
            case 2: {
                if (pages < 3) continue;
                what = "deleting a page";
                const std::uint64_t page = below(pages);
                ASSERT_TRUE(doc.delete_pages(std::span<const std::uint64_t>(&page, 1)).has_value());
                break;
            }
            case 3:
                what = "moving a page";
                (void)doc.move_page(below(pages), below(pages));
                break;
            case 4:
                what = "a page joined to another spread";
                (void)doc.page_to_spread(below(pages), below(doc.spreads.size()));
                break;
            default:
                // A page taken out of its spread's record in place, as an edit through the list does.
                what = "a spread's pages edited in place";
                if (doc.spreads.size() > 1) {
                    auto& spread = doc.spreads.mut(below(doc.spreads.size())).make_mut();
                    if (spread.pages.size() > 1) spread.pages.pop_back();
                }
                break;
        }
        // Lookups between edits, so that the index is built and then left behind.
        expect_pages_as_walk(doc, what + " at step " + std::to_string(step));
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (const auto& [snapshot, step] : snapshots) {
        expect_pages_as_walk(snapshot, "the edits after step " + step);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace velmora_doc
