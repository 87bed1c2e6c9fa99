/*
 * Composes small stories and checks the frames, lines and columns that come back. The cases are a
 * story without text, an id that no story has, text too long for a thread of two frames, and the
 * order of columns in right-to-left text. Each test builds its own document and composes it after
 * the last change, since a composed story is a separate result that later edits to the document do
 * not reach.
 */
#include <gtest/gtest.h>

#include "compose/flow/compose.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;

TEST(ComposeRun, EmptyAndMissingStories) {
    Document doc = blank_document(2);
    auto [frame, story] = add_frame(doc, {36, 36, 300, 300}, "");
    thread_frames(doc, story, {36, 36, 300, 300}, 1, 1);
    const ComposedStory empty = compose_checked(doc, story);
    // Asserted rather than expected, because the indexing below would read past the vector if a
    // frame were absent.
    ASSERT_EQ(empty.frames.size(), 2u);
    EXPECT_FALSE(empty.overset_at);
    ASSERT_EQ(empty.frames[0].lines.size(), 1u);
    const Line& line = empty.frames[0].lines[0];
    EXPECT_TRUE(line.glyphs.empty());
    EXPECT_TRUE(line.first_of_para);
    EXPECT_TRUE(line.ends_para);
    EXPECT_GT(line.ascent, 0);
    EXPECT_TRUE(empty.frames[1].lines.empty());
    // Both offsets are unsigned, so a sum of 0 stands for start and end both being 0.
    for (const auto& f : empty.frames) EXPECT_EQ(f.start + f.end, 0u);
    EXPECT_EQ(check_invariants(empty, 2), std::nullopt);

    const ComposedStory missing = compose_story(doc, 424242, {});
    EXPECT_EQ(missing.story, 424242u);
    EXPECT_TRUE(missing.frames.empty());
    EXPECT_FALSE(missing.overset_at);
}

TEST(ComposeRun, TextFlowsThroughTheThreadAndOversets) {
    Document doc = blank_document(2);
    std::string text;
    // Twelve paragraphs and the closing "Last." take at least thirteen lines, more than two frames
    // 100 high are expected to hold.
    for (int p = 0; p < 12; ++p) text += "The quick brown fox jumps over the lazy dog again and again.\n";
    text += "Last.";
    auto [frame, story] = add_frame(doc, {36, 36, 236, 136}, text);
    thread_frames(doc, story, {36, 36, 236, 136}, 1, 1);
    const ComposedStory composed = compose_checked(doc, story);
    EXPECT_EQ(check_invariants(composed, 2), std::nullopt);
    ASSERT_TRUE(composed.overset_at);
    EXPECT_FALSE(composed.frames[0].lines.empty());
    EXPECT_FALSE(composed.frames[1].lines.empty());
    EXPECT_EQ(composed.frames[1].start, composed.frames[0].end + 0) << "frames continue where the last stopped";
    EXPECT_EQ(composed, compose_checked(doc, story));
}

TEST(ComposeRun, RightToLeftStoriesListTheRightColumnFirst) {
    Document doc = blank_document();
    auto [frame, story] = add_frame(doc, {36, 36, 336, 336}, "text");
    frame_options(doc, frame).columns = 2;
    doc.story_mut(story)->direction = velmora_doc::attrs::TextDirection::RightToLeft;
    auto composed = compose_checked(doc, story);
    ASSERT_EQ(composed.frames[0].columns.size(), 2u);
    EXPECT_GT(composed.frames[0].columns[0].x0, composed.frames[0].columns[1].x0);
    // Column numbers follow reading order, not position: 0 is the right-hand column here.
    EXPECT_EQ(composed.frames[0].lines[0].column, 0u);
    EXPECT_GE(composed.frames[0].lines[0].x0, composed.frames[0].columns[0].x0);
    // In a vertical frame the order stays as its frame spec gives it.
    doc.story_mut(story)->vertical = true;
    composed = compose_checked(doc, story);
    // The direction is still RightToLeft at this point, so the vertical flag alone brings the left
    // column back to the front.
    EXPECT_LT(composed.frames[0].columns[0].x0, composed.frames[0].columns[1].x0);
}

}  // namespace
}  // namespace velmora_compose
