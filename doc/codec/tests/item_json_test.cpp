/*
 * Checks the JSON form of a page item, from the three keys it requires up to all 34 fields given
 * as an array. The tests start from one minimal text and the full text it must be written as. A
 * table then pairs changes to an item with the key that must appear or stay away. The last two
 * tests cover what the reader accepts and refuses, and that an item inside a group is read with
 * the same result as one standing alone. A new field in the item record affects the default text,
 * the array lengths and the omission table.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/writer.hpp"
#include "base/testing/json_testing.hpp"
#include "doc/item/item.hpp"
#include "doc/item/tests/helpers.hpp"

namespace {

using namespace velmora_doc::item;
namespace json = base::json;
using json::testing::compact;
using json::testing::expect_round_trip;
using json::testing::parse_json;
using json::testing::pretty;
using json::testing::read_error;
using json::testing::read_json;

// Has just the required keys: id, layer and path. The omission test reads it afresh for each
// change, so it must stay valid and leave the optional parts unset.
constexpr std::string_view kBareItem = R"({"id":1,"layer":2,"path":{"subpaths":[]}})";

// The compact text of an item read from only its required keys.
std::string bare_item_text() {
    // The nested records are written by their own writers, so this text fixes the keys and their
    // order in the item itself and does not repeat the inner form of fill, stroke, corners,
    // effects or wrap.
    return R"({"id":1,"layer":2,"shape":"rectangle","path":{"subpaths":[]},"xf":[1.0,0.0,0.0,1.0,0.0,0.0],"fill":)" +
           compact(Fill{}) + R"(,"stroke":)" + compact(Stroke::none()) + R"(,"corners":)" +
           compact(velmora_geom::corners::CornerOptions{}) + R"(,"opacity":1.0,"blend":"Normal","effects":)" +
           compact(Effects{}) + R"(,"wrap":)" + compact(TextWrap{}) +
           R"(,"locked":false,"hidden":false,"nonprinting":false,"objectStyle":"","content":{"type":"unassigned"}})";
}

TEST(ItemJson, RequiredKeysOnlyReadAsDefaultsAndWriteTheSeventeenKeys) {
    auto item = read_json<Item>(kBareItem);
    ASSERT_TRUE(item) << item.error();
    // Just the id and layer are set, so the comparison also shows that an empty "subpaths" list
    // equals the default path.
    Item expected;
    expected.id = 1;
    expected.layer = 2;
    EXPECT_EQ(*item, expected);
    // An item read without a "stroke" key gets no stroke.
    EXPECT_EQ(item->stroke, Stroke::none());
    EXPECT_EQ(item->object_style, "");
    EXPECT_EQ(compact(*item), bare_item_text());
    // The pretty text holds the same keys in the same order.
    EXPECT_EQ(json::to_compact(parse_json(pretty(*item))).value(),
              json::to_compact(parse_json(bare_item_text())).value());
    // The order is tested on the raw text here, so it does not depend on how the parsed tree
    // orders its keys.
    const std::string text = pretty(*item);
    EXPECT_LT(text.find("\"layer\""), text.find("\"shape\""));
    EXPECT_LT(text.find("\"nonprinting\""), text.find("\"objectStyle\""));
    EXPECT_EQ(text.back(), '}');

    // The array form: the fields in order, defaults after its end.
    EXPECT_EQ(compact(read_json<Item>(R"([1, "", 2, "rectangle", {"subpaths": []}])").value()), bare_item_text());
}

TEST(ItemJson, OmissionRules) {
    // Each rule: the key is left out for `omitted` and written for `written`,
    // inside the object that `where` leads to; both read back equal.
    struct Case {
        // Keys to follow from the item down to the object under test. An empty list means the item
        // itself, and {"content", "options"} means the options of a text frame.
        std::vector<std::string_view> where;
        std::string_view key;
        // Null means that the key has no omitted state, so only its presence is tested. Plain
        // function pointers are enough because the lambdas capture nothing.
        void (*omitted)(Item&);
        void (*written)(Item&);
    };
    // Serves in both columns: it is the change that makes "options" appear, and also the state in
    // which "baselineGrid" and "path" are still absent.
    auto text_frame = [](Item& i) { i.content = TextFrame{3, {}}; };
    // Sets a default path, which is enough for "path" to be written but leaves its "end" unset.
    auto frame_path = [](Item& i) {
        TextFrameOptions options;
        options.path = PathType{};
        i.content = TextFrame{3, options};
    };
    // Gives just kind and name, so value, options, multiline and required stay empty or false and
    // must be left out, while "fontSize" is written all the same.
    auto field_of = [](Item& i) { i.form_field = FormField{FieldKind::ListBox, "f"}; };
    // Two kinds of rule meet here. An optional record such as "liquid" is written as soon as it is
    // set, even with default content, while "exportOptions" is left out until one of its fields
    // differs from the default, as its two rows show. Flags differ too: a false "isolate" is left
    // out, a false "locked" is written.
    const Case cases[] = {
        // The item record.
        {{}, "name", [](Item&) {}, [](Item& i) { i.name = "Logo"; }},
        {{}, "overrides", [](Item& i) { i.overrides.reset(); }, [](Item& i) { i.overrides = 12; }},
        {{}, "label", [](Item&) {}, [](Item& i) { i.label = "x"; }},
        {{}, "altText", [](Item&) {}, [](Item& i) { i.alt_text = "x"; }},
        {{}, "liquid", [](Item&) {}, [](Item& i) { i.liquid = ObjectLiquid{}; }},
        {{}, "exportOptions", [](Item&) {}, [](Item& i) { i.export_options.align = "left"; }},
        {{}, "exportOptions", [](Item&) {}, [](Item& i) { i.export_options.page_break_before = true; }},
        {{}, "formField", [](Item&) {}, [](Item& i) { i.form_field = FormField{}; }},
        {{}, "liveCaption", [](Item&) {}, [](Item& i) { i.live_caption = LiveCaption{}; }},
        {{}, "pdfHiddenLayers", [](Item&) {}, [](Item& i) { i.pdf_hidden_layers = {"Notes"}; }},
        {{}, "media", [](Item&) {}, [](Item& i) { i.media = MediaOptions{}; }},
        {{}, "button", [](Item&) {}, [](Item& i) { i.button = GoToFirstPage{}; }},
        {{}, "states", [](Item&) {}, [](Item& i) { i.states = {"State 1"}; }},
        {{}, "activeState", [](Item& i) { i.active_state = 0; }, [](Item& i) { i.active_state = 1; }},
        {{}, "xmlTag", [](Item&) {}, [](Item& i) { i.xml_tag = "figure"; }},
        {{}, "isolate", [](Item& i) { i.isolate = false; }, [](Item& i) { i.isolate = true; }},
        {{}, "knockout", [](Item& i) { i.knockout = false; }, [](Item& i) { i.knockout = true; }},
        {{}, "flex", [](Item&) {}, [](Item& i) { i.flex = velmora_doc::flex::FlexZavedu{}; }},
        // Written also when false or empty.
        {{}, "objectStyle", nullptr, [](Item& i) { i.object_style.clear(); }},
        {{}, "locked", nullptr, [](Item& i) { i.locked = false; }},
        {{}, "hidden", nullptr, [](Item& i) { i.hidden = false; }},
        {{}, "nonprinting", nullptr, [](Item& i) { i.nonprinting = false; }},
        // The fill.
        {{"fill"}, "gradientAngle", [](Item&) {}, [](Item& i) { i.fill.make_mut().gradient_angle = 0.0; }},
        {{"fill"}, "gradientVector", [](Item&) {}, [](Item& i) { i.fill.make_mut().gradient_vector = std::array<double, 4>{}; }},
        // The content and the records beside it.
        {{"content"}, "items", nullptr, [](Item& i) { i.content = Group{}; }},
        {{"content"}, "options", nullptr, text_frame},
        {{"content", "options"},
         "baselineGrid",
         text_frame,
         [](Item& i) {
             TextFrameOptions options;
             options.baseline_grid = std::pair{0.0, 12.0};
             i.content = TextFrame{3, options};
         }},
        {{"content", "options"}, "path", text_frame, frame_path},
        {{"content", "options", "path"},
         "end",
         frame_path,
         [](Item& i) {
             // Gives the path an end, the one value that decides whether the "end" key is written.
             TextFrameOptions options;
             options.path = PathType{.start = 1, .end = 20};
             i.content = TextFrame{3, options};
         }},
        {{"media"},
         "poster",
         [](Item& i) { i.media = MediaOptions{}; },
         [](Item& i) { i.media = MediaOptions{.poster = 4}; }},
        // Interactive records.
        {{"formField"},
         "value",
         field_of,
         [](Item& i) {
             i.form_field = FormField{FieldKind::ListBox, "f", "b"};
         }},
        {{"formField"},
         "options",
         field_of,
         [](Item& i) {
             i.form_field = FormField{FieldKind::ListBox, "f", "", {"a", "b"}};
         }},
        {{"formField"},
         "multiline",
         field_of,
         [](Item& i) {
             // The fields are set by position: kind, name, value, options and then multiline. The
             // row for "required" needs one more element, with multiline false.
             i.form_field = FormField{FieldKind::TextField, "f", "", {}, true};
         }},
        {{"formField"},
         "required",
         field_of,
         [](Item& i) { i.form_field = FormField{FieldKind::TextField, "f", "", {}, false, true}; }},
        {{"formField"}, "fontSize", nullptr, field_of},
        {{"exportOptions"}, "artifact", nullptr, [](Item& i) { i.export_options.rasterize = true; }},
        {{"liquid"}, "pinRight", nullptr, [](Item& i) { i.liquid = ObjectLiquid{}; }},
    };
    for (const Case& c : cases) {
        // Lives outside the lambda because the returned pointer points into it. The next call
        // replaces the tree, so a pointer from the omitted half must not be used after the written
        // half has started.
        json::Value tree;
        auto object_of = [&](const Item& item) -> const json::Object* {
            expect_round_trip(item);
            tree = parse_json(compact(item));
            const json::Value* at = &tree;
            // Goes one object deeper for each key: the row for "end" passes through "content",
            // "options" and "path".
            for (std::string_view key : c.where) at = at->find(key);
            return at == nullptr ? nullptr : at->if_object();
        };
        // Names the failing row, for example "fill.gradientAngle", or ".name" for a key of the
        // item itself.
        const std::string label = std::string(c.where.empty() ? "" : c.where.back()) + "." + std::string(c.key);
        if (c.omitted != nullptr) {
            Item item = read_json<Item>(kBareItem).value();
            c.omitted(item);
            const json::Object* in = object_of(item);
            // The enclosing object must exist before a missing key means anything, and the next
            // line dereferences the pointer.
            ASSERT_NE(in, nullptr) << label;
            EXPECT_FALSE(in->contains(c.key)) << label;
        }
        // Starts from a new item, so nothing set by the omitted half can make the key appear.
        Item item = read_json<Item>(kBareItem).value();
        c.written(item);
        const json::Object* in = object_of(item);
        ASSERT_NE(in, nullptr) << label;
        EXPECT_TRUE(in->contains(c.key)) << label;
    }
}

TEST(ItemJson, ReadingRules) {
    // The later of two equal keys counts; unknown keys are not kept.
    auto item = read_json<Item>(R"({"id":1,"layer":2,"path":[[]],"name":"a","name":"b","extra":{"x":1},)"
                                R"("shape":"graphicLine","overrides":null})");
    ASSERT_TRUE(item) << item.error();
    EXPECT_EQ(item->name, "b");
    EXPECT_EQ(item->shape, Shape::GraphicLine);
    // Null is accepted for this optional field and leaves it unset, so the key is also missing
    // from the written text below.
    EXPECT_FALSE(item->overrides);
    const std::string text = compact(*item);
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_EQ(text.find("overrides"), std::string::npos);

    // No range tests: values stay as read.
    auto odd = read_json<Item>(R"({"id":1,"layer":2,"path":[[]],"opacity":3.5,"states":["A"],"activeState":9})");
    ASSERT_TRUE(odd) << odd.error();
    EXPECT_EQ(odd->opacity, 3.5f);
    // The index 9 is kept although there is one state, just as the opacity 3.5 is kept above. Code
    // that uses these values cannot take them to be in range.
    EXPECT_EQ(odd->active_state, 9u);

    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // For a short array the reported length is the position of the first required field that is
    // missing. The fields begin with id, name, layer, shape and path: [1] can default the name but
    // lacks the layer at index 2, and [1, "", 2] can default the shape but lacks the path at index
    // 4. Null is refused for fields that have a default but are not optional, such as
    // "activeState", "label" and "states".
    const Case cases[] = {
        {R"({"id":1,"path":[[]]})", "missing field `layer`"},
        {R"({"layer":1,"path":[[]]})", "missing field `id`"},
        {R"({"id":1,"layer":1})", "missing field `path`"},
        {R"({"id":1,"layer":1,"path":[[]],"shape":"ellipse"})",
         "unknown variant `ellipse`, expected one of `rectangle`, `oval`, `polygon`, `graphicLine`, `path`, `group`"},
        {R"({"id":1,"layer":1,"path":[[]],"activeState":null})", "invalid type: null, expected u64"},
        {R"({"id":1,"layer":1,"path":[[]],"label":null})", "invalid type: null, expected a string"},
        {R"({"id":1,"layer":1,"path":[[]],"states":null})", "invalid type: null, expected a sequence"},
        {R"({"id":1,"layer":1,"path":[[]],"xf":[1,0,0,1,0]})", "invalid length 5, expected an array of length 6"},
        {R"({"id":1,"layer":1,"path":[[]],"content":{"type":"text"}})", "missing field `story`"},
        {R"({"id":1,"layer":1,"path":[[]],"button":{"kind":"goToPage"}})", "missing field `page`"},
        {"[]", "invalid length 0, expected struct Item with 34 elements"},
        {"[1]", "invalid length 2, expected struct Item with 34 elements"},
        {R"([1, "", 2])", "invalid length 4, expected struct Item with 34 elements"},
        {"\"item\"", "invalid type: string \"item\", expected struct Item"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<Item>(c.text), c.error) << c.text;

    // All 34 fields as an array read; one more is refused.
    const std::string all = "[1, \"\", 2, \"rectangle\", [[]], [1, 0, 0, 1, 0, 0], {}, {\"swatch\": \"[None]\"}, " +
                            compact(velmora_geom::corners::CornerOptions{}) +
                            R"(, 1, "Normal", {}, {}, false, false, false, "", ["unassigned"], null, "", "", null, {},)"
                            R"( null, null, [], null, null, [], 0, "", false, false, null)";
    // The text stops before its closing bracket, so the same 34 elements can be closed here or
    // given a 35th below. Each value equals its default or the minimal item's value, hence the
    // same output.
    EXPECT_EQ(compact(read_json<Item>(all + "]").value()), bare_item_text());
    EXPECT_EQ(read_error<Item>(all + ", 0]"), "invalid length 35, expected fewer elements in array");
}

TEST(ItemJson, AMemberOfAGroupReadsExactlyAsAnItemOfASpread) {
    // Forms that only buffered content would accept are refused in members too.
    const std::string_view members[] = {
        kBareItem,
        R"({"id":3,"layer":2,"path":{"subpaths":[{"anchors":[{"p":[0,0]}]}]},"shape":{"oval":null},"xf":[1,0,0,1,5,5],"opacity":0.5,)"
        R"("content":{"type":"text","story":4,"options":{}},"media":{},"button":["goToUrl","u"]})",
        R"([7, "n", 2, "polygon", [[]]])",
        R"({"id":1,"layer":2,"path":[[]],"shape":{"oval":{}}})",
        R"({"id":1,"layer":2,"path":[[]],"button":{"kind":0}})",
        R"({"id":1,"layer":2,"path":[[]],"fill":{"swatch":null}})",
        R"({"layer":2,"path":[[]]})",
    };
    // The table does not say which members are valid. It asks that both ways of reading agree, on
    // the value or on the error.
    for (std::string_view member : members) {
        const auto alone = read_json<Item>(member);
        const std::string group = R"({"id":9,"layer":2,"shape":"group","path":[[]],"content":{"type":"group",)"
                                  R"("items":[)" +
                                  std::string(member) + "]}}";
        const auto held = read_json<Item>(group);
        // Must hold before the results are compared: after it, both sides have a value or both
        // have an error.
        ASSERT_EQ(alone.has_value(), held.has_value()) << member;
        if (!alone) {
            // The message is the same in both cases, so the group adds nothing about where in its
            // list the member stood.
            EXPECT_EQ(alone.error(), held.error()) << member;
            continue;
        }
        ASSERT_EQ(held->group()->items.size(), 1u);
        // The group holds its members through pointers, so the items themselves are compared, not
        // their addresses.
        EXPECT_EQ(*held->group()->items[0], *alone) << member;
        // Writes and reads the whole group, so the member is also tested on its way out through
        // the group's writer.
        expect_round_trip(*held);
    }
}

}  // namespace
