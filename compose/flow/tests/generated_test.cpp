// Generated stories: many small random stories in random frames, each
// composed and checked for the composed story's invariants, composed twice
// for equal results, and recomposed through a memo after an edit for the same
// result as a composition without one.
#include <gtest/gtest.h>

#include <random>

#include "compose/flow/compose.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::attrs::Align;

// Words are picked by index, so adding, removing or reordering entries changes the stories that
// the fixed seed yields. The list mixes one-letter words with long ones.
const char* const kGeneratedWords[] = {"a",     "the",   "quick", "brown",  "fox",        "jumps",  "over",
                                       "lazy",  "dog",   "and",   "typesetting", "composition", "hyphenation",
                                       "of",    "Ambrel", "page", "column", "extraordinarily", "x", "wrap"};

// Takes the generator by reference, so each call advances the sequence that the caller goes on
// drawing from. Paragraphs are joined by newlines, with none after the last.
std::string random_text(std::mt19937& rng) {
    std::string text;
    const int paragraphs = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int p = 0; p < paragraphs; ++p) {
        if (p) text += '\n';
        // Zero words leave an empty paragraph, and one paragraph of zero words makes the whole
        // story empty.
        const int words = std::uniform_int_distribution<int>(0, 30)(rng);
        for (int w = 0; w < words; ++w) {
            // One separator in 16 on average is a tab.
            if (w) text += std::uniform_int_distribution<int>(0, 15)(rng) == 0 ? "\t" : " ";
            text += kGeneratedWords[std::uniform_int_distribution<std::size_t>(0, std::size(kGeneratedWords) - 1)(rng)];
            // Both special characters follow a whole word, and one word can get both: a soft
            // hyphen after about 1 in 41, a column break after about 1 in 61.
            if (std::uniform_int_distribution<int>(0, 40)(rng) == 0) text += "\u00ad";
            if (std::uniform_int_distribution<int>(0, 60)(rng) == 0) text += "\uE002";  // column break
        }
    }
    return text;
}

TEST(GeneratedStories, InvariantsHoldAndMemoMatchesAFreshRun) {
    const Document base = blank_document(3);
    // All draws share this generator, so a draw added or removed anywhere in the loop changes
    // every story after it.
    std::mt19937 rng(7);
    const auto pick = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // True once in n on average; n must be at least 1, since 0 would give the distribution an
    // empty range.
    const auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng) == 0; };
    constexpr int kStories = 1000;
    for (int n = 0; n < kStories; ++n) {
        Document doc = base;
        const double w = pick(40, 300);
        const double h = pick(30, 260);
        auto [frame, story] = add_frame(doc, {36, 36, 36 + w, 36 + h}, random_text(rng));
        frame_options(doc, frame).columns = std::uniform_int_distribution<std::uint32_t>(1, 3)(rng);
        if (chance(4)) frame_options(doc, frame).baseline_grid = std::pair{pick(0, 20), pick(6, 20)};
        if (chance(3)) thread_frames(doc, story, {36, 36, 36 + pick(40, 300), 36 + pick(30, 200)}, 1, 2);
        // The low corner stays below 200 and the high corner starts there, so the rectangle is
        // never inverted. It can still miss the frame: one 40 wide ends at x = 76, and the object
        // may start at 150.
        if (chance(4)) add_wrap_item(doc, {pick(0, 200), pick(0, 200), pick(200, 300), pick(200, 300)},
                                     chance(2) ? velmora_doc::item::WrapMode::BoundingBox
                                               : velmora_doc::item::WrapMode::JumpObject);
        change_paras(doc, story, [&](velmora_doc::story::ParaFormat& f) {
            // The cast covers values 0 to 8; an alignment numbered higher would not be drawn.
            f.para.align = static_cast<Align>(std::uniform_int_distribution<int>(0, 8)(rng));
            f.para.first_line_indent = pick(-5, 20);
            f.para.left_indent = chance(3) ? pick(0, 30) : 0.0;
            f.para.space_before = chance(3) ? pick(0, 12) : 0.0;
            f.para.space_after = chance(3) ? pick(0, 12) : 0.0;
            if (chance(4)) {
                // Lines and characters are drawn independently, so one can be zero while the other
                // is not, such as 3 lines with 0 characters.
                f.para.drop_cap_lines = std::uniform_int_distribution<std::uint32_t>(0, 4)(rng);
                f.para.drop_cap_chars = std::uniform_int_distribution<std::uint32_t>(0, 3)(rng);
            }
            if (chance(4)) f.para.list_type = chance(2) ? velmora_doc::attrs::ListType::Numbers
                                                        : velmora_doc::attrs::ListType::Bullets;
            if (chance(5)) f.para.grid_align = velmora_doc::attrs::GridAlign::AllLines;
            if (chance(6)) f.para.start_paragraph = velmora_doc::attrs::StartParagraph::NextColumn;
            if (chance(5)) f.chars.size = pick(6, 30);
        });

        const ComposedStory first = compose_checked(doc, story);
        // Every story is checked once; only each fourth, 250 of the 1000, goes on to the repeat
        // and memo comparisons.
        if (n % 4 != 0) continue;
        EXPECT_EQ(first, compose_checked(doc, story)) << n;
        // Through a memo: the same result, before and after an edit.
        FlowMemo memo;
        // The memo is empty here, so this call fills it for the one after the edit.
        EXPECT_EQ(compose_checked(doc, story, &memo), first) << n;
        const std::size_t size = doc.story(story)->text.size();
        (void)doc.story_mut(story)->insert(size / 2, chance(2) ? "e" : "\n");
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        // The run without a memo is the reference: anything stale reused from before the edit
        // shows up as a difference.
        EXPECT_EQ(remembered, compose_checked(doc, story)) << n;
    }
}

TEST(GeneratedStories, UnchangedParagraphsAreNotSetAgain) {
    Document doc = blank_document(2);
    std::string text;
    // Each paragraph is 71 bytes with its newline, so paragraph 5, counted from 0, starts at 355.
    // The search below starts at 5 * 72 = 360 and finds its "words" at 374; rewording the sentence
    // can shift that target.
    for (int p = 0; p < 20; ++p) text += "Paragraph of a few words that fill about two lines of a narrow column.\n";
    // Without this the text would end in an extra empty paragraph, and the count of 20 below
    // relies on there being none.
    text.pop_back();
    auto [frame, story] = add_frame(doc, {36, 36, 236, 736}, text);
    thread_frames(doc, story, {36, 36, 236, 736}, 1, 1);
    FlowMemo memo;
    const ComposedStory cold = compose_checked(doc, story, &memo);
    // Every paragraph is set, or takes over the lines of an identical one set higher in its column.
    EXPECT_EQ(memo.last_run().set + memo.last_run().moved, 20u);
    EXPECT_EQ(compose_checked(doc, story, &memo), cold);
    // The counters cover the latest run alone, so they must be read before the memo is used again.
    EXPECT_EQ(memo.last_run().prepared, 0u);
    EXPECT_EQ(memo.last_run().set, 0u);
    // A letter typed into paragraph 5 (its line count unchanged): only that paragraph is prepared and set.
    (void)doc.story_mut(story)->insert(text.find("words", 5 * 72), "s");
    const ComposedStory edited = compose_checked(doc, story, &memo);
    EXPECT_EQ(memo.last_run().prepared, 1u);
    // The edited paragraph no longer matches the other 19, so it has no identical lines to take
    // over and must be set.
    EXPECT_EQ(memo.last_run().set, 1u);
    EXPECT_EQ(edited, compose_checked(doc, story));
}

}  // namespace
}  // namespace velmora_compose
