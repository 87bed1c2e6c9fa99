// Page operations never lose an item nor move it to another page: fixed
// cases in every binding, and random sequences checked against what each
// item stood on before.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "doc/document/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using testing::put_on_page;
using testing::where_is;

// A document of `pages` pages of different widths, repaginated in the given binding.
Document moves_document(std::uint64_t pages, bool facing, bool rtl) {
    // Widths come from the page id, 400 + 40 * (id % 5), so they run from 400 to 560 and
    // neighbouring ids differ. A page that moves shifts its neighbours by an amount other than
    // their own width, and an offset kept against the wrong page shows up.
    Document doc = testing::letter(pages, facing);
    doc.settings.make_mut().right_to_left_binding = rtl;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        page::Spread& spread = doc.spreads.mut(s).make_mut();
        for (page::Page& p : spread.pages) p.width = 400 + 40 * static_cast<double>(p.id % 5);
        // The pages of a spread stand side by side, so their x must be worked out again after the
        // widths change.
        spread.arrange_pages();
    }
    // The binding was set on a document already laid out; sides and positions follow it from here
    // on.
    doc.repaginate();
    return doc;
}

// An item on every page, and one on the pasteboard beside each end of every spread.
void fill_pages(Document& doc) {
    // Offset 30 is well inside even the narrowest page of 400, so these items count as standing on
    // their page.
    for (std::uint64_t i = 0; i < doc.page_count(); ++i) put_on_page(doc, i, doc.next_id + 1, 30);
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        const velmora_geom::Rect b = doc.spreads[s]->bounds();
        // Items are 10 wide, so both centres lie 65 outside the spread: x0 - 70 + 5 on the left
        // and x1 + 60 + 5 on the right.
        for (const double x : {b.x0 - 70, b.x1 + 60}) {
            const ids::ItemId id = ++doc.next_id;
            // A failed ASSERT returns from fill_pages alone; the calling test goes on with a
            // partly filled document.
            ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(s), testing::rect_item(id, {x, 0, x + 10, 5}), {}));
        }
    }
}

// Where every item stands: its page, its offset from that page, and whether
// its centre lies on that page (rather than on the pasteboard beside it).
struct Standing {
    ids::PageId page = 0;
    // Measured from the left edge of the page, so it stays the same when the page itself shifts
    // within its spread.
    double dx = 0;
    bool on_page = false;
};

// Items are read from the top level of each spread; members of a group get no entry of their own.
std::map<ids::ItemId, Standing> standings(const Document& doc) {
    std::map<ids::ItemId, Standing> out;
    for (const auto& spread : doc.spreads) {
        for (const auto& it : spread->items) {
            const auto [page, dx] = where_is(doc, it->id);
            // The result is dereferenced unchecked, which relies on where_is naming a page of the
            // spread that holds the item.
            const page::Page& p = *std::ranges::find(spread->pages, page, &page::Page::id);
            const double c = page::centre_x(*it);
            // The right edge is excluded, so a centre exactly where two pages meet counts for the
            // right-hand one alone. With pages at 0 and 400, a centre of 400 is on the second.
            out[it->id] = {page, dx, p.x <= c && c < p.x + p.width};
        }
    }
    return out;
}

// Every item of `before` whose page still exists is still there, and an
// item that stood on a page stands on it at the same place.
void expect_items_kept(const std::map<ids::ItemId, Standing>& before, const Document& doc, const std::string& what) {
    // Items are compared by the id of their page, not its index, since indices shift with nearly
    // every operation.
    const auto pages = testing::page_ids(doc);
    const std::set<ids::PageId> alive(pages.begin(), pages.end());
    const auto after = standings(doc);
    for (const auto& [id, was] : before) {
        // Deleting a page must take along both the items on it and the pasteboard items that
        // where_is assigned to it.
        if (!alive.contains(was.page)) {
            EXPECT_FALSE(after.contains(id)) << what << ": item " << id << " outlived its page";
            continue;
        }
        const auto now = after.find(id);
        // Fatal, because the lines below dereference the iterator.
        ASSERT_NE(now, after.end()) << what << ": item " << id << " of page " << was.page << " is gone";
        // A pasteboard item only has to survive. Its nearest page can change when the spread gains
        // or loses a neighbour, so page and offset are not compared.
        if (!was.on_page) continue;
        EXPECT_EQ(now->second.page, was.page) << what << ": item " << id;
        EXPECT_DOUBLE_EQ(now->second.dx, was.dx) << what << ": item " << id;
    }
    const auto check = doc.check();
    EXPECT_TRUE(check.has_value()) << what << ": " << (check ? "" : check.error().text());
}

struct Binding {
    bool facing;
    bool rtl;
};
constexpr Binding kBindings[] = {{true, false}, {true, true}, {false, false}, {false, true}};

// Page insertion as a step that either works or fails.
std::expected<void, DocError> insert_step(Document& doc, std::optional<std::uint64_t> after, std::uint64_t count) {
    // The ids of the new pages are dropped so that insertion has the same result type as deleting
    // and moving, and one check serves every kind of step.
    auto added = doc.insert_pages(after, count, std::nullopt);
    if (!added) return std::unexpected(added.error());
    return {};
}

std::string binding_name(const Binding& b) {
    return std::string(b.facing ? "facing" : "single") + (b.rtl ? " right-to-left" : " left-to-right");
}

TEST(PageMoves, EveryOperationInEveryBindingKeepsItemsOnTheirPages) {
    struct Case {
        const char* name;
        std::function<std::expected<void, DocError>(Document&)> run;
    };
    const auto insert = [](std::optional<std::uint64_t> after, std::uint64_t count) {
        // Captured by value, because the returned function runs long after the arguments of insert
        // are gone.
        return [=](Document& d) -> std::expected<void, DocError> {
            return insert_step(d, after, count);
        };
    };
    // Indices count from 0 in a five-page document. With facing pages it is [1] [2 3] [4 5], so
    // inserting after index 1 splits the pair, page 0 is the lone page and page 1 is one of a
    // pair. With single pages the same calls work on one-page spreads.
    const Case cases[] = {
        {"insert at the start", insert(std::nullopt, 2)},
        {"insert after the first page", insert(0, 1)},
        {"insert inside a spread", insert(1, 3)},
        {"insert after the last page", insert(4, 1)},
        {"insert after the largest index", insert(std::numeric_limits<std::uint64_t>::max(), 1)},
        {"delete a page", [](Document& d) { return d.delete_pages(std::vector<std::uint64_t>{1}); }},
        {"delete two pages", [](Document& d) { return d.delete_pages(std::vector<std::uint64_t>{2, 0}); }},
        {"move forward", [](Document& d) { return d.move_page(0, 3); }},
        {"move back", [](Document& d) { return d.move_page(4, 1); }},
        {"last page into the first spread", [](Document& d) { return d.page_to_spread(4, 0); }},
        {"first page into the last spread", [](Document& d) { return d.page_to_spread(0, d.spreads.size() - 1); }},
        {"a lone page into another spread",
         [](Document& d) { return d.page_to_spread(0, std::min<std::size_t>(1, d.spreads.size() - 1)); }},
        {"one page of a pair into another spread", [](Document& d) { return d.page_to_spread(1, 0); }},
    };
    for (const Binding& b : kBindings) {
        for (const Case& c : cases) {
            // A fresh document for each case, so that no case starts from the outcome of another.
            Document doc = moves_document(5, b.facing, b.rtl);
            fill_pages(doc);
            const auto before = standings(doc);
            const std::string what = binding_name(b) + ", " + c.name;
            const auto done = c.run(doc);
            ASSERT_TRUE(done.has_value()) << what << ": " << done.error().text();
            expect_items_kept(before, doc, what);
        }
    }
}

TEST(PageMoves, PasteboardBesideAnEmptiedSpreadGoesWithItsPage) {
    Document doc = testing::letter(2, true);  // [1] [2]
    const velmora_geom::Rect b = doc.spreads[0]->bounds();
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), testing::rect_item(++doc.next_id, {b.x1 + 40, 0, b.x1 + 60, 9}), {}));
    const ids::ItemId id = doc.next_id;
    const ids::PageId page = doc.page_at(0)->id;
    // Page 1 is alone in its spread, so joining it to the other one empties spread 0, and the item
    // beside it has to change spreads too.
    ASSERT_TRUE(doc.page_to_spread(0, 1).has_value());
    ASSERT_NE(doc.item(id), nullptr);
    EXPECT_EQ(where_is(doc, id).first, page);
    EXPECT_EQ(doc.spreads.size(), 1u);
}

// Random page operations on documents of every binding, checked after each
// step against where every item stood before it.
TEST(PageMoves, RandomSequencesKeepEveryItemOnItsPage) {
    for (const Binding& b : kBindings) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            // A fixed seed makes a failing step repeatable with the same standard library; the
            // distribution may draw differently in another.
            std::mt19937 rng(seed);
            // n must be at least 1, as n - 1 would wrap round for 0.
            const auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
            Document doc = moves_document(6, b.facing, b.rtl);
            fill_pages(doc);
            for (int step = 0; step < 60; ++step) {
                const std::uint64_t n = doc.page_count();
                if (below(3) == 0) put_on_page(doc, below(n), doc.next_id + 1, 5 + static_cast<double>(below(200)));
                // Taken after the optional new item, so that item is checked as well.
                const auto before = standings(doc);
                std::string what = binding_name(b) + ", seed " + std::to_string(seed) + ", step " + std::to_string(step);
                std::expected<void, DocError> done;
                // Above 24 pages the insert case is out of reach. The last insert can happen at 24
                // and adds at most 3, so the document stays within 27 pages.
                switch (below(n > 24 ? 4 : 5)) {
                    case 0: {
                        const std::uint64_t from = below(n);
                        const std::uint64_t to = below(n);
                        what += fmt::format(": move {} to {}", from, to);
                        done = doc.move_page(from, to);
                        break;
                    }
                    case 1: {
                        const std::uint64_t page = below(n);
                        const std::uint64_t spread = below(doc.spreads.size());
                        what += fmt::format(": page {} into spread {}", page, spread);
                        // A spread of ten pages takes no more, and the refusal would fail the
                        // assertion below. The step is used up without an operation.
                        if (doc.spreads[spread]->pages.size() >= 10) continue;
                        done = doc.page_to_spread(page, spread);
                        break;
                    }
                    case 2:
                    case 3: {
                        if (n < 2) continue;
                        std::vector<std::uint64_t> pages{below(n)};
                        // A second page is drawn only when more than two exist, so at least one
                        // page is left. Both draws may give the same page.
                        if (n > 2 && below(2) == 0) pages.push_back(below(n));
                        what += fmt::format(": delete {}", fmt::join(pages, ", "));
                        done = doc.delete_pages(pages);
                        break;
                    }
                    default: {
                        // Values below n are page indices, n stands for no page and n + 1 for the
                        // largest index. With 6 pages, 6 inserts at the start and 7 at the end.
                        const std::uint64_t pick = below(n + 2);
                        const std::optional<std::uint64_t> after =
                            pick == n ? std::nullopt
                                      : std::optional(pick == n + 1 ? std::numeric_limits<std::uint64_t>::max() : pick);
                        const std::uint64_t count = 1 + below(3);
                        what += fmt::format(": insert {} after {}", count, after ? std::to_string(*after) : "none");
                        done = insert_step(doc, after, count);
                        break;
                    }
                }
                ASSERT_TRUE(done.has_value()) << what << ": " << done.error().text();
                expect_items_kept(before, doc, what);
                // HasFailure also sees the non-fatal EXPECT failures of expect_items_kept, so the
                // run ends at the first bad step instead of reporting every later one.
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace velmora_doc
