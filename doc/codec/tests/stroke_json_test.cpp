/*
 * Checks the JSON form of strokes, stroke types and stroke style definitions in both directions,
 * down to the exact text and the exact error messages. Values are written with compact, whose key
 * order is compared literally, and read with read_json, whose result holds either a value or an
 * error. Where a test has many inputs, a local Case pairs each one with its expected value, text
 * or error, and one loop runs the rows. The buffered flag in two of these tables selects a second
 * way of reading, which accepts some forms that direct reading refuses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "base/testing/json_testing.hpp"
#include "doc/item/stroke.hpp"
#include "doc/item/stroke_type.hpp"

namespace {

using namespace velmora_doc::item;
namespace json = base::json;
using json::testing::compact;
using json::testing::read_json;

// The closing brace is left out so that a test can append either a brace or a tail of optional
// keys and then compare the whole text. The keys stand in the order the writer must keep, and
// whole floating-point numbers carry a decimal point, as in 1.0.
constexpr std::string_view kDefaultText =
    R"({"swatch":"[Black]","tint":1.0,"weight":1.0,"type":{"kind":"solid"},"align":"center","cap":"butt",)"
    R"("join":"miter","miterLimit":4.0,"start":"none","end":"none","gapSwatch":"[None]","gapTint":1.0,)"
    R"("overprint":false)";

// --- Stroke -------------------------------------------------------------------

TEST(StrokeJson, EmptyObjectIsTheDefaultAndWritesTheThirteenKeys) {
    // An empty object is enough because no key of a stroke is required when reading; whatever is
    // absent takes its default.
    auto stroke = read_json<Stroke>("{}");
    ASSERT_TRUE(stroke) << stroke.error();
    EXPECT_EQ(*stroke, Stroke{});
    EXPECT_EQ(stroke->swatch, "[Black]");
    EXPECT_EQ(compact(*stroke), std::string(kDefaultText) + "}");
    EXPECT_EQ(Stroke::none().swatch, "[None]");
    // Naming the swatch alone gives the same stroke as none(), so none() differs from the default
    // in that one field.
    EXPECT_EQ(read_json<Stroke>(R"({"swatch":"[None]"})"), Stroke::none());

    // The value tree holds the same keys, sorted, with the enumerations as names.
    auto tree = json::to_value(Stroke{});
    ASSERT_TRUE(tree);
    // Thirteen counts the keys that are always written. The three optional ones stay out of the
    // tree while unset, just as they stay out of the text.
    EXPECT_EQ(tree->as_object().size(), 13u);
    EXPECT_EQ(*tree->find("end"), json::Value("none"));
    EXPECT_EQ(tree->as_object().begin()->first, "align");
}

TEST(StrokeJson, OptionalKeysAreWrittenInOrderOnlyWhenSetAndReadBack) {
    struct Case {
        // A plain function pointer is enough here, since the lambdas in the table capture nothing.
        void (*set)(Stroke&);
        // The part after kDefaultText, with its leading comma and the closing brace.
        std::string_view tail;
    };
    // Neighbouring optional keys are set together to fix their order: gapOverprint, then
    // gradientAngle, then gradientVector. Whole numbers in the vector also gain a decimal point,
    // so {0, 1.5, 100, -2} is written as [0.0,1.5,100.0,-2.0].
    const Case cases[] = {
        {[](Stroke& s) { s.gap_overprint = true; }, R"(,"gapOverprint":true})"},
        {[](Stroke& s) { s.gradient_angle = 90.0; }, R"(,"gradientAngle":90.0})"},
        {[](Stroke& s) {
             s.gap_overprint = true;
             s.gradient_angle = 90.0;
         },
         R"(,"gapOverprint":true,"gradientAngle":90.0})"},
        {[](Stroke& s) {
             s.gradient_angle = -45.5;
             s.gradient_vector = std::array<double, 4>{0, 1.5, 100, -2};
         },
         R"(,"gradientAngle":-45.5,"gradientVector":[0.0,1.5,100.0,-2.0]})"},
    };
    for (const Case& c : cases) {
        // Each row starts from a new default stroke, so a key set by one row can't show up in the
        // text of the next.
        Stroke stroke;
        c.set(stroke);
        const std::string text = compact(stroke);
        EXPECT_EQ(text, std::string(kDefaultText) + std::string(c.tail));
        EXPECT_EQ(read_json<Stroke>(text), stroke) << text;
    }

    // Every field changed, including 32-bit tints that must come back identical.
    Stroke full;
    full.swatch = "Ocean";
    // 0.3 has no exact 32-bit form, and widened to 64 bits it would print as roughly 0.3000000119.
    // The text must hold the short form 0.3, and reading that back must give the same float again.
    full.tint = 0.3f;
    full.weight = 2.25;
    full.type = StrokeType::stripes({{0.0, 0.25}, {0.5, 0.5}});
    full.align = StrokeAlign::Outside;
    full.cap = Cap::Projecting;
    full.join = Join::Bevel;
    full.miter_limit = 0.5;
    full.start = Arrowhead::CircleSolid;
    full.end = Arrowhead::Bar;
    full.gap_swatch = "[Paper]";
    full.gap_tint = 0.1f;
    full.overprint = true;
    full.gap_overprint = true;
    full.gradient_vector = std::array<double, 4>{1, 2, 3, 4};
    const std::string text = compact(full);
    // The comma belongs to the search text, so a longer number that merely begins with 0.3 doesn't
    // match.
    EXPECT_NE(text.find(R"("tint":0.3,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("gapTint":0.1,)"), std::string::npos) << text;
    EXPECT_EQ(read_json<Stroke>(text), full);
    // The pretty form is checked only by reading it back, so its layout is not fixed by this test.
    auto pretty = json::write_pretty(full);
    ASSERT_TRUE(pretty);
    EXPECT_EQ(read_json<Stroke>(*pretty), full);
}

TEST(StrokeJson, ReadingAcceptsTheDocumentedForms) {
    // Builds an expected value from a default stroke. A row then names just the fields its text
    // changes, and the comparison also proves that the others kept their defaults.
    auto with = [](void (*set)(Stroke&)) {
        Stroke s;
        set(s);
        return s;
    };
    struct Case {
        std::string_view text;
        Stroke expected;
        // Handed to read_json as its second argument; rows that leave it false are read directly.
        bool buffered = false;
    };
    // An array fills the fields in written order and may stop early, so ["[Paper]", 0.5] sets
    // swatch and tint alone. Of duplicate keys the last wins, here 0.7 over 0.2. Keys are
    // case-sensitive, so Weight is skipped like any unknown key. Null leaves an optional key
    // unset. An enumeration is given as a name or as a map from that name to null. Numbers are
    // taken as they are: a tint of 2 and a weight of -3 are kept.
    const Case cases[] = {
        {R"(["[Paper]", 0.5])", with([](Stroke& s) {
             s.swatch = "[Paper]";
             s.tint = 0.5f;
         })},
        {"[]", Stroke{}},
        {R"({"tint": 0.2, "tint": 0.7})", with([](Stroke& s) { s.tint = 0.7f; })},
        {R"({"Weight": 5, "extra": [1, {"a": null}], "weight": 2})", with([](Stroke& s) { s.weight = 2; })},
        {R"({"gradientAngle": null, "gradientVector": null})", Stroke{}},
        {R"({"cap": {"round": null}, "join": "bevel", "align": {"inside": null}})", with([](Stroke& s) {
             s.cap = Cap::Round;
             s.join = Join::Bevel;
             s.align = StrokeAlign::Inside;
         })},
        {R"({"start": "simpleWide", "end": {"bar": null}})", with([](Stroke& s) {
             s.start = Arrowhead::SimpleWide;
             s.end = Arrowhead::Bar;
         })},
        {R"({"tint": 2, "weight": -3, "miterLimit": 0})", with([](Stroke& s) {
             s.tint = 2;
             s.weight = -3;
             s.miter_limit = 0;
         })},
        {R"({"cap": {"round": {}}})", with([](Stroke& s) { s.cap = Cap::Round; }), true},
        {R"({"type": {"kind": 1, "pattern": [2]}})", with([](Stroke& s) { s.type = StrokeType::dashed({2}); }),
         true},
    };
    // The last two rows depend on buffered reading. It takes an empty map where a plain name has
    // null, which ReadingErrors shows failing when read directly, and it takes a kind by number,
    // where 1 means dashed because counting starts at solid with 0.
    for (const Case& c : cases) {
        auto stroke = read_json<Stroke>(c.text, c.buffered);
        ASSERT_TRUE(stroke) << c.text << ": " << stroke.error();
        EXPECT_EQ(*stroke, c.expected) << c.text;
    }
}

TEST(StrokeJson, ReadingErrors) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // An array of the wrong size gets a different message in each direction: three numbers for the
    // gradient vector name the length needed, while five say that fewer were expected. The last
    // row has 17 values for the 16 fields of a stroke, thirteen always written and three optional,
    // so the final 0 is the one too many. The lists of accepted names are part of the expected
    // text, so adding or reordering a name changes these rows.
    const Case cases[] = {
        {R"({"cap": "square"})", "unknown variant `square`, expected one of `butt`, `round`, `projecting`"},
        {R"({"start": "arrow"})",
         "unknown variant `arrow`, expected one of `none`, `simpleWide`, `simple`, `triangle`, `triangleWide`, "
         "`barbed`, `curved`, `circle`, `circleSolid`, `square`, `squareSolid`, `bar`"},
        {R"({"align": "Center"})", "unknown variant `Center`, expected one of `center`, `inside`, `outside`"},
        {R"({"join": 1})", "invalid type: integer `1`, expected string or map"},
        {R"({"end": null})", "invalid type: null, expected string or map"},
        {R"({"cap": {}})", "invalid value: map, expected map with a single key"},
        {R"({"cap": {"round": null, "butt": null}})", "invalid value: map, expected map with a single key"},
        {R"({"cap": {"round": {}}})", "invalid type: map, expected unit"},
        {R"({"gradientVector": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"gradientVector": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"gradientAngle": "90"})", "invalid type: string \"90\", expected f64"},
        {R"({"swatch": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"tint": "x"})", "invalid type: string \"x\", expected f32"},
        {R"({"overprint": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"type": "solid"})", "invalid type: string \"solid\", expected internally tagged enum StrokeType"},
        {R"("stroke")", "invalid type: string \"stroke\", expected struct Stroke"},
        {"null", "invalid type: null, expected struct Stroke"},
        {"[\"a\",1,1,{\"kind\":\"solid\"},\"center\",\"butt\",\"miter\",4,\"none\",\"none\",\"b\",1,false,false,"
         "null,null,0]",
         "invalid length 17, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        auto stroke = read_json<Stroke>(c.text);
        // Stops the test here if the read succeeded, because there would be no error to compare
        // below.
        ASSERT_FALSE(stroke) << c.text;
        EXPECT_EQ(stroke.error(), c.error) << c.text;
    }
}

TEST(StrokeTypeJson, WritesKindFirstAndPayloadSecond) {
    struct Case {
        StrokeType type;
        std::string_view text;
    };
    // A kind without a payload writes its tag alone. An empty pattern or band list is still
    // written, since reading dashed or stripes without that key is an error. Each band becomes a
    // pair, so {0, 0.25} gives [0.0,0.25], and quotes inside a style name are escaped.
    const Case cases[] = {
        {StrokeType{}, R"({"kind":"solid"})"},
        {StrokeType::ThickThin{}, R"({"kind":"thickThin"})"},
        {StrokeType::ThickThinThick{}, R"({"kind":"thickThinThick"})"},
        {StrokeType::dashed({}), R"({"kind":"dashed","pattern":[]})"},
        {StrokeType::dashed({4, 2.5}), R"({"kind":"dashed","pattern":[4.0,2.5]})"},
        {StrokeType::stripes({{0, 0.25}, {0.5, 0.5}}), R"({"kind":"stripes","bands":[[0.0,0.25],[0.5,0.5]]})"},
        {StrokeType::stripes({}), R"({"kind":"stripes","bands":[]})"},
        {StrokeType::style("Rail \"A\""), R"({"kind":"style","name":"Rail \"A\""})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compact(c.type), c.text);
        EXPECT_EQ(read_json<StrokeType>(c.text), c.type) << c.text;
    }
    // Every kind round-trips by its name.
    const std::string_view names[] = {"solid",      "dashed",        "dotted",         "thickThin", "thinThick",
                                      "thinThin",   "thickThick",    "thinThickThin",  "thickThinThick",
                                      "wavy",       "hashed",        "stripes",        "style"};
    // The position in names is compared with the variant's index(), so the list must keep the
    // order of the type's alternatives: solid is 0, thickThin is 3 and style is 12.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        // Supplying all three payload keys lets one text serve every kind: a kind with a payload
        // finds its own key, and the others are ignored. With kind at the end, the reader has to
        // hold the earlier members until it knows which of them applies.
        const std::string text = std::string(R"({"bands":[],"name":"n","pattern":[],"kind":")") +
                                 std::string(names[i]) + "\"}";
        auto type = read_json<StrokeType>(text);
        ASSERT_TRUE(type) << text << ": " << type.error();
        EXPECT_EQ(type->index(), i);
        // The opening up to the name is 9 characters long, so 14 are compared for solid. The
        // closing quote is not included, which means thinThick would also match the start of
        // thinThickThin; the index check above tells them apart.
        EXPECT_EQ(compact(*type).substr(0, 9 + names[i].size()), R"({"kind":")" + std::string(names[i]));
    }
}

TEST(StrokeTypeJson, ReadingForms) {
    struct Case {
        std::string_view text;
        std::optional<StrokeType> expected;  // none: fails
        // Left empty in rows that expect a value, where it is not looked at.
        std::string_view error = {};
        bool buffered = false;
    };
    // In array form the tag comes first and the payload second. A surplus member is ignored in an
    // object but refused in an array. The reported lengths count differently: ["dashed", [1], [2]]
    // gives 3, tag included, while ["dashed"] gives 0, the number of payload values found. A kind
    // by number needs buffered reading, where 3 is thickThin and 13 is the first index past the
    // end.
    const Case cases[] = {
        {R"({"pattern": [3, 2], "kind": "dashed"})", StrokeType::dashed({3, 2})},
        {R"(["dashed", [3, 2]])", StrokeType::dashed({3, 2})},
        {R"(["solid"])", StrokeType{}},
        {R"({"kind": "solid", "pattern": [1]})", StrokeType{}},
        {R"(["stripes", [[0, 0.5]]])", StrokeType::stripes({{0, 0.5}})},
        {R"(["style", "Rail"])", StrokeType::style("Rail")},
        {R"({"kind": 3})", StrokeType::ThickThin{}, {}, true},
        {R"({"kind": 3})", std::nullopt, "invalid type: integer `3`, expected variant identifier"},
        {R"({"kind": 13})", std::nullopt, "invalid value: integer `13`, expected variant index 0 <= i < 13", true},
        {R"(["solid", 1])", std::nullopt, "invalid length 2, expected fewer elements in array"},
        {"[]", std::nullopt, "missing field `kind`"},
        {R"({"pattern": []})", std::nullopt, "missing field `kind`"},
        {R"({"kind": "dashed"})", std::nullopt, "missing field `pattern`"},
        {R"({"kind": "stripes"})", std::nullopt, "missing field `bands`"},
        {R"({"kind": "style"})", std::nullopt, "missing field `name`"},
        {R"(["dashed"])", std::nullopt, "invalid length 0, expected struct variant StrokeType::Dashed with 1 element"},
        {R"(["stripes"])", std::nullopt,
         "invalid length 0, expected struct variant StrokeType::Stripes with 1 element"},
        {R"(["style"])", std::nullopt, "invalid length 0, expected struct variant StrokeType::Style with 1 element"},
        {R"(["dashed", [1], [2]])", std::nullopt, "invalid length 3, expected fewer elements in array"},
        {R"({"kind": "Solid"})", std::nullopt,
         "unknown variant `Solid`, expected one of `solid`, `dashed`, `dotted`, `thickThin`, `thinThick`, "
         "`thinThin`, `thickThick`, `thinThickThin`, `thickThinThick`, `wavy`, `hashed`, `stripes`, `style`"},
        {R"("solid")", std::nullopt, "invalid type: string \"solid\", expected internally tagged enum StrokeType"},
        {R"({"kind": "dashed", "pattern": null})", std::nullopt, "invalid type: null, expected a sequence"},
        {R"({"kind": "dashed", "pattern": [1, "2"]})", std::nullopt, "invalid type: string \"2\", expected f64"},
        {R"({"kind": "stripes", "bands": [[0, 1, 2]]})", std::nullopt,
         "invalid length 3, expected fewer elements in array"},
        {R"({"kind": "stripes", "bands": [[0]]})", std::nullopt, "invalid length 1, expected a tuple of size 2"},
        {R"({"kind": "style", "name": null})", std::nullopt, "invalid type: null, expected a string"},
    };
    for (const Case& c : cases) {
        auto type = read_json<StrokeType>(c.text, c.buffered);
        if (c.expected) {
            ASSERT_TRUE(type) << c.text << ": " << type.error();
            EXPECT_EQ(*type, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(type) << c.text;
            EXPECT_EQ(type.error(), c.error) << c.text;
        }
    }
}

TEST(StrokeTypeJson, StyleDefinitionsAndTheirList) {
    const StrokeStyleDef def{"Rails", StrokeType::stripes({{0.0, 0.2}, {0.8, 0.2}})};
    // The two kind keys sit on different levels: the outer one is a field of the definition and
    // holds a stroke type, and the inner one is that type's own tag.
    EXPECT_EQ(compact(def), R"({"name":"Rails","kind":{"kind":"stripes","bands":[[0.0,0.2],[0.8,0.2]]}})");
    EXPECT_EQ(read_json<StrokeStyleDef>(compact(def)), def);
    // The parentheses around the expected value keep the macro from splitting its argument at the
    // comma inside the braces.
    EXPECT_EQ(read_json<StrokeStyleDef>(R"({"kind": {"kind": "style", "name": "x"}, "name": "Loop"})"),
              (StrokeStyleDef{"Loop", StrokeType::style("x")}));
    EXPECT_EQ(read_json<StrokeStyleDef>(R"(["Dots", ["dotted"]])"), (StrokeStyleDef{"Dots", StrokeType::Dotted{}}));

    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Neither field has a default, unlike those of a stroke, so leaving one out fails in the
    // object form and in the array form. An error inside the nested stroke type comes through
    // unchanged, with no mention of the definition around it.
    const Case cases[] = {
        {R"({"name": "A"})", "missing field `kind`"},
        {R"({"kind": {"kind": "solid"}})", "missing field `name`"},
        {R"({"name": "A", "kind": {"kind": "Solid"}})",
         "unknown variant `Solid`, expected one of `solid`, `dashed`, `dotted`, `thickThin`, `thinThick`, "
         "`thinThin`, `thickThick`, `thinThickThin`, `thickThinThick`, `wavy`, `hashed`, `stripes`, `style`"},
        {R"(["A"])", "invalid length 1, expected struct StrokeStyleDef with 2 elements"},
        {R"(["A", {"kind": "solid"}, 3])", "invalid length 3, expected fewer elements in array"},
        {"7", "invalid type: integer `7`, expected struct StrokeStyleDef"},
    };
    for (const Case& c : cases) {
        auto d = read_json<StrokeStyleDef>(c.text);
        ASSERT_FALSE(d) << c.text;
        EXPECT_EQ(d.error(), c.error) << c.text;
    }

    // The document's list: an array, failing at its first bad element.
    using List = std::vector<StrokeStyleDef>;
    EXPECT_EQ(read_json<List>(R"([{"name": "A", "kind": {"kind": "wavy"}}])"),
              (List{{"A", StrokeType::Wavy{}}}));
    // Null is not taken as an empty list.
    EXPECT_FALSE(read_json<List>("null"));
    // The first element is valid and the second lacks its kind; that is enough to fail the whole
    // read, so no shortened list comes back.
    EXPECT_FALSE(read_json<List>(R"([{"name": "A", "kind": {"kind": "wavy"}}, {"name": "B"}])"));
}

}  // namespace
