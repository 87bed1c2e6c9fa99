#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "compose/flow/compose.hpp"
#include "compose/flow/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;

// Lines of a narrow column of long words that end with a hyphen, with the
// paragraph's characters in `language`.
std::size_t hyphenated_lines_in(const std::string& language) {
    Document doc = blank_document();
    std::string text;
    for (int i = 0; i < 12; ++i) text += "the extraordinarily comprehensive characterisation of ";
    const auto [frame, story] = add_frame(doc, {36, 36, 136, 700}, text);
    change_paras(doc, story, [&](auto& f) {
        f.chars.language = language;
        f.para.align = velmora_doc::attrs::Align::LeftJustified;
    });
    const ComposedStory composed = compose_checked(doc, story);
    std::size_t hyphenated = 0;
    for (const Line& line : all_lines(composed)) hyphenated += line.hyphenated ? 1 : 0;
    return hyphenated;
}

// The hyphenation language follows the text's language: English words break
// at hyphens in an English paragraph, and not at all in a language that has
// no hyphenation patterns.
TEST(HyphenationLanguage, FollowsTheParagraphsLanguage) {
    EXPECT_GT(hyphenated_lines_in("English: USA"), 0u);
    EXPECT_EQ(hyphenated_lines_in("Klingon"), 0u);
}

// One paragraph of long words set justified in narrow columns of five lines,
// four columns to a frame and six threaded frames: the hyphenation limit holds
// for its lines in reading order, wherever a column or a frame ends.
TEST(HyphenationLimit, CountsOnAcrossColumnsAndFrames) {
    using velmora_doc::attrs::Composer;
    struct Case {
        Composer composer;
        std::uint32_t limit;
    };
    for (const Case c : {Case{Composer::Paragraph, 1}, Case{Composer::Paragraph, 2}, Case{Composer::SingleLine, 1},
                         Case{Composer::SingleLine, 2}}) {
        SCOPED_TRACE(std::string(c.composer == Composer::SingleLine ? "single-line" : "paragraph") + ", limit " +
                     std::to_string(c.limit));
        Document doc = blank_document(6);
        std::string text;
        for (int i = 0; i < 16; ++i) text += "the extraordinarily comprehensive characterisation of ";
        const Rect rect{36, 36, 36 + 4 * 90 + 3 * 12, 36 + 60};
        const auto [frame, story] = add_frame(doc, rect, text);
        frame_options(doc, frame).columns = 4;
        thread_frames(doc, story, rect, 1, 5);
        change_paras(doc, story, [&](auto& f) {
            f.chars.language = "English: USA";
            f.chars.leading = velmora_doc::attrs::Leading::points(12);
            f.para.align = velmora_doc::attrs::Align::LeftJustified;
            f.para.composer = c.composer;
            f.para.hyph_limit = c.limit;
        });
        const ComposedStory composed = compose_checked(doc, story);
        std::uint32_t run = 0, longest = 0;
        std::size_t carried = 0;  // columns begun after a hyphenated line
        const Line* previous = nullptr;
        std::size_t previous_frame = 0;
        for (std::size_t f = 0; f < composed.frames.size(); ++f) {
            for (const Line& line : composed.frames[f].lines) {
                if (previous && previous->hyphenated && (previous_frame != f || previous->column != line.column))
                    ++carried;
                run = line.hyphenated ? run + 1 : 0;
                longest = std::max(longest, run);
                previous = &line;
                previous_frame = f;
            }
        }
        EXPECT_GT(carried, 0u);
        EXPECT_LE(longest, c.limit);
    }
}

}  // namespace
}  // namespace velmora_compose
