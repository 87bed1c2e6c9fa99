// The JSON form of corner options: each corner as [shape, size] or an object.
#include <gtest/gtest.h>

#include <string>

#include "base/json/text.hpp"
#include "base/testing/json_testing.hpp"
#include "geom/corners.hpp"

namespace {

using velmora_geom::corners::Corner;
using velmora_geom::corners::CornerOptions;
using velmora_geom::corners::CornerShape;

// Checks reading, writing and refusal in turn. A corner reads from two forms but is written in
// one, so the checks on the written text hold the object form alone.
TEST(Corners, JsonForms) {
    using base::json::testing::read_error;
    using base::json::testing::read_json;

    EXPECT_EQ(read_json<Corner>(R"(["bevel", 4])").value(), (Corner{CornerShape::bevel, 4}));
    // The object's keys may come in any order, and a key the record does not know, here x, is
    // skipped.
    EXPECT_EQ(read_json<Corner>(R"({"size": 4, "shape": "bevel", "x": 1})").value(),
              (Corner{CornerShape::bevel, 4}));
    // The writer puts shape before size whatever order was read, and an integer size such as 4
    // would be held as a number that can also be 2.5.
    EXPECT_EQ(base::json::write_compact(Corner{CornerShape::inverseRounded, 2.5}).value(),
              R"({"shape":"inverseRounded","size":2.5})");

    const CornerOptions o{{{{CornerShape::fancy, 3}, {CornerShape::none, 0}, {CornerShape::rounded, 1}, {CornerShape::bevel, 2}}}};
    const std::string text = base::json::write_compact(o).value();
    EXPECT_EQ(read_json<CornerOptions>(text).value(), o);
    // The outer array stands for CornerOptions and holds its one value, the list of four corners.
    // The forms may be mixed: three corners are arrays and the last, index 3, is an object.
    EXPECT_EQ(read_json<CornerOptions>(R"([[["none",0],["rounded",1],["inset",2],{"shape":"bevel","size":3}]])")
                  .value()
                  .corners[3],
              (Corner{CornerShape::bevel, 3}));

    // Each text is paired with the whole message expected, so a change of wording in the reader
    // fails here too.
    struct Bad {
        const char* json;
        const char* error;
    } bad[] = {
        {R"({"corners": [["none",0],["none",0],["none",0]]})", "invalid length 3, expected an array of length 4"},
        {R"({"corners": [["none",0],["none",0],["none",0],["none",0],["none",0]]})",
         "invalid length 5, expected fewer elements in array"},
        {R"({})", "missing field `corners`"},
        {R"([])", "invalid length 0, expected struct CornerOptions with 1 element"},
        {R"({"corners": [["Rounded",0],["none",0],["none",0],["none",0]]})",
         "unknown variant `Rounded`, expected one of `none`, `rounded`, `inverseRounded`, `inset`, `bevel`, "
         "`fancy`"},
        {R"({"corners": [["none"],["none",0],["none",0],["none",0]]})",
         "invalid length 1, expected struct Corner with 2 elements"},
        {R"({"corners": [{"shape":"none"},["none",0],["none",0],["none",0]]})", "missing field `size`"},
    };
    for (const Bad& b : bad) EXPECT_EQ(read_error<CornerOptions>(b.json), b.error) << b.json;
}

}  // namespace
