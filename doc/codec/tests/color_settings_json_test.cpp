// The JSON forms of the colour settings and proof setups.
#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/json_testing.hpp"
#include "color/tests/helpers.hpp"
#include "color/cms/cms.hpp"
#include "color/cms/icc_out.hpp"

namespace {

namespace cms = velmora_color::cms;
using cms::Intent;
using cms::ProofSetup;
using cms::ProofTarget;
using base::json::testing::read_json;
using base::json::testing::compact;

using velmora_color::testing::proof_setup;

TEST(SettingsJson, ColorSettings) {
    // The object is compared with a default-constructed ColorSettings, so these literals pin the
    // defaults. Changing a default means changing both this text and the written form below.
    const auto defaults = read_json<cms::ColorSettings>(
        R"j({"rgb": "sRGB IEC61966-2.1", "cmyk": "Ambrel Zavedu Generic CMYK (SWOP-like)",
            "intent": "relativeColorimetric", "bpc": true})j");
    // A failed ASSERT leaves the test at once, so the dereference below is reached only with a
    // value. The streamed `error()` is evaluated only on failure.
    ASSERT_TRUE(defaults) << defaults.error();
    EXPECT_EQ(*defaults, cms::ColorSettings{});
    EXPECT_EQ(compact(cms::ColorSettings{}),
              R"j({"rgb":"sRGB IEC61966-2.1","cmyk":"Ambrel Zavedu Generic CMYK (SWOP-like)",)j"
              R"j("intent":"relativeColorimetric","bpc":true})j");
    // The array form carries the same four fields without keys, in the order they are written.
    const auto array = read_json<cms::ColorSettings>(
        R"j(["sRGB IEC61966-2.1", "Device CMYK (uncalibrated)", "absoluteColorimetric", false])j");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->intent, Intent::AbsoluteColorimetric);
    EXPECT_FALSE(array->bpc);

    struct Case {
        const char* text;
        const char* error;
    };
    // All four fields are required: a missing key is reported by name, a short array by its
    // length. Intent names are case sensitive, and 1 is not taken as true. The profile names `a`
    // and `b` raise no error of their own, so the reader gets as far as the faulty field after
    // them.
    const Case cases[] = {
        {R"j({"rgb": "Display P3", "cmyk": "Device CMYK (uncalibrated)", "intent": "perceptual"})j",
         "missing field `bpc`"},
        {R"j(["sRGB IEC61966-2.1", "Device CMYK (uncalibrated)", "absoluteColorimetric"])j",
         "invalid length 3, expected struct ColorSettings with 4 elements"},
        {R"j({"rgb": "a", "cmyk": "b", "intent": "Perceptual", "bpc": true})j",
         "unknown variant `Perceptual`, expected one of `perceptual`, `relativeColorimetric`, `saturation`, "
         "`absoluteColorimetric`"},
        {R"j({"rgb": 1, "cmyk": "b", "intent": "perceptual", "bpc": true})j", "invalid type: integer `1`, expected a string"},
        {R"j({"rgb": "a", "cmyk": "b", "intent": "perceptual", "bpc": 1})j", "invalid type: integer `1`, expected a boolean"},
        {R"j("settings")j", "invalid type: string \"settings\", expected struct ColorSettings"},
    };
    for (const auto& c : cases) {
        const auto got = read_json<cms::ColorSettings>(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
    // Null is a successful read of an empty optional, so the outer result must hold a value while
    // the inner one does not.
    const auto absent = read_json<std::optional<cms::ColorSettings>>("null");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
}

TEST(SettingsJson, ProofSetup) {
    // `simulatePaper` may be left out; it then reads as false and is written explicitly. Absent
    // `separations` are not written at all.
    const auto plain = read_json<ProofSetup>(R"j({"target": {"kind": "srgb"}, "intent": "saturation"})j");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(*plain, proof_setup({ProofTarget::Srgb{}}, Intent::Saturation));
    EXPECT_EQ(compact(*plain), R"j({"target":{"kind":"srgb"},"intent":"saturation","simulatePaper":false})j");

    // Here `profile` comes before `kind`, so the reader has to cope with the content before it
    // knows which target the content belongs to.
    const auto named = read_json<ProofSetup>(R"j({"target": {"profile": "Press", "kind": "cmyk"}, "intent": "perceptual"})j");
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->target, ProofTarget{ProofTarget::Cmyk{"Press"}});
    EXPECT_EQ(compact(named->target), R"j({"kind":"cmyk","profile":"Press"})j");

    // A target may also be a pair of kind and content. A kind without content takes null in the
    // second place, and on writing the content key disappears.
    const auto separations = read_json<ProofSetup>(
        R"j({"target": ["workingCmyk", null], "intent": "perceptual", "simulatePaper": true,
            "separations": ["Cyan", "Black"]})j");
    ASSERT_TRUE(separations) << separations.error();
    EXPECT_EQ(compact(*separations),
              R"j({"target":{"kind":"workingCmyk"},"intent":"perceptual","simulatePaper":true,)j"
              R"j("separations":["Cyan","Black"]})j");
    // Null `separations` mean the same as leaving the key out.
    const auto null_separations =
        read_json<ProofSetup>(R"j({"target": {"kind": "protanopia"}, "intent": "perceptual", "separations": null})j");
    ASSERT_TRUE(null_separations);
    EXPECT_FALSE(null_separations->separations);
    // Both levels are arrays here. The outer one may stop after the intent, since the two fields
    // that follow it are optional.
    EXPECT_EQ(read_json<ProofSetup>(R"j([["cmyk", "X"], "perceptual"])j")->target, ProofTarget{ProofTarget::Cmyk{"X"}});

    struct Case {
        const char* text;
        const char* error;
    };
    // The content must suit the kind: `cmyk` demands a profile, while `srgb` refuses one. A target
    // array needs exactly two elements, so `["srgb"]` fails where `{"kind": "srgb"}` passes. The
    // last message speaks of 4 elements although two are enough, as the read above shows.
    const Case cases[] = {
        {R"j({"target": {"kind": "cmyk"}, "intent": "perceptual"})j", "missing field `profile`"},
        {R"j({"target": {"kind": "workingcmyk"}, "intent": "perceptual"})j",
         "unknown variant `workingcmyk`, expected one of `workingCmyk`, `cmyk`, `legacyMacRgb`, `srgb`, `monitorRgb`, "
         "`protanopia`, `deuteranopia`"},
        {R"j({"target": {"kind": "srgb", "profile": "X"}, "intent": "perceptual"})j",
         "invalid type: string \"X\", expected unit variant ProofTarget::Srgb"},
        {R"j({"target": {"kind": "cmyk", "profile": 3}, "intent": "perceptual"})j",
         "invalid type: integer `3`, expected a string"},
        {R"j({"target": ["srgb"], "intent": "perceptual"})j", "invalid length 1, expected adjacently tagged enum ProofTarget"},
        {R"j({"target": ["srgb", null, 1], "intent": "perceptual"})j", "invalid length 3, expected fewer elements in array"},
        {R"j({"target": "srgb", "intent": "perceptual"})j",
         "invalid type: string \"srgb\", expected adjacently tagged enum ProofTarget"},
        {R"j({"target": {"kind": "srgb"}})j", "missing field `intent`"},
        {R"j({"intent": "perceptual"})j", "missing field `target`"},
        {R"j([{"kind": "srgb"}])j", "invalid length 1, expected struct ProofSetup with 4 elements"},
    };
    for (const auto& c : cases) {
        const auto got = read_json<ProofSetup>(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
}

TEST(SettingsJson, ProfileInfo) {
    EXPECT_EQ(compact(cms::ProfileInfo{"Press", cms::ProfileKind::Cmyk, false}),
              R"j({"name":"Press","kind":"cmyk","builtin":false})j");
    // This relies on `profiles()` listing the built-in sRGB profile first. Going through a value
    // tree sorts the keys, so `builtin` leads here, whereas the direct form above starts with
    // `name`.
    const auto listed = base::json::to_value(cms::profiles());
    ASSERT_TRUE(listed);
    EXPECT_EQ(base::json::to_compact(listed->as_array().front()).value(),
              R"j({"builtin":true,"kind":"rgb","name":"sRGB IEC61966-2.1"})j");
}

}  // namespace
