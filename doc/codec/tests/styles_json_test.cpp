// The style set's JSON form and its errors: the default set, a full set and
// export tags.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/style/tests/helpers.hpp"

namespace velmora_doc::styles {
namespace {

using base::json::testing::compact;
using base::json::testing::expect_round_trip;
using base::json::testing::parse_json;
using base::json::testing::read_error;
using base::json::testing::read_json;

// The names of a written list, in order.
std::vector<std::string> written_names(const base::json::Value& list) {
    // Each element must be an object with a name that is a string, because the result of find is
    // used without a check.
    std::vector<std::string> out;
    for (const auto& style : list.as_array()) out.push_back(style.as_object().find("name")->as_string());
    return out;
}

// The seven keys that a style set must have, with the smallest values.
const std::string kRequiredOnly =
    R"("paragraph":[],"character":[],"object":[],"defaultParagraph":"","defaultCharacter":"",)"
    R"("defaultTextFrame":"","defaultGraphicFrame":"")";

TEST(StyleSet, DefaultSetWritesItsListsAndReadsBackEqual) {
    const Styles defaults = Styles::make_default();
    const std::string text = compact(defaults);
    // The tree serves for looking up keys and names. It sorts its keys, so the order of writing
    // can only be checked on the text itself.
    const base::json::Value written = parse_json(text);
    const auto& object = written.as_object();

    std::vector<std::string> keys;
    for (const auto& [key, value] : object) keys.push_back(key);
    // Nine of the twelve fields appear. Composite fonts, mojikumi tables and export tags are empty
    // in the default set, and empty ones are not written.
    EXPECT_EQ(keys, (std::vector<std::string>{"cell", "character", "defaultCharacter", "defaultGraphicFrame",
                                              "defaultParagraph", "defaultTextFrame", "object", "paragraph", "table"}));
    // The two ends of the text are matched literally and leave out only the contents of the object
    // list, which is checked by name and then by field below. Empty para and chars are written all
    // the same.
    EXPECT_TRUE(text.starts_with(R"({"paragraph":[{"name":"[No Paragraph Style]","para":{},"chars":{}},)"
                                 R"({"name":"[Basic Paragraph]","nextStyle":"[Basic Paragraph]","para":{},)"
                                 R"("chars":{}}],"character":[{"name":"[None]","chars":{}}],"object":[)"))
        << text;
    EXPECT_TRUE(text.ends_with(R"("cell":[{"name":"[None]"}],"table":[{"name":"[Basic Table]"}],)"
                               R"("defaultParagraph":"[Basic Paragraph]","defaultCharacter":"[None]",)"
                               R"("defaultTextFrame":"[Basic Text Frame]",)"
                               R"("defaultGraphicFrame":"[Basic Graphics Frame]"})"))
        << text;
    EXPECT_EQ(written_names(*object.find("object")),
              (std::vector<std::string>{"[None]", "[Basic Graphics Frame]", "[Basic Text Frame]"}));

    // The positions follow the names just checked: 0 is [None], 1 the graphics frame and 2 the
    // text frame.
    const auto& objects = defaults.object;
    EXPECT_EQ(objects[0], ObjectStyle{.name = "[None]"});
    EXPECT_EQ(objects[1].stroke, item::Stroke{});
    // An unset fill is not the same as a fill of none: the graphics frame leaves its fill open,
    // while the text frame sets both fill and stroke to none.
    EXPECT_FALSE(objects[1].fill || objects[1].paragraph_style || objects[1].text_frame);
    EXPECT_EQ(objects[2].fill, item::Fill::none());
    EXPECT_EQ(objects[2].stroke, item::Stroke::none());
    EXPECT_EQ(objects[2].paragraph_style, "[Basic Paragraph]");
    EXPECT_FALSE(objects[2].text_frame);

    // Reads from the parsed tree instead of the text. The result wraps a shared pointer, hence the
    // double dereference below, and a use count of 1 shows that the reader keeps no reference of
    // its own.
    auto back = Styles::read(written);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->use_count(), 1);
    EXPECT_EQ(**back, defaults);
    expect_round_trip(defaults);
}

TEST(StyleSet, FullSetRoundTrips) {
    Styles s = testing::awkward_styles();
    s.composite_fonts.push_back(cjk::CompositeFont{.name = "Mixed", .entries = {{.name = "Kanji", .family = "X"}}});
    s.mojikumi_tables.push_back(cjk::MojikumiTable{.name = "Tight"});
    // The tags are added with p:Head first but must be written sorted by key, so c:Em leads in the
    // text checked below. The empty class of c:Em is written too.
    s.export_tags["p:Head"] = ExportTag{"h1", "title"};
    s.export_tags["c:Em"] = ExportTag{"em", ""};
    s.cell.push_back(CellStyle{.name = "Shaded", .fill = "Grey", .fill_tint = 0.5f});
    s.table.push_back(TableStyle{.name = "Ruled", .based_on = "[Basic Table]", .space_before = 6.0});
    // An empty default name must still be written, because reading a set without that key fails.
    s.default_paragraph.clear();
    expect_round_trip(s);
    const std::string text = compact(s);
    // Composite fonts, once present, come before the paragraph list that opens the default set's
    // text.
    EXPECT_TRUE(text.starts_with(R"({"compositeFonts":[)")) << text;
    EXPECT_NE(text.find(R"("exportTags":{"c:Em":{"tag":"em","class":""},"p:Head":{"tag":"h1","class":"title"}})"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with(R"("defaultParagraph":"","defaultCharacter":"[None]",)"
                               R"("defaultTextFrame":"[Basic Text Frame]",)"
                               R"("defaultGraphicFrame":"[Basic Graphics Frame]"})"));
}

TEST(StyleSet, ReadingNeedsTheListsAndNamesAndChecksTypes) {
    struct Case {
        // Owns its text, since several rows are joined with kRequiredOnly at run time and a view
        // of such a temporary would dangle.
        std::string text;
        std::string error;
    };
    // Among missing keys the first in field order is reported. The row with an empty second
    // paragraph style also lacks the default names, yet the error from inside the list comes
    // first. An optional list may be left out but may not be null. The array form has twelve
    // places, of which the first three may be absent: [] therefore gets past those and fails at
    // the fourth with length 3, while eleven values fail at the last with length 11.
    const std::vector<Case> cases{
        {"{}", "missing field `paragraph`"},
        {"{\"Paragraph\":[]}", "missing field `paragraph`"},
        {R"({"paragraph":[],"character":[],"object":[],"defaultParagraph":""})", "missing field `defaultCharacter`"},
        // A type error of any member wins over a missing key.
        {R"({"defaultGraphicFrame":1})", "invalid type: integer `1`, expected a string"},
        {"{" + kRequiredOnly + R"(,"cell":null})", "invalid type: null, expected a sequence"},
        {"{" + kRequiredOnly + R"(,"exportTags":[]})", "invalid type: sequence, expected a map"},
        {"{" + kRequiredOnly + R"(,"exportTags":{"p:X":5}})", "invalid type: integer `5`, expected struct ExportTag"},
        {"{" + kRequiredOnly + R"(,"exportTags":{"p:X":["a","b","c"]}})",
         "invalid length 3, expected fewer elements in array"},
        {"{" + kRequiredOnly + R"(,"compositeFonts":[{},7]})",
         "invalid type: integer `7`, expected struct CompositeFont"},
        {R"({"paragraph":[{"name":"P"},{}],"character":[],"object":[]})", "missing field `name`"},
        {"[[],[],{},[],[],[],[],[],\"\",\"\",\"\"]", "invalid length 11, expected struct Styles with 12 elements"},
        {"[]", "invalid length 3, expected struct Styles with 12 elements"},
        {"[[],[],{},[],[],[],[],[],\"\",\"\",\"\",\"\",0]", "invalid length 13, expected fewer elements in array"},
        {"\"styles\"", "invalid type: string \"styles\", expected struct Styles"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<Styles>(c.text), c.error) << c.text;

    // The braces are added here because kRequiredOnly holds just the members. The unknown key is
    // skipped, and the result equals Styles{}, whose lists and names are empty, unlike those of
    // make_default().
    auto least = read_json<Styles>("{" + kRequiredOnly + R"(,"unknown":{"x":1}})");
    ASSERT_TRUE(least) << least.error();
    EXPECT_EQ(*least, Styles{});
    // The third place is a map, for the export tags, and the last four are the default names.
    // Finding "g" in the last field shows that no place has shifted.
    auto from_array = read_json<Styles>("[[],[],{},[],[],[],[],[],\"p\",\"c\",\"t\",\"g\"]");
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(from_array->default_graphic_frame, "g");
}

TEST(StyleSet, ExportTagForms) {
    // Both fields of an export tag default to empty, so an empty object or a short array is
    // enough, in contrast to a whole style set.
    EXPECT_EQ(read_json<ExportTag>("{}").value(), ExportTag{});
    EXPECT_EQ(read_json<ExportTag>(R"({"class":"c","x":1})").value(), (ExportTag{"", "c"}));
    EXPECT_EQ(read_json<ExportTag>(R"(["h2"])").value(), (ExportTag{"h2", ""}));
    // A key that may be left out still refuses null.
    EXPECT_EQ(read_error<ExportTag>(R"({"tag":null})"), "invalid type: null, expected a string");
    // Empty fields are written as well, with tag first; the sorted tree in the next check puts
    // class first instead.
    EXPECT_EQ(compact(ExportTag{}), R"({"tag":"","class":""})");
    EXPECT_EQ(base::json::testing::tree(ExportTag{"p", "note"}), R"({"class":"note","tag":"p"})");
}

}  // namespace
}  // namespace velmora_doc::styles
