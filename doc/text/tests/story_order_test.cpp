// Pages of items, the order of stories, list and footnote start numbers.
#include <gtest/gtest.h>

#include "doc/text/story_order.hpp"
#include "helpers.hpp"

namespace velmora_doc::notes {
namespace {

using testing::add_story;
using testing::list_item;
using testing::rect_item;

// Pages are 600 wide, so pages at 0 and 600 touch and together cover 0 to 1200 of their spread.
page::Page page_at(double x) {
    page::Page p;
    p.width = 600;
    p.height = 800;
    p.x = x;
    return p;
}

TEST(PageOfItem, SpreadsPagesAndParents) {
    Document doc = testing::single_pages(1);
    page::Spread first;
    first.pages = {page_at(0), page_at(600)};
    page::Spread second;
    second.pages = {page_at(0), page_at(600), page_at(1300)};  // a gap from 1200 to 1300
    second.items = page::ItemList{base::Shared<item::Item>(rect_item(11, {1400, 10, 1500, 20})),
                    base::Shared<item::Item>(rect_item(12, {-500, 10, -400, 20})),
                    base::Shared<item::Item>(rect_item(13, {2000, 10, 2100, 20})),
                    base::Shared<item::Item>(rect_item(14, {1210, 10, 1230, 20}))};
    // The group is created without a shape of its own; its place comes from the child set below,
    // at 700 to 800.
    item::Item group = item::Item::make(15, 1, item::Shape::Group, {}).value();
    ASSERT_TRUE(group.set_group({base::Shared<item::Item>(rect_item(16, {700, 10, 800, 20}))}));
    second.items.emplace_back(std::move(group));
    // Replaces the spreads made by single_pages. Pages are numbered from 0 across spreads, so the
    // first spread has 0 and 1 and the second 2, 3 and 4.
    doc.spreads = SpreadList{base::Shared<page::Spread>(first), base::Shared<page::Spread>(second)};
    page::Spread parent = first;
    parent.parent = page::ParentInfo{"B", "Parent", std::nullopt};
    parent.items = page::ItemList{base::Shared<item::Item>(rect_item(21, {10, 10, 20, 20}))};
    doc.parents = SpreadList{base::Shared<page::Spread>(parent)};

    // Two pages of the first spread plus index 2 in the second give 4.
    EXPECT_EQ(page_of_item(doc, 11), 4u);  // third page of the second spread
    EXPECT_EQ(page_of_item(doc, 12), 2u);  // left of every page: the leftmost
    EXPECT_EQ(page_of_item(doc, 13), 4u);  // right of them: the rightmost
    // The item at 1210 to 1230 lies closer to the page ending at 1200, but an item on no page goes
    // to the rightmost page, not the nearest.
    EXPECT_EQ(page_of_item(doc, 14), 4u);  // in the gap: the rightmost
    EXPECT_EQ(page_of_item(doc, 16), 3u);  // inside a group
    EXPECT_EQ(page_of_item(doc, 15), 3u);
    // Pages of a parent spread have no number in the document, so an item there gives the same
    // empty result as an unknown id.
    EXPECT_EQ(page_of_item(doc, 21), std::nullopt);  // parent spread
    EXPECT_EQ(page_of_item(doc, 99), std::nullopt);

    // The answers stand in the order of the ids asked for, with the unknown id and the repeated
    // one keeping their places.
    const ids::ItemId several[] = {13, 99, 12, 13};
    EXPECT_EQ(pages_of_items(doc, several),
              (std::vector<std::optional<std::uint64_t>>{4u, std::nullopt, 2u, 4u}));
}

TEST(ListStart, ContinuesAcrossEarlierStories) {
    Document doc = testing::single_pages(4);
    // L is the list that continues from story to story. M, used by one story below, is not entered
    // here and must not add to L.
    doc.settings.make_mut().lists = {NumberedList{"L", true}, NumberedList{"Off", false}};
    // Later pages first, so that ids and pages disagree.
    const ids::StoryId last = add_story(doc, 3, "x");
    const ids::StoryId second = add_story(doc, 2, "a\nb", list_item("L"));
    const ids::StoryId first = add_story(doc, 1, "a\nb\nc\n", list_item("L"));  // and an empty last paragraph
    const ids::StoryId other_list = add_story(doc, 0, "a\nb", list_item("M"));
    const ids::StoryId unframed = add_story(doc, std::nullopt, "a\nb", list_item("L"));

    // Adds up the items in stories on earlier pages: three in `first`, whose empty last paragraph
    // is not counted, and two in `second`. Page order decides, although these stories were created
    // in reverse.
    EXPECT_EQ(list_start(doc, last, "L"), 5u);
    EXPECT_EQ(list_start(doc, second, "L"), 3u);
    EXPECT_EQ(list_start(doc, first, "L"), 0u);
    EXPECT_EQ(list_start(doc, other_list, "L"), 0u);  // the smallest key
    EXPECT_EQ(list_start(doc, unframed, "L"), 5u);    // after every page
    EXPECT_EQ(list_start(doc, last, "Off"), 0u);
    EXPECT_EQ(list_start(doc, last, "Nowhere"), 0u);
    EXPECT_EQ(list_start(doc, 12345, "L"), 0u);

    // A start number restarts the count (0 counts as 1).
    story::Story& s = *doc.story_mut(second);
    // The empty range at 0 reaches the first paragraph alone. That one becomes 10 and the next 11,
    // and the three items of the story before no longer count.
    s.format_paras(0, 0, [](story::ParaFormat& f) { f.para.start_at = base::json::Nullable<std::uint32_t>::set(10); });
    EXPECT_EQ(list_start(doc, last, "L"), 11u);
    s.format_paras(0, 0, [](story::ParaFormat& f) { f.para.start_at = base::json::Nullable<std::uint32_t>::set(0); });
    // A start of 0 acts as 1, so the two paragraphs are numbered 1 and 2.
    EXPECT_EQ(list_start(doc, last, "L"), 2u);
}

TEST(FootnoteStart, CountsEarlierStories) {
    Document doc = testing::single_pages(4);
    const ids::StoryId on_page_one = add_story(doc, 0, "aaaa");
    const ids::StoryId on_page_three_early = add_story(doc, 2, "cc");
    const ids::StoryId on_page_three = add_story(doc, 2, "b");  // same page, larger id
    const ids::StoryId unframed_early = add_story(doc, std::nullopt, "d");
    const ids::StoryId unframed_late = add_story(doc, std::nullopt, "e");
    for (std::size_t k = 0; k < 4; ++k) ASSERT_TRUE(doc.story_mut(on_page_one)->insert_note(k, "n", {}));
    for (std::size_t k = 0; k < 2; ++k) ASSERT_TRUE(doc.story_mut(on_page_three_early)->insert_note(k, "n", {}));
    ASSERT_TRUE(doc.story_mut(unframed_early)->insert_note(0, "n", {}));

    doc.footnote_options.make_mut().start_at = 3;
    EXPECT_EQ(footnote_start(doc, on_page_one), 3u);
    EXPECT_EQ(footnote_start(doc, on_page_three_early), 3u + 4u);
    // Stories on one page are ordered by id, so the two notes of the smaller id come first: 4 + 2
    // = 6 notes precede this story.
    EXPECT_EQ(footnote_start(doc, on_page_three), 3u + 6u);
    EXPECT_EQ(footnote_start(doc, unframed_early), 3u + 6u);
    // Unframed stories follow all framed ones, again by id, so the note in `unframed_early` is the
    // seventh.
    EXPECT_EQ(footnote_start(doc, unframed_late), 3u + 7u);
    // An unknown story gets the configured first number, as if no notes came before it.
    EXPECT_EQ(footnote_start(doc, 12345), 3u);
    const ids::StoryId all[] = {on_page_one, on_page_three_early, on_page_three, unframed_early, unframed_late};
    // Every story's at once, as each story's alone.
    const auto expect_all_as_each = [&](const char* when) {
        const auto starts = footnote_starts(doc);
        // The map must hold an entry for each story, including those without notes; a failed
        // ASSERT below leaves just this lambda.
        EXPECT_EQ(starts.size(), std::size(all)) << when;
        for (const ids::StoryId id : all) {
            ASSERT_TRUE(starts.contains(id)) << when;
            EXPECT_EQ(starts.at(id), footnote_start(doc, id)) << "story " << id << ", " << when;
        }
    };
    expect_all_as_each("never restarting");
    doc.footnote_options.make_mut().restart = NoteRestart::Page;
    // This story had seven notes before it, so getting 3 again shows that earlier stories no
    // longer count once numbering restarts on each page.
    EXPECT_EQ(footnote_start(doc, unframed_late), 3u);
    expect_all_as_each("restarting on each page");
}

}  // namespace
}  // namespace velmora_doc::notes
