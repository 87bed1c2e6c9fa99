// A range of story text carried through the edits its story's journal holds
// lands on the same words.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <vector>
#include <string>
#include <utility>

#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using Range = std::optional<std::pair<std::size_t, std::size_t>>;

Story text_story(std::string_view text) {
    auto s = Story::with_text(1, text, ParaFormat{});
    EXPECT_TRUE(s);
    return std::move(*s);
}

// Where [start, end) of `before` lies in `after`, through after's journal.
Range carried(const Story& before, const Story& after, std::size_t start, std::size_t end) {
    auto edits = after.journal.since(before.journal, before.rev, before.text.size(), after.text.size());
    EXPECT_TRUE(edits);
    // No edit path gives "-" just as a deleted range does; the failed check above tells the two
    // apart.
    if (!edits) return std::nullopt;
    return follow_range(start, end, *edits);
}

std::string words(const Story& s, Range r) { return r ? s.text.str().substr(r->first, r->second - r->first) : "-"; }

TEST(StoryTextJournal, RangesFollowTheirWordsThroughEveryEdit) {
    // "one two three": the range covers "two" [4, 7) or "three" [8, 13).
    struct Case {
        const char* name;
        std::function<void(Story&)> edit;
        std::size_t start, end;
        const char* covered;  // "-": the range went
    };
    // Text inserted at either edge stays outside the range; text inserted within joins it. A
    // deletion clips the range: erase(2, 6) turns [4, 7) into [2, 3), the "o". A range deleted
    // whole is gone, but one replaced exactly covers the new words: [8, 13) becomes [8, 12) for
    // "four". A replacement that reaches over just the start leaves its new text out: replace(0,
    // 6, "X") gives [1, 2).
    const Case cases[] = {
        {"insert before", [](Story& s) { (void)s.insert(0, "XXXX "); }, 8, 13, "three"},
        {"insert at its start", [](Story& s) { (void)s.insert(8, "big "); }, 8, 13, "three"},
        {"insert inside", [](Story& s) { (void)s.insert(10, "rr"); }, 8, 13, "thrrree"},
        {"insert at its end", [](Story& s) { (void)s.insert(7, "s"); }, 4, 7, "two"},
        {"insert after", [](Story& s) { (void)s.insert(13, "!"); }, 4, 7, "two"},
        {"delete before", [](Story& s) { s.erase(0, 4); }, 8, 13, "three"},
        {"delete its head", [](Story& s) { s.erase(2, 6); }, 4, 7, "o"},
        {"delete its tail", [](Story& s) { s.erase(6, 9); }, 4, 7, "tw"},
        {"delete inside", [](Story& s) { s.erase(9, 11); }, 8, 13, "tee"},
        {"delete all of it", [](Story& s) { s.erase(4, 7); }, 4, 7, "-"},
        {"delete around it", [](Story& s) { s.erase(0, 13); }, 8, 13, "-"},
        {"replace its words", [](Story& s) { (void)s.replace(8, 13, "four"); }, 8, 13, "four"},
        {"replace before", [](Story& s) { (void)s.replace(0, 3, "zero!"); }, 8, 13, "three"},
        {"replace over its start", [](Story& s) { (void)s.replace(0, 6, "X"); }, 4, 7, "o"},
        {"many replacements",
         [](Story& s) {
             // The offsets all count in the text before the call, so {8, 13} holds although the
             // first two edits shorten it. The text becomes "1 2 3" and the range [4, 5).
             const Story::Replacement edits[] = {{0, 3, "1"}, {4, 7, "2"}, {8, 13, "3"}};
             EXPECT_TRUE(s.replace_many(edits, {}));
         },
         8, 13, "3"},
        {"many replacements before",
         [](Story& s) {
             // Equal start and end make a pure insert; one and two characters land before the
             // range, so [4, 7) moves to [7, 10).
             const Story::Replacement edits[] = {{0, 0, "a"}, {3, 3, "bb"}};
             EXPECT_TRUE(s.replace_many(edits, {}));
         },
         4, 7, "two"},
        {"a slice pasted before",
         [](Story& s) {
             const Story slice = text_story("new\nparagraph ");
             EXPECT_TRUE(s.insert_story(0, slice));
         },
         8, 13, "three"},
        {"a story joined after", [](Story& s) { s.append_story(text_story("four")); }, 8, 13, "three"},
        {"a new paragraph inside", [](Story& s) { (void)s.insert(5, "\n"); }, 4, 7, "t\nwo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Story before = text_story("one two three");
        // The copy takes the journal along, so the edit adds to a shared history while before
        // stays the older snapshot.
        Story after = before;
        c.edit(after);
        EXPECT_EQ(words(after, carried(before, after, c.start, c.end)), c.covered);
    }
}

TEST(StoryTextJournal, OnlyAStoryThatCameFromTheOlderOneIsCarried) {
    const Story before = text_story("one two three");
    Story after = before;
    // Each insert moves "three" on by one, from [8, 13) to [1008, 1013), where the next carry
    // starts.
    for (int i = 0; i < 1000; ++i) (void)after.insert(0, "x");
    EXPECT_EQ(words(after, carried(before, after, 8, 13)), "three") << "a thousand edits later";
    Story later = after;
    for (int i = 0; i < 100; ++i) (void)later.insert(0, "y");  // the chain is cut back on the way
    EXPECT_EQ(words(later, carried(after, later, 1008, 1013)), "three") << "a snapshot among the kept entries";
    // before was in reach after 1000 inserts but is not after 1100; since() then gives nothing
    // rather than part of the edits.
    EXPECT_FALSE(later.journal.since(before.journal, before.rev, before.text.size(), later.text.size()))
        << "a snapshot older than every kept entry";

    // Going back (undo) or to a story of another history is no edit path.
    EXPECT_FALSE(before.journal.since(after.journal, after.rev, after.text.size(), before.text.size()));
    const Story other = text_story("one two three and more");
    EXPECT_FALSE(other.journal.since(before.journal, before.rev, before.text.size(), other.text.size()));
    // A text changed around the journal does not match its edits.
    Story bypassed = before;
    (void)bypassed.insert(0, "a");
    // The journal accounts for one added character, 13 to 14, but the text is now 16 long, so the
    // lengths do not add up.
    bypassed.text = ChunkedText("ab one two three");
    EXPECT_FALSE(bypassed.journal.since(before.journal, before.rev, before.text.size(), bypassed.text.size()));
}

TEST(StoryTextJournal, ManyRangesFollowAChangeAllAsEachWouldAlone) {
    // Change-alls (edits from the last match to the first, touching or not,
    // growing, shrinking, deleting, inserting) and a few edits in another
    // order; every range, also empty, nested and at the edits' edges.
    std::mt19937 rng(184);
    // below must be at least 1, since 0 - 1 would wrap around.
    auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(rng); };
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = 40 + pick(80);
        std::vector<TextEdit> edits;
        // Edits are built from the end of the text backwards, so each one's place is untouched by
        // those before it. With at = 50, removed = 3 and gap = 2 the edit takes [45, 48) and the
        // next ends at 45 or earlier. A gap of 0 makes edits touch; with nothing removed either,
        // at stands still and several inserts share one place.
        for (std::size_t at = size; at > 0 && edits.size() < 30;) {
            const std::size_t removed = std::min(at, pick(4));
            const std::size_t gap = pick(3);
            const std::size_t start = at - removed >= gap ? at - removed - gap : 0;
            edits.push_back({start, std::min(removed, at - start), pick(4)});
            at = start;
        }
        // A step back is at most 5 and size at least 40, so there are at least 8 edits to swap.
        if (round % 10 == 0) std::swap(edits.front(), edits.back());  // no longer in order
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        // b starts at a, so every start also gets an empty range.
        for (std::size_t a = 0; a <= size; a += 1 + pick(3)) {
            for (std::size_t b = a; b <= size; b += 1 + pick(9)) ranges.emplace_back(a, b);
        }
        // An end before its start, also out of the ascending order of starts, must still match the
        // single call.
        ranges.emplace_back(9, 4);
        const auto together = follow_ranges(ranges, edits);
        ASSERT_EQ(together.size(), ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            ASSERT_EQ(together[i], follow_range(ranges[i].first, ranges[i].second, edits))
                << "round " << round << ", range [" << ranges[i].first << ", " << ranges[i].second << ")";
        }
    }
}

}  // namespace
}  // namespace velmora_doc::story
