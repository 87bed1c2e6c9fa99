// The tracked deletion and the change ranges on stories built in place.
#include <gtest/gtest.h>

#include "engine/cmd/text/changes.hpp"

namespace {

using velmora_doc::attrs::ChangeMark;
using velmora_doc::story::CharFormat;
using velmora_doc::story::Story;

// Builds a story whose consecutive runs carry the given marks. Lengths count from offset 0 and
// should add up to the text's size: {5, Inserted}, {6, None} over the 11 bytes of "Hello world"
// marks [0, 5) and then [5, 11).
Story story_with_marks(std::string_view text, std::initializer_list<std::pair<std::size_t, ChangeMark>> runs) {
    Story story;
    (void)story.insert(0, text);
    std::size_t at = 0;
    for (const auto& [len, mark] : runs) {
        const ChangeMark given = mark;
        story.format_chars(at, at + len, [&](CharFormat& format) { format.over.change = given; });
        at += len;
    }
    return story;
}

TEST(MarkDeleted, AnEmptyRangeLeavesTheStoryAndItsRevision) {
    Story story = story_with_marks("Hello world", {{5, ChangeMark::Inserted}, {6, ChangeMark::None}});
    // A separate copy, so the revision and run count can be compared after the call.
    const Story before = story;
    EXPECT_EQ(velmora_engine::cmd::changes::mark_deleted(story, 3, 3), 3U);
    EXPECT_EQ(story.rev, before.rev);
    EXPECT_EQ(story.text.str(), "Hello world");
    EXPECT_EQ(story.runs().size(), before.runs().size());
}

TEST(MarkDeleted, TextAlreadyDeletedStaysMarkedAndTheRevisionRises) {
    Story story = story_with_marks("Hello world", {{5, ChangeMark::Deleted}, {6, ChangeMark::None}});
    const auto rev = story.rev;
    EXPECT_EQ(velmora_engine::cmd::changes::mark_deleted(story, 0, 5), 5U);
    // The revision rises although the range already carried the mark; only an empty range leaves
    // it alone.
    EXPECT_GT(story.rev, rev);
    EXPECT_EQ(story.runs().front().run->format().over.change, ChangeMark::Deleted);
}

TEST(ChangeRanges, OnlyTheExactMarkLastFirst) {
    const Story story = story_with_marks(
        "abcdefgh", {{2, ChangeMark::Inserted}, {2, ChangeMark::None}, {2, ChangeMark::Inserted}, {2, ChangeMark::Deleted}});
    const auto spans = story.runs();
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    // The runs cover [0, 2), [2, 4), [4, 6) and [6, 8). Listed from the back, a change to one
    // range's text leaves the offsets of the ranges after it in the list valid.
    EXPECT_EQ(velmora_engine::cmd::changes::ranges(spans, ChangeMark::Inserted), (Ranges{{4, 6}, {0, 2}}));
    EXPECT_EQ(velmora_engine::cmd::changes::ranges(spans, ChangeMark::Deleted), (Ranges{{6, 8}}));
}

}  // namespace
