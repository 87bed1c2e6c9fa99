/*
 * Checks the character value types on their own: JSON names, the accepted and refused forms,
 * equality, and the mapping of digits between scripts. The plain enumerations share one set of
 * reading rules, while `Kerning` and `Leading` are tagged values with a `kind` and, for some
 * kinds, a `value`. The JSON tables feed their rows through `reread`, which returns the rewritten
 * text or an `error: ` message, so accepted and refused input are compared the same way. The digit
 * table calls `Digits::map` directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/tests/helpers.hpp"
#include "doc/attrs/char_enums.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::testing::parse_json;
using base::json::testing::reread;

using velmora_doc::attrs::testing::expect_names;

TEST(CharEnums, PlainNamesReadAndWriteInDeclarationOrder) {
    expect_names<Position>({"normal", "superscript", "subscript", "otSuperscript", "otSubscript", "otNumerator",
                            "otDenominator"});
    expect_names<Capitalization>({"normal", "allCaps", "smallCaps", "openTypeAllSmallCaps"});
    expect_names<ChangeMark>({"none", "inserted", "deleted"});
    expect_names<TextDirection>({"leftToRight", "rightToLeft"});
    expect_names<Digits>({"default", "arabic", "hindi", "farsi", "native"});
    // The numeric order is the declaration order.
    EXPECT_EQ(base::json::read<Position>(parse_json("\"otDenominator\"")).value(), Position::OtDenominator);
    EXPECT_EQ(base::json::read<Digits>(parse_json("\"native\"")).value(), Digits::Native);
}

TEST(CharEnums, PlainNameErrors) {
    struct Case {
        std::string_view text;
        bool buffered;
        std::string expected;
    };
    // A name is accepted as a string or as the only key of a map whose value is a unit. Direct
    // reading refuses `{}` as the unit; buffered reading takes it, but not a map with content.
    // Names are not trimmed, so ` inserted` is unknown, and a number is refused on both routes.
    const Case cases[] = {
        {R"("Inserted")", false, "error: unknown variant `Inserted`, expected one of `none`, `inserted`, `deleted`"},
        {R"(" inserted")", false, "error: unknown variant ` inserted`, expected one of `none`, `inserted`, `deleted`"},
        {R"(2)", false, "error: invalid type: integer `2`, expected string or map"},
        {R"({})", false, "error: invalid value: map, expected map with a single key"},
        {R"({"inserted":null,"deleted":null})", false, "error: invalid value: map, expected map with a single key"},
        {R"({"inserted":1})", false, "error: invalid type: integer `1`, expected unit"},
        {R"({"inserted":{}})", false, "error: invalid type: map, expected unit"},
        {R"({"inserted":{}})", true, R"("inserted")"},
        {R"({"inserted":{"a":1}})", true, "error: invalid type: map, expected unit"},
        {R"(1)", true, "error: invalid type: integer `1`, expected string or map"},
    };
    for (const Case& c : cases) EXPECT_EQ(reread<ChangeMark>(c.text, c.buffered), c.expected) << c.text;
    // With exactly two names the message joins them with `or`; with more it says `one of`.
    EXPECT_EQ(reread<TextDirection>(R"("up")"), "error: unknown variant `up`, expected `leftToRight` or `rightToLeft`");
}

TEST(CharEnums, KerningAndLeadingForms) {
    struct Case {
        bool kerning;  // else leading
        std::string_view text;
        bool buffered;
        std::string expected;
    };
    // The keys may come in either order, and others, such as `extra`, are skipped. A kind without
    // a value accepts a missing `value` or `null`, but not 0; `manual` and `points` require a
    // number. The array form needs exactly two elements, so even `metrics` has to be given with
    // `null`. A numeric kind is an index from 0 and works only when buffered: 3 is `manual` and 4
    // is past the end for `Kerning`; for `Leading`, 1 is `points` and 2 is already out of range.
    const Case cases[] = {
        {true, R"({"kind":"manual","value":-20})", false, R"({"kind":"manual","value":-20.0})"},
        {true, R"({"kind":"metrics"})", false, R"({"kind":"metrics"})"},
        {true, R"({"value":-20,"extra":[1],"kind":"manual"})", false, R"({"kind":"manual","value":-20.0})"},
        {true, R"({"kind":"none","value":null})", false, R"({"kind":"none"})"},
        {true, R"({"kind":"none","value":0})", false, "error: invalid type: integer `0`, expected unit variant Kerning::None"},
        {true, R"({"kind":"optical","value":"x"})", false, "error: invalid type: string \"x\", expected unit variant Kerning::Optical"},
        {true, R"("metrics")", false, "error: invalid type: string \"metrics\", expected adjacently tagged enum Kerning"},
        {true, R"(12)", false, "error: invalid type: integer `12`, expected adjacently tagged enum Kerning"},
        {true, R"({"kind":"Metrics"})", false, "error: unknown variant `Metrics`, expected one of `metrics`, `optical`, `none`, `manual`"},
        {true, R"({})", false, "error: missing field `kind`"},
        {true, R"({"value":3})", false, "error: missing field `kind`"},
        {true, R"({"kind":"manual"})", false, "error: missing field `value`"},
        {true, R"({"kind":"manual","value":"5"})", false, "error: invalid type: string \"5\", expected f64"},
        {true, R"(["manual",5])", false, R"({"kind":"manual","value":5.0})"},
        {true, R"(["metrics",null])", false, R"({"kind":"metrics"})"},
        {true, R"(["metrics"])", false, "error: invalid length 1, expected adjacently tagged enum Kerning"},
        {true, R"([])", false, "error: invalid length 0, expected adjacently tagged enum Kerning"},
        {true, R"(["metrics",null,null])", false, "error: invalid length 3, expected fewer elements in array"},
        {true, R"([3,5])", true, R"({"kind":"manual","value":5.0})"},
        {true, R"([4,5])", true, "error: invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {true, R"([3,5])", false, "error: invalid type: integer `3`, expected variant identifier"},
        // "kind" may be given as a plain name is: a one-key object.
        {true, R"({"kind":{"manual":null},"value":7.5})", false, R"({"kind":"manual","value":7.5})"},
        {true, R"({"kind":{"manual":{}},"value":7.5})", true, R"({"kind":"manual","value":7.5})"},
        {true, R"({"kind":{"manual":{}},"value":7.5})", false, "error: invalid type: map, expected unit"},
        {true, R"({"kind":{"bogus":null}})", false, "error: unknown variant `bogus`, expected one of `metrics`, `optical`, `none`, `manual`"},
        {true, R"({"kind":{"none":null,"metrics":null}})", false, "error: invalid value: map, expected map with a single key"},
        {true, R"({"kind":{"none":null},"value":1})", false, "error: invalid type: integer `1`, expected unit variant Kerning::None"},
        {false, R"({"kind":"points","value":14})", false, R"({"kind":"points","value":14.0})"},
        {false, R"({"kind":"auto"})", false, R"({"kind":"auto"})"},
        {false, R"({"kind":"points"})", false, "error: missing field `value`"},
        {false, R"({"kind":"auto","value":1})", false, "error: invalid type: integer `1`, expected unit variant Leading::Auto"},
        {false, R"("auto")", false, "error: invalid type: string \"auto\", expected adjacently tagged enum Leading"},
        {false, R"([1,12.5])", true, R"({"kind":"points","value":12.5})"},
        {false, R"([2,12.5])", true, "error: invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {false, R"({"kind":"fixed"})", false, "error: unknown variant `fixed`, expected `auto` or `points`"},
    };
    for (const Case& c : cases) {
        // Both types are rewritten to a string, which lets them share one table; the flag picks
        // the type to read.
        const std::string got = c.kerning ? reread<Kerning>(c.text, c.buffered) : reread<Leading>(c.text, c.buffered);
        // The route is added to the message because texts such as `[3,5]` appear once for each
        // route.
        EXPECT_EQ(got, c.expected) << c.text << (c.buffered ? " (buffered)" : "");
    }
}

TEST(CharEnums, KerningAndLeadingValuesAndEquality) {
    EXPECT_EQ(Kerning::manual(-20).manual_amount(), -20.0);
    // A default `Kerning` is metrics, which has no amount; the result is empty rather than 0.
    EXPECT_EQ(Kerning().manual_amount(), std::nullopt);
    EXPECT_TRUE(Kerning().is<Kerning::Metrics>());
    EXPECT_EQ(Leading::points(14).fixed(), 14.0);
    EXPECT_TRUE(Leading().is_auto());
    EXPECT_NE(Kerning::manual(10), Kerning::manual(20));
    // The kind takes part in equality: no kerning and a manual amount of 0 are different values,
    // just as automatic leading and 0 points are below.
    EXPECT_NE(Kerning(Kerning::None{}), Kerning::manual(0));
    // Amounts compare as floating-point numbers, so the sign of zero is ignored.
    EXPECT_EQ(Kerning::manual(0.0), Kerning::manual(-0.0));
    EXPECT_NE(Leading(), Leading::points(0));
    // The value tree holds the same keys.
    EXPECT_EQ(base::json::to_value(Kerning::manual(-20)).value(), parse_json(R"({"kind":"manual","value":-20.0})"));
    EXPECT_EQ(base::json::to_value(Leading()).value(), parse_json(R"({"kind":"auto"})"));
}

TEST(CharEnums, DigitsMap) {
    struct Case {
        // The names can mislead: in the rows below `Arabic` gives ASCII digits, `Hindi` gives
        // digits counted from U+0660, and `Farsi` digits counted from U+06F0. Devanagari is
        // reached through `Native` with the language Hindi.
        Digits digits;
        char32_t in;
        std::string_view language;
        char32_t out;
    };
    // `Native` takes the script from the start of the language text, ignoring case: a name or a
    // code, followed by nothing, a colon, a hyphen or a space. So `arabian`, `a` and ` arabic`
    // match nothing and the character comes back unchanged. The digit keeps its value and is
    // counted from the script's zero: 7 in Arabic is U+0660 + 7 = U+0667, and U+0667 under `fa`
    // becomes U+06F0 + 7 = U+06F7.
    const Case cases[] = {
        {Digits::Native, U'7', "Arabic", 0x0667},
        {Digits::Native, U'7', "ARABIC: Egypt", 0x0667},
        {Digits::Native, U'7', "AR", 0x0667},
        {Digits::Native, U'7', "ar-EG", 0x0667},
        {Digits::Native, 0x0667, "fa", 0x06F7},
        {Digits::Native, U'3', "Ur", 0x06F3},
        {Digits::Native, U'3', "ur-PK", 0x06F3},
        {Digits::Native, U'2', "Persian", 0x06F2},
        {Digits::Native, U'4', "malayalam whatever follows", 0x0D6A},
        {Digits::Native, U'0', "Hindi", 0x0966},
        {Digits::Native, U'9', "khmer", 0x17E9},
        {Digits::Native, U'1', "Thai", 0x0E51},
        {Digits::Native, U'7', "en", U'7'},
        {Digits::Native, 0x0667, "en", 0x0667},
        {Digits::Native, U'7', "", U'7'},
        {Digits::Native, U'7', "a", U'7'},
        {Digits::Native, U'7', "arabian", U'7'},
        {Digits::Native, U'7', " arabic", U'7'},
        {Digits::Native, U'7', "English: USA", U'7'},
        {Digits::Arabic, 0x06F5, "", U'5'},
        {Digits::Hindi, 0x06F9, "", 0x0669},
        {Digits::Farsi, U'3', "", 0x06F3},
        {Digits::Default, 0x0665, "Arabic", 0x0665},
        {Digits::Arabic, U'a', "", U'a'},
        {Digits::Hindi, 0x0966, "", 0x0966},  // Devanagari digits are not mapped
        {Digits::Native, U'x', "Arabic", U'x'},
    };
    // The casts make a failure print code points as numbers, since C++20 deletes stream output of
    // `char32_t` to a narrow stream.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(c.digits.map(c.in, c.language)), static_cast<std::uint32_t>(c.out))
            << static_cast<int>(Digits::Value(c.digits)) << " U+" << std::hex << static_cast<std::uint32_t>(c.in)
            << " " << c.language;
}

}  // namespace
