// JSON forms of the records stories hold and of the note settings:
// cross-reference formats and marks, footnote and endnote options, editorial
// notes, index marks and settings, anchored-object positions.
#include <gtest/gtest.h>

#include "base/testing/json_testing.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/endnotes.hpp"
#include "doc/story/index.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/xref.hpp"

namespace velmora_doc {
namespace {

using base::json::testing::compact;
using base::json::testing::expect_round_trip;
using base::json::testing::pretty;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;
using base::json::testing::tree;

TEST(XrefJson, DefaultFormats) {
    const auto formats = xref::default_formats();
    // The size is asserted first because the lines below index up to 10. They also fix the order
    // of the list, not just its content.
    ASSERT_EQ(formats.size(), 11u);
    EXPECT_EQ(formats[0].name, "Full Paragraph & Page Number");
    EXPECT_EQ(formats[0].definition, "\"<fullPara />\" on page <pageNum />");
    EXPECT_EQ(formats[8].definition, "page <pageNum />");
    EXPECT_EQ(formats[10].name, "Partial Paragraph");
    EXPECT_EQ(formats[10].definition, "\"<partialPara delim=\":\" includeDelim=\"false\" />\"");
    EXPECT_EQ(compact(formats[5]), R"({"name":"Paragraph Number","definition":"<paraNum />"})");
}

TEST(XrefJson, Reading) {
    EXPECT_EQ(read_error<xref::CrossRef>(R"({"target": 5})"), "missing field `format`");
    EXPECT_EQ(read_error<xref::CrossRef>(R"({"format": "x"})"), "missing field `target`");
    // reread reads the JSON and returns it in compact written form, so an array given by position
    // comes back as an object with named keys.
    EXPECT_EQ(reread<xref::CrossRef>(R"([5, "Page Number"])"), R"({"target":5,"format":"Page Number"})");
    EXPECT_EQ(read_error<xref::CrossRef>("[5]"), "invalid length 1, expected struct CrossRef with 2 elements");
    EXPECT_EQ(read_error<xref::TextAnchor>(R"([1, "a", 2])"), "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(read_error<xref::XrefFormat>("null"), "invalid type: null, expected struct XrefFormat");
    // Input order does not carry over: "id" is written before "name" whichever came first, and the
    // unknown key is dropped.
    EXPECT_EQ(reread<xref::TextAnchor>(R"({"name": "n", "id": 3, "other": 1})"), R"({"id":3,"name":"n"})");
}

TEST(FootnoteOptionsJson, DefaultsAndLabels) {
    const notes::FootnoteOptions defaults;
    // Unlike a story, the options write every field even at its default, including the nested
    // rule. A change to a default therefore alters saved text and has to be made here too.
    EXPECT_EQ(compact(defaults),
              R"({"style":"arabic","startAt":1,"restart":"never","prefix":"","suffix":"","affixIn":"none",)"
              R"("refPosition":"superscript","refCharStyle":"[None]","paraStyle":"[Basic Paragraph]",)"
              R"("separator":"\t","spaceBefore":0.0,"spaceBetween":0.0,"firstBaseline":"leading",)"
              R"("firstBaselineMin":0.0,"spanColumns":false,"rule":{"on":true,"weight":1.0,"color":"[Black]",)"
              R"("tint":1.0,"width":72.0,"offset":0.0,"leftIndent":0.0}})");
    expect_round_trip(defaults);
    // The second argument chooses the place of the label: false for the reference in the text,
    // true for the number at the note itself. With empty affixes both give the same label.
    EXPECT_EQ(defaults.label(1, false), "1");
    EXPECT_EQ(defaults.label(1, true), "1");

    notes::FootnoteOptions o;
    o.prefix = "(";
    o.suffix = ")";
    struct Case {
        notes::AffixIn in;
        std::string reference, text;
    };
    // For note 2 with "(" and ")", the setting decides which of the two labels gets the brackets.
    // With None neither does, although prefix and suffix are still set.
    for (const Case& c : {Case{notes::AffixIn::Reference, "(2)", "2"}, Case{notes::AffixIn::Text, "2", "(2)"},
                          Case{notes::AffixIn::Both, "(2)", "(2)"}, Case{notes::AffixIn::None, "2", "2"}}) {
        o.affix_in = c.in;
        EXPECT_EQ(o.label(2, false), c.reference);
        EXPECT_EQ(o.label(2, true), c.text);
    }
    notes::FootnoteOptions symbols;
    symbols.style = attrs::NumberStyle::Symbols;
    // Symbol labels can be longer than one character: number 7 gives two asterisks. The affixes
    // are empty here, so the result is the bare number form.
    EXPECT_EQ(symbols.label(7, false), "**");
}

TEST(FootnoteOptionsJson, Reading) {
    auto only_start = read_json<notes::FootnoteOptions>(R"({"startAt": 5, "numbering": 1})");
    ASSERT_TRUE(only_start);
    // The expected record starts from the defaults and changes one field, so this comparison
    // proves that all other fields keep their defaults when only "startAt" is given.
    notes::FootnoteOptions expected;
    expected.start_at = 5;
    EXPECT_EQ(*only_start, expected);
    EXPECT_EQ(compact(*only_start).find("numbering"), std::string::npos);
    // A partial "rule" object is filled in the same way: turning it off leaves the width at 72 and
    // the color at "[Black]".
    auto rule_off = read_json<notes::FootnoteOptions>(R"({"rule": {"on": false}})");
    ASSERT_TRUE(rule_off);
    EXPECT_FALSE(rule_off->rule.on);
    EXPECT_EQ(rule_off->rule.width, 72.0);
    EXPECT_EQ(rule_off->rule.color, "[Black]");
    struct Case {
        std::string json, result;
    };
    // An enum may be a string or an object with a single key whose value is null. Integer fields
    // refuse 2.0, while a decimal field such as "spaceBefore" accepts 6. The value 4294967296 is
    // 2^32, one too many for u32. Since every field has a default, an empty or short array reads
    // as well; the long array has 17 elements for 16 fields and fails on the last.
    const Case cases[] = {
        {R"({"restart": "Page"})",
         "unknown variant `Page`, expected one of `never`, `page`, `spread`, `section`"},
        {R"({"restart": {"page": null}})", "(read)"},
        {R"({"restart": {"page": 1}})", "invalid type: integer `1`, expected unit"},
        {R"({"restart": {}})", "invalid value: map, expected map with a single key"},
        {R"({"restart": 1})", "invalid type: integer `1`, expected string or map"},
        {R"({"startAt": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"startAt": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"startAt": 2.0})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"spaceBefore": 6})", "(read)"},
        {R"({"prefix": null})", "invalid type: null, expected a string"},
        {"[]", "(read)"},
        {R"(["lowerRoman", 3])", "(read)"},
        {"[" + std::string(16 * 4, ' ') + "\"arabic\",1,\"never\",\"\",\"\",\"none\",\"normal\",\"\",\"\",\"\",0,0,"
                                          "\"leading\",0,false,{},1]",
         "invalid length 17, expected fewer elements in array"},
        {"true", "invalid type: boolean `true`, expected struct FootnoteOptions"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<notes::FootnoteOptions>(c.json), c.result) << c.json;
    // The table above shows only that this array is accepted. Reading it again checks that the
    // values landed in the right fields, by position.
    auto roman = read_json<notes::FootnoteOptions>(R"(["lowerRoman", 3])");
    ASSERT_TRUE(roman);
    EXPECT_EQ(roman->style, attrs::NumberStyle::LowerRoman);
    EXPECT_EQ(roman->start_at, 3u);
    // A 32-bit tint: short in text, widened in a value tree.
    notes::NoteRule rule;
    // 0.3 has no exact binary form. Text output uses the shortest digits that identify the 32-bit
    // value, while a value tree holds a 64-bit number, where the same float shows as
    // 0.30000001192092896.
    rule.tint = 0.3f;
    // The comma in the searched text matters: without it, a longer number such as 0.30000001 would
    // match too.
    EXPECT_NE(compact(rule).find("\"tint\":0.3,"), std::string::npos);
    EXPECT_NE(tree(rule).find("0.30000001192092896"), std::string::npos);
    // Narrowing the wide value back to 32 bits gives exactly the starting float, so the longer
    // digits in the tree lose nothing.
    EXPECT_EQ(read_json<notes::NoteRule>(tree(rule))->tint, 0.3f);
}

TEST(EndnoteJson, OptionsAndEditorialNotes) {
    const endnotes::EndnoteOptions defaults;
    EXPECT_EQ(compact(defaults), R"({"style":"arabic","startAt":1,"prefix":"","suffix":"","heading":"Endnotes",)"
                                 R"("headingStyle":"[Basic Paragraph]","paraStyle":"[Basic Paragraph]","separator":"\t"})");
    auto five = read_json<endnotes::EndnoteOptions>(R"({"startAt": 5})");
    ASSERT_TRUE(five);
    EXPECT_EQ(five->start_at, 5u);
    EXPECT_EQ(five->heading, "Endnotes");
    // 4294967295 is the largest u32 and is accepted as a start number, so code that counts on from
    // it has to consider overflow.
    EXPECT_EQ(read_error<endnotes::EndnoteOptions>(R"({"startAt": 4294967295})"), "(read)");
    EXPECT_EQ(read_error<endnotes::EndnoteOptions>(R"({"startAt": 1.5})"),
              "invalid type: floating point `1.5`, expected u32");
    // There are eight fields, and the ninth element is the one refused.
    EXPECT_EQ(read_error<endnotes::EndnoteOptions>(R"(["arabic",1,"","","h","hs","ps","s",9])"),
              "invalid length 9, expected fewer elements in array");

    // The author is required but may be empty, as the next case shows. A missing key and an empty
    // string are not the same to the reader.
    EXPECT_EQ(read_error<endnotes::EditorialNote>(R"({"id": 1, "text": "t"})"), "missing field `author`");
    EXPECT_EQ(reread<endnotes::EditorialNote>(R"({"id": 1, "author": "", "text": "t", "x": 2})"),
              R"({"id":1,"author":"","text":"t"})");
    EXPECT_EQ(read_error<endnotes::EditorialNote>(R"([1, "a"])"),
              "invalid length 2, expected struct EditorialNote with 3 elements");
}

TEST(IndexJson, MarksAndSettings) {
    // A missing range becomes "currentPage" and is written out, whereas an empty sort list is left
    // out on writing.
    EXPECT_EQ(reread<index::IndexRef>(R"({"topics": ["A"]})"), R"({"topics":["A"],"range":{"type":"currentPage"}})");
    EXPECT_EQ(read_error<index::IndexRef>(R"({"sort": []})"), "missing field `topics`");
    // In the tagged range the value may come before its type, so the reader cannot depend on
    // seeing the type first.
    EXPECT_EQ(reread<index::IndexRef>(R"([["A", "b"], ["x"], {"value": 2, "type": "nextParagraphs"}])"),
              R"({"topics":["A","b"],"sort":["x"],"range":{"type":"nextParagraphs","value":2}})");
    EXPECT_EQ(read_error<index::IndexRef>(R"([["A"], [], {"type": "see", "value": "B"}, 1])"),
              "invalid length 4, expected fewer elements in array");
    struct Case {
        std::string json, result;
    };
    // A range is a type with an optional value, given as an object or as a pair. Types without a
    // value accept null and drop it on writing; "see" and "nextParagraphs" require one. A bare
    // string is refused even when it names a type, unlike the "restart" setting of footnotes.
    // Results that start with "error: " come from reread when reading fails.
    const Case ranges[] = {
        {R"({"type": "toEndOfStory", "value": null})", R"({"type":"toEndOfStory"})"},
        {R"(["seeAlso", "Fruit"])", R"({"type":"seeAlso","value":"Fruit"})"},
        {R"({"type": "see"})", "error: missing field `value`"},
        {R"({"type": "nextParagraphs"})", "error: missing field `value`"},
        {R"({"type": "see", "value": 3})", "error: invalid type: integer `3`, expected a string"},
        {R"({"type": "sometimes"})",
         "error: unknown variant `sometimes`, expected one of `currentPage`, `toEndOfStory`, `nextParagraphs`, "
         "`suppressPageRange`, `see`, `seeAlso`"},
        {R"({"type": 1})", "error: invalid type: integer `1`, expected variant identifier"},
        {R"("see")", "error: invalid type: string \"see\", expected adjacently tagged enum IndexRange"},
    };
    for (const Case& c : ranges) EXPECT_EQ(reread<index::IndexRange>(c.json), c.result) << c.json;

    const index::IndexSpec defaults;
    EXPECT_EQ(compact(defaults),
              R"({"story":0,"title":"Index","sectionHeadings":true,"runIn":false,"followingTopic":"  ",)"
              R"("betweenPages":", ","pageRange":"–","betweenEntries":"; ","beforeCrossRef":". "})");
    expect_round_trip(defaults);
    EXPECT_EQ(read_error<index::IndexSpec>("[0,\"\",true,false,\"\",\"\",\"\",\"\",\"\",1]"),
              "invalid length 10, expected fewer elements in array");
}

TEST(AnchoredJson, Positions) {
    struct Case {
        std::string json, result;
    };
    // The kind selects which fields apply, wherever it stands in the object. A field of another
    // kind is ignored: "aboveLine" drops the given "y_offset". Point numbers are checked only
    // against the u8 range when read, so 9 passes and 300 fails. In the array form the kind comes
    // first and missing trailing values take defaults; "inline" has one offset, so three elements
    // are too many.
    const Case cases[] = {
        {R"({"kind": "custom"})",
         R"({"kind":"custom","x_relative":"anchor","y_relative":"anchor","x_offset":0.0,"y_offset":0.0,)"
         R"("object_point":0,"ref_point":0,"keep_within_column":false})"},
        {R"({"y_offset": 2, "kind": "inline"})", R"({"kind":"inline","y_offset":2.0})"},
        {R"({"kind": "aboveLine", "y_offset": 5})",
         R"({"kind":"aboveLine","align":"left","space_before":0.0,"space_after":0.0})"},
        {R"(["custom", "pageEdge", "columnEdge", 10, 20])",
         R"({"kind":"custom","x_relative":"pageEdge","y_relative":"columnEdge","x_offset":10.0,"y_offset":20.0,)"
         R"("object_point":0,"ref_point":0,"keep_within_column":false})"},
        {R"({"kind": "custom", "object_point": 9})",
         R"({"kind":"custom","x_relative":"anchor","y_relative":"anchor","x_offset":0.0,"y_offset":0.0,)"
         R"("object_point":9,"ref_point":0,"keep_within_column":false})"},
        {R"({"y_offset": 3})", "error: missing field `kind`"},
        {R"({"kind": "Inline"})", "error: unknown variant `Inline`, expected one of `inline`, `aboveLine`, `custom`"},
        {R"({"kind": "above_line"})",
         "error: unknown variant `above_line`, expected one of `inline`, `aboveLine`, `custom`"},
        {R"({"kind": "custom", "object_point": 300})", "error: invalid value: integer `300`, expected u8"},
        {R"({"kind": "custom", "ref_point": -1})", "error: invalid value: integer `-1`, expected u8"},
        {R"(["inline", 1, 2])", "error: invalid length 3, expected fewer elements in array"},
        {"7", "error: invalid type: integer `7`, expected internally tagged enum AnchorPosition"},
    };
    for (const Case& c : cases) EXPECT_EQ(reread<anchored::AnchorPosition>(c.json), c.result) << c.json;
    // The item is required, while the position may be missing, as the default object test shows.
    EXPECT_EQ(read_error<anchored::AnchoredObject>(R"({"position": {"kind": "inline"}})"), "missing field `item`");
    EXPECT_EQ(read_error<anchored::AnchoredObject>("[]"),
              "invalid length 0, expected struct AnchoredObject with 2 elements");
    // The first element is a complete item with an empty path, so the error comes from the extra
    // third element and not from the item.
    EXPECT_EQ(read_error<anchored::AnchoredObject>("[{\"id\": 0, \"layer\": 0, \"path\": [[]]}, {\"kind\": \"inline\"}, 1]"),
              "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(read_error<anchored::AnchoredObject>("1"), "invalid type: integer `1`, expected struct AnchoredObject");
}

TEST(AnchoredJson, DefaultObject) {
    const anchored::AnchoredObject object = anchored::AnchoredObject::make_default();
    EXPECT_EQ(object.item.id, 0u);
    EXPECT_EQ(object.item.shape, item::Shape::Rectangle);
    ASSERT_EQ(object.item.path.subpaths.size(), 1u);
    EXPECT_EQ(object.item.path.subpaths[0].anchors.size(), 4u);
    // All four corners lie at the origin, which makes the default item a rectangle of zero size.
    // Code that divides by its width or height must allow for that.
    for (const auto& anchor : object.item.path.subpaths[0].anchors) EXPECT_EQ(anchor.p, (velmora_geom::Point{0, 0}));
    const std::string text = compact(object);
    // Only the start and end of the text are compared, so the written path in between can change
    // without breaking these two checks.
    EXPECT_TRUE(text.starts_with(R"({"item":{"id":0,"layer":0,"shape":"rectangle","path":)")) << text;
    EXPECT_TRUE(text.ends_with(R"("position":{"kind":"inline","y_offset":0.0}})")) << text;
    auto only_item = read_json<anchored::AnchoredObject>(R"({"item": {"id": 0, "layer": 0, "path": [[]]}})");
    ASSERT_TRUE(only_item) << only_item.error();
    // With no position given, the object is placed inline with the default offset.
    EXPECT_EQ(only_item->position, anchored::AnchorPosition(anchored::Inline{}));
    expect_round_trip(object);
}

}  // namespace
}  // namespace velmora_doc
