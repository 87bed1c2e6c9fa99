/*
 * Checks the JSON forms of a gradient: a kind and a list of stops, each with an offset, a colour,
 * an opacity and a midpoint. One gradient written in mixed forms is read, compared stop by stop,
 * written as compact text and read again, and then a table of faulty inputs is matched with exact
 * messages.
 */
#include "color/gradient.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/json_testing.hpp"
#include "color/cms/cms.hpp"
#include "color/tests/color_printer.hpp"

namespace {

using velmora_color::Color;
using velmora_color::gradient::Gradient;
using velmora_color::gradient::GradientKind;
using velmora_color::gradient::GradientStop;
using base::json::testing::read_json;
using base::json::testing::compact;

// Takes the midpoint before the opacity, while the struct holds the opacity first, so the last two
// arguments change places here.
GradientStop stop(float offset, Color color, float midpoint = 0.5f, float opacity = 1) {
    return GradientStop{offset, color, opacity, midpoint};
}

TEST(GradientJson, ReadsDefaultsAndArrays) {
    // The first stop is an array of two elements and so takes opacity 1 and midpoint 0.5 by
    // default. The second is an object whose colour is itself an array with the model name first.
    const auto g = read_json<Gradient>(
        R"({"stops": [[0, {"model": "gray", "k": 0}], {"offset": 1, "color": ["cmyk", 1, 0, 0, 0], "opacity": 0.5}],
            "kind": "Radial"})");
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->kind, GradientKind::Radial);
    ASSERT_EQ(g->stops.size(), 2u);
    EXPECT_EQ(g->stops[0], stop(0, Color::gray(0)));
    EXPECT_EQ(g->stops[1], stop(1, Color::cmyk(1, 0, 0, 0), 0.5f, 0.5f));
    EXPECT_EQ(compact(*g),
              R"({"kind":"Radial","stops":[{"offset":0.0,"color":{"model":"gray","k":0.0},"opacity":1.0,)"
              R"("midpoint":0.5},{"offset":1.0,"color":{"model":"cmyk","c":1.0,"m":0.0,"y":0.0,"k":0.0},)"
              R"("opacity":0.5,"midpoint":0.5}]})");
    EXPECT_EQ(read_json<Gradient>(compact(*g)), *g);
    EXPECT_EQ(read_json<Gradient>(R"(["Freeform", []])")->kind, GradientKind::Freeform);

    struct Case {
        const char* text;
        const char* error;
    };
    // When several required keys are missing, the first in field order is named, so an empty stop
    // reports "offset" and not "color". Kind names are case-sensitive.
    const Case cases[] = {
        {R"({"stops": []})", "missing field `kind`"},
        {R"({})", "missing field `kind`"},
        {R"({"kind": "linear", "stops": []})", "unknown variant `linear`, expected one of `Linear`, `Radial`, `Freeform`"},
        {R"({"kind": "Linear", "stops": [{"color": ["gray", 0]}]})", "missing field `offset`"},
        {R"({"kind": "Linear", "stops": [{}]})", "missing field `offset`"},
        {R"({"kind": "Linear", "stops": [[0]]})", "invalid length 1, expected struct GradientStop with 4 elements"},
        {R"({"kind": "Linear", "stops": [[0, ["gray", 0], 1, 0.5, 9]]})",
         "invalid length 5, expected fewer elements in array"},
        {R"({"kind": "Linear", "stops": [[0, ["gray", 0]], [1, [2, 0]]]})",
         "invalid type: integer `2`, expected variant identifier"},
        {R"(["Linear"])", "invalid length 1, expected struct Gradient with 2 elements"},
    };
    for (const auto& c : cases) {
        const auto got = read_json<Gradient>(c.text);
        // Stops the test if the text was read after all, because the next line needs an error to
        // be present.
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
}

}  // namespace
