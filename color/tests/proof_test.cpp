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

struct Proofing : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(cms::set_active({}));
        cms::clear_proof_cache();
    }
    void TearDown() override { ASSERT_TRUE(cms::set_active({})); }
};

ProofSetup setup(ProofTarget target, Intent intent = Intent::RelativeColorimetric, bool paper = false) {
    return ProofSetup{std::move(target), intent, paper, std::nullopt};
}

using velmora_color::testing::expect_rgb_near;

TEST(ProofTarget, IdsAndParsing) {
    struct Case {
        const char* text;
        std::optional<ProofTarget> expected;
    };
    const Case cases[] = {
        {"cmyk:Device CMYK (uncalibrated)", ProofTarget{ProofTarget::Cmyk{"Device CMYK (uncalibrated)"}}},
        {"cmyk:", ProofTarget{ProofTarget::Cmyk{""}}},
        {"cmyk", ProofTarget{ProofTarget::WorkingCmyk{}}},
        {"workingCmyk", ProofTarget{ProofTarget::WorkingCmyk{}}},
        {"sRGB", ProofTarget{ProofTarget::Srgb{}}},
        {"macRgb", ProofTarget{ProofTarget::LegacyMacRgb{}}},
        {"monitor", ProofTarget{ProofTarget::MonitorRgb{}}},
        {"deuteranopia", ProofTarget{ProofTarget::Deuteranopia{}}},
        {"CMYK", std::nullopt},
        {"sRGB ", std::nullopt},
        {"workingcmyk", std::nullopt},
        {"Protanopia", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProofTarget::parse(c.text), c.expected) << c.text;

    EXPECT_EQ(ProofTarget{ProofTarget::Cmyk{"Device CMYK (uncalibrated)"}}.id(), "cmyk:Device CMYK (uncalibrated)");
    const ProofTarget all[] = {{ProofTarget::WorkingCmyk{}}, {ProofTarget::Cmyk{"Press|1"}}, {ProofTarget::LegacyMacRgb{}},
                               {ProofTarget::Srgb{}},        {ProofTarget::MonitorRgb{}},    {ProofTarget::Protanopia{}},
                               {ProofTarget::Deuteranopia{}}};
    for (const auto& t : all) EXPECT_EQ(ProofTarget::parse(t.id()), t) << t.id();
}

TEST_F(Proofing, ProofSrgb) {
    const auto engine = cms::active();
    EXPECT_EQ(engine->proof_srgb({1.2f, -0.1f, 0.5f}, setup({ProofTarget::Srgb{}})), (cms::Rgb3{1, 0, 0.5f}));
    EXPECT_EQ(engine->proof_srgb({0.3f, 0.6f, 2}, setup({ProofTarget::MonitorRgb{}})), (cms::Rgb3{0.3f, 0.6f, 1}));
    // An unknown named target proofs as no change.
    EXPECT_EQ(engine->proof_srgb({0.3f, 0.6f, 0.9f}, setup({ProofTarget::Cmyk{""}})), (cms::Rgb3{0.3f, 0.6f, 0.9f}));

    for (const ProofTarget& t : {ProofTarget{ProofTarget::Protanopia{}}, ProofTarget{ProofTarget::Deuteranopia{}}}) {
        expect_rgb_near(engine->proof_srgb({0, 0, 0}, setup(t)), {0, 0, 0}, 1e-6f);
        expect_rgb_near(engine->proof_srgb({1, 1, 1}, setup(t)), {1, 1, 1}, 1e-3f);
    }
    expect_rgb_near(engine->proof_srgb({1, 0, 0}, setup({ProofTarget::Protanopia{}})), {0.427f, 0.373f, 0.0f}, 2e-3f);
    expect_rgb_near(engine->proof_srgb({1, 0, 0}, setup({ProofTarget::Deuteranopia{}})), {0.640f, 0.566f, 0.0f}, 2e-3f);

    // Gamma 1.8 values shown through the sRGB curve come out darker.
    const auto mac = engine->proof_srgb({0.5f, 0, 1}, setup({ProofTarget::LegacyMacRgb{}}));
    EXPECT_NEAR(mac[0], 1.055f * std::pow(std::pow(0.5f, 1.8f), 1 / 2.4f) - 0.055f, 1e-6f);
    EXPECT_EQ(mac[1], 0.0f);
    EXPECT_NEAR(mac[2], 1.0f, 1e-6f);
}

TEST_F(Proofing, DeviceCmykRoundTripIsTheIdentity) {
    ASSERT_TRUE(cms::set_active({.cmyk = "Device CMYK (uncalibrated)"}));
    const auto engine = cms::active();
    for (bool paper : {false, true}) {
        expect_rgb_near(engine->proof_srgb({0.2f, 0.7f, 1.4f}, setup({ProofTarget::WorkingCmyk{}}, Intent::Perceptual, paper)),
                        {0.2f, 0.7f, 1}, 1e-6f);
    }
    // The default engine proofs the named device space with the device formulas too.
    ASSERT_TRUE(cms::set_active({}));
    expect_rgb_near(
        cms::active()->proof_srgb({0.2f, 0.7f, 0.4f}, setup({ProofTarget::Cmyk{"Device CMYK (uncalibrated)"}})),
        {0.2f, 0.7f, 0.4f}, 1e-6f);
}

TEST_F(Proofing, PressProofShowsThePaper) {
    const auto engine = cms::active();
    const auto plain = engine->proof_srgb({1, 1, 1}, setup({ProofTarget::WorkingCmyk{}}));
    const auto paper = engine->proof_srgb({1, 1, 1}, setup({ProofTarget::WorkingCmyk{}}, Intent::RelativeColorimetric, true));
    expect_rgb_near(plain, {1, 1, 1}, 1e-3f);
    EXPECT_LT(paper[2], 0.95f);
}

TEST_F(Proofing, LookupTable) {
    const auto engine = cms::active();
    const auto s = setup({ProofTarget::Protanopia{}});
    const auto lut = engine->proof_lut(s);
    ASSERT_EQ(lut->entries().size(), 4913u);
    EXPECT_EQ(lut->entries()[(3 * 17 + 5) * 17 + 16], engine->proof_srgb({3 / 16.0f, 5 / 16.0f, 1}, s));
    EXPECT_EQ(lut->apply({3 / 16.0f, 5 / 16.0f, 1}), lut->entries()[(3 * 17 + 5) * 17 + 16]);
    EXPECT_EQ(lut->apply({1, 1, 1}), lut->entries().back());
    EXPECT_EQ(lut->apply({2, -1, 0.5f}), lut->apply({1, 0, 0.5f}));
    // Between grid points the table stays close to the exact proof.
    expect_rgb_near(lut->apply({0.33f, 0.61f, 0.12f}), engine->proof_srgb({0.33f, 0.61f, 0.12f}, s), 2e-2f);
    // A second request is served from the cache.
    EXPECT_EQ(engine->proof_lut(s), lut);
}

TEST_F(Proofing, CacheKeepsEightTablesFirstInFirstOut) {
    const auto engine = cms::active();
    std::vector<ProofSetup> setups;
    for (Intent intent : {Intent::Perceptual, Intent::RelativeColorimetric, Intent::Saturation, Intent::AbsoluteColorimetric}) {
        for (bool paper : {false, true}) setups.push_back(setup({ProofTarget::Srgb{}}, intent, paper));
    }
    setups.push_back(setup({ProofTarget::MonitorRgb{}}));
    const auto first = engine->proof_lut(setups[0]);
    for (std::size_t i = 1; i < 8; ++i) (void)engine->proof_lut(setups[i]);
    EXPECT_EQ(engine->proof_lut(setups[0]), first);  // a hit does not renew the entry
    (void)engine->proof_lut(setups[8]);
    EXPECT_NE(engine->proof_lut(setups[0]), first);
    // Separations take no part in the key.
    auto with_separations = setups[8];
    with_separations.separations = std::vector<std::string>{"Cyan"};
    EXPECT_EQ(engine->proof_lut(with_separations), engine->proof_lut(setups[8]));
    // Emptying the cache (as registering a profile does) builds tables anew.
    const auto before = engine->proof_lut(setups[8]);
    cms::clear_proof_cache();
    EXPECT_NE(engine->proof_lut(setups[8]), before);
}

TEST_F(Proofing, RegisteringAProfileEmptiesTheCache) {
    const auto engine = cms::active();
    const auto s = setup({ProofTarget::Cmyk{"Device CMYK (uncalibrated)"}});
    const auto before = engine->proof_lut(s);
    ASSERT_EQ(engine->proof_lut(s), before);
    // A refused registration leaves the cache alone.
    ASSERT_FALSE(cms::register_icc(std::vector<std::uint8_t>(64, 0)));
    EXPECT_EQ(engine->proof_lut(s), before);
    ASSERT_TRUE(cms::register_icc(cms::icc_out::generic_cmyk_icc(), "Proof Cache Press"));
    EXPECT_NE(engine->proof_lut(s), before);
    // The named target now resolves to the registered profile.
    const auto named = engine->proof_srgb({0.2f, 0.6f, 0.3f}, setup({ProofTarget::Cmyk{"Proof Cache Press"}}));
    EXPECT_NE(named, (cms::Rgb3{0.2f, 0.6f, 0.3f}));
}

TEST(ProofCacheKey, NamesCannotImitateSeparators) {
    // Under a plain "|"-joined key these pairs would share one table.
    const cms::ColorSettings a{.rgb = "A|B", .cmyk = "C"};
    const cms::ColorSettings b{.rgb = "A", .cmyk = "B|C"};
    const auto target = setup({ProofTarget::Srgb{}});
    EXPECT_NE(cms::proof_cache_key(a, target), cms::proof_cache_key(b, target));

    const cms::ColorSettings defaults;
    const auto x = setup({ProofTarget::Cmyk{"P|perceptual"}}, Intent::Saturation);
    const auto y = setup({ProofTarget::Cmyk{"P"}}, Intent::Perceptual);
    EXPECT_NE(cms::proof_cache_key(defaults, x), cms::proof_cache_key(defaults, y));
    const auto comma = setup({ProofTarget::Cmyk{"1:P,2:Q"}});
    const auto plain = setup({ProofTarget::Cmyk{"1:P"}});
    EXPECT_NE(cms::proof_cache_key(defaults, comma), cms::proof_cache_key(defaults, plain));
    // Every value of the setup counts.
    EXPECT_NE(cms::proof_cache_key(defaults, setup({ProofTarget::Srgb{}}, Intent::Perceptual, true)),
              cms::proof_cache_key(defaults, setup({ProofTarget::Srgb{}}, Intent::Perceptual, false)));
    EXPECT_NE(cms::proof_cache_key(defaults, setup({ProofTarget::WorkingCmyk{}})),
              cms::proof_cache_key(defaults, setup({ProofTarget::Cmyk{""}})));
}

TEST(SettingsJson, ColorSettings) {
    const auto defaults = read_json<cms::ColorSettings>(
        R"j({"rgb": "sRGB IEC61966-2.1", "cmyk": "Ambrel Zavedu Generic CMYK (SWOP-like)",
            "intent": "relativeColorimetric", "bpc": true})j");
    ASSERT_TRUE(defaults) << defaults.error();
    EXPECT_EQ(*defaults, cms::ColorSettings{});
    EXPECT_EQ(compact(cms::ColorSettings{}),
              R"j({"rgb":"sRGB IEC61966-2.1","cmyk":"Ambrel Zavedu Generic CMYK (SWOP-like)",)j"
              R"j("intent":"relativeColorimetric","bpc":true})j");
    const auto array = read_json<cms::ColorSettings>(
        R"j(["sRGB IEC61966-2.1", "Device CMYK (uncalibrated)", "absoluteColorimetric", false])j");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->intent, Intent::AbsoluteColorimetric);
    EXPECT_FALSE(array->bpc);

    struct Case {
        const char* text;
        const char* error;
    };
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
    const auto absent = read_json<std::optional<cms::ColorSettings>>("null");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
}

TEST(SettingsJson, ProofSetup) {
    const auto plain = read_json<ProofSetup>(R"j({"target": {"kind": "srgb"}, "intent": "saturation"})j");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(*plain, setup({ProofTarget::Srgb{}}, Intent::Saturation));
    EXPECT_EQ(compact(*plain), R"j({"target":{"kind":"srgb"},"intent":"saturation","simulatePaper":false})j");

    const auto named = read_json<ProofSetup>(R"j({"target": {"profile": "Press", "kind": "cmyk"}, "intent": "perceptual"})j");
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->target, ProofTarget{ProofTarget::Cmyk{"Press"}});
    EXPECT_EQ(compact(named->target), R"j({"kind":"cmyk","profile":"Press"})j");

    const auto separations = read_json<ProofSetup>(
        R"j({"target": ["workingCmyk", null], "intent": "perceptual", "simulatePaper": true,
            "separations": ["Cyan", "Black"]})j");
    ASSERT_TRUE(separations) << separations.error();
    EXPECT_EQ(compact(*separations),
              R"j({"target":{"kind":"workingCmyk"},"intent":"perceptual","simulatePaper":true,)j"
              R"j("separations":["Cyan","Black"]})j");
    const auto null_separations =
        read_json<ProofSetup>(R"j({"target": {"kind": "protanopia"}, "intent": "perceptual", "separations": null})j");
    ASSERT_TRUE(null_separations);
    EXPECT_FALSE(null_separations->separations);
    EXPECT_EQ(read_json<ProofSetup>(R"j([["cmyk", "X"], "perceptual"])j")->target, ProofTarget{ProofTarget::Cmyk{"X"}});

    struct Case {
        const char* text;
        const char* error;
    };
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
    const auto listed = base::json::to_value(cms::profiles());
    ASSERT_TRUE(listed);
    EXPECT_EQ(base::json::to_compact(listed->as_array().front()).value(),
              R"j({"builtin":true,"kind":"rgb","name":"sRGB IEC61966-2.1"})j");
}

}  // namespace
