#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmora_compose
