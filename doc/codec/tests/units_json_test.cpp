// The JSON form of units: their names.
#include "geom/units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/json/record.hpp"
#include "base/json/text.hpp"

namespace {

using velmora_geom::units::Unit;

// Each unit has to survive three steps: written as its quoted name, read back from that name, and
// read from an object whose one key is the name.
TEST(Units, JsonForm) {
    using base::json::Value;
    const Unit all[] = {Unit::points, Unit::picas, Unit::inches, Unit::inchesDecimal, Unit::millimeters,
                        Unit::centimeters, Unit::ciceros, Unit::agates, Unit::pixels, Unit::q, Unit::ha};
    for (const Unit u : all) {
        const std::string name(velmora_geom::units::json_name(u));
        EXPECT_EQ(base::json::write_compact(u).value(), "\"" + name + "\"");
        EXPECT_EQ(base::json::read<Unit>(Value(name)).value(), u);
        // A variant without data may also arrive as an object with a null value, such as {"picas":
        // null}.
        EXPECT_EQ(base::json::read<Unit>(Value(base::json::Object{{name, nullptr}})).value(), u);
    }
    // Names match by exact case, so the capital P is refused.
    const auto bad = base::json::read<Unit>(Value("Points"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(),
              "unknown variant `Points`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, "
              "`millimeters`, `centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`");
    // A bare number is refused under the default read options.
    EXPECT_FALSE(base::json::read<Unit>(Value(3)));
}

}  // namespace
