// The consistency check of a document read from a file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "base/json/writer.hpp"

#include "doc/codec/tests/helpers.hpp"

namespace velmora_doc {
namespace {

// A consistent document: one page, a text frame (item 10, story 11), a
// rectangle (item 12), next_id 12.
Document consistent() {
    Document doc = testing::letter(1);
    doc.next_id = 9;
    EXPECT_TRUE(doc.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 50, 50}, 1, "text", {}).has_value());
    EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), testing::rect_item(doc.take_id(), {}), {}));
    EXPECT_EQ(doc.next_id, 12u);
    return doc;
}

std::string check_text(const Document& doc) {
    const auto checked = doc.check();
    return checked ? std::string("(passes)") : checked.error().text();
}

TEST(Check, AFileWhoseCounterIsBehindItsStoriesIsRefused) {
    // Items stop at 10 but story 11 exists: comparing with items alone would pass.
    Document doc = consistent();
    ASSERT_TRUE(doc.remove_item(12).has_value());
    std::string text = testing::pretty(doc);
    const std::string counter = "\"nextId\": 12";
    text.replace(text.find(counter), counter.size(), "\"nextId\": 10");
    const Document read = testing::read_document(text);
    EXPECT_EQ(check_text(read), "next_id behind existing ids");
}

}  // namespace
}  // namespace velmora_doc
