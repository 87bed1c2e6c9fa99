// JSON forms of paragraph, character and object styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/style/tests/helpers.hpp"

namespace velmora_doc::styles {
namespace {

using base::json::testing::compact;
using base::json::testing::expect_round_trip;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;

TEST(NamedStyles, WrittenKeysFollowWhatIsSet) {
    // "para" and "chars" are written even when they hold nothing, while an empty parent, next
    // style or shortcut is left out.
    EXPECT_EQ(compact(ParagraphStyle{.name = "Body"}), R"({"name":"Body","para":{},"chars":{}})");
    // The helper takes the name, the parent, the paragraph attributes and the character
    // attributes. Next style and shortcut are set afterwards so that all six keys appear in the
    // text.
    ParagraphStyle full = testing::para_style("Head", "Body", testing::indented(6), testing::sized(14));
    full.next_style = "Body";
    full.shortcut = "Ctrl+1";
    EXPECT_EQ(compact(full), R"({"name":"Head","basedOn":"Body","nextStyle":"Body","para":{"leftIndent":6.0},)"
                             R"("chars":{"size":14.0},"shortcut":"Ctrl+1"})");
    expect_round_trip(full);

    // A null parent reads as no parent and is not written again.
    EXPECT_EQ(reread<CharacterStyle>(R"({"name":"[None]","basedOn":null})"), R"({"name":"[None]","chars":{}})");
    CharacterStyle emphasis = testing::char_style("Em", "Base", testing::filled("Red"));
    emphasis.shortcut = "F2";
    expect_round_trip(emphasis);

    // An object style has no required key, unlike the other two kinds, and its name is written
    // even when empty.
    EXPECT_EQ(reread<ObjectStyle>("{}"), R"({"name":""})");
    EXPECT_EQ(reread<ObjectStyle>("[]"), R"({"name":""})");
    // The parent named here is not defined anywhere in the test: a style is read and written by
    // itself, without looking its parent up. The default text frame options still count as set and
    // must be written.
    const ObjectStyle frame{.name = "Frame",
                            .based_on = "Missing",
                            .fill = item::Fill::from_swatch("Paper"),
                            .stroke = item::Stroke::none(),
                            .paragraph_style = "Body",
                            .text_frame = item::TextFrameOptions{}};
    expect_round_trip(frame);
    const std::string text = compact(frame);
    // Compares just the beginning, up to the swatch, so the fill's further keys are not fixed by
    // this test.
    EXPECT_TRUE(text.starts_with(R"({"name":"Frame","basedOn":"Missing","fill":{"swatch":"Paper",)")) << text;
    EXPECT_NE(text.find(R"("paragraphStyle":"Body","textFrame":{)"), std::string::npos) << text;
}

TEST(NamedStyles, ReadingDefaultsNullsAndArrays) {
    auto head = read_json<ParagraphStyle>(R"({"name":"H","nextStyle":null,"extra":[1,2],"para":{"leftIndent":2}})");
    ASSERT_TRUE(head) << head.error();
    // The null next style reads as empty and the unknown key is dropped, so the result equals a
    // style built without either.
    EXPECT_EQ(*head, testing::para_style("H", "", testing::indented(2)));

    // The name is the one required element, so an array may stop right after it.
    auto from_array = read_json<ParagraphStyle>(R"(["[Basic Paragraph]"])");
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(*from_array, ParagraphStyle{.name = "[Basic Paragraph]"});
    // The elements are name, parent, next style, paragraph attributes, character attributes and
    // shortcut, so "R" must land in the next style and not in the parent.
    auto six = read_json<ParagraphStyle>(R"(["P","Q","R",{},{"size":9},"k"])");
    ASSERT_TRUE(six) << six.error();
    EXPECT_EQ(six->next_style, "R");
    EXPECT_EQ(six->chars, testing::sized(9));
    EXPECT_EQ(six->shortcut, "k");
    // The fourth element is the stroke. Giving just the swatch "[Black]" yields the default
    // stroke, so the remaining stroke values come from the defaults.
    auto object = read_json<ObjectStyle>(R"(["O",null,null,{"swatch":"[Black]"}])");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->stroke, item::Stroke{});

    struct Case {
        std::string text;
        std::string error;
    };
    // Null is accepted for the parent and the next style but refused for the name, the shortcut
    // and both attribute records. The array limit is exact: six elements are read, and a seventh
    // is an error even when the first six are valid.
    const std::vector<Case> paragraph_cases{
        {R"({"basedOn":"X"})", "missing field `name`"},
        {"[]", "invalid length 0, expected struct ParagraphStyle with 6 elements"},
        {R"(["P",null,null,{},{},"",1])", "invalid length 7, expected fewer elements in array"},
        {"7", "invalid type: integer `7`, expected struct ParagraphStyle"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string"},
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"({"name":"P","chars":null})", "invalid type: null, expected struct CharAttrs"},
        {R"({"name":"P","para":null})", "invalid type: null, expected struct ParaAttrs"},
        {R"({"name":"P","shortcut":null})", "invalid type: null, expected a string"},
        {R"({"name":"P","chars":{"size":"big"}})", "invalid type: string \"big\", expected f64"},
    };
    for (const Case& c : paragraph_cases) EXPECT_EQ(read_error<ParagraphStyle>(c.text), c.error) << c.text;

    // A character style has four elements: name, parent, character attributes and shortcut. The
    // fifth one here is therefore one too many.
    const std::vector<Case> other_cases{
        {"[]", "invalid length 0, expected struct CharacterStyle with 4 elements"},
        {R"(["C",null,{},"",0])", "invalid length 5, expected fewer elements in array"},
        {"true", "invalid type: boolean `true`, expected struct CharacterStyle"},
        {R"({"chars":{}})", "missing field `name`"},
    };
    for (const Case& c : other_cases) EXPECT_EQ(read_error<CharacterStyle>(c.text), c.error) << c.text;
    // Although no key is required, null does not stand for an empty object style.
    EXPECT_EQ(read_error<ObjectStyle>("null"), "invalid type: null, expected struct ObjectStyle");
    // Null is accepted for the five elements after the name, so the one thing wrong is the seventh
    // element.
    EXPECT_EQ(read_error<ObjectStyle>(R"(["",null,null,null,null,null,0])"),
              "invalid length 7, expected fewer elements in array");
    // The message comes from the nested record and does not name the key it was found under.
    EXPECT_EQ(read_error<ObjectStyle>(R"({"textFrame":3})"),
              "invalid type: integer `3`, expected struct TextFrameOptions");
}

TEST(NamedStyles, ListsKeepDuplicatesAndDanglingParentsInOrder) {
    // Two styles share a name and the second names a parent that is not in the list. Both must
    // survive in their order, so reading a list neither merges by name nor checks parents.
    const std::vector<ParagraphStyle> list{testing::para_style("Same", "", testing::indented(1)),
                                           testing::para_style("Same", "Gone", testing::indented(2))};
    auto back = read_json<std::vector<ParagraphStyle>>(compact(list));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, list);
    // One faulty element refuses the whole list, and the message does not say which element it
    // was.
    EXPECT_EQ(read_error<std::vector<CharacterStyle>>(R"([{"name":"ok"},{"name":1}])"),
              "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace velmora_doc::styles
