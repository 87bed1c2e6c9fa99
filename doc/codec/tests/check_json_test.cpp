// The consistency check of a document read from a file.
#include <gtest/gtest.h>

#include <string>

#include "doc/codec/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using testing::check_text;
using testing::consistent_document;

TEST(Check, AFileWhoseCounterIsBehindItsStoriesIsRefused) {
    // Items stop at 10 but story 11 exists: comparing with items alone would pass.
    Document doc = consistent_document();
    ASSERT_TRUE(doc.remove_item(12).has_value());
    std::string text = testing::pretty(doc);
    const std::string counter = "\"nextId\": 12";
    text.replace(text.find(counter), counter.size(), "\"nextId\": 10");
    const Document read = testing::read_document(text);
    EXPECT_EQ(check_text(read), "next_id behind existing ids");
}

}  // namespace
}  // namespace velmora_doc
