// What commands' replies take from a document as values.
#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "doc/codec/tests/helpers.hpp"

namespace velmora_doc {
namespace {

TEST(Threads, StorySummary) {
    Document doc = testing::letter(1);
    // The binding is set before the frame is added, and the summary below is expected to report
    // "rightToLeft".
    doc.settings.make_mut().right_to_left_binding = true;
    const auto made = doc.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 50, 50}, 1, "One\nTwo", {});
    ASSERT_TRUE(made.has_value());
    const ids::ItemId a = made->first;
    const ids::StoryId s = std::get<item::TextFrame>(doc.item(a)->content).story;
    const auto summary = doc.story_summary(s);
    ASSERT_TRUE(summary.has_value());
    // Keys come out in alphabetical order. "One\nTwo" gives length 7, from 3 + 1 + 3 with the
    // break counted, and that one break makes two paragraphs.
    EXPECT_EQ(base::json::to_compact(*summary).value(),
              R"({"direction":"rightToLeft","frames":[)" + std::to_string(a) + R"(],"id":)" + std::to_string(s) +
                  R"(,"length":7,"paragraphs":2,"text":"One\nTwo","vertical":false})");
    // An unknown story id yields no value.
    EXPECT_FALSE(doc.story_summary(999).has_value());
}

}  // namespace
}  // namespace velmora_doc
