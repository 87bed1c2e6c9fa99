/*
 * Checks how a blend mode is read from JSON and written back. A mode is accepted as its bare name
 * or as a map with that name as the single key, and it is written as the bare name. Texts that
 * must fail sit in a table with the full error message, so a changed word in a message fails the
 * test too.
 */
#include "color/blend.hpp"

#include <gtest/gtest.h>

#include "base/testing/json_testing.hpp"
#include "color/tests/color_printer.hpp"

namespace {

using velmora_color::blend::BlendMode;
using base::json::testing::read_json;
using base::json::testing::compact;

TEST(BlendModeJson, ReadAndWrite) {
    EXPECT_EQ(read_json<BlendMode>(R"("Screen")"), BlendMode::Screen);
    EXPECT_EQ(read_json<BlendMode>(R"({"Screen": null})"), BlendMode::Screen);
    // With the second argument true, an empty map passes as the unit value; the table below has
    // the same text refused without it.
    EXPECT_EQ(read_json<BlendMode>(R"({"Screen": {}})", true), BlendMode::Screen);
    EXPECT_EQ(compact(BlendMode(BlendMode::ColorDodge)), R"("ColorDodge")");

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"("Color Burn")",
         "unknown variant `Color Burn`, expected one of `Normal`, `Darken`, `Multiply`, `ColorBurn`, `Lighten`, "
         "`Screen`, `ColorDodge`, `Overlay`, `SoftLight`, `HardLight`, `Difference`, `Exclusion`, `Hue`, "
         "`Saturation`, `Color`, `Luminosity`"},
        {R"({"Screen": 1})", "invalid type: integer `1`, expected unit"},
        {R"({"Screen": {}})", "invalid type: map, expected unit"},
        {R"({"Screen": null, "Hue": null})", "invalid value: map, expected map with a single key"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"(5)", "invalid type: integer `5`, expected string or map"},
        {R"(["Screen"])", "invalid type: sequence, expected string or map"},
    };
    for (const auto& c : cases) {
        const auto got = read_json<BlendMode>(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
}

}  // namespace
