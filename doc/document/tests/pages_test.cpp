// Pages and spreads: repagination, insertion, deletion, moves, pages put into
// other spreads, parent spreads and page numbering.
#include <gtest/gtest.h>

#include "doc/document/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using testing::letter;
using testing::page_ids;
using testing::put_on_page;
using testing::spread_layout;
using testing::where_is;
using Layout = std::vector<std::vector<std::uint32_t>>;

Document with_start(std::uint64_t pages, std::uint32_t start, bool rtl = false) {
    build::NewDocument p;
    p.pages = pages;
    p.start_page = start;
    Document doc = testing::new_document(p);
    doc.settings.make_mut().right_to_left_binding = rtl;
    // The document was laid out before the binding changed, so its pages have to be placed again.
    doc.repaginate();
    return doc;
}

TEST(Repaginate, FacingPagesPairByPageNumber) {
    // The layout lists page numbers, not indices. An even number opens a pair: starting at 1
    // leaves page 1 alone, while starting at 2 pairs 2 with 3 at once and leaves 6 alone at the
    // end.
    EXPECT_EQ(spread_layout(with_start(5, 1)), (Layout{{1}, {2, 3}, {4, 5}}));
    EXPECT_EQ(spread_layout(with_start(5, 2)), (Layout{{2, 3}, {4, 5}, {6}}));

    const Document rtl = with_start(3, 1, true);
    EXPECT_EQ(spread_layout(rtl), (Layout{{1}, {2, 3}}));
    // Pages stay in reading order whatever the binding. Right to left, page 2 comes first in the
    // list but stands on the right at 612, so x does not grow along the list.
    const page::Spread& pair = *rtl.spreads[1];
    EXPECT_EQ(pair.pages[0].side, page::PageSide::Right);
    EXPECT_EQ(pair.pages[0].x, 612.0);
    EXPECT_EQ(pair.pages[1].side, page::PageSide::Left);
    EXPECT_EQ(pair.pages[1].x, 0.0);
    // The lone first page changes sides with the binding: left here, right in a left-to-right
    // document.
    EXPECT_EQ(rtl.spreads[0]->pages[0].side, page::PageSide::Left);

    Document single = letter(3, false);
    EXPECT_EQ(spread_layout(single), (Layout{{1}, {2}, {3}}));
    for (const auto& s : single.spreads) EXPECT_EQ(s->pages[0].side, page::PageSide::Single);
}

TEST(Repaginate, FreeSpreadsGetNewIdsAndItemsFollowTheirPages) {
    Document doc = letter(3);
    put_on_page(doc, 0, 100, 5);
    put_on_page(doc, 2, 101, 7);
    // Beyond the last page of its spread, and left of the first.
    const double right_edge = doc.spreads[1]->bounds().x1;
    doc.next_id = 102;
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(1), testing::rect_item(102, {right_edge + 50, 0, right_edge + 60, 5}), {}));
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(1), testing::rect_item(103, {-80, 0, -70, 5}), {}));
    // The item ids were chosen by hand; next_id is raised to the highest of them before repaginate
    // hands out new ids.
    doc.next_id = 103;
    const auto before = page_ids(doc);
    const ids::SpreadId old_id = doc.spreads[0]->id;
    doc.repaginate();
    // A free spread is made anew, so a spread id must not be held across a repagination. Page ids
    // stay.
    EXPECT_NE(doc.spreads[0]->id, old_id);
    EXPECT_EQ(page_ids(doc), before);
    EXPECT_EQ(where_is(doc, 100), (std::pair{before[0], 5.0}));
    EXPECT_EQ(where_is(doc, 101), (std::pair{before[2], 7.0}));
    // Off-page items go with the page nearest to them: the one on the right with the last page of
    // the pair, the one on the left with its first.
    EXPECT_EQ(where_is(doc, 102).first, before[2]);
    EXPECT_EQ(where_is(doc, 103).first, before[1]);
    EXPECT_TRUE(doc.check().has_value()) << doc.check().error().text();
}

TEST(Repaginate, KeptSpreadStaysWholeThroughInsertsAndDeletesElsewhere) {
    Document doc = letter(5);  // [1] [2 3] [4 5]
    // Clearing allow_shuffle is what makes a spread kept: repagination leaves its pages together
    // and its id alone.
    doc.spreads.mut(1).make_mut().allow_shuffle = false;
    const ids::SpreadId kept = doc.spreads[1]->id;
    const auto kept_pages = doc.spreads[1]->pages;
    ASSERT_TRUE(doc.insert_pages(4, 1, std::nullopt));    // after the last page
    ASSERT_TRUE(doc.insert_pages(0, 1, std::nullopt));    // between page 1 and the kept spread
    // After the two inserts the order is 1, new, 2, 3, 4, 5, new. Index 5 is the old page 5,
    // outside the kept spread at indices 2 and 3, and six pages remain.
    EXPECT_TRUE(doc.delete_pages(std::vector<std::uint64_t>{5}).has_value());
    // Looked up by id, since the inserts and the delete may change its index.
    const auto at = std::find_if(doc.spreads.begin(), doc.spreads.end(), [&](const auto& s) { return s->id == kept; });
    ASSERT_NE(at, doc.spreads.end());
    // Compares whole page records, so a changed position or side fails too, not just a changed id.
    EXPECT_EQ((*at)->pages, kept_pages);
    EXPECT_EQ(doc.page_count(), 6u);
    EXPECT_TRUE(doc.check().has_value());
}

TEST(InsertPages, PlacesPagesAndKeepsItemsOnTheirPages) {
    // Starting at 2 puts both pages in one spread, so the insert after index 0 has to split the
    // pair.
    Document doc = with_start(2, 2);  // [2 3]
    put_on_page(doc, 1, 100, 4);
    const ids::PageId second = page_ids(doc)[1];
    auto added = doc.insert_pages(0, 2, doc.parents[0]->id);
    ASSERT_TRUE(added.has_value());
    ASSERT_EQ(added->size(), 2u);
    EXPECT_EQ(page_ids(doc), (std::vector<ids::PageId>{page_ids(doc)[0], (*added)[0], (*added)[1], second}));
    // The second page moves from index 1 to index 3, and its item keeps both the page and the
    // offset of 4.
    EXPECT_EQ(where_is(doc, 100), (std::pair{second, 4.0}));
    EXPECT_EQ(doc.page_at(1)->parent, doc.parents[0]->id);

    // No page to insert after means the very start.
    const auto first_added = doc.insert_pages(std::nullopt, 1, std::nullopt).value();
    EXPECT_EQ(page_ids(doc).front(), first_added[0]);
    EXPECT_FALSE(doc.page_at(0)->parent.has_value());
    // An index past the end is no error; the page is appended.
    const auto last_added = doc.insert_pages(99, 1, std::nullopt).value();
    EXPECT_EQ(page_ids(doc).back(), last_added[0]);
    // Adding 1 to this index wraps round to 0, which would put the page at the front instead of
    // the end.
    const auto appended = doc.insert_pages(std::numeric_limits<std::uint64_t>::max(), 1, std::nullopt).value();
    EXPECT_EQ(page_ids(doc).back(), appended[0]);
    // A count of zero succeeds with an empty list of ids.
    EXPECT_TRUE(doc.insert_pages(0, 0, std::nullopt)->empty());
    EXPECT_TRUE(doc.check().has_value());
}

TEST(InsertPages, ShapedLikeThePageBeforeOrTheSettings) {
    Document doc = letter(1);
    // Width and margins are set away from the defaults, so a new page that took its shape from the
    // settings would be told apart from one copied from page 0.
    doc.spreads.mut(0).make_mut().pages[0].width = 300;
    doc.spreads.mut(0).make_mut().pages[0].margins = page::Margins::all(9);
    const ids::PageId added = doc.insert_pages(0, 1, std::nullopt)->front();
    EXPECT_EQ(doc.page_at(1)->id, added);
    EXPECT_EQ(doc.page_at(1)->width, 300.0);
    EXPECT_EQ(doc.page_at(1)->margins, page::Margins::all(9));

    // Without any page to copy, the shape comes from the settings: 612 wide with margins of 36.
    Document empty;
    const auto ids = empty.insert_pages(std::nullopt, 1, std::nullopt).value();
    EXPECT_EQ(empty.page_at(0)->width, 612.0);
    EXPECT_EQ(empty.page_at(0)->margins, page::Margins::all(36));
    EXPECT_EQ(empty.page_at(0)->id, ids[0]);
}

TEST(InsertPages, RefusesToGoBeyondTheLargestDocument) {
    Document doc = letter(3, false);
    // 3 pages plus kMaxPages - 2 is exactly one more than the limit.
    EXPECT_EQ(doc.insert_pages(0, build::kMaxPages - 2, std::nullopt).error().text(),
              "a document holds at most 9999 pages");
    // 3 plus the largest count wraps round to 2, which a limit tested on the plain sum would let
    // through.
    EXPECT_FALSE(doc.insert_pages(0, std::numeric_limits<std::uint64_t>::max(), std::nullopt).has_value());
    EXPECT_EQ(doc.page_count(), 3u);
}

TEST(DeletePages, RemovesPagesWithTheirItemsAndShiftsTheRest) {
    Document doc = letter(3);  // [1] [2 3]
    put_on_page(doc, 1, 100, 3);
    put_on_page(doc, 2, 101, 6);
    // A group whose centre lies on page 2.
    const double x = doc.spreads[1]->pages[0].x;
    doc.next_id = 110;
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(1),
                                testing::group_item(110, {testing::rect_item(111, {x, 0, x + 5, 5}),
                                                          testing::rect_item(112, {x + 20, 0, x + 25, 5})}),
                                {}));
    doc.next_id = 112;
    const auto ids = page_ids(doc);
    ASSERT_TRUE(doc.delete_pages(std::vector<std::uint64_t>{1}).has_value());
    EXPECT_EQ(page_ids(doc), (std::vector<ids::PageId>{ids[0], ids[2]}));
    EXPECT_EQ(doc.item(100), nullptr);
    EXPECT_EQ(doc.item(110), nullptr);
    // A member of the group goes with it and can no longer be found by its own id.
    EXPECT_EQ(doc.item(111), nullptr);
    // The last page moves up to index 1 and keeps its item at the same offset.
    EXPECT_EQ(where_is(doc, 101), (std::pair{ids[2], 6.0}));
    EXPECT_TRUE(doc.check().has_value());

    // Two pages are left and the list has two entries; it is refused although both name page 0.
    EXPECT_EQ(doc.delete_pages(std::vector<std::uint64_t>{0, 0}).error().text(), "a document needs at least one page");
    const ids::SpreadId before = doc.spreads[0]->id;
    // An index past the end is skipped without an error, unlike in move_page and apply_parent.
    EXPECT_TRUE(doc.delete_pages(std::vector<std::uint64_t>{5}).has_value());
    EXPECT_EQ(doc.page_count(), 2u);
    EXPECT_NE(doc.spreads[0]->id, before);  // repaginated all the same
}

TEST(MovePage, MovesPagesAmongFreeSpreads) {
    Document doc = letter(5);
    const auto ids = page_ids(doc);
    ASSERT_TRUE(doc.move_page(0, 3).has_value());
    // The target is the index the page has afterwards: page 0 ends up at index 3, and the pages
    // between move one place forward.
    EXPECT_EQ(page_ids(doc), (std::vector<ids::PageId>{ids[1], ids[2], ids[3], ids[0], ids[4]}));
    EXPECT_EQ(spread_layout(doc), (Layout{{1}, {2, 3}, {4, 5}}));
    EXPECT_TRUE(doc.settings->facing_pages);

    const ids::SpreadId spread = doc.spreads[0]->id;
    // A page moved to its own place returns early without repaginating, which the unchanged spread
    // id shows.
    ASSERT_TRUE(doc.move_page(3, 3).has_value());
    EXPECT_EQ(doc.spreads[0]->id, spread);
    // Source and target are both checked, and the error names the index that is out of range.
    EXPECT_EQ(doc.move_page(1, 7).error(), DocError::no_such_page(7));
    EXPECT_EQ(doc.move_page(9, 2).error().text(), "no such page 9");
}

TEST(MovePage, KeptSpreadsMoveWholeAndAreNeverSplit) {
    Document doc = letter(5);  // [1] [2 3] [4 5]
    doc.spreads.mut(1).make_mut().allow_shuffle = false;
    const ids::SpreadId kept = doc.spreads[1]->id;
    auto ids = page_ids(doc);
    // Page 4 (index 3) moved to index 1, inside the kept spread: it lands before it.
    ASSERT_TRUE(doc.move_page(3, 1).has_value());
    // Index 1 falls on the first page of the kept spread. Landing between its two pages would
    // split it, so the page goes in front.
    EXPECT_EQ(page_ids(doc), (std::vector<ids::PageId>{ids[0], ids[3], ids[1], ids[2], ids[4]}));
    auto kept_at = std::find_if(doc.spreads.begin(), doc.spreads.end(), [&](const auto& s) { return s->id == kept; });
    ASSERT_NE(kept_at, doc.spreads.end());
    EXPECT_EQ((*kept_at)->pages.size(), 2u);

    // A page of the kept spread moves the whole spread.
    ids = page_ids(doc);
    ASSERT_TRUE(doc.move_page(2, 4).has_value());
    // The kept spread held indices 2 and 3. It moves as one past the page at index 4 and now holds
    // 3 and 4.
    EXPECT_EQ(page_ids(doc), (std::vector<ids::PageId>{ids[0], ids[1], ids[4], ids[2], ids[3]}));
    EXPECT_EQ(doc.spreads[doc.spreads.size() - 1]->id, kept);
    // Both ends inside the kept spread: nothing moves.
    ids = page_ids(doc);
    ASSERT_TRUE(doc.move_page(3, 4).has_value());
    EXPECT_EQ(page_ids(doc), ids);
    EXPECT_TRUE(doc.check().has_value());
}

TEST(PageToSpread, AppendsThePageAndKeepsTheTarget) {
    Document doc = letter(11, false);
    // Nine more pages into spread 0, which then holds ten.
    for (std::uint64_t k = 1; k <= 9; ++k) ASSERT_TRUE(doc.page_to_spread(k, 0).has_value()) << k;
    // Page k is still at index k when its turn comes, because the pages joined so far fill indices
    // 0 to k - 1. One page plus nine gives ten, the most a spread holds.
    EXPECT_EQ(doc.spreads[0]->pages.size(), 10u);
    // The target becomes a kept spread; otherwise the next repagination would take the joined
    // pages apart again.
    EXPECT_FALSE(doc.spreads[0]->allow_shuffle);
    EXPECT_EQ(doc.spreads.size(), 2u);  // the emptied spreads are gone
    EXPECT_EQ(doc.page_to_spread(10, 0).error().text(), "a spread holds at most 10 pages");
    // Spread 0 is full as well, so this also shows that the page is checked before the room in the
    // spread.
    EXPECT_EQ(doc.page_to_spread(11, 0).error().text(), "no such page 11");
    EXPECT_EQ(doc.page_to_spread(0, 5).error().text(), "no spread 5");
    // Spread 0 is full, yet a page already in it is accepted, since nothing has to be added.
    EXPECT_TRUE(doc.page_to_spread(0, 0).has_value());  // already there
    EXPECT_TRUE(doc.check().has_value());
}

TEST(PageToSpread, ItemsOnThePageGoAlong) {
    Document doc = letter(3, false);
    put_on_page(doc, 2, 100, 8);
    // The id is taken before the move, because the page goes from index 2 to index 1.
    const ids::PageId moved = page_ids(doc)[2];
    ASSERT_TRUE(doc.page_to_spread(2, 0).has_value());
    EXPECT_EQ(where_is(doc, 100), (std::pair{moved, 8.0}));
    EXPECT_EQ(doc.find(100)->spread, edit::SpreadRef::doc(0));
}

TEST(ParentSpreads, AddingProposingAndApplying) {
    Document doc = letter(10);
    const ids::SpreadId b = doc.add_parent("B", "Parent", 2, 12, page::Margins::all(36));
    const page::Spread& parent = *doc.parents[1];
    EXPECT_EQ(parent.id, b);
    // The pages take their ids first and the spread comes last, so its id is the larger.
    EXPECT_GT(b, parent.pages[1].id);
    EXPECT_EQ(parent.pages[0].x, 0.0);
    EXPECT_EQ(parent.pages[1].x, 612.0);
    EXPECT_EQ(parent.pages[1].columns.count, 2u);

    EXPECT_EQ(doc.next_parent_prefix(), "C");
    // Renaming B to C frees B. The first unused letter is proposed, not the one after the last.
    doc.parents.mut(1).make_mut().parent->prefix = "C";
    EXPECT_EQ(doc.next_parent_prefix(), "B");
    Document other = letter(1);
    other.parents.mut(0).make_mut().parent->prefix = "a";
    other.add_parent("AB", "x", 1, 12, {});
    // Prefixes are compared whole and by case, so neither "a" nor "AB" uses up A.
    EXPECT_EQ(other.next_parent_prefix(), "A");
    Document full;
    for (char c = 'A'; c <= 'Z'; ++c) full.add_parent(std::string(1, c), "p", 1, 12, {});
    // With all 26 letters taken, the proposal is P and the number of parents plus one. The extra Q
    // makes 27 parents and so P28, though it adds no new prefix.
    EXPECT_EQ(full.next_parent_prefix(), "P27");
    full.add_parent("Q", "p", 1, 12, {});
    EXPECT_EQ(full.next_parent_prefix(), "P28");

    EXPECT_EQ(doc.apply_parent(std::vector<std::uint64_t>{0, 99}, b).error().text(), "no such page 99");
    // Pages are changed in list order up to the first bad index, and nothing is rolled back: page
    // 0 keeps the new parent although the call failed.
    EXPECT_EQ(doc.page_at(0)->parent, b);
    EXPECT_EQ(doc.apply_parent(std::vector<std::uint64_t>{1}, 999).error().text(), "no parent sp999");
    // No parent is a valid choice and clears the page's reference.
    EXPECT_TRUE(doc.apply_parent(std::vector<std::uint64_t>{2}, std::nullopt).has_value());
    EXPECT_FALSE(doc.page_at(2)->parent.has_value());
}

TEST(ParentSpreads, ParentPagesAndTheirGuides) {
    Document doc = letter(3);  // [1 right] [2 left, 3 right]
    page::Spread& parent = doc.parents.mut(0).make_mut();
    parent.pages[1].guides = {page::Guide{.orientation = page::Orientation::Vertical, .position = 700},
                              page::Guide{.orientation = page::Orientation::Horizontal, .position = 50}};
    // The result is the index of the parent spread and of the page in it. The page is matched by
    // side, so the lone right-hand page 0 takes the parent's second page.
    EXPECT_EQ(doc.parent_page_for(0), (std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_EQ(doc.parent_page_for(1), (std::pair<std::size_t, std::size_t>{0, 0}));
    // The lone right page stands at x 0; the parent's right page at 612.
    EXPECT_EQ(doc.inherited_guides(0)[0].position, 88.0);
    EXPECT_EQ(doc.inherited_guides(0)[1].position, 50.0);
    EXPECT_EQ(doc.inherited_guides(2)[0].position, 700.0);

    Document web = testing::new_document(build::NewDocument::from_preset("Web 1366 \u00d7 768").value());
    EXPECT_EQ(web.parent_page_for(0), (std::pair<std::size_t, std::size_t>{0, 0}));
    // With its parent spread gone, a page has neither a parent page nor inherited guides, and
    // asking for them is no error.
    web.parents.erase(0);
    EXPECT_FALSE(web.parent_page_for(0).has_value());
    EXPECT_TRUE(web.inherited_guides(0).empty());
    EXPECT_FALSE(web.parent_page_for(5).has_value());
}

TEST(PageNumbers, SectionsNumberAndNamePages) {
    Document doc;
    // The document itself has no pages here: page_number works from the sections alone and accepts
    // any index.
    auto numbers = [&](std::vector<page::Section> sections, std::uint64_t pages) {
        doc.sections = SharedVec<page::Section>(std::move(sections));
        std::vector<std::uint32_t> out;
        for (std::uint64_t i = 0; i < pages; ++i) out.push_back(doc.page_number(i));
        return out;
    };
    EXPECT_EQ(numbers({{.start = 0, .start_number = 1}}, 3), (std::vector<std::uint32_t>{1, 2, 3}));
    // A section without a start number continues the count: pages 0 to 2 are 5 to 7, so page 3 is
    // 8.
    EXPECT_EQ(numbers({{.start = 0, .start_number = 5}, {.start = 3}}, 5),
              (std::vector<std::uint32_t>{5, 6, 7, 8, 9}));
    // Of two sections starting on the same page, the later in the list decides, so page 3 is 1 and
    // not 8.
    EXPECT_EQ(numbers({{.start = 0, .start_number = 5}, {.start = 3}, {.start = 3, .start_number = 1}}, 5),
              (std::vector<std::uint32_t>{5, 6, 7, 1, 2}));
    EXPECT_EQ(numbers({}, 2), (std::vector<std::uint32_t>{1, 2}));
    // Pages before the first section count from 1, and the section at page 4 continues from there
    // with 5.
    EXPECT_EQ(numbers({{.start = 4}}, 6), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    // Sections count by their start page, not by their place in the list: the one at page 2
    // continues the one at page 0.
    EXPECT_EQ(numbers({{.start = 2}, {.start = 0, .start_number = 10}}, 4),
              (std::vector<std::uint32_t>{10, 11, 12, 13}));
    // Page numbers are 32 bits wide and wrap to 0 after the largest. Page 7 is then 4294967295 +
    // 7, which wraps to 6.
    EXPECT_EQ(numbers({{.start = 0, .start_number = 4294967295u}}, 2), (std::vector<std::uint32_t>{4294967295u, 0}));
    EXPECT_EQ(doc.page_name(7), "6");  // wrapped
    // Called just to clear the sections; no numbers are asked for.
    numbers({}, 0);
    EXPECT_EQ(doc.page_name(7), "8");

    doc.sections = SharedVec<page::Section>(std::vector<page::Section>{
        {.start = 2, .start_number = 1, .style = attrs::NumberStyle::UpperRoman, .prefix = "A-", .include_prefix = true}});
    // Page 3 is the second page of the section that starts at page 2, hence II after the prefix.
    EXPECT_EQ(doc.page_name(3), "A-II");
    // Page 0 lies before the section, so it gets neither the Roman style nor the prefix.
    EXPECT_EQ(doc.page_name(0), "1");
    EXPECT_EQ(doc.section_of(3)->prefix, "A-");
    EXPECT_FALSE(doc.section_of(1).has_value());
    // The prefix text stays in the section but no longer shows in the page name.
    doc.sections.make_mut()[0].include_prefix = false;
    EXPECT_EQ(doc.page_name(3), "II");
}

TEST(PageNumbers, OneNumberingPerSectionsRecordSharedBySnapshots) {
    Document doc = letter(4);
    doc.sections = SharedVec<page::Section>(std::vector<page::Section>{{.start = 0, .start_number = 1}, {.start = 2, .start_number = 9}});
    // Held on to so that later results can be compared with it: an equal result means the
    // numbering was reused.
    const auto first = doc.numbering_cache.get(doc.sections);
    EXPECT_EQ(doc.page_name(3), "10");
    EXPECT_EQ(doc.numbering_cache.get(doc.sections), first);  // not made again per call
    const Document snapshot = doc;
    EXPECT_EQ(snapshot.numbering_cache.get(snapshot.sections), first);
    // An edit of the sections, even of a record no one else holds, numbers again; the snapshot keeps its names.
    doc.sections.make_mut()[1].start_number = 20;
    // Page 3 is the second page of the section starting at page 2: 20 + 1 here, while the snapshot
    // still gives 9 + 1.
    EXPECT_EQ(doc.page_name(3), "21");
    EXPECT_EQ(snapshot.page_name(3), "10");
    EXPECT_EQ(doc.variable_value(0, 3).has_value(), snapshot.variable_value(0, 3).has_value());
}

TEST(PageNumbers, ContinuingSectionsAreNumberedWithoutRecursion) {
    // 100,000 sections that each continue the one before.
    std::vector<page::Section> many(100'000);
    // Section i starts at page i + 1, so page 0 is before them all. The first begins with 7 at
    // page 1, and from there page p has the number p + 6.
    for (std::size_t i = 0; i < many.size(); ++i) many[i].start = i + 1;
    many.front().start_number = 7;
    Document doc;
    doc.sections = SharedVec<page::Section>(std::move(many));
    EXPECT_EQ(doc.page_number(0), 1u);
    EXPECT_EQ(doc.page_number(1), 7u);
    EXPECT_EQ(doc.page_number(100'000), 100'006u);
    // Page 200,000 is far past the last section start at page 100,000, and the last section simply
    // goes on counting.
    EXPECT_EQ(doc.page_number(200'000), 200'006u);
}

TEST(TextVariables, ValuesComeFromTheDocument) {
    Document doc = testing::new_document(build::NewDocument::from_preset("Letter").value());
    doc.title = "Atlas";
    doc.settings.make_mut().chapter_number = 4;
    doc.sections = SharedVec<page::Section>(std::vector<page::Section>{
        {.start = 0, .start_number = 1, .style = attrs::NumberStyle::LowerRoman}});
    // A name missing from the list gives the list's size, an index for which variable_value has no
    // value.
    const auto index_of = [&](std::string_view name) {
        const auto& list = *doc.text_variables;
        return static_cast<std::size_t>(
            std::ranges::find(list, name, &vars::TextVariable::name) - list.begin());
    };
    EXPECT_EQ(doc.variable_value(index_of("Chapter Number"), 0), "4");
    // Compared with page_name rather than a plain number, because the value follows the section's
    // style, here lower-case Roman.
    EXPECT_EQ(doc.variable_value(index_of("Last Page Number"), 0), doc.page_name(doc.page_count() - 1));
    EXPECT_EQ(doc.variable_value(index_of("Running Header"), 0), std::nullopt);
    // One past the last variable gives no value instead of reading beyond the list.
    EXPECT_EQ(doc.variable_value(doc.text_variables->size(), 0), std::nullopt);
}

}  // namespace
}  // namespace velmora_doc
