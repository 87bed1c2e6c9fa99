// Justified Japanese: lines filled to the measure, each spreading only its own shortfall,
// across the frame and down a vertical one.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/utf8.hpp"
#include "compose/flow/compose.hpp"
#include "compose/flow/frame_spec.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "compose/tests/helpers.hpp"

namespace velmora_compose {
namespace {

using namespace flow_testing;

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) (void)base::utf8::decode(text, at);
    return count;
}

TEST(CjkJustify, LinesAreFilledToTheMeasureAndSpreadOnlyTheirShortfall) {
    if (!std::filesystem::exists(testing::kSansCjk)) GTEST_SKIP() << "no CJK face";
    const std::string sentence = "日本語の組版では、行頭と行末の禁則処理を行い、約物の前後の空きを調整して、読みやすい行を作ります。";
    const std::string text = sentence + sentence + sentence;
    constexpr double kEm = 10.0;
    constexpr double kMeasure = 13 * kEm;
    for (const bool vertical : {false, true}) {
        Document doc = blank_document();
        const Rect rect = vertical ? Rect{72, 72, 372, 72 + kMeasure} : Rect{72, 72, 72 + kMeasure, 372};
        auto [frame, story] = add_frame(doc, rect, text);
        doc.story_mut(story)->vertical = vertical;
        change_paras(doc, story, [&](auto& f) {
            f.chars.font_family = "Noto Sans CJK JP";
            f.chars.size = kEm;
            f.para.align = velmora_doc::attrs::Align::LeftJustified;
        });
        const auto lines =
            all_lines(compose_with_db(doc, *doc.story(story), frame_specs(doc, story), {}, testing::shaping_db()));
        ASSERT_GT(lines.size(), 5u);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const Line& line = lines[i];
            const std::string_view set(text.data() + line.start, line.end - line.start);
            // Full-width characters: 13 fill the measure, 12 when kinsoku keeps one back.
            const std::size_t count = code_points(set);
            EXPECT_TRUE(count == 12 || count == 13) << (vertical ? "vertical " : "") << "line " << i << " holds "
                                                    << count << " characters: " << set;
            // The line's shortfall, spread between its characters, opens no gap wider than a character would fill.
            for (std::size_t k = 1; k < line.glyphs.size(); ++k) {
                EXPECT_LT(line.glyphs[k].x - line.glyphs[k - 1].x, kEm * 1.1) << "line " << i << " glyph " << k;
            }
        }
    }
}

}  // namespace
}  // namespace velmora_compose
