/*
 * Checks the complete character record, CharProps, against its JSON form and against the sparse
 * record, CharAttrs. The defaults are pinned first to a literal table, because the reading cases
 * then describe their results as a delta from a default record. Hand-picked cases cover apply,
 * delta and common one rule at a time. Random records with fixed seeds then tie them together:
 * applying p.delta(q) to a copy of p must give q.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/json_testing.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/char_slots.hpp"
#include "doc/attrs/tests/char_fixtures.hpp"

namespace {

using namespace velmora_doc::attrs;
using base::json::testing::parse_json;
using base::json::testing::reread;

// A single record agrees with itself on every attribute, so this turns a complete record into a
// sparse one with everything set.
CharAttrs common_of(const CharProps& p) { return CharProps::common(std::vector<const CharProps*>{&p}); }

// The defaults of every property, as the value tree holds them.
TEST(CharProps, DefaultsTable) {
    // Both sides are compared as parsed values, so the key order and spacing of this literal do
    // not matter. Numbers that may be automatic, such as leadingAki, appear as null.
    const base::json::Value expected = parse_json(R"({
        "fontFamily": "Source Serif 4", "fontStyle": "Regular", "size": 12.0,
        "leading": {"kind": "auto"}, "kerning": {"kind": "metrics"}, "tracking": 0.0,
        "leadingAki": null, "trailingAki": null, "tsume": 0.0, "jidori": 0,
        "characterAlignment": "baseline", "leadingModel": "roman", "kentenCharacter": "",
        "hScale": 1.0, "vScale": 1.0, "baselineShift": 0.0, "skew": 0.0,
        "fill": "[Black]", "fillTint": 1.0, "stroke": "[None]", "strokeTint": 1.0, "strokeWeight": 1.0,
        "strokeBehindFill": false, "capitalization": "normal", "position": "normal",
        "underline": false, "strikethrough": false, "underlineWeight": null, "underlineOffset": null,
        "underlineColor": "", "underlineTint": 1.0, "strikethroughWeight": null, "strikethroughOffset": null,
        "strikethroughColor": "", "strikethroughTint": 1.0, "glyphForm": "", "ligatures": true,
        "noBreak": false, "tateChuYoko": false, "tateChuYokoXOffset": 0.0, "tateChuYokoYOffset": 0.0,
        "ruby": "", "kenten": false, "warichu": false, "warichuLines": 2, "warichuSize": 50.0,
        "warichuLineSpacing": 0.0, "warichuAlignment": "auto", "warichuCharsBeforeBreak": 1,
        "warichuCharsAfterBreak": 1, "digits": "default", "characterDirection": "default",
        "allowKashidas": true, "diacriticPosition": "default", "diacriticXOffset": 0.0,
        "diacriticYOffset": 0.0, "positionalForm": "", "language": "English: USA",
        "otfFeatures": [], "conditions": [], "change": "none", "xmlTag": ""
    })");
    const base::json::Value written = base::json::to_value(CharProps{}).value();
    // The loop below looks up only the expected keys. Since the table also has 62 of them, equal
    // sizes rule out an extra key in the written object.
    ASSERT_EQ(written.as_object().size(), 62u);
    for (const auto& [key, value] : expected.as_object()) {
        const base::json::Value* got = written.find(key);
        // Must stop the test here, as the next line dereferences the pointer.
        ASSERT_NE(got, nullptr) << key;
        EXPECT_EQ(*got, value) << key;
    }
    // Printed, the object begins with "allowKashidas" and ends with "xmlTag".
    EXPECT_EQ(written.as_object().begin()->first, "allowKashidas");
    EXPECT_EQ(std::prev(written.as_object().end())->first, "xmlTag");
    // Missing keys take the defaults.
    EXPECT_EQ(base::json::read<CharProps>(parse_json("{}")).value(), CharProps{});
    // Array elements fill the properties by position and missing ones take their defaults, so an
    // empty array reads like an empty object.
    EXPECT_EQ(base::json::read<CharProps>(parse_json("[]")).value(), CharProps{});
}

// Each text is read into a record and reported as its delta from the defaults, or as the error
// text. Successful cases therefore list just the keys that changed.
TEST(CharProps, Reading) {
    struct Case {
        std::string_view text;
        std::string expected;  // the keys that differ from the defaults, or the error
    };
    // The 62 defaults in declaration order, and one more.
    const base::json::Value defaults = base::json::to_value(CharProps{}).value();
    // Reading the defaults back as a bare array proves that positions follow the slot order. All
    // 62 elements are valid, so the one added afterwards can fail for its position alone.
    base::json::Array elements;
    for_each_char_attr([&](const auto& slot) { elements.push_back(*defaults.find(slot.key)); });
    EXPECT_EQ(base::json::read<CharProps>(base::json::Value(elements)).value(), CharProps{});
    elements.push_back(base::json::Value(1));
    const std::string long_array = base::json::to_compact(base::json::Value(elements)).value();
    // Key names are case-sensitive and unknown ones are ignored, so "Size" does not override
    // "size". Null is accepted where a number may be automatic, and there it equals the default
    // and leaves an empty delta, but it is an error for a string. For a u32, 2.5 is a wrong type
    // while -1 is a wrong value. An integer is accepted for a floating-point property and written
    // back as 10.0. The array with three elements leaves the other 59 properties at their
    // defaults.
    const Case cases[] = {
        {R"({"size":10,"Size":5,"unknown":[1,2]})", R"({"size":10.0})"},
        {R"({"leadingAki":null})", "{}"},
        {R"({"leadingAki":3})", R"({"leadingAki":3.0})"},
        {R"({"fontFamily":null})", "error: invalid type: null, expected a string"},
        {R"({"underline":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"warichuLines":2.5})", "error: invalid type: floating point `2.5`, expected u32"},
        {R"({"warichuLines":-1})", "error: invalid value: integer `-1`, expected u32"},
        {R"({"size":11})", R"({"size":11.0})"},
        {R"({"ligatures":false,"language":"Arabic"})", R"({"ligatures":false,"language":"Arabic"})"},
        {R"(["Inter","Bold",9.5])", R"({"fontFamily":"Inter","fontStyle":"Bold","size":9.5})"},
        {long_array, "error: invalid length 63, expected fewer elements in array"},
        {R"(5)", "error: invalid type: integer `5`, expected struct CharProps"},
        {R"({"leading":"auto"})", "error: invalid type: string \"auto\", expected adjacently tagged enum Leading"},
    };
    for (const Case& c : cases) {
        auto p = base::json::read<CharProps>(parse_json(c.text));
        // p must be tested first: it holds either a record or an error.
        const std::string got = p ? base::json::testing::compact(CharProps{}.delta(*p)) : "error: " + p.error().text();
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(CharProps, RandomRecordsRoundTripThroughAllThreeWriters) {
    // The fixed seed makes a failure repeatable. Random yields finite numbers only, which matters
    // because JSON has no notation for NaN or infinity.
    char_test::Random random(103);
    base::json::testing::expect_round_trip(CharProps{});
    for (int i = 0; i < 200; ++i) base::json::testing::expect_round_trip(random.props());
}

TEST(CharProps, Apply) {
    CharProps p;
    // Both properties start away from their defaults, an empty list and null. Otherwise a wrongly
    // reset property would look the same as one that was kept.
    p.otf_features = {"dlig"};
    p.underline_weight = 1.5;

    CharProps unchanged = p;
    unchanged.apply(CharAttrs{});
    EXPECT_EQ(unchanged, p);

    // Setting size alone must leave the feature list as it was, since an unset list means no
    // change.
    CharAttrs keep_features;
    keep_features.size = 9;
    CharProps q = p;
    q.apply(keep_features);
    EXPECT_EQ(q.otf_features, std::vector<std::string>{"dlig"});
    EXPECT_EQ(q.size, 9.0);

    // A list that is set but empty replaces the old one, and a set automatic value turns 1.5 back
    // into nullopt. This continues from q, which still holds "dlig" and 1.5, so both clearings are
    // visible.
    CharAttrs a;
    a.otf_features = std::vector<std::string>{};
    a.underline_weight = AutoNumber::automatic();
    a.underline_offset = 2.0;
    a.leading = Leading::points(14);
    a.fill_tint = 2.0f;  // not clamped
    q.apply(a);
    EXPECT_TRUE(q.otf_features.empty());
    EXPECT_EQ(q.underline_weight, std::nullopt);
    EXPECT_EQ(q.underline_offset, 2.0);
    EXPECT_EQ(q.leading, Leading::points(14));
    EXPECT_EQ(q.fill_tint, 2.0f);
}

TEST(CharProps, Delta) {
    const CharProps p;
    EXPECT_TRUE(p.delta(p).is_empty());

    // Both functions start from a default record, so a case states only what differs. Plain
    // function pointers suffice because the lambdas capture nothing.
    struct Case {
        const char* what;
        void (*change_p)(CharProps&);
        void (*change_q)(CharProps&);
        std::string expected;
    };
    // The expected text carries the target's values for the properties that are unequal under ==.
    // A change to automatic is written as null instead of being left out, or apply could not
    // restore it. Two manual kernings of 10 and 20 differ although their kind is the same, and the
    // order of features counts. The float just below 1 is 1 - 2^-24, printed as 0.99999994.
    // Because -0.0 == 0.0, a change of sign on zero gives no entry.
    const Case cases[] = {
        {"leading", [](CharProps&) {}, [](CharProps& q) { q.leading = Leading::points(14); },
         R"({"leading":{"kind":"points","value":14.0}})"},
        {"manual amounts", [](CharProps& p) { p.kerning = Kerning::manual(10); },
         [](CharProps& q) { q.kerning = Kerning::manual(20); }, R"({"kerning":{"kind":"manual","value":20.0}})"},
        {"feature order", [](CharProps& p) { p.otf_features = {"liga", "kern"}; },
         [](CharProps& q) { q.otf_features = {"kern", "liga"}; }, R"({"otfFeatures":["kern","liga"]})"},
        {"number to absent", [](CharProps& p) { p.underline_offset = 1.5; }, [](CharProps&) {},
         R"({"underlineOffset":null})"},
        {"absent to number", [](CharProps&) {}, [](CharProps& q) { q.trailing_aki = 0.25; },
         R"({"trailingAki":0.25})"},
        {"letter case", [](CharProps& p) { p.font_family = "inter"; }, [](CharProps& q) { q.font_family = "Inter"; },
         R"({"fontFamily":"Inter"})"},
        {"no tolerance", [](CharProps&) {}, [](CharProps& q) { q.size = 12.000001; }, R"({"size":12.000001})"},
        {"32-bit tint", [](CharProps&) {}, [](CharProps& q) { q.stroke_tint = std::nextafter(1.0f, 0.0f); },
         R"({"strokeTint":0.99999994})"},
        {"negative zero is zero", [](CharProps& p) { p.tracking = -0.0; }, [](CharProps&) {}, "{}"},
        {"same kind", [](CharProps& p) { p.kerning = Kerning::Metrics{}; }, [](CharProps&) {}, "{}"},
    };
    for (const Case& c : cases) {
        CharProps from, to;
        c.change_p(from);
        c.change_q(to);
        EXPECT_EQ(base::json::testing::compact(from.delta(to)), c.expected) << c.what;
    }

    // Not-a-number differs from everything, itself included.
    CharProps nan;
    // NaN is unequal to itself, so a record holding one has a delta of one attribute even against
    // itself.
    nan.skew = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nan.delta(nan).count(), 1u);
}

// Applying the delta from P to Q to a copy of P gives Q.
TEST(CharProps, DeltaAppliedToACopyGivesTheTarget) {
    char_test::Random random(2024);
    for (int i = 0; i < 500; ++i) {
        const CharProps p = random.props();
        // One pair in four is unrelated, so nearly everything differs; the others share most
        // properties, which tests that the delta leaves equal ones out.
        const CharProps q = (i % 4 == 0) ? random.props() : random.mutate(p);
        const CharAttrs d = p.delta(q);
        CharProps copy = p;
        copy.apply(d);
        // Equality ignores the sign of zero, so a -0.0 in p where q has 0.0 passes although the
        // delta omits it.
        ASSERT_EQ(copy, q) << base::json::testing::compact(d);
        EXPECT_TRUE(q.delta(q).is_empty());
        // The delta names exactly the properties that differ.
        std::size_t differing = 0;
        // Counts with the same == that decides what goes into a delta, so a missing entry or a
        // superfluous one changes the total.
        for_each_char_attr([&](const auto& slot) { differing += (p.*slot.resolved == q.*slot.resolved) ? 0 : 1; });
        EXPECT_EQ(d.count(), differing);
    }
}

TEST(CharProps, Common) {
    // With no records there is nothing to agree on, and the result is empty rather than full.
    EXPECT_TRUE(CharProps::common({}).is_empty());

    const CharProps defaults;
    const CharAttrs all = common_of(defaults);
    EXPECT_EQ(all.count(), 62u);
    EXPECT_EQ(all.font_family, "Source Serif 4");
    // Automatic counts as a set value, which is why all 62 attributes are present.
    EXPECT_TRUE(all.leading_aki.is_automatic());
    CharProps rebuilt;
    // A wrong value that apply must overwrite, so that the comparison does not pass merely because
    // both records began as defaults.
    rebuilt.font_family = "elsewhere";
    rebuilt.apply(all);
    EXPECT_EQ(rebuilt, defaults);

    // Several records: the attributes on which all agree.
    CharProps a, b;
    a.size = 10;
    b.size = 11;
    b.underline_weight = 1;
    // Sizes are 10, 11 and 12, and underline weights are automatic, 1 and automatic. One
    // dissenting record is enough to drop an attribute, so two go and 62 - 2 = 60 remain.
    const CharAttrs shared = CharProps::common(std::vector<const CharProps*>{&a, &b, &defaults});
    EXPECT_EQ(shared.count(), 60u);
    EXPECT_FALSE(shared.size.has_value());
    // Unset here means that the records disagree, which is not the same as automatic, even though
    // two of the three are automatic.
    EXPECT_FALSE(shared.underline_weight.has_value());
}

}  // namespace
