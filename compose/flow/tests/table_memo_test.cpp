// A large table composed again through the story's memo after edits of its
// cells, rows and spans, and after going back to an earlier version (undo),
// gives what a fresh composition gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compose/flow/compose.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "doc/story/table.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::table::Table;

TEST(TableMemo, EditsOfALargeTableComposedThroughTheMemoMatchFreshRuns) {
    Document doc = blank_document(12);
    auto [frame, story] = add_frame(doc, {36, 36, 336, 536}, "before\nafter");
    thread_frames(doc, story, {36, 36, 336, 536}, 1, 11);
    // 160 rows of 3 cells: the cells fill several chunks, the rows several frames.
    std::vector<std::vector<std::string>> texts;
    for (int r = 0; r < 160; ++r)
        texts.push_back({"r" + std::to_string(r), "cell " + std::to_string(r), std::to_string(r * 7)});
    auto made = Table::from_strings(1, texts, {}, {}, 240);
    ASSERT_TRUE(made.has_value());
    doc.story_mut(story)->insert_table(doc.story(story)->para_ranges()[1].first, std::move(*made));
    const auto table = [&]() -> Table& { return *doc.story_mut(story)->table_mut(1); };

    FlowMemo memo;
    const ComposedStory first = compose_checked(doc, story, &memo);
    ASSERT_EQ(first, compose_checked(doc, story));
    ASSERT_FALSE(first.overset_at.has_value());
    const velmora_doc::story::Story original = *doc.story(story);

    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"a character typed in a cell", [&] { (void)table().cells[3 * 70 + 1].text.insert(2, "x"); }},
        {"a cell's text grown to three lines",
         [&] { (void)table().cells[3 * 71 + 2].text.insert(0, "a much longer text that needs more lines of a cell "); }},
        {"a cell's fill", [&] { table().cells[3 * 10].fill = "[Black]"; }},
        {"a cell's insets", [&] { table().cells[3 * 90 + 1].insets = {9, 9, 9, 9}; }},
        {"a row inserted", [&] { ASSERT_TRUE(table().insert_rows(40, 1).has_value()); }},
        {"two rows deleted", [&] { table().delete_rows(100, 2); }},
        {"two cells merged", [&] { ASSERT_TRUE(table().merge({50, 0, 51, 1}).has_value()); }},
        {"merged cells split again", [&] { table().unmerge(50, 0); }},
        {"rows moved", [&] {
             for (int k = 0; k < 60; ++k) ASSERT_TRUE(table().move_row(20, 150).has_value());
         }},
        {"back to the first version", [&] { *doc.story_mut(story) = original; }},
        {"a character typed after going back", [&] { (void)table().cells[3 * 150].text.insert(0, "y"); }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        const ComposedStory remembered = compose_checked(doc, story, &memo);
        EXPECT_EQ(remembered, compose_checked(doc, story)) << what;
    }
}

}  // namespace
}  // namespace velmora_compose
