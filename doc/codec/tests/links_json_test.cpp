// Hyperlinks and bookmarks: their JSON forms.
#include <gtest/gtest.h>

#include <string>

#include "doc/document/links.hpp"
#include "doc/codec/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using base::json::testing::reread;

// One row of the hyperlink table: a text with free spacing and key order, and what must come back
// after it is read and written.
struct LinkReread {
    std::string_view in;
    std::string_view out;  // compact text, or "error: " and the reading error
};

// Source and destination each carry their own "kind" tag, which is written first wherever it stood
// in the input. The type of a destination's "value" depends on that tag: a number for a page, a
// string for a web or mail address.
TEST(HyperlinkJson, SourcesAndDestinationsReadInAnyKeyOrderAndWriteTheirOwn) {
    const LinkReread cases[] = {
        {R"({"id": 3, "name": "Site", "source": {"kind": "item", "id": 7}, "dest": {"kind": "url", "value": "https://example.com"}})",
         R"({"id":3,"name":"Site","source":{"kind":"item","id":7},"dest":{"kind":"url","value":"https://example.com"}})"},
        // The tag anywhere among the keys; a text source without "in" names the story's own text.
        {R"({"id": 4, "name": "", "source": {"story": 2, "start": 1, "end": 5, "kind": "text"}, "dest": {"value": 2, "kind": "page"}})",
         R"({"id":4,"name":"","source":{"kind":"text","story":2,"start":1,"end":5},"dest":{"kind":"page","value":2}})"},
        // Steps into a note and a table cell, outermost first.
        {R"({"id": 5, "name": "n", "source": {"kind": "text", "story": 2, "start": 0, "end": 1, "in": [{"kind": "cell", "table": 1, "row": 2, "col": 3}, {"kind": "note", "id": 9}]}, "dest": {"kind": "email", "value": "a@b.c"}})",
         R"({"id":5,"name":"n","source":{"kind":"text","story":2,"start":0,"end":1,"in":[{"kind":"cell","table":1,"row":2,"col":3},{"kind":"note","id":9}]},"dest":{"kind":"email","value":"a@b.c"}})"},
    };
    for (const LinkReread& c : cases) EXPECT_EQ(reread<Hyperlink>(c.in), c.out) << c.in;
}

TEST(HyperlinkJson, UnknownKindsAndMistypedValuesAreRefused) {
    // Each row spoils one thing in an otherwise complete link: the source kind, the destination
    // kind, a page given as a word, an address given as a number, and the kind of a step inside
    // "in".
    for (const std::string_view in : {
             R"({"id": 1, "name": "", "source": {"kind": "frame", "id": 7}, "dest": {"kind": "url", "value": "x"}})",
             R"({"id": 1, "name": "", "source": {"kind": "item", "id": 7}, "dest": {"kind": "phone", "value": "1"}})",
             R"({"id": 1, "name": "", "source": {"kind": "item", "id": 7}, "dest": {"kind": "page", "value": "two"}})",
             R"({"id": 1, "name": "", "source": {"kind": "item", "id": 7}, "dest": {"kind": "url", "value": 5}})",
             R"({"id": 1, "name": "", "source": {"kind": "text", "story": 2, "start": 0, "end": 1, "in": [{"kind": "row"}]}, "dest": {"kind": "url", "value": "x"}})",
         }) {
        // Tests just the prefix, so the wording of the messages can change without breaking this
        // test.
        EXPECT_TRUE(reread<Hyperlink>(in).starts_with("error: ")) << in << " → " << reread<Hyperlink>(in);
    }
}

TEST(BookmarkJson, ChildrenAreWrittenOnlyWhenThereAreSomeAndNestDeep) {
    // An empty list reads the same as a missing key, so it disappears when written.
    EXPECT_EQ(reread<Bookmark>(R"({"name": "One", "page": 0, "children": []})"), R"({"name":"One","page":0})");
    EXPECT_EQ(reread<Bookmark>(R"({"name": "One", "page": 2, "children": [{"name": "Two", "page": 3}]})"),
              R"({"name":"One","page":2,"children":[{"name":"Two","page":3}]})");
    // As deep as the JSON parser lets the text nest: reading, writing and freeing them end.
    std::string deep;
    // Each level opens an object and an array, so 60 levels give 120 open brackets, and the leaf's
    // own object makes 121.
    constexpr int kLevels = 60;
    for (int i = 0; i < kLevels; ++i) deep += R"({"name": "b", "page": 0, "children": [)";
    deep += R"({"name": "leaf", "page": 1})";
    // Closes from the inside out, the array before the object that holds it.
    for (int i = 0; i < kLevels; ++i) deep += "]}";
    const std::string written = reread<Bookmark>(deep);
    // Shows at most 200 characters on failure, because the whole text is long and repetitive.
    EXPECT_FALSE(written.starts_with("error: ")) << written.substr(0, 200);
    // The innermost bookmark must come through complete and without a "children" key, so nothing
    // was cut off on the way down.
    EXPECT_NE(written.find(R"({"name":"leaf","page":1})"), std::string::npos);
}

}  // namespace
}  // namespace velmora_doc
