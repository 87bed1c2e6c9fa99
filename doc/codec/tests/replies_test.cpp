// What commands' replies take from a document as values.
#include <gtest/gtest.h>

#include "base/json/text.hpp"
#include "doc/codec/tests/helpers.hpp"

namespace velmora_doc {
namespace {

struct Frames {
    Document doc = testing::letter(3);
    // Adds a text frame on a spread; returns its id.
    ids::ItemId add(std::string_view text = "", edit::SpreadRef on = edit::SpreadRef::doc(0)) {
        auto made = doc.add_text_frame(on, {0, 0, 50, 50}, 1, text, {});
        EXPECT_TRUE(made.has_value());
        return made ? made->first : 0;
    }
    ids::StoryId story_of(ids::ItemId frame) const {
        return std::get<item::TextFrame>(doc.item(frame)->content).story;
    }
    ids::ItemId add_empty_frame() {
        const ids::ItemId id = doc.take_id();
        EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), testing::rect_item(id, {0, 0, 9, 9}), {}));
        return id;
    }
};

TEST(Threads, StorySummary) {
    Frames f;
    f.doc.settings.right_to_left_binding = true;
    const ids::ItemId a = f.add("One\nTwo");
    const ids::StoryId s = f.story_of(a);
    const auto summary = f.doc.story_summary(s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(base::json::to_compact(*summary).value(),
              R"({"direction":"rightToLeft","frames":[)" + std::to_string(a) + R"(],"id":)" + std::to_string(s) +
                  R"(,"length":7,"paragraphs":2,"text":"One\nTwo","vertical":false})");
    EXPECT_FALSE(f.doc.story_summary(999).has_value());
}

}  // namespace
}  // namespace velmora_doc
