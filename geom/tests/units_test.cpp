/*
 * Pins how typed measures are parsed into points and how points are written back as text in a
 * chosen unit. Two tables carry the rules as input and expected result, one for
 * parse_measure_rel() and one for format_measure_prec(); smaller tests cover exact factors, error
 * text and parse_product(). The last test feeds formatted text back to the parser, so a change to
 * a suffix or to the pica and cicero form has to be made on both sides.
 */
#include "geom/units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using velmora_geom::units::format_measure_prec;
using velmora_geom::units::parse_measure_rel;
using velmora_geom::units::parse_product;
using velmora_geom::units::Unit;

// The unit applies to numbers typed without a suffix; the expected result is in points whatever
// the unit. The current value is what a percentage refers to: "50%" of 200 gives 100, and without
// a current value it fails.
struct ParseCase {
    const char* text;
    Unit unit;
    std::optional<double> current;
    std::optional<double> points;  // empty: the parse fails
};

TEST(Units, ParseTable) {
    // Terms are added after their own products are worked out, so "10pt+50%" with a current value
    // of 20 is 10 + 10 = 20. A unit or percentage may stand on the first factor only: "1in/2" is
    // 36, while "1/2in" and "2*50%" fail. White space is dropped even between digits, so "1 2" is
    // 12. In "3p6" the left part counts picas and the right part points, 3 * 12 + 6 = 42. An
    // exponent is refused in "1e3" but accepted after the p: "1p1e1" is 12 + 10 = 22.
    const ParseCase cases[] = {
        {"12", Unit::millimeters, {}, 34.01574803149607},
        {"12pt", Unit::millimeters, {}, 12},
        {"1in + 6pt", Unit::points, {}, 78},
        {"1in-6pt", Unit::points, {}, 66},
        {"-1in", Unit::points, {}, -72},
        {"--2", Unit::millimeters, {}, 5.669291338582678},
        {"5+-3", Unit::points, {}, 2},
        {"2*-3mm", Unit::points, {}, std::nullopt},
        {"-3mm*2", Unit::points, {}, -17.007874015748033},
        {"1in/2", Unit::points, {}, 36},
        {"1/2in", Unit::points, {}, std::nullopt},
        {"10/0", Unit::points, {}, std::nullopt},
        {"50%", Unit::points, 200.0, 100},
        {"50%", Unit::points, {}, std::nullopt},
        {"50%*2", Unit::points, 200.0, 200},
        {"10pt+50%", Unit::points, 20.0, 20},
        {"3p6", Unit::millimeters, {}, 42},
        {"3p", Unit::points, {}, 36},
        {"p6", Unit::points, {}, 6},
        {"1c", Unit::points, {}, 12.792132283464568},
        {"c1", Unit::points, {}, 1.0660110236220472},
        {"2CM", Unit::points, {}, 56.69291338582677},
        {"2 Q", Unit::points, {}, 1.4173228346456694},
        {"1 2", Unit::points, {}, 12},
        {"2*1e400", Unit::points, {}, std::nullopt},
        {"1e3", Unit::points, {}, std::nullopt},
        {"", Unit::points, {}, std::nullopt},
        {" ", Unit::points, {}, std::nullopt},
        {"+", Unit::points, {}, std::nullopt},
        {"5+", Unit::points, {}, std::nullopt},
        {"abc", Unit::points, {}, std::nullopt},
        {"1,5", Unit::points, {}, std::nullopt},
        {"12pc", Unit::points, {}, std::nullopt},
        {"5em", Unit::points, {}, std::nullopt},
        // Beyond the table: suffix spellings, the picas/ciceros fall-through,
        // operators, number syntax and Unicode white space.
        {"2\"", Unit::points, {}, 144},
        {"1 Inches", Unit::points, {}, 72},
        {"3 agates", Unit::points, {}, 15.428571428571429},
        {"2pt", Unit::picas, {}, 2},
        {"2cm", Unit::points, {}, 56.69291338582677},
        {"4h", Unit::points, {}, 2.834645669291339},
        {".5in", Unit::points, {}, 36},
        {"5.", Unit::points, {}, 5},
        {"1.2.3", Unit::points, {}, std::nullopt},
        {".", Unit::points, {}, std::nullopt},
        {"2*3/4", Unit::points, {}, 1.5},
        {"8/2*3", Unit::points, {}, 12},
        {"2**3", Unit::points, {}, std::nullopt},
        {"*2", Unit::points, {}, std::nullopt},
        {"2*", Unit::points, {}, std::nullopt},
        {"2*3pt", Unit::points, {}, std::nullopt},
        {"2*50%", Unit::points, 10.0, std::nullopt},
        {"1p1e1", Unit::points, {}, 22},
        {"2pc", Unit::points, {}, std::nullopt},
        {"1 cicero", Unit::points, {}, std::nullopt},
        {"2 millimetre", Unit::points, {}, std::nullopt},
        {"1verylongsuffix", Unit::points, {}, std::nullopt},
        {"1\u00a0in", Unit::points, {}, 72},
        {"1\u3000in\u2009+\u20092", Unit::points, {}, 74},
        {"1", Unit::ciceros, {}, 12.792132283464568},
        {"10", Unit::ha, {}, 7.086614173228347},
        {"-", Unit::points, {}, std::nullopt},
        {"+-+", Unit::points, {}, std::nullopt},
        {"1e-400p", Unit::points, {}, std::nullopt},  // left part has its own syntax: 1e-400 → split at '-'
        {"p1e-3", Unit::points, {}, std::nullopt},
        {"1p1e400", Unit::points, {}, std::nullopt},  // the right part overflows: not finite
        {"nanpt", Unit::points, {}, std::nullopt},
        {"inf", Unit::points, {}, std::nullopt},
    };
    for (const ParseCase& c : cases) {
        const auto got = parse_measure_rel(c.text, c.unit, c.current);
        if (c.points) {
            // Stops the whole table at the first wrong outcome, since the next line reads the
            // value and needs it to exist.
            ASSERT_TRUE(got.has_value()) << "'" << c.text << "'";
            EXPECT_DOUBLE_EQ(*got, *c.points) << "'" << c.text << "'";
        } else {
            // The value in the message is read only when the assertion fails, which is exactly
            // when there is one.
            ASSERT_FALSE(got.has_value()) << "'" << c.text << "' gave " << *got;
            EXPECT_EQ(got.error().text(), c.text);
        }
    }
}

TEST(Units, ParseIsExactOnTableValues) {
    // The factors are the exact constants, not recomputed from 25.4.
    EXPECT_EQ(*parse_measure_rel("1cm", Unit::points, {}), 28.346456692913385);
    // A bare number in centimeters must give the same double as the "cm" suffix. EXPECT_EQ allows
    // no rounding difference, unlike the EXPECT_DOUBLE_EQ used for the table.
    EXPECT_EQ(*parse_measure_rel("1", Unit::centimeters, {}), 28.346456692913385);
    EXPECT_EQ(*parse_measure_rel("12", Unit::millimeters, {}), 12 * 2.834645669291339);
}

TEST(Units, ParseFailureKeepsTextAsTyped) {
    // Case and spaces do not matter to parsing ("2CM" and "1 Inches" are accepted), yet the error
    // must return the text with its outer spaces and capitals untouched. The input fails because
    // "pc" is not an accepted suffix.
    const auto got = parse_measure_rel("  12 PC ", Unit::points, {});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "  12 PC ");
}

TEST(Units, ParseProductAppliesFactorsLeftToRight) {
    // 72 / 2 * 3 = 108; grouping from the right would give 72 / 6 = 12.
    EXPECT_EQ(parse_product("1in/2*3", Unit::points, {}), 108.0);
    EXPECT_EQ(parse_product("3p6*-1", Unit::points, {}), -42.0);
    // A zero divisor yields no value rather than infinity, also when spelled with decimals.
    EXPECT_EQ(parse_product("2/0.0", Unit::points, {}), std::nullopt);
    EXPECT_EQ(parse_product("", Unit::points, {}), std::nullopt);
}

// The value is in points. The decimals are an upper limit, not a fixed width: 2 with 3 decimals is
// "2 pt".
struct FormatCase {
    double value;
    Unit unit;
    unsigned decimals;
    const char* text;
};

TEST(Units, FormatTable) {
    // Rounding comes before the split into picas and points, so 11.9999 becomes "1p0" and not
    // "0p12". The sign is written once for the whole measure (-30 is "-2p6") and disappears when
    // the value rounds to zero. A pica count too large for a signed 64-bit integer stops at its
    // maximum. Asking for 100000 decimals prints the exact decimal expansion of the double, which
    // ends by itself.
    const FormatCase cases[] = {
        {42, Unit::picas, 2, "3p6"},
        {18, Unit::picas, 2, "1p6"},
        {11.9999, Unit::picas, 2, "1p0"},
        {-30, Unit::picas, 2, "-2p6"},
        {0, Unit::picas, 2, "0p0"},
        {-0.001, Unit::picas, 2, "0p0"},
        {12.792132283464568, Unit::ciceros, 2, "1c0"},
        {28.346456692913385, Unit::centimeters, 3, "1 cm"},
        {1, Unit::millimeters, 2, "0.35 mm"},
        {2.6, Unit::points, 0, "3 pt"},
        {-0.4, Unit::points, 0, "0 pt"},
        {72, Unit::inchesDecimal, 2, "1 in"},
        {2.834645669291339, Unit::q, 2, "4 Q"},
        // Beyond the table.
        {3.5, Unit::picas, 2, "0p3.5"},
        {2, Unit::points, 3, "2 pt"},
        {0.5, Unit::points, 3, "0.5 pt"},
        {-0.0001, Unit::points, 2, "0 pt"},
        {12, Unit::points, 2, "12 pt"},
        {100, Unit::pixels, 1, "100 px"},
        {10.285714285714286, Unit::agates, 2, "2 ag"},
        {2.834645669291339, Unit::ha, 2, "4 H"},
        {36, Unit::inches, 3, "0.5 in"},
        {2 * 12.792132283464568 + 1.0660110236220472 * 3.25, Unit::ciceros, 2, "2c3.25"},
        {12.0 * 1180591620717411303424.0, Unit::picas, 0, "9223372036854775807p0"},
        {1.23456, Unit::points, 100000, "1.2345600000000001017497197608463466167449951171875 pt"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports the failing rows
    // together.
    for (const FormatCase& c : cases) {
        EXPECT_EQ(format_measure_prec(c.value, c.unit, c.decimals), c.text)
            << c.value << " " << static_cast<int>(c.unit) << " " << c.decimals;
    }
}

TEST(Units, FormatThenParseRoundTrips) {
    for (const Unit unit : {Unit::points, Unit::picas, Unit::inches, Unit::millimeters,
                            Unit::centimeters, Unit::ciceros, Unit::agates, Unit::q, Unit::ha}) {
        // 17.25 and -42.5 give the picas form a fractional points part and a sign: -42.5 is
        // "-3p6.5", which must read back as -(36 + 6.5).
        for (const double pt : {0.0, 1.0, 17.25, 300.0, -42.5}) {
            const std::string text = format_measure_prec(pt, unit, 12);
            // Points are the default here whatever unit was formatted, so a suffix missing from
            // the text would show up as a wrong value for the other units.
            const auto back = parse_measure_rel(text, Unit::points, {});
            // "H" and "Q" read back as quarter millimetres; the others by suffix or form.
            ASSERT_TRUE(back.has_value()) << text;
            // Twelve decimals leave an error of at most half a unit in the last place, 5e-13 in;
            // times 72 points that is about 4e-11, well inside the tolerance.
            EXPECT_NEAR(*back, pt, 1e-9) << text;
        }
    }
}

}  // namespace
