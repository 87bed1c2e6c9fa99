// JSON form of stories: fixtures, golden bytes, the reading rules, the story
// hash and the nesting limit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/testing/json_testing.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/tests/helpers.hpp"

namespace velmora_doc::story {
namespace {

using base::json::testing::compact;
using base::json::testing::pretty;
using base::json::testing::read_error;
using base::json::testing::read_json;
using testing::ch;

// Binary mode keeps line endings as stored, which matters because the golden test compares bytes.
// A missing file is recorded as a failure but does not stop the caller, which then gets an empty
// string. ASSERT_TRUE cannot be used here, because it returns without a value.
std::string fixture_text(const std::string& name) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A story with the given JSON text for `text` and a run covering it, as JSON.
std::string minimal_story(std::string_view extra = "") {
    // The extra text lands directly after the last member, so it has to bring its own leading
    // comma, as in `, "notes": null`. The run length 2 covers "ab", and one paragraph entry
    // matches a text without breaks.
    return std::string(R"({"id": 1, "text": "ab", "paras": [{"style": "P"}], "chars": [{"len": 2, "style": "[None]"}],
                           "frames": [])") +
           std::string(extra) + "}";
}

TEST(StoryJson, FixturesReadWriteAndReadBack) {
    for (const char* name : {"plain_story.json", "notes_story.json", "marks_story.json", "table_story.json",
                             "anchored_story.json", "file_link_story.json"}) {
        // Names the fixture in every failure of this round, since most of the checks below print
        // no file name.
        SCOPED_TRACE(name);
        auto story = read_json<Story>(fixture_text(name));
        ASSERT_TRUE(story) << story.error();
        EXPECT_TRUE(story->check()) << story->check().error().text();
        // Writing, reading and writing again must give an equal story and identical text.
        // Comparing the text too catches a change in the output that story equality would not
        // show. The compact form is then read separately.
        const std::string first = pretty(*story);
        auto again = read_json<Story>(first);
        ASSERT_TRUE(again) << again.error();
        EXPECT_TRUE(*again == *story);
        EXPECT_EQ(pretty(*again), first);
        auto from_compact = read_json<Story>(compact(*story));
        ASSERT_TRUE(from_compact);
        EXPECT_TRUE(*from_compact == *story);
    }
}

TEST(StoryJson, GoldenCompactBytes) {
    for (const char* name : {"plain_story", "notes_story"}) {
        auto story = read_json<Story>(fixture_text(std::string(name) + ".json"));
        ASSERT_TRUE(story) << story.error();
        // Newlines at the end of the golden file are dropped before comparing, because the compact
        // form is expected to end without one. All other bytes, key order included, have to match.
        std::string golden = fixture_text(std::string(name) + ".compact.json");
        while (!golden.empty() && golden.back() == '\n') golden.pop_back();
        EXPECT_EQ(compact(*story), golden) << name;
    }
}

TEST(StoryJson, WritesOnlyWhatIsNeeded) {
    // A new story already holds one paragraph and one run of length 0. "direction" and "rev" are
    // written even at their defaults, while the vertical flag, tables, notes and links are left
    // out. The checks that follow show which values a reader supplies for missing keys.
    EXPECT_EQ(compact(Story(4)),
              R"({"id":4,"text":"","paras":[{"style":"[Basic Paragraph]"}],"chars":[{"len":0,"style":"[None]"}],)"
              R"("frames":[],"direction":"leftToRight","rev":0})");
    auto read = read_json<Story>(minimal_story());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->direction, attrs::TextDirection::LeftToRight);
    EXPECT_FALSE(read->vertical);
    EXPECT_EQ(read->rev, 0u);
    EXPECT_TRUE(read->tables.empty() && read->notes.empty() && read->editorial.empty());
    EXPECT_FALSE(read->link || read->file_link);
    // A key in another spelling is skipped and not written back.
    auto skipped = read_json<Story>(minimal_story(R"(, "editorialNotes": [{"id": 1, "author": "a", "text": "t"}])"));
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->editorial.empty());
    EXPECT_EQ(compact(*skipped).find("editorialNotes"), std::string::npos);
    // An empty paragraph attribute object is not written back; a null table reads as none.
    auto para = read_json<ParaFormat>(R"({"style": "P", "para": {}, "table": null})");
    ASSERT_TRUE(para);
    EXPECT_EQ(compact(*para), R"({"style":"P"})");
    // A file link with only its required values.
    TextFileLink link{"/a.txt", 3, "0000000000000001"};
    EXPECT_EQ(compact(link), R"({"path":"/a.txt","size":3,"hash":"0000000000000001"})");
    base::json::testing::expect_round_trip(link);
}

TEST(StoryJson, ReadingErrors) {
    struct Case {
        std::string json;
        std::string error;
    };
    // The text "(read)" in the error column means that reading succeeded. An array of five
    // elements reaches "frames", the last required field, and reads even with no paragraph or run.
    // Four elements are too few, and 19 are one more than the 18 fields. The key
    // 18446744073709551616 is 2^64, one above the largest u64, and -9223372036854775809 is one
    // below the smallest signed 64-bit integer.
    const Case cases[] = {
        {R"({"id": 1, "text": "", "paras": [], "chars": []})", "missing field `frames`"},
        {R"({"id": 1, "chars": [], "frames": []})", "missing field `text`"},
        {minimal_story(R"(, "tables": {"x": {}})"), "invalid value: expected key to be a number in quotes"},
        // Table keys that are numbers but no table id are quoted as written.
        {minimal_story(R"(, "tables": {"-1": {}})"), "invalid value: integer `-1`, expected u64"},
        {minimal_story(R"(, "tables": {"1.0": {}})"), "invalid type: floating point `1.0`, expected u64"},
        {minimal_story(R"(, "tables": {"18446744073709551616": {}})"),
         "invalid value: integer `18446744073709551616`, expected u64"},
        {minimal_story(R"(, "tables": {"-9223372036854775809": {}})"),
         "invalid value: integer `-9223372036854775809`, expected u64"},
        {minimal_story(R"(, "notes": null)"), "invalid type: null, expected a sequence"},
        {R"([1, "", [], [], []])", "(read)"},
        {R"([1, "", [], []])", "invalid length 4, expected struct Story with 18 elements"},
        {R"([1, "", [], [], [], "leftToRight", false, 0, {}, [], [], [], [], [], [], [], null, null, 1])",
         "invalid length 19, expected fewer elements in array"},
        {"5", "invalid type: integer `5`, expected struct Story"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<Story>(c.json), c.error) << c.json;

    // A character run is accepted only as an object; the array form that stories and footnotes
    // allow is refused here.
    const Case runs[] = {
        {R"({"len": 4, "style": "[None]", "note": 1})", "(read)"},
        {R"({"len": 4})", "missing field `style`"},
        {R"({"style": "[None]"})", "missing field `len`"},
        {R"([4, "[None]"])", "invalid type: sequence, expected struct CharRun"},
        {R"({"len": -1, "style": "[None]"})", "invalid value: integer `-1`, expected u64"},
    };
    for (const Case& c : runs) EXPECT_EQ(read_error<CharRun>(c.json), c.error) << c.json;

    const std::string text = minimal_story();
    // A footnote holds a whole story under "text", so these cases reuse the minimal story. Its
    // array form has exactly two elements, id and then story.
    const Case notes[] = {
        {R"({"id": 3, "text": )" + text + "}", "(read)"},
        {R"({"id": 3})", "missing field `text`"},
        {R"({})", "missing field `id`"},
        {R"({"id": -1, "text": )" + text + "}", "invalid value: integer `-1`, expected u64"},
        {"[3, " + text + "]", "(read)"},
        {"[3]", "invalid length 1, expected struct Footnote with 2 elements"},
        {"[3, " + text + ", 1]", "invalid length 3, expected fewer elements in array"},
    };
    for (const Case& c : notes) EXPECT_EQ(read_error<notes::Footnote>(c.json), c.error) << c.json;
}

TEST(StoryJson, TablesAreWrittenInNumericOrder) {
    Story s(1);
    ASSERT_TRUE(s.insert(0, "x"));
    // Table 10 goes in before table 2 on purpose. Neither insertion order nor sorting the keys as
    // text, where "10" comes before "2", would give the expected result.
    s.insert_table(1, testing::plain_table(10, 1, 1));
    s.insert_table(0, testing::plain_table(2, 1, 1));
    const std::string text = compact(s);
    // If "10" were missing, find would return npos and this comparison would still pass. The check
    // of the keys after reading back covers that case.
    EXPECT_LT(text.find("\"2\":"), text.find("\"10\":"));
    auto back = read_json<Story>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tables.keys(), (std::vector<std::uint64_t>{2, 10}));
}

TEST(StoryJson, StoryHash) {
    Story s = testing::story_with(1, "abc\ndef");
    const std::string hash = story_hash(s);
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash, story_hash(s));
    Story changed = s;
    // Only the size of the first run changes and the text stays the same, so this shows that
    // formatting enters the hash. The edit goes to a copy, which leaves the hashed story as it
    // was.
    changed.chars.update(0, [](auto& run) { run.make_mut().format_mut().over.size = 11.0; });
    EXPECT_NE(story_hash(changed), hash);
    // The empty story hashes the compact text ["",[{"style":"[Basic Paragraph]"}],[{"len":0,"style":"[None]"}]].
    std::uint64_t fnv = 0xcbf29ce484222325ull;
    // This is 64-bit FNV-1a: each byte is mixed in by XOR first and the multiplication follows,
    // and swapping the two steps gives another hash. The cast to unsigned char stops bytes above
    // 127 from being sign-extended where char is signed. Overflow of the unsigned product wraps,
    // as the algorithm expects.
    for (char c : std::string(R"(["",[{"style":"[Basic Paragraph]"}],[{"len":0,"style":"[None]"}]])")) {
        fnv ^= static_cast<unsigned char>(c);
        fnv *= 0x100000001b3ull;
    }
    // The hashed text contains no id, so the id 3 given here has no effect on the result. Padding
    // to 16 digits keeps leading zeros.
    EXPECT_EQ(story_hash(Story(3)), fmt::format("{:016x}", fnv));
}

TEST(StoryJson, NestingLimit) {
    // Footnotes inside footnotes, `depth` stories deep.
    auto nested = [](std::size_t depth) {
        std::string json = minimal_story();
        // The innermost story exists before the loop, which adds depth - 1 wrappers around it;
        // depth 1 therefore gives a story with no notes.
        for (std::size_t i = 1; i < depth; ++i) {
            // The text is the single character U+E00A, which takes three bytes in UTF-8. The run
            // length is 3 for that reason, because lengths count bytes and not characters.
            json = R"({"id": 0, "text": ")" + std::string("\\ue00a") +
                   R"(", "paras": [{"style": "P"}], "chars": [{"len": 3, "style": "[None]"}], "frames": [],
                       "notes": [{"id": 1, "text": )" + json + "}]}";
        }
        return json;
    };
    // The outermost story is not counted as nested. With the limit at 16, 17 stories in a chain
    // still read, and the 18th is refused.
    auto deepest = read_json<Story>(nested(kMaxNesting + 1));
    ASSERT_TRUE(deepest) << deepest.error();
    EXPECT_TRUE(deepest->check());
    EXPECT_EQ(read_error<Story>(nested(kMaxNesting + 2)), "stories nested more than 16 deep");
}

TEST(StoryJson, SnapshotIsUnchangedByLaterEdits) {
    auto story = read_json<Story>(fixture_text("table_story.json"));
    ASSERT_TRUE(story);
    const Story snapshot = *story;
    // The text is taken before any edit and serves as the reference. The edits then go through
    // text, table cell and note access, so a change that reached data still shared with the copy
    // would show up in the final comparison.
    const std::string before = pretty(snapshot);
    ASSERT_TRUE(story->insert(3, "edit" + ch(0xE00A)));
    story->erase(0, 2);
    story->table_mut(10)->cells[0].text.erase(0, 3);
    story->note_mut(1);
    EXPECT_EQ(pretty(snapshot), before);
}

TEST(StoryJson, EqualParagraphFormatsShareOneRecord) {
    auto story = read_json<Story>(
        R"({"id": 1, "text": "a\nb\nc\nd", "chars": [{"len": 7, "style": "[None]"}], "frames": [],
            "paras": [{"style": "Body"}, {"style": "Head"}, {"style": "Body"},
                      {"style": "Body", "para": {"spaceAfter": 6.0}}]})");
    ASSERT_TRUE(story) << story.error();
    // Looks the paragraph up anew on each call, so the calls after the formatting step see the new
    // state. ptr_eq compares record identity, not content.
    const auto para = [&](std::size_t i) { return story->paras[i]; };
    EXPECT_TRUE(para(0).ptr_eq(para(2)));
    EXPECT_FALSE(para(0).ptr_eq(para(1)));
    // Paragraph 3 has the same style as paragraph 0 but its own space after, and one differing
    // value is enough to need a separate record.
    EXPECT_FALSE(para(0).ptr_eq(para(3)));
    // Formatting one of them leaves the other as it was.
    story->format_paras(4, 4, [](ParaFormat& f) { f.style = "Quote"; });
    // Offset 4 in "a\nb\nc\nd" is the letter c, which lies in the paragraph with index 2. The
    // empty range from 4 to 4 therefore formats that whole paragraph and no other.
    EXPECT_EQ(para(2)->style, "Quote");
    EXPECT_EQ(para(0)->style, "Body");
}

}  // namespace
}  // namespace velmora_doc::story
