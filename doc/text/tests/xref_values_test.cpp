// Anchors across stories, cross-reference values and paragraph anchors.
#include <gtest/gtest.h>

#include "doc/text/xref_values.hpp"
#include "helpers.hpp"

namespace velmora_doc::xref {
namespace {

using testing::add_story;
using testing::utf8_char;

TEST(FindAnchor, OwnStoryFirstThenEveryStory) {
    Document doc = testing::single_pages(1);
    const ids::StoryId first = add_story(doc, 0, "abc");
    const ids::StoryId second = add_story(doc, std::nullopt, "xyz");
    const std::uint64_t anchor = doc.story_mut(first)->insert_anchor(1, "A").value();
    EXPECT_EQ(find_anchor(doc, anchor), (std::pair<ids::StoryId, std::size_t>{first, 1}));
    EXPECT_EQ(find_anchor(doc, 0), std::nullopt);
    EXPECT_EQ(find_anchor(doc, anchor + 1), std::nullopt);

    // Moved to another story, it keeps its id and is found by the full search.
    doc.story_mut(first)->erase(1, 4);
    story::Story& s = *doc.story_mut(second);
    ASSERT_TRUE(s.insert(2, utf8_char(story::marks::kAnchor)));
    s.anchors.mut(0) = base::Shared<TextAnchor>(TextAnchor{anchor, "A"});
    EXPECT_EQ(find_anchor(doc, anchor), (std::pair<ids::StoryId, std::size_t>{second, 2}));
}

// An index of the anchors answers as the search through the stories does:
// the maker's own record first for the place, the first story's record for
// the name, a search when a record has lost its mark.
TEST(FindAnchor, TheIndexAnswersAsTheSearchDoes) {
    Document doc = testing::single_pages(1);
    const ids::StoryId first = add_story(doc, 0, "abc");
    const ids::StoryId second = add_story(doc, std::nullopt, "xyz\nmore");
    const std::uint64_t anchor = doc.story_mut(second)->insert_anchor(1, "Own").value();
    const auto same = [&](std::string_view state, std::pair<ids::StoryId, std::size_t> place, std::string_view name) {
        const AnchorIndex index = anchor_index(doc);
        EXPECT_EQ(find_anchor(doc, anchor), place) << state;
        EXPECT_EQ(find_anchor(doc, anchor, index), place) << state;
        EXPECT_EQ(xref_values(doc, anchor)->anchor_name, name) << state;
        EXPECT_EQ(xref_values(doc, anchor, &index)->anchor_name, name) << state;
        EXPECT_EQ(xref_values(doc, anchor, &index)->para_text, xref_values(doc, anchor)->para_text) << state;
        for (const std::uint64_t other : {std::uint64_t{0}, anchor + 1}) {
            EXPECT_EQ(find_anchor(doc, other, index), std::nullopt) << state;
            EXPECT_EQ(xref_values(doc, other, &index), std::nullopt) << state;
        }
    };
    same("in its own story", {second, 1}, "Own");

    // A copy of the record in a story before it: the place stays in the
    // story that made the id, the name is the first story's.
    story::Story& copy = *doc.story_mut(first);
    ASSERT_TRUE(copy.insert(2, utf8_char(story::marks::kAnchor)));
    copy.anchors.mut(0) = base::Shared<TextAnchor>(TextAnchor{anchor, "Copy"});
    same("copied before", {second, 1}, "Copy");

    // The own record loses its mark: the copy is found.
    story::Story& own = *doc.story_mut(second);
    own.erase(1, 4);
    own.anchors.push_back(base::Shared<TextAnchor>(TextAnchor{anchor, "Own"}));
    same("own mark gone", {first, 2}, "Copy");
}

TEST(XrefValues, PlainParagraph) {
    Document doc = testing::single_pages(1);
    doc.title = "Guide";
    doc.settings.make_mut().chapter_number = 12;
    const ids::StoryId id = add_story(doc, 0, "before\n\t Intro" + utf8_char(story::marks::kPageNumber) + "duction \n");
    const std::uint64_t anchor = doc.story_mut(id)->insert_anchor(9, "Start").value();
    const auto values = xref_values(doc, anchor);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->para_text, "Introduction");
    EXPECT_EQ(values->para_num, "");
    EXPECT_EQ(values->page_num, "");
    EXPECT_EQ(values->anchor_name, "Start");
    EXPECT_EQ(values->chap_num, "12");
    EXPECT_EQ(values->file_name, "Guide");
    EXPECT_EQ(xref_values(doc, anchor + 5), std::nullopt);
}

TEST(XrefValues, ListNumbers) {
    Document doc = testing::single_pages(2);
    doc.settings.make_mut().lists = {NumberedList{"L", true}};
    add_story(doc, 0, "earlier\nitems", testing::list_item("L"));
    story::ParaFormat item = testing::list_item("L");
    const ids::StoryId id = add_story(doc, 1, "Heading\none\n\ntwo\nthree", item);
    story::Story& s = *doc.story_mut(id);
    s.format_paras(0, 0, [](story::ParaFormat& f) { f = story::ParaFormat{}; });  // the heading
    const std::uint64_t on_three = s.insert_anchor(s.text.size(), "T").value();
    const std::uint64_t on_one = s.insert_anchor(8, "O").value();
    const std::uint64_t on_heading = s.insert_anchor(0, "H").value();

    EXPECT_EQ(xref_values(doc, on_three)->para_num, "3.");  // the empty paragraph does not count
    EXPECT_EQ(xref_values(doc, on_heading)->para_num, "");
    EXPECT_EQ(xref_values(doc, on_one)->para_num, "1.");
    // Start numbers and earlier stories of the list play no part here.
    doc.story_mut(id)->format_paras(12, 12, [](story::ParaFormat& f) {
        f.para.start_at = base::json::Nullable<std::uint32_t>::set(10);
    });
    EXPECT_EQ(xref_values(doc, on_one)->para_num, "1.");
    // The paragraph's own number style and pattern.
    doc.story_mut(id)->format_paras(doc.story(id)->text.size(), doc.story(id)->text.size(), [](story::ParaFormat& f) {
        f.para.number_style = attrs::NumberStyle::UpperRoman;
        f.para.number_expression = "(^#)\t ";
    });
    EXPECT_EQ(xref_values(doc, on_three)->para_num, "(III)");
}

TEST(ParagraphAnchor, MadeOnceAtTheParagraphStart) {
    Document doc = testing::single_pages(1);
    const std::string long_text = "Fifty characters of text in one paragraph, exactly";
    ASSERT_EQ(long_text.size(), 50u);
    const ids::StoryId id = add_story(doc, 0, "first\n  " + long_text);

    const Document before = doc;
    const auto anchor = paragraph_anchor(doc, id, 20);
    ASSERT_TRUE(anchor.has_value());
    const story::Story& s = *doc.story(id);
    EXPECT_EQ(s.anchor_pos(*anchor), 6u);
    EXPECT_EQ(s.anchors[0]->name, long_text.substr(0, 40));
    EXPECT_EQ(before.story(id)->anchors.size(), 0u);  // the snapshot keeps its story

    EXPECT_EQ(paragraph_anchor(doc, id, 1000), anchor);  // same paragraph, clamped
    EXPECT_EQ(doc.story(id)->anchors.size(), 1u);
    EXPECT_EQ(paragraph_anchor(doc, 999, 0), std::nullopt);

    // An anchor inside the paragraph is not reused.
    ASSERT_TRUE(doc.story_mut(id)->insert_anchor(3, "Inside"));
    const auto made = paragraph_anchor(doc, id, 0);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(doc.story(id)->anchor_pos(*made), 0u);
    EXPECT_EQ(doc.story(id)->anchors.size(), 3u);
}

}  // namespace
}  // namespace velmora_doc::xref
