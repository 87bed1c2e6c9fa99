/*
 * Checks how text variables are turned into JSON and back, by comparing exact text, exact error
 * messages and the values after a round trip. A variable is written as one flat object: name,
 * type, the keys of its kind, then the optional text before and after. Reading first needs the
 * type to know which other keys matter, wherever that key stands. A small host record adds the
 * case of a list inside a larger record, where an absent key and an empty list must stay
 * different.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/testing/json_testing.hpp"
#include "doc/vars/vars.hpp"

namespace {

using namespace velmora_doc::vars;
using base::json::testing::compact;
using base::json::testing::expect_round_trip;
using base::json::testing::pretty;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;
using base::json::testing::tree;

// A record holding the list the way the document does: written always, the
// built-in set when the key is absent.
struct VariablesHost {
    // Starts with the built-in set, so a host made in code equals one read from an object without
    // the key.
    std::vector<TextVariable> text_variables = defaults();
    friend bool operator==(const VariablesHost&, const VariablesHost&) = default;
};

// The form is given the function, not a list, as the source of the value for an absent key. It
// sets no condition for writing, so an empty list still appears in the text.
constexpr auto json_form(base::json::Tag<VariablesHost>) {
    return base::json::record<VariablesHost>(
        "VariablesHost", base::json::field("textVariables", &VariablesHost::text_variables).defaults_to(&defaults));
}

// Fixes the seven built-in entries with their order, names and options, since this set is what a
// record without the key receives. There is no custom variable among them.
TEST(TextVariableJson, TheBuiltInSetInOrder) {
    EXPECT_EQ(compact(defaults()),
              R"([{"name":"Chapter Number","type":"chapterNumber"},)"
              R"({"name":"Creation Date","type":"creationDate","format":"MM/dd/yy"},)"
              R"({"name":"File Name","type":"fileName","extension":false},)"
              R"({"name":"Last Page Number","type":"lastPageNumber","section":false},)"
              R"({"name":"Modification Date","type":"modificationDate","format":"MMMM d, yyyy h:mm aa"},)"
              R"({"name":"Output Date","type":"outputDate","format":"MM/dd/yy"},)"
              R"({"name":"Running Header","type":"runningHeader","style":"[Basic Paragraph]","use":"firstOnPage",)"
              R"("character":false}])");

    // Absent: the built-in set; an empty list stays empty and is written.
    EXPECT_EQ(read_json<VariablesHost>("{}").value().text_variables, defaults());
    EXPECT_TRUE(read_json<VariablesHost>(R"({"textVariables": []})").value().text_variables.empty());
    // The inner braces initialize the list as empty and so override the member's own initializer;
    // with a single pair the host would hold the built-in set.
    EXPECT_EQ(compact(VariablesHost{{}}), R"({"textVariables":[]})");
    EXPECT_EQ(read_error<VariablesHost>(R"({"textVariables": {}})"), "invalid type: map, expected a sequence");

    // This covers seven of the eight kinds; the custom kind makes its round trip in the next test.
    for (const TextVariable& v : defaults()) expect_round_trip(v);
}

TEST(TextVariableJson, WritesNameTypeKindKeysThenBeforeAndAfterWhenSet) {
    // All three options differ from the values a reader would fill in or the built-in entry uses,
    // so a dropped key would show.
    TextVariable header("Head", VarKind::RunningHeader{"Title", Use::LastOnPage, true});
    // Only this side is set at first, which shows that "before" and "after" are left out
    // independently of each other.
    header.before = "<";
    EXPECT_EQ(compact(header), R"({"name":"Head","type":"runningHeader","style":"Title","use":"lastOnPage",)"
                               R"("character":true,"before":"<"})");
    header.after = ">";
    EXPECT_EQ(pretty(header), R"({
  "name": "Head",
  "type": "runningHeader",
  "style": "Title",
  "use": "lastOnPage",
  "character": true,
  "before": "<",
  "after": ">"
})");
    // The value tree holds the same keys, sorted.
    EXPECT_EQ(tree(header), R"({"after":">","before":"<","character":true,"name":"Head","style":"Title",)"
                            R"("type":"runningHeader","use":"lastOnPage"})");
    expect_round_trip(header);

    // The opposite case: "after" is set without "before", and it still follows the key of the
    // kind.
    TextVariable custom("C", VarKind::Custom{"Proof"});
    custom.after = "]";
    EXPECT_EQ(compact(custom), R"({"name":"C","type":"custom","text":"Proof","after":"]"})");
    expect_round_trip(custom);
}

// Each input is read and written again, so the second string shows both what was understood and
// which defaults were filled in.
TEST(TextVariableJson, ReadsTheTypeAnywhereByNameOrIndex) {
    // Indexes count from 0 in the order of the kinds: 0 is custom, 2 chapterNumber, 6 outputDate,
    // 7 runningHeader. A key of another kind is not even checked for its type, so "format": 5 does
    // no harm to a custom variable. An empty "before" is the same as none and is not written back.
    // In the last case the keys around "type" are still used, and the repeated name takes its last
    // value, "D".
    const struct {
        std::string_view json;
        std::string_view written;
    } cases[] = {
        {R"({"type": "chapterNumber", "name": "Ch"})", R"({"name":"Ch","type":"chapterNumber"})"},
        {R"({"name": "N", "type": 2})", R"({"name":"N","type":"chapterNumber"})"},
        {R"({"name": "N", "type": 0, "text": "t"})", R"({"name":"N","type":"custom","text":"t"})"},
        {R"({"name": "N", "type": 7, "style": "S"})",
         R"({"name":"N","type":"runningHeader","style":"S","use":"firstOnPage","character":false})"},
        {R"({"name": "F", "type": "fileName"})", R"({"name":"F","type":"fileName","extension":false})"},
        {R"({"name": "L", "type": 1, "section": true})", R"({"name":"L","type":"lastPageNumber","section":true})"},
        {R"({"name": "R", "type": "runningHeader", "style": "S", "use": {"lastOnPage": null}})",
         R"({"name":"R","type":"runningHeader","style":"S","use":"lastOnPage","character":false})"},
        {R"({"name": "R", "type": "runningHeader", "style": "S", "use": {"lastOnPage": {}}})",
         R"({"name":"R","type":"runningHeader","style":"S","use":"lastOnPage","character":false})"},
        // Keys of other kinds and unknown keys are dropped.
        {R"({"name": "C", "type": "custom", "text": "x", "format": 5, "color": "red", "before": ""})",
         R"({"name":"C","type":"custom","text":"x"})"},
        {R"({"name": "Ch", "type": "chapterNumber", "text": 1, "style": null, "after": "."})",
         R"({"name":"Ch","type":"chapterNumber","after":"."})"},
        {R"({"name": "O", "format": "yy", "type": 6, "name": "D"})",
         R"({"name":"D","type":"outputDate","format":"yy"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(reread<TextVariable>(c.json), c.written) << c.json;
}

// The messages are compared in full, so a change in wording or in the order of the kinds shows up
// here.
TEST(TextVariableJson, RefusesWhatBreaksTheRules) {
    // Eight kinds make 7 the last index, and 8 is just past it; a negative number is not taken as
    // an index at all. Names are matched by case. The text, format and style of their kinds are
    // required, while options such as "use" and "extension" may be absent but must be valid when
    // given. Null does not stand for an absent "before", and the form by position is not accepted.
    const struct {
        std::string_view json;
        std::string_view error;
    } cases[] = {
        {R"({"name": "N", "type": 8})", "invalid value: integer `8`, expected variant index 0 <= i < 8"},
        {R"({"name": "N", "type": "pageNumber"})",
         "unknown variant `pageNumber`, expected one of `custom`, `lastPageNumber`, `chapterNumber`, `fileName`, "
         "`creationDate`, `modificationDate`, `outputDate`, `runningHeader`"},
        {R"({"name": "N", "type": "ChapterNumber"})",
         "unknown variant `ChapterNumber`, expected one of `custom`, `lastPageNumber`, `chapterNumber`, "
         "`fileName`, `creationDate`, `modificationDate`, `outputDate`, `runningHeader`"},
        {R"({"name": "N", "type": -1})", "invalid type: integer `-1`, expected variant identifier"},
        {R"({"name": "N", "type": true})", "invalid type: boolean `true`, expected variant identifier"},
        {R"({"name": "N"})", "missing field `type`"},
        {R"({"type": "chapterNumber"})", "missing field `name`"},
        {R"({"name": "N", "type": "custom"})", "missing field `text`"},
        {R"({"name": "N", "type": "outputDate"})", "missing field `format`"},
        {R"({"name": "N", "type": "runningHeader", "use": "lastOnPage"})", "missing field `style`"},
        {R"({"name": "N", "type": "runningHeader", "style": "S", "use": "last"})",
         "unknown variant `last`, expected `firstOnPage` or `lastOnPage`"},
        {R"({"name": "N", "type": "fileName", "extension": "yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"name": 1, "type": "chapterNumber"})", "invalid type: integer `1`, expected a string"},
        {R"({"name": "N", "type": "chapterNumber", "before": null})", "invalid type: null, expected a string"},
        {R"(["N", "chapterNumber"])", "invalid type: sequence, expected struct TextVariable"},
        {"null", "invalid type: null, expected struct TextVariable"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<TextVariable>(c.json), c.error) << c.json;

    // One bad entry fails the whole list.
    EXPECT_EQ(read_error<std::vector<TextVariable>>(R"([{"name": "A", "type": 2}, {"name": "B", "type": 9}])"),
              "invalid value: integer `9`, expected variant index 0 <= i < 8");
}

// Name and text both carry the index, so an entry that was lost, merged or moved among the 300
// would make the lists unequal.
TEST(TextVariableJson, ListsKeepEveryEntryInOrder) {
    std::vector<TextVariable> many;
    for (int i = 0; i < 300; ++i) many.emplace_back("V" + std::to_string(i), VarKind::Custom{std::to_string(i)});
    auto read = read_json<std::vector<TextVariable>>(compact(many));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, many);
}

}  // namespace
