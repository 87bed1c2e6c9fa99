/*
 * Pins down the JSON text form of the effects record and its eight effect types, in both
 * directions. Each test sets fields on a default-built record or parses a literal, then compares
 * exact text, record equality or the exact error message. The two directions are not symmetric:
 * the writer leaves out slots that equal their defaults, while the reader takes objects with
 * missing or unknown keys and arrays filled by position. Expected strings therefore depend on key
 * order and number format, and a change to a default value, a field's position or an error's
 * wording shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "base/testing/json_testing.hpp"
#include "doc/item/effects.hpp"

namespace {

using namespace velmora_doc::item;
namespace json = base::json;
using json::testing::compact;
using json::testing::read_error;
using json::testing::read_json;

// There is no globalLight key here although the record has that field, because a shadow writes it
// only when it is true. Tests that leave the drop shadow alone splice this text into their
// expected output.
constexpr std::string_view kDefaultDropShadow =
    R"({"on":false,"color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,"size":5.0,"spread":0.0})";

TEST(EffectsJson, DefaultRecordWritesTheDropShadowAndTheFeatherOnly) {
    const std::string expected = R"({"dropShadow":)" + std::string(kDefaultDropShadow) + R"(,"feather":0.0})";
    EXPECT_EQ(compact(Effects{}), expected);
    // An empty object and an empty array both leave every slot unset, so both must equal a
    // default-built record.
    EXPECT_EQ(read_json<Effects>("{}"), Effects{});
    EXPECT_EQ(read_json<Effects>("[]"), Effects{});
    EXPECT_EQ(read_json<Effects>(expected), Effects{});
}

TEST(EffectsJson, SlotsAfterTheFeatherAreWrittenOnlyWhenTheyDifferFromTheirDefault) {
    struct Case {
        // A plain function pointer is enough because the lambdas below capture nothing; each one
        // changes a fresh default record.
        void (*set)(Effects&);
        std::string_view tail;  // what follows "feather"; empty: nothing
    };
    // The empty tails mark assignments that leave a slot equal to its default: -0.0 compares equal
    // to 0.0, and "[Black]" is already the outer glow's color. The same color on the inner glow is
    // a change, so that slot is written. Four zeros in the gradient vector also count as a change,
    // because a present vector differs from an absent one. Once a slot differs in one field, the
    // whole record is written, not just that field.
    const Case cases[] = {
        {[](Effects& e) { e.inner_shadow.on = true; },
         R"("innerShadow":{"on":true,"color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,"size":7.0,)"
         R"("choke":0.0})"},
        {[](Effects& e) { e.inner_shadow.choke = -0.0; }, ""},
        {[](Effects& e) { e.outer_glow.color = "[Black]"; }, ""},
        {[](Effects& e) { e.inner_glow.color = "[Black]"; },
         R"("innerGlow":{"on":false,"color":"[Black]","opacity":0.75,"size":7.0,"choke":0.0,"center":false})"},
        {[](Effects& e) { e.outer_glow.spread = 10; },
         R"("outerGlow":{"on":false,"color":"[Black]","opacity":0.75,"size":7.0,"spread":10.0})"},
        {[](Effects& e) { e.gradient_feather.vector = std::array<double, 4>{0, 0, 0, 0}; },
         R"("gradientFeather":{"on":false,"radial":false,"angle":0.0,"start":1.0,"end":0.0,)"
         R"("vector":[0.0,0.0,0.0,0.0]})"},
        {[](Effects& e) { e.gradient_feather.radial = true; },
         R"("gradientFeather":{"on":false,"radial":true,"angle":0.0,"start":1.0,"end":0.0})"},
        {[](Effects& e) { e.bevel.global_light = false; },
         R"("bevel":{"on":false,"size":7.0,"depth":100.0,"angle":120.0,"globalLight":false,"highlight":"[Paper]",)"
         R"("highlightOpacity":0.75,"shadow":"[Black]","shadowOpacity":0.75})"},
        {[](Effects& e) { e.satin.invert = true; },
         R"("satin":{"on":false,"color":"[Black]","opacity":0.5,"angle":120.0,"distance":7.0,"size":7.0,)"
         R"("invert":true})"},
        {[](Effects& e) { e.directional_feather.widths[3] = 4.5; },
         R"("directionalFeather":{"on":false,"widths":[0.0,0.0,0.0,4.5]})"},
        {[](Effects& e) {
             // The setters run satin, bevel, inner shadow, yet the expected text has innerShadow,
             // bevel, satin: output order comes from the record, not from the order of assignment.
             e.satin.on = true;
             e.bevel.on = true;
             e.inner_shadow.size = 1;
         },
         R"("innerShadow":{"on":false,"color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,"size":1.0,)"
         R"("choke":0.0},"bevel":{"on":true,"size":7.0,"depth":100.0,"angle":120.0,"globalLight":true,)"
         R"("highlight":"[Paper]","highlightOpacity":0.75,"shadow":"[Black]","shadowOpacity":0.75},)"
         R"("satin":{"on":true,"color":"[Black]","opacity":0.5,"angle":120.0,"distance":7.0,"size":7.0,)"
         R"("invert":false})"},
    };
    for (const Case& c : cases) {
        Effects effects;
        c.set(effects);
        // The closing brace is added last so that a tail can go in after the feather. An empty
        // tail adds no comma, which would otherwise make the expected text invalid JSON.
        std::string expected = R"({"dropShadow":)" + std::string(kDefaultDropShadow) + R"(,"feather":0.0)";
        if (!c.tail.empty()) expected += "," + std::string(c.tail);
        expected += "}";
        const std::string text = compact(effects);
        EXPECT_EQ(text, expected);
        // Slots left out of the text must come back as their defaults, so omission loses nothing.
        // The -0.0 case still passes because equality is numeric.
        EXPECT_EQ(read_json<Effects>(text), effects) << text;
    }
}

TEST(EffectsJson, IsDefaultComparesNumbersNumerically) {
    InnerShadow shadow;
    EXPECT_TRUE(is_default(shadow));
    shadow.distance = 7;
    // A bytewise comparison would tell -0.0 from 0.0 and report a change; comparing with == does
    // not.
    shadow.choke = -0.0;
    EXPECT_TRUE(is_default(shadow));
    // NaN is unequal to everything, itself included, so a shadow holding it can never count as
    // default.
    shadow.opacity = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(is_default(shadow));
    Bevel bevel;
    bevel.global_light = false;
    EXPECT_FALSE(is_default(bevel));
    Satin satin;
    // Swatch names compare by exact case, so "[black]" is not the default "[Black]".
    satin.color = "[black]";
    EXPECT_FALSE(is_default(satin));
    GradientFeather feather;
    // The braces give a present vector of four zeros, while the default holds no vector at all.
    feather.vector = std::array<double, 4>{};
    EXPECT_FALSE(is_default(feather));

    // A value that is not finite is never written (it could not be read back).
    Effects effects;
    effects.feather = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(json::write_compact(effects));
}

TEST(EffectsJson, ShadowsLeaveGlobalLightOutUnlessTrueAndKeepTheirOpacityExact) {
    Effects effects;
    effects.drop_shadow.global_light = true;
    // 0.3f is really about 0.3000000119. The expected text is the short 0.3, so the writer has to
    // format the value as a 32-bit float; widening it to double first would print the extra
    // digits.
    effects.drop_shadow.opacity = 0.3f;
    effects.feather = -2;
    const std::string text = compact(effects);
    EXPECT_EQ(text,
              R"({"dropShadow":{"on":false,"color":"[Black]","opacity":0.3,"angle":135.0,"globalLight":true,)"
              R"("distance":7.0,"size":5.0,"spread":0.0},"feather":-2.0})");
    auto back = read_json<Effects>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, effects);
    EXPECT_EQ(back->drop_shadow.opacity, 0.3f);

    // The value tree keeps the same keys, sorted, with the 32-bit opacity widened.
    auto tree = json::to_value(effects.drop_shadow);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->as_object().begin()->first, "angle");
    // Here the widened value is right: as_f64 gives the double nearest to nothing shorter than the
    // float itself, so comparing with the literal 0.3 would fail.
    EXPECT_EQ(tree->find("opacity")->as_f64(), static_cast<double>(0.3f));
}

TEST(EffectsJson, ReadingTheEffectsRecord) {
    // Builds an expected record from the defaults plus the named changes, so each case states only
    // what its text should alter.
    auto with = [](void (*set)(Effects&)) {
        Effects e;
        set(e);
        return e;
    };
    struct Case {
        std::string_view text;
        Effects expected;
    };
    // Together these cases fix the reader's leniency. Keys match by exact case, so "Feather": 9 is
    // skipped as unknown, as is "glow" with its null. Of two equal keys the later counts, giving
    // 4.5 and not 1. Arrays fill fields in declaration order, and a short array leaves the rest at
    // their defaults.
    const Case cases[] = {
        {R"({"feather": 3})", with([](Effects& e) { e.feather = 3.0; })},
        {R"({"dropShadow": {"on": true}})", with([](Effects& e) { e.drop_shadow.on = true; })},
        {R"([{"on": true, "size": 2}, 2])", with([](Effects& e) {
             // Position 0 of the outer array is the drop shadow and position 1 the feather, so the
             // same digit 2 lands in size and in feather. Object and array forms may be nested in
             // each other.
             e.drop_shadow.on = true;
             e.drop_shadow.size = 2;
             e.feather = 2;
         })},
        {R"({"Feather": 9, "glow": null, "feather": 1, "feather": 4.5})", with([](Effects& e) { e.feather = 4.5; })},
        {R"({"innerShadow": [true, "Red", 0.5, 10, true, 1, 2, 30]})", with([](Effects& e) {
             // The fifth element is globalLight, between angle and distance. Moving that field
             // would shift every later position in the array form.
             e.inner_shadow = InnerShadow{true, "Red", 0.5f, 10, true, 1, 2, 30};
         })},
        {R"({"dropShadow": {"on": true, "spread": 5, "choke": 9, "globalLight": true}})", with([](Effects& e) {
             // "choke" belongs to the inner shadow, so inside a drop shadow it is an unknown key
             // and the 9 is dropped.
             e.drop_shadow.on = true;
             e.drop_shadow.spread = 5;
             e.drop_shadow.global_light = true;
         })},
        {R"([{}, 0, {}, {}, {}, {}, {"on": true}, {}, {"widths": [1, 2, 3, 4]}])", with([](Effects& e) {
             // The seventh slot is the bevel and the ninth the directional feather; the empty
             // objects only hold places and leave their slots at default.
             e.bevel.on = true;
             e.directional_feather.widths = {1, 2, 3, 4};
         })},
    };
    for (const Case& c : cases) {
        auto effects = read_json<Effects>(c.text);
        // The assertion must come before the dereference below, since a failed read holds an error
        // and no record.
        ASSERT_TRUE(effects) << c.text << ": " << effects.error();
        EXPECT_EQ(*effects, c.expected) << c.text;
    }

    struct Bad {
        std::string_view text;
        std::string_view error;
    };
    // A missing slot takes its default, but an explicit null is refused. Too long an array is an
    // error too: the effects record has nine slots and the drop shadow eight fields, so ten and
    // nine elements fail. 1e39 is a valid double but exceeds the largest 32-bit float, about
    // 3.4e38, so it is refused rather than turned into infinity.
    const Bad bad[] = {
        {R"({"feather": null})", "invalid type: null, expected f64"},
        {R"({"feather": "3"})", "invalid type: string \"3\", expected f64"},
        {R"({"innerShadow": null})", "invalid type: null, expected struct InnerShadow"},
        {R"({"satin": null})", "invalid type: null, expected struct Satin"},
        {"[{}, 0, {}, {}, {}, {}, {}, {}, {}, {}]", "invalid length 10, expected fewer elements in array"},
        {R"({"dropShadow": [false, "a", 1, 1, false, 1, 1, 1, 1]})",
         "invalid length 9, expected fewer elements in array"},
        {R"({"dropShadow": "on"})", "invalid type: string \"on\", expected struct DropShadow"},
        {R"({"dropShadow": {"globalLight": 1}})", "invalid type: integer `1`, expected a boolean"},
        {R"({"innerShadow": {"color": null}})", "invalid type: null, expected a string"},
        {R"({"dropShadow": {"opacity": 1e39}})", "invalid value: floating point `1e39`, expected f32"},
        {"true", "invalid type: boolean `true`, expected struct Effects"},
        {"null", "invalid type: null, expected struct Effects"},
    };
    for (const Bad& c : bad) {
        auto effects = read_json<Effects>(c.text);
        ASSERT_FALSE(effects) << c.text;
        EXPECT_EQ(effects.error(), c.error) << c.text;
    }
}

// The empty object and the empty array give every record's default.
template <class... T>
void expect_empty_forms_are_default() {
    (([] {
         // The fold over the comma operator calls this lambda once for each type in the pack, in
         // the order listed.
         EXPECT_EQ(read_json<T>("{}"), T{});
         EXPECT_EQ(read_json<T>("[]"), T{});
         // The same input is read again with the reader's second argument set, which must not
         // change the result.
         EXPECT_EQ(read_json<T>("{}", true), T{});
     }()),
     ...);
}

TEST(EffectsJson, EffectRecordsReadTheirForms) {
    expect_empty_forms_are_default<DropShadow, InnerShadow, OuterGlow, InnerGlow, GradientFeather,
                                   DirectionalFeather, Bevel, Satin>();

    Bevel bevel_on;
    bevel_on.on = true;
    EXPECT_EQ(read_json<Bevel>(R"({"on": true})"), bevel_on);
    DirectionalFeather feather_on;
    feather_on.on = true;
    EXPECT_EQ(read_json<DirectionalFeather>("[true]"), feather_on);
    // The vector is optional, so here null means absent, unlike the widths, where null is refused
    // below.
    EXPECT_EQ(read_json<GradientFeather>(R"({"vector": null})"), GradientFeather{});
    GradientFeather vectored;
    vectored.vector = std::array<double, 4>{0, 0, 10, 5};
    EXPECT_EQ(read_json<GradientFeather>(R"([false, false, 0, 1, 0, [0, 0, 10, 5]])"), vectored);
    OuterGlow glow;
    // An opacity of 2 is kept as given, with no clamping to 1. The capitalized "Color" is ignored,
    // so the glow keeps its default color.
    glow.opacity = 2;
    EXPECT_EQ(read_json<OuterGlow>(R"({"Color": "[Paper]", "opacity": 2, "size": 7})"), glow);

    struct Bad {
        std::string found;  // the error text, or "(read)" when the text was read
        std::string_view error;
    };
    // Fixed arrays fail differently by direction: three numbers report the length that was
    // expected, five report that fewer were. In "[1, 2]" the error comes from the first element,
    // as 1 is not a boolean, before length matters.
    const Bad bad[] = {
        {read_error<GradientFeather>(R"({"vector": [0, 0, 10]})"), "invalid length 3, expected an array of length 4"},
        {read_error<DirectionalFeather>(R"({"widths": [1, 2, 3]})"), "invalid length 3, expected an array of length 4"},
        {read_error<DirectionalFeather>(R"({"widths": [1, 2, 3, 4, 5]})"),
         "invalid length 5, expected fewer elements in array"},
        {read_error<DirectionalFeather>(R"({"widths": null})"), "invalid type: null, expected an array of length 4"},
        {read_error<OuterGlow>(R"([true, "[Black]", 0.75, 7, 0, 1])"),
         "invalid length 6, expected fewer elements in array"},
        {read_error<OuterGlow>(R"({"on": 1})"), "invalid type: integer `1`, expected a boolean"},
        {read_error<OuterGlow>(R"({"color": null})"), "invalid type: null, expected a string"},
        {read_error<Bevel>("null"), "invalid type: null, expected struct Bevel"},
        {read_error<OuterGlow>("3"), "invalid type: integer `3`, expected struct OuterGlow"},
        {read_error<InnerGlow>(R"("x")"), "invalid type: string \"x\", expected struct InnerGlow"},
        {read_error<GradientFeather>("false"), "invalid type: boolean `false`, expected struct GradientFeather"},
        {read_error<DirectionalFeather>("0"), "invalid type: integer `0`, expected struct DirectionalFeather"},
        {read_error<Satin>("null"), "invalid type: null, expected struct Satin"},
        {read_error<Satin>("[1, 2]"), "invalid type: integer `1`, expected a boolean"},
        {read_error<Bevel>(R"([false, 1, 2, 3, true, "a", 1, "b", 1, 0])"),
         "invalid length 10, expected fewer elements in array"},
    };
    for (const Bad& c : bad) EXPECT_EQ(c.found, c.error);
}

TEST(EffectsJson, EveryFieldRoundTripsThroughPrettyText) {
    Effects e;
    // Every record is given values that differ from its default, so no slot is left out of the
    // text. The float opacities, such as 0.1f, have no exact decimal form of that length and must
    // still compare equal afterwards.
    e.drop_shadow = DropShadow{true, "Shade", 0.1f, -30.25, true, 0.5, 12, 100};
    e.feather = 1e-7;
    e.inner_shadow = InnerShadow{true, "[Paper]", 1.0f, 0, false, 0, 0, 55};
    e.outer_glow = OuterGlow{true, "Glow", 0.3f, 3, 20};
    e.gradient_feather = GradientFeather{true, true, 90, 0.25f, 0.7f, std::array<double, 4>{1, 2, 3, 4}};
    e.inner_glow = InnerGlow{true, "[Black]", 0.2f, 1, 2, true};
    e.bevel = Bevel{true, 3, 250, 45, false, "Hi", 0.6f, "Lo", 0.9f};
    e.satin = Satin{true, "Sheen", 0.45f, 10, 2, 3, true};
    e.directional_feather = DirectionalFeather{true, {1, 0, -1, 2.5}};
    auto pretty = json::write_pretty(e);
    ASSERT_TRUE(pretty);
    EXPECT_EQ(read_json<Effects>(*pretty), e);
    EXPECT_EQ(read_json<Effects>(*pretty, true), e);
    // The value tree is a separate route that skips text altogether, and it must rebuild the same
    // record.
    auto tree = json::to_value(e);
    ASSERT_TRUE(tree);
    EXPECT_EQ(json::read<Effects>(*tree), e);
}

}  // namespace
