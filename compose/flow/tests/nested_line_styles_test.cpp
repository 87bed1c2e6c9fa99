#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/flow/compose.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "doc/attrs/grep.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;
using velmora_doc::attrs::NestedLineStyle;

// A story of one paragraph in a frame `width` points wide, with a 24-point character style "Big" (the text is 12-point).
std::pair<Document, std::pair<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId>> nested_big_story(
    std::string_view text, double width) {
    Document doc = blank_document();
    velmora_doc::attrs::CharAttrs big;
    big.size = 24.0;
    doc.styles.make_mut().character.push_back({.name = "Big", .based_on = std::nullopt, .chars = big, .shortcut = ""});
    const auto ids = add_frame(doc, {36, 36, 36 + width, 536}, text);
    return {std::move(doc), ids};
}

// For each line: whether its glyphs are in the 24-point style; a line partly in it fails.
std::vector<bool> nested_big_lines(const ComposedStory& composed) {
    std::vector<bool> out;
    for (const Line& line : all_lines(composed)) {
        std::size_t big = 0;
        for (const PlacedGlyph& g : line.glyphs) big += composed.styles.at(g.style).size == 24.0 ? 1 : 0;
        EXPECT_TRUE(big == 0 || big == line.glyphs.size()) << "line at " << line.start << " is partly styled";
        out.push_back(!line.glyphs.empty() && big == line.glyphs.size());
    }
    return out;
}

TEST(NestedLineStyles, EachEntryStylesTheLinesItCovers) {
    // Five lines ended by forced line breaks, each short enough for one line at either size.
    const std::string text =
        "Alpha one\u2028Beta two\u2028Gamma three\u2028Delta four\u2028Epsilon five";
    struct Case {
        const char* name;
        std::vector<NestedLineStyle> nested;
        std::vector<bool> big;
    };
    const std::vector<Case> cases = {
        {"first line", {{"Big", 1}}, {true, false, false, false, false}},
        {"entries follow each other", {{"Big", 2}, {"[None]", 1}, {"Big", 1}}, {true, true, false, true, false}},
        {"empty name covers its lines", {{"", 2}, {"Big", 1}}, {false, false, true, false, false}},
        {"zero lines stops the walk", {{"Big", 0}, {"Big", 3}}, {false, false, false, false, false}},
        {"more lines than the paragraph has", {{"Big", 100}}, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [doc, ids] = nested_big_story(text, 300);
        change_para(doc, ids.second, 0, [&](auto& f) { f.para.nested_line_styles = c.nested; });
        EXPECT_EQ(nested_big_lines(compose_checked(doc, ids.second)), c.big);
    }
}

TEST(NestedLineStyles, FirstLineFollowsTheColumnWidthAlsoThroughTheMemo) {
    const std::string text = "Extraordinarily fine and tiny words go on and on here for a while until the end.";
    auto [doc, ids] = nested_big_story(text, 300);
    change_para(doc, ids.second, 0, [](auto& f) { f.para.nested_line_styles = {{"Big", 1}}; });
    FlowMemo memo;
    const ComposedStory wide = compose_checked(doc, ids.second, &memo);
    EXPECT_EQ(line_texts(wide, text).front(), "Extraordinarily fine and ");
    EXPECT_EQ(nested_big_lines(wide), (std::vector<bool>{true, false, false}));

    // A narrower column: the first line is shorter and the style follows it, memo or not.
    frame_options(doc, ids.first).inset = {0, 0, 0, 100};
    const ComposedStory narrow = compose_checked(doc, ids.second, &memo);
    EXPECT_EQ(line_texts(narrow, text).front(), "Extraordinarily ");
    EXPECT_EQ(nested_big_lines(narrow), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(narrow, compose_checked(doc, ids.second));
}

}  // namespace
}  // namespace velmora_compose
