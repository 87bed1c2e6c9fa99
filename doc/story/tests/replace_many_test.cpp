// Many replacements rebuilt in one pass must give the story that replacing
// them one by one gives.
#include <gtest/gtest.h>

#include <random>

#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::raw_story;
using testing::run_layout;

// The same edits one by one, from the last to the first.
Story one_by_one(Story s, const std::vector<Story::Replacement>& edits,
                 const std::function<void(CharFormat&)>& op) {
    // Going backwards keeps the offsets of the remaining edits valid. Replacing bytes 0 to 7 by
    // "X" first would move an edit at 8 to 14 six bytes down. The edits must therefore be in
    // ascending order.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        EXPECT_TRUE(s.replace(it->start, it->end, it->text));
        // Only the new text gets the attributes, and its end is the start plus its length in
        // bytes. An empty replacement leaves nothing to format.
        if (op && !it->text.empty()) s.format_chars(it->start, it->start + it->text.size(), op);
    }
    return s;
}

Story sample() {
    // "héllo wörld, plain text here" in four styles, the last run ending the text.
    Story s = raw_story(1, "héllo wörld, plain text here", {{7, "A"}, {7, "B"}, {7, "A"}, {9, "C"}});
    // The run lengths are in bytes and add up to 30, with é and ö taking two each; the borders lie
    // at 7, 14 and 21. raw_story repairs nothing, so the runs are normalised before any
    // comparison.
    s.normalize();
    return s;
}

TEST(StoryReplaceMany, GivesTheStoryOfReplacingOneByOne) {
    const std::function<void(CharFormat&)> bold = [](CharFormat& f) { f.over.size = 18.0; };
    const std::function<void(CharFormat&)> none;
    struct Case {
        const char* name;
        std::vector<Story::Replacement> edits;
        bool with_op;
    };
    // Offsets are bytes of the sample: {3, 5} is the "ll" after the two-byte é, and {20, 25} is "
    // text", which crosses the border at 21.
    const std::vector<Case> cases = {
        {"words across run borders", {{0, 7, "X"}, {8, 14, ""}, {14, 16, "yyy"}}, false},
        {"insertions at run borders and at both ends", {{0, 0, "<"}, {7, 7, "|"}, {14, 14, "|"}, {30, 30, ">"}}, false},
        {"a run replaced whole", {{7, 14, "Z"}}, true},
        {"adjacent replacements", {{0, 1, "a"}, {1, 3, "b"}, {3, 4, ""}}, true},
        {"the new text takes the attributes", {{3, 5, "éé"}, {20, 25, "q"}}, true},
    };
    for (const Case& c : cases) {
        Story fast = sample();
        // The one-pass rebuild has to accept all of these cases; a refusal fails the test instead
        // of being passed over.
        ASSERT_TRUE(fast.replace_many(c.edits, c.with_op ? bold : none)) << c.name;
        const Story slow = one_by_one(sample(), c.edits, c.with_op ? bold : none);
        EXPECT_TRUE(fast == slow) << c.name << ": " << run_layout(fast) << " against " << run_layout(slow);
        EXPECT_TRUE(fast.check()) << c.name;
    }
}

TEST(StoryReplaceMany, MatchesOneByOneOnRandomEdits) {
    std::mt19937 rng(7);
    int compared = 0;
    for (int round = 0; round < 200; ++round) {
        const Story base = sample();
        const std::size_t size = base.text.size();
        std::vector<Story::Replacement> edits;
        std::size_t at = 0;
        while (true) {
            at = base.adjust(at + std::uniform_int_distribution<std::size_t>(0, 4)(rng));
            // Stops once an edit already ends at the end of the text, so that no second one is
            // added there.
            if (at > size || (at == size && !edits.empty() && edits.back().end == size)) break;
            std::size_t end = base.adjust(at + std::uniform_int_distribution<std::size_t>(0, 3)(rng));
            while (end < size && !base.text.is_boundary(end)) ++end;
            const std::string texts[] = {"", "x", "yz", "ñ"};
            edits.push_back({at, end, texts[std::uniform_int_distribution<int>(0, 3)(rng)]});
            if (end == size) break;
            at = end + 1;
        }
        Story fast = base;
        const bool with_op = round % 2 == 1;
        const auto op = [](CharFormat& f) { f.over.size = 9.0; };
        // A refused set is skipped, as there is no rebuilt story to compare; the count after the
        // loop limits how often that may happen.
        if (!fast.replace_many(edits, with_op ? op : std::function<void(CharFormat&)>())) continue;
        const Story slow = one_by_one(base, edits, with_op ? op : std::function<void(CharFormat&)>());
        ASSERT_TRUE(fast == slow) << "round " << round << ": " << run_layout(fast) << " against " << run_layout(slow);
        ++compared;
    }
    // Without this bound the test would also pass if nearly all rounds were refused.
    EXPECT_GT(compared, 150);
}

// Each call breaks one condition of the one-pass rebuild: a line feed in the replaced range, a
// line feed or a mark in the new text, an end before its start, edits out of order, and a result
// with no text left.
TEST(StoryReplaceMany, LeavesLineFeedsMarksAndEmptyResultsToSingleEdits) {
    Story s = raw_story(1, "ab\ncd", {{5, "A"}});
    s.normalize();
    const Story before = s;
    EXPECT_FALSE(s.replace_many(std::vector<Story::Replacement>{{1, 3, "x"}}, nullptr));
    EXPECT_FALSE(s.replace_many(std::vector<Story::Replacement>{{0, 1, "\n"}}, nullptr));
    EXPECT_FALSE(s.replace_many(std::vector<Story::Replacement>{{0, 1, testing::ch(0xE000)}}, nullptr));
    EXPECT_FALSE(s.replace_many(std::vector<Story::Replacement>{{1, 0, "x"}}, nullptr));
    EXPECT_FALSE(s.replace_many(std::vector<Story::Replacement>{{3, 4, "x"}, {2, 3, "y"}}, nullptr));
    Story word = raw_story(2, "ab", {{2, "A"}});
    word.normalize();
    EXPECT_FALSE(word.replace_many(std::vector<Story::Replacement>{{0, 2, ""}}, nullptr));
    // A refusal must leave the story untouched, so that the caller can still make the edits one by
    // one.
    EXPECT_TRUE(s == before) << run_layout(s);
    EXPECT_EQ(run_layout(s), "A:5");
}

}  // namespace
}  // namespace velmora_doc::story
