// The document root's JSON form: required keys, defaults, omission rules, key
// order and byte-exact round trips of fixtures.
#include <gtest/gtest.h>

#include <string>

#include "doc/codec/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using testing::data_file;
using testing::document_error;
using testing::pretty;
using testing::read_document;

// Reads the small fixture, checks members one by one, then compares the written text with a golden
// file, so a key that newly appears in the output fails here even if no line above looks at its
// member.
TEST(DocumentJson, MinimalRootReadsWithTheDefaultsAndWritesTheGoldenText) {
    const Document doc = read_document(data_file("minimal_document.json"));
    EXPECT_EQ(doc.title, "Minimal");
    EXPECT_TRUE(doc.color_groups->empty() && doc.articles->empty() && doc.stroke_styles->empty());
    EXPECT_TRUE(doc.conditions->empty() && doc.hyperlinks->empty() && doc.bookmarks->empty());
    EXPECT_TRUE(doc.user_words->empty() && doc.hyphenation_exceptions->empty() && doc.assets.empty());
    EXPECT_TRUE(doc.xml->is_empty() && doc.inks.is_default() && doc.data_merge->is_default());
    EXPECT_FALSE(doc.endnote_story || doc.toc || doc.index);
    EXPECT_EQ(doc.created, 0);
    EXPECT_EQ(doc.modified, 0);
    // Unlike the lists above, these two do not come out empty: the text variables equal the
    // standard set, and the cross-reference formats number eleven.
    EXPECT_EQ(*doc.text_variables, vars::defaults());
    EXPECT_EQ(doc.xref_formats->size(), 11u);
    // This member is not among the 31 keys listed in the array test below.
    EXPECT_EQ(doc.font_scope, 0u);
    EXPECT_EQ(pretty(doc), data_file("minimal_document.golden.json"));
}

TEST(DocumentJson, EveryOptionalKeyRoundTripsByteForByte) {
    const std::string fixture = data_file("full_document.json");
    const std::string first = pretty(read_document(fixture));
    // Holds only while the fixture is laid out exactly as the writer would do it, in indentation,
    // key order and number format. Editing the file by hand in another style breaks the test
    // though the data is the same.
    EXPECT_EQ(first, fixture);
    EXPECT_EQ(pretty(read_document(first)), first);
    // The same document with the keys of every object in reverse order.
    EXPECT_EQ(pretty(read_document(data_file("full_document.reordered.json"))), fixture);
}

TEST(DocumentJson, ReadsFromTheArrayOfItsThirtyOneValues) {
    const Document doc = read_document(data_file("full_document.json"));
    auto tree = base::json::to_value(doc);
    ASSERT_TRUE(tree.has_value());
    base::json::Array values;
    // The array form has no names, so this list must follow the record's own field order exactly.
    // Each value is taken by name from the tree; a key the full fixture does not bring out stops
    // the test before the null pointer is used.
    for (const char* key :
         {"title", "settings", "spreads", "parents", "layers", "stories", "styles", "swatches", "colorGroups", "xml",
          "articles", "strokeStyles", "inks", "endnoteOptions", "endnoteStory", "conditions", "sections", "assets",
          "hyperlinks", "dataMerge", "bookmarks", "userWords", "hyphenationExceptions", "toc", "textVariables",
          "footnoteOptions", "xrefFormats", "index", "created", "modified", "nextId"}) {
        const base::json::Value* v = tree->find(key);
        ASSERT_NE(v, nullptr) << key;
        values.push_back(*v);
    }
    auto again = Document::from_json(base::json::Value(values));
    ASSERT_TRUE(again.has_value()) << again.error().text();
    EXPECT_EQ(pretty(*again), pretty(doc));

    // The last value is nextId, which is required, so 30 values are too few.
    values.pop_back();
    EXPECT_EQ(Document::from_json(base::json::Value(values)).error().text(),
              "invalid length 30, expected struct Document with 31 elements");
}

// The minimal document's text with one key's value replaced or the key taken out.
std::string minimal_with(std::string_view key, std::string_view replacement) {
    auto value = base::json::parse(data_file("minimal_document.json")).value();
    if (replacement.empty()) {
        value.as_object().erase(key);
    } else {
        value.as_object().insert_or_assign(std::string(key), base::json::parse(replacement).value());
    }
    return base::json::to_compact(value).value();
}

TEST(DocumentJson, RefusesWhatIsMissingOrMalformed) {
    struct Case {
        std::string_view key;
        std::string_view replacement;  // empty: the key is taken out
        std::string_view error;
    };
    // Keys of the id maps are strings that must hold a u64: x is no number, -3 is negative, and
    // twenty nines exceed the maximum of 18446744073709551615. The asset under -3 also lacks
    // required keys, but the bad id is what gets reported.
    const Case cases[] = {
        {"title", "", "missing field `title`"},
        {"title", "null", "invalid type: null, expected a string"},
        {"settings", "", "missing field `settings`"},
        {"spreads", "", "missing field `spreads`"},
        {"styles", "", "missing field `styles`"},
        {"sections", "", "missing field `sections`"},
        {"nextId", "", "missing field `nextId`"},
        {"nextId", "-1", "invalid value: integer `-1`, expected u64"},
        {"nextId", "2.0", "invalid type: floating point `2.0`, expected u64"},
        {"endnoteStory", "1.5", "invalid type: floating point `1.5`, expected u64"},
        {"stories", R"({"x": {}})", "invalid value: expected key to be a number in quotes"},
        {"assets", R"({"-3": {}})", "invalid value: integer `-3`, expected u64"},
        {"stories", R"({"99999999999999999999": {}})", "invalid value: integer `99999999999999999999`, expected u64"},
        {"created", "\"now\"", "invalid type: string \"now\", expected i64"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document_error(minimal_with(c.key, c.replacement)), c.error) << c.key << " " << c.replacement;
    }
    EXPECT_EQ(document_error("5"), "invalid type: integer `5`, expected struct Document");
    EXPECT_EQ(document_error("[]"), "invalid length 0, expected struct Document with 31 elements");
}

TEST(DocumentJson, NullOptionalsAndUnknownKeysAreNotWrittenBack) {
    std::string text = data_file("minimal_document.json");
    // Position 1 lies just after the opening brace, so the fixture must begin with it; the
    // trailing comma joins the new keys to the old ones. The nulls read as absent and assetData is
    // skipped, so the golden text comes out unchanged.
    text.insert(1, R"("toc": null, "index": null, "endnoteStory": null, "assetData": {"1": "AAAA"}, )");
    const std::string written = pretty(read_document(text));
    EXPECT_EQ(written, data_file("minimal_document.golden.json"));
}

TEST(DocumentJson, IdMapsAreWrittenInNumericOrderAndTheLaterDuplicateKeyCounts) {
    // The percent sign marks where story_of puts the id, so it must occur once, ahead of any other
    // use of that character.
    const std::string story = R"({"id": %, "text": "", "paras": [{"style": "s"}], "chars": [{"len": 0, "style": "[None]"}], "frames": []})";
    auto story_of = [&](std::string_view id) {
        std::string s = story;
        s.replace(s.find('%'), 1, id);
        return s;
    };
    // The ids are given as 10, then 2, which is also their order as strings. Getting 2 before 10
    // back thus proves a numeric sort.
    const std::string stories = "{\"10\": " + story_of("10") + ", \"2\": " + story_of("2") + "}";
    std::string text = minimal_with("stories", stories);
    text.insert(1, R"("title": "first", )");  // given twice: the later value counts
    const Document doc = read_document(text);
    EXPECT_EQ(doc.title, "Minimal");
    EXPECT_EQ(doc.stories.keys(), (std::vector<std::uint64_t>{2, 10}));
    const std::string written = pretty(doc);
    // Compares positions in the text, since keys() alone would not show the order in which the map
    // is written.
    EXPECT_LT(written.find("\"2\": {"), written.find("\"10\": {"));
}

TEST(DocumentJson, InksAndDataMergeAreWrittenOnlyWhenNotDefault) {
    Document doc = read_document(data_file("minimal_document.json"));
    EXPECT_EQ(pretty(doc).find("\"inks\""), std::string::npos);
    EXPECT_EQ(pretty(doc).find("\"dataMerge\""), std::string::npos);
    doc.inks.all_to_process = true;
    // The member is read through an arrow elsewhere; changing it goes through make_mut().
    doc.data_merge.make_mut().sources.push_back(datamerge::DataSource{.id = 1, .name = "a.csv"});
    const std::string written = pretty(doc);
    // The spaces are part of the check: root keys are indented by two and nested ones by four. One
    // changed setting brings out all three ink keys, the empty lists included.
    EXPECT_NE(written.find("\"inks\": {\n    \"allToProcess\": true,\n    \"toProcess\": [],\n    \"aliases\": []"),
              std::string::npos);
    EXPECT_NE(written.find("\"dataMerge\": {\n    \"sources\""), std::string::npos);
    EXPECT_EQ(read_document(written), doc);
}

// Compares both the value and the text. Equal values alone could hide a change in the output, and
// equal text alone could hide a member that is not written.
TEST(DocumentJson, NewDocumentsFromEveryPresetRoundTrip) {
    for (const build::Preset& preset : build::presets()) {
        const Document doc = testing::new_document(build::NewDocument::from_preset(preset.name).value());
        const std::string text = pretty(doc);
        const Document again = read_document(text);
        EXPECT_EQ(again, doc) << preset.name;
        EXPECT_EQ(pretty(again), text) << preset.name;
    }
}

}  // namespace
}  // namespace velmora_doc
