/*
 * Checks soft proofing: how a target is named and parsed, what the engine shows for each kind of
 * target, and how its lookup tables are built and cached. A ProofSetup goes either to proof_srgb
 * for one colour or to proof_lut for a whole table, and a table is kept under a key made from the
 * colour settings and the setup. The active settings and the cache are shared by the process, so
 * tests that use the engine run in a fixture that resets them. Target parsing and key building
 * need no engine and are tested without it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color/tests/helpers.hpp"
#include "color/cms/cms.hpp"
#include "color/cms/icc_out.hpp"

namespace {

namespace cms = velmora_color::cms;
using cms::Intent;
using cms::ProofSetup;
using cms::ProofTarget;

// Gives each test default settings and an empty cache. A failed assertion in SetUp keeps the test
// body from running, so no test works on settings left over from another. TearDown restores the
// defaults for whatever runs next in the process.
struct Proofing : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(cms::set_active({}));
        cms::clear_proof_cache();
    }
    void TearDown() override { ASSERT_TRUE(cms::set_active({})); }
};

using velmora_color::testing::proof_setup;

using velmora_color::testing::expect_rgb_near;

TEST(ProofTarget, IdsAndParsing) {
    struct Case {
        const char* text;
        std::optional<ProofTarget> expected;
    };
    // Everything after "cmyk:" is taken as the profile name, while a bare "cmyk" means the working
    // space, like "workingCmyk". Matching is case-sensitive and ignores no white space, so "sRGB "
    // with its trailing blank is refused.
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
    // Each kind of target must survive the trip through its id, including a name that contains
    // "|".
    const ProofTarget all[] = {{ProofTarget::WorkingCmyk{}}, {ProofTarget::Cmyk{"Press|1"}}, {ProofTarget::LegacyMacRgb{}},
                               {ProofTarget::Srgb{}},        {ProofTarget::MonitorRgb{}},    {ProofTarget::Protanopia{}},
                               {ProofTarget::Deuteranopia{}}};
    for (const auto& t : all) EXPECT_EQ(ProofTarget::parse(t.id()), t) << t.id();
}

TEST_F(Proofing, ProofSrgb) {
    const auto engine = cms::active();
    // Each component is clamped on its own: 1.2 becomes 1, -0.1 becomes 0 and 0.5 passes through
    // unchanged.
    EXPECT_EQ(engine->proof_srgb({1.2f, -0.1f, 0.5f}, proof_setup({ProofTarget::Srgb{}})), (cms::Rgb3{1, 0, 0.5f}));
    EXPECT_EQ(engine->proof_srgb({0.3f, 0.6f, 2}, proof_setup({ProofTarget::MonitorRgb{}})), (cms::Rgb3{0.3f, 0.6f, 1}));
    // An unknown named target proofs as no change.
    EXPECT_EQ(engine->proof_srgb({0.3f, 0.6f, 0.9f}, proof_setup({ProofTarget::Cmyk{""}})), (cms::Rgb3{0.3f, 0.6f, 0.9f}));

    for (const ProofTarget& t : {ProofTarget{ProofTarget::Protanopia{}}, ProofTarget{ProofTarget::Deuteranopia{}}}) {
        // Both simulations must leave black and white in place, so neutral ends do not pick up a
        // tint.
        expect_rgb_near(engine->proof_srgb({0, 0, 0}, proof_setup(t)), {0, 0, 0}, 1e-6f);
        expect_rgb_near(engine->proof_srgb({1, 1, 1}, proof_setup(t)), {1, 1, 1}, 1e-3f);
    }
    // Pure red turns into a dark yellow, its red and green parts close together.
    expect_rgb_near(engine->proof_srgb({1, 0, 0}, proof_setup({ProofTarget::Protanopia{}})), {0.427f, 0.373f, 0.0f}, 2e-3f);
    expect_rgb_near(engine->proof_srgb({1, 0, 0}, proof_setup({ProofTarget::Deuteranopia{}})), {0.640f, 0.566f, 0.0f}, 2e-3f);

    // Gamma 1.8 values shown through the sRGB curve come out darker.
    const auto mac = engine->proof_srgb({0.5f, 0, 1}, proof_setup({ProofTarget::LegacyMacRgb{}}));
    // 0.5 decodes to 0.5^1.8, about 0.287, and the sRGB curve encodes that as about 0.572. The
    // ends 0 and 1 map to themselves.
    EXPECT_NEAR(mac[0], 1.055f * std::pow(std::pow(0.5f, 1.8f), 1 / 2.4f) - 0.055f, 1e-6f);
    EXPECT_EQ(mac[1], 0.0f);
    EXPECT_NEAR(mac[2], 1.0f, 1e-6f);
}

TEST_F(Proofing, DeviceCmykRoundTripIsTheIdentity) {
    ASSERT_TRUE(cms::set_active({.cmyk = "Device CMYK (uncalibrated)"}));
    // Fetched after set_active, so that this engine uses the settings just made.
    const auto engine = cms::active();
    for (bool paper : {false, true}) {
        // Apart from clamping 1.4 to 1 the colour comes back unchanged, and paper simulation makes
        // no difference for the device formulas.
        expect_rgb_near(engine->proof_srgb({0.2f, 0.7f, 1.4f}, proof_setup({ProofTarget::WorkingCmyk{}}, Intent::Perceptual, paper)),
                        {0.2f, 0.7f, 1}, 1e-6f);
    }
    // The default engine proofs the named device space with the device formulas too.
    ASSERT_TRUE(cms::set_active({}));
    // Asks for the active engine again, because the variable above was taken under the earlier
    // settings.
    expect_rgb_near(
        cms::active()->proof_srgb({0.2f, 0.7f, 0.4f}, proof_setup({ProofTarget::Cmyk{"Device CMYK (uncalibrated)"}})),
        {0.2f, 0.7f, 0.4f}, 1e-6f);
}

TEST_F(Proofing, PressProofShowsThePaper) {
    const auto engine = cms::active();
    const auto plain = engine->proof_srgb({1, 1, 1}, proof_setup({ProofTarget::WorkingCmyk{}}));
    const auto paper = engine->proof_srgb({1, 1, 1}, proof_setup({ProofTarget::WorkingCmyk{}}, Intent::RelativeColorimetric, true));
    // Without paper simulation, white stays white; with it, the paper's tint shows as a blue
    // component under 0.95.
    expect_rgb_near(plain, {1, 1, 1}, 1e-3f);
    EXPECT_LT(paper[2], 0.95f);
}

TEST_F(Proofing, LookupTable) {
    const auto engine = cms::active();
    const auto s = proof_setup({ProofTarget::Protanopia{}});
    const auto lut = engine->proof_lut(s);
    // 17 steps per axis give 17 * 17 * 17 = 4913 entries.
    ASSERT_EQ(lut->entries().size(), 4913u);
    // Red is the slowest index and blue the fastest: steps (3, 5, 16) give (3 * 17 + 5) * 17 + 16
    // = 968. Dividing a step by 16 gives its colour value.
    EXPECT_EQ(lut->entries()[(3 * 17 + 5) * 17 + 16], engine->proof_srgb({3 / 16.0f, 5 / 16.0f, 1}, s));
    // On a grid point there is nothing to interpolate, so the entry must come back exactly.
    EXPECT_EQ(lut->apply({3 / 16.0f, 5 / 16.0f, 1}), lut->entries()[(3 * 17 + 5) * 17 + 16]);
    EXPECT_EQ(lut->apply({1, 1, 1}), lut->entries().back());
    // Input outside 0 to 1 is clamped before the lookup, so it cannot index past the table.
    EXPECT_EQ(lut->apply({2, -1, 0.5f}), lut->apply({1, 0, 0.5f}));
    // Between grid points the table stays close to the exact proof.
    expect_rgb_near(lut->apply({0.33f, 0.61f, 0.12f}), engine->proof_srgb({0.33f, 0.61f, 0.12f}, s), 2e-2f);
    // A second request is served from the cache.
    EXPECT_EQ(engine->proof_lut(s), lut);
}

TEST_F(Proofing, CacheKeepsEightTablesFirstInFirstOut) {
    const auto engine = cms::active();
    std::vector<ProofSetup> setups;
    // Four intents with and without paper make eight setups, exactly what the cache holds. The
    // ninth, added after the loop, forces one out.
    for (Intent intent : {Intent::Perceptual, Intent::RelativeColorimetric, Intent::Saturation, Intent::AbsoluteColorimetric}) {
        for (bool paper : {false, true}) setups.push_back(proof_setup({ProofTarget::Srgb{}}, intent, paper));
    }
    setups.push_back(proof_setup({ProofTarget::MonitorRgb{}}));
    const auto first = engine->proof_lut(setups[0]);
    for (std::size_t i = 1; i < 8; ++i) (void)engine->proof_lut(setups[i]);
    EXPECT_EQ(engine->proof_lut(setups[0]), first);  // a hit does not renew the entry
    (void)engine->proof_lut(setups[8]);
    // The ninth table pushed out the oldest entry, setup 0, despite its recent hit, so this
    // request builds it anew. That in turn drops setup 1, while setup 8 stays cached for the
    // checks below.
    EXPECT_NE(engine->proof_lut(setups[0]), first);
    // Separations take no part in the key.
    auto with_separations = setups[8];
    // Two setups that differ only in their separations must get the same table.
    with_separations.separations = std::vector<std::string>{"Cyan"};
    EXPECT_EQ(engine->proof_lut(with_separations), engine->proof_lut(setups[8]));
    // Emptying the cache (as registering a profile does) builds tables anew.
    const auto before = engine->proof_lut(setups[8]);
    cms::clear_proof_cache();
    EXPECT_NE(engine->proof_lut(setups[8]), before);
}

TEST_F(Proofing, RegisteringAProfileEmptiesTheCache) {
    const auto engine = cms::active();
    // The target is unrelated to the profile registered below, which shows that registering
    // empties the whole cache and not just the entries that use the new profile.
    const auto s = proof_setup({ProofTarget::Cmyk{"Device CMYK (uncalibrated)"}});
    const auto before = engine->proof_lut(s);
    ASSERT_EQ(engine->proof_lut(s), before);
    // A refused registration leaves the cache alone.
    ASSERT_FALSE(cms::register_icc(std::vector<std::uint8_t>(64, 0)));
    EXPECT_EQ(engine->proof_lut(s), before);
    // The second argument is the name the profile is registered under, and the target below finds
    // it by that name.
    ASSERT_TRUE(cms::register_icc(cms::icc_out::generic_cmyk_icc(), "Proof Cache Press"));
    EXPECT_NE(engine->proof_lut(s), before);
    // The named target now resolves to the registered profile.
    const auto named = engine->proof_srgb({0.2f, 0.6f, 0.3f}, proof_setup({ProofTarget::Cmyk{"Proof Cache Press"}}));
    // An unknown name would return the colour unchanged, so a different colour proves the name was
    // found. The engine was fetched before the registration, so names are looked up when a proof
    // is made.
    EXPECT_NE(named, (cms::Rgb3{0.2f, 0.6f, 0.3f}));
}

// A key has to keep apart any two setups that proof differently, because a collision would hand
// out the wrong table. Joined with "|", settings a and b would both begin "A|B|C".
TEST(ProofCacheKey, NamesCannotImitateSeparators) {
    // Under a plain "|"-joined key these pairs would share one table.
    const cms::ColorSettings a{.rgb = "A|B", .cmyk = "C"};
    const cms::ColorSettings b{.rgb = "A", .cmyk = "B|C"};
    const auto target = proof_setup({ProofTarget::Srgb{}});
    EXPECT_NE(cms::proof_cache_key(a, target), cms::proof_cache_key(b, target));

    const cms::ColorSettings defaults;
    // The name in x ends like the name in y followed by its intent, so the key must mark where a
    // name stops.
    const auto x = proof_setup({ProofTarget::Cmyk{"P|perceptual"}}, Intent::Saturation);
    const auto y = proof_setup({ProofTarget::Cmyk{"P"}}, Intent::Perceptual);
    EXPECT_NE(cms::proof_cache_key(defaults, x), cms::proof_cache_key(defaults, y));
    // Digits, colons and commas inside a name must not be mistaken for the key's own structure
    // either.
    const auto comma = proof_setup({ProofTarget::Cmyk{"1:P,2:Q"}});
    const auto plain = proof_setup({ProofTarget::Cmyk{"1:P"}});
    EXPECT_NE(cms::proof_cache_key(defaults, comma), cms::proof_cache_key(defaults, plain));
    // Every value of the setup counts.
    EXPECT_NE(cms::proof_cache_key(defaults, proof_setup({ProofTarget::Srgb{}}, Intent::Perceptual, true)),
              cms::proof_cache_key(defaults, proof_setup({ProofTarget::Srgb{}}, Intent::Perceptual, false)));
    // The working space and a CMYK target given by name are separate kinds, and the key must tell
    // them apart even when the name adds nothing.
    EXPECT_NE(cms::proof_cache_key(defaults, proof_setup({ProofTarget::WorkingCmyk{}})),
              cms::proof_cache_key(defaults, proof_setup({ProofTarget::Cmyk{""}})));
}

}  // namespace
