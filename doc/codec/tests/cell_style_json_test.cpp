// The JSON forms of cell styles and the stroke attributes they set.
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

using CellInsetOverrides = std::array<std::optional<double>, 4>;

table::CellStroke thin_black() { return table::CellStroke{0.5, "[Black]", 1.0f, {}}; }

// The other attributes stay unset, so the result equals what a one-element array such as `[2.0]`
// reads as.
CellStrokeAttrs weight_only(double weight) { return CellStrokeAttrs{.weight = weight}; }

TEST(CellStyles, JsonForms) {
    // Unset optional fields are left out when written, but the name is written even when it is
    // empty.
    EXPECT_EQ(compact(CellStyle{.name = "Plain"}), R"({"name":"Plain"})");
    // The unknown key `x` is dropped. The nulls are kept on writing because position carries the
    // meaning: 9 has to stay second of four.
    EXPECT_EQ(reread<CellStyle>(R"({"insetOverrides":[null,9,null,null],"x":1})"),
              R"({"name":"","insetOverrides":[null,9.0,null,null]})");
    EXPECT_EQ(reread<CellStyle>("{}"), R"({"name":""})");
    // Each of the four entries may be an object or an array in field order. In `[null,null,0.5]`
    // the two nulls skip weight and colour, so 0.5 lands on the tint.
    EXPECT_EQ(reread<CellStyle>(R"({"strokes":[{},[2.0],{"color":"Red"},[null,null,0.5]]})"),
              R"({"name":"","strokes":[{},{"weight":2.0},{"color":"Red"},{"tint":0.5}]})");
    // A whole `stroke` is completed with defaults, unlike the entries of `strokes`, which stay
    // partial: a weight of 3 alone gains `[Black]`, full tint and a solid kind.
    EXPECT_EQ(reread<CellStyle>(R"({"stroke":{"weight":3}})"),
              R"({"name":"","stroke":{"weight":3.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}}})");

    // Together with the `strokes` entry set below, all ten fields get a value, so the round trip
    // would notice a field that is lost on either way.
    CellStyle full{.name = "Full",
                   .based_on = "Base",
                   .fill = "Pink",
                   .fill_tint = 0.25f,
                   .insets = std::array<double, 4>{1, 2, 3, 4},
                   .inset_overrides = CellInsetOverrides{5.0, std::nullopt, std::nullopt, std::nullopt},
                   .vj = item::VerticalJustification::Center,
                   .stroke = thin_black(),
                   .paragraph_style = "P"};
    full.strokes[table::kRight] = CellStrokeAttrs{.kind = item::StrokeType::dashed({3, 2})};
    expect_round_trip(full);
    // This pins the key order up to the opening of `stroke`; what follows is covered by the round
    // trip alone.
    EXPECT_TRUE(compact(full).starts_with(R"({"name":"Full","basedOn":"Base","fill":"Pink","fillTint":0.25,)"
                                          R"("insets":[1.0,2.0,3.0,4.0],"insetOverrides":[5.0,null,null,null],)"
                                          R"("vj":"center","stroke":{)"));
    // An array lists the fields in the order they are written and may stop early: seven of ten are
    // given here, and the rest keep their defaults.
    auto from_array = read_json<CellStyle>(R"(["A","B",null,null,null,[null,null,null,1],"bottom"])");
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(from_array->vj, item::VerticalJustification::Bottom);
    EXPECT_EQ(from_array->inset_overrides[3], 1.0);

    struct Case {
        std::string text;
        std::string error;
    };
    // Too short and too long arrays have different messages. `strokes` and `insetOverrides` may be
    // left out but may not be null, although a single override may. The eleven-element array fails
    // on its last value, since a style has ten fields.
    const std::vector<Case> cases{
        {R"({"strokes":[{},{},{}]})", "invalid length 3, expected an array of length 4"},
        {R"({"strokes":[{},{},{},{},{}]})", "invalid length 5, expected fewer elements in array"},
        {R"({"strokes":null})", "invalid type: null, expected an array of length 4"},
        {R"({"strokes":[{},{},{},5]})", "invalid type: integer `5`, expected struct CellStrokeAttrs"},
        {R"({"insets":[1,2,3]})", "invalid length 3, expected an array of length 4"},
        {R"({"insetOverrides":null})", "invalid type: null, expected an array of length 4"},
        {R"({"vj":"middle"})", "unknown variant `middle`, expected one of `top`, `center`, `bottom`, `justify`"},
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"(["",null,null,null,null,[null,null,null,null],null,null,[{},{},{},{}],null,0])",
         "invalid length 11, expected fewer elements in array"},
        {"1.5", "invalid type: floating point `1.5`, expected struct CellStyle"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<CellStyle>(c.text), c.error) << c.text;

    EXPECT_EQ(read_json<CellStrokeAttrs>("[2.0]").value(), weight_only(2));
    // A null attribute reads the same as one that is left out.
    EXPECT_EQ(read_json<CellStrokeAttrs>(R"({"weight":null,"kind":null})").value(), CellStrokeAttrs{});
    // There are four attributes, so a fifth element is refused even when it is null.
    EXPECT_EQ(read_error<CellStrokeAttrs>("[2.0,null,null,null,null]"),
              "invalid length 5, expected fewer elements in array");
    EXPECT_EQ(read_error<CellStrokeAttrs>("\"x\""), "invalid type: string \"x\", expected struct CellStrokeAttrs");
    expect_round_trip(CellStrokeAttrs::from_stroke(table::CellStroke{1.5, "C", 0.5f, item::StrokeType::style("S")}));
}

}  // namespace
}  // namespace velmora_doc::styles
