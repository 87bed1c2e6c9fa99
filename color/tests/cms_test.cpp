/*
 * Exercises the process-wide colour engine: set_active resolves profile names and installs an
 * engine, active hands it out, and Color's own conversions go through whichever engine is
 * installed. The two flags RGB_IS_SRGB and CMYK_IS_DEVICE are global state that changes with it,
 * which is why the fixture puts the default back around each test. The tests cover name resolution
 * and its errors, the device, built-in and ICC CMYK spaces, and wide RGB spaces. The last two run
 * conversions during engine replacement and compare sRGB to Lab with an outside tool.
 */
#include "color/cms/cms.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "color/cms/icc.hpp"
#include "color/cms/icc_out.hpp"
#include "color/cms/lab.hpp"
#include "color/tests/helpers.hpp"

namespace {

namespace cms = velmora_color::cms;
using cms::CmsError;
using cms::ColorSettings;
using cms::Intent;
using velmora_color::Color;
using velmora_color::ColorModel;

// Each test starts and ends with the default engine active.
struct Engine : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(cms::set_active({})); }
    void TearDown() override { ASSERT_TRUE(cms::set_active({})); }

    // The built-in CMYK profile, registered as a user profile under another name.
    static const std::string& press_profile() {
        // A static local runs the lambda on first use only, so the profile is registered once per
        // process however many tests ask for it. EXPECT is used since ASSERT's bare return does
        // not compile in a lambda that returns a string.
        static const std::string name = [] {
            const auto info = cms::register_icc(cms::icc_out::generic_cmyk_icc(), "Press ICC");
            EXPECT_TRUE(info);
            return info ? info->name : std::string();
        }();
        return name;
    }
};

using velmora_color::testing::expect_rgb_near;

TEST_F(Engine, LegacyGenericNameIsReplaced) {
    // The old name still resolves, but the settings read back hold the current one, so the
    // replacement happens when the settings are applied.
    ASSERT_TRUE(cms::set_active({.rgb = "sRGB IEC61966-2.1", .cmyk = "Velmora Generic CMYK (SWOP-like)"}));
    EXPECT_EQ(cms::active_settings().cmyk, "Ambrel Zavedu Generic CMYK (SWOP-like)");
    EXPECT_TRUE(cms::RGB_IS_SRGB);
    EXPECT_FALSE(cms::CMYK_IS_DEVICE);
}

TEST_F(Engine, ResolutionErrorsLeaveThePreviousEngine) {
    ASSERT_TRUE(cms::set_active({.rgb = "Display P3"}));
    // Held so that the check after the failing calls can tell whether the engine was replaced.
    const auto before = cms::active();
    struct Case {
        ColorSettings settings;
        std::string message;
    };
    const std::string& press = press_profile();
    // Names are matched with exact case. When both names are wrong, the RGB one is reported. A
    // registered profile of the wrong kind is "unsupported", while a built-in RGB name in the CMYK
    // field is simply unknown.
    const Case cases[] = {
        {{.rgb = "srgb iec61966-2.1"}, "unknown colour profile: srgb iec61966-2.1"},
        {{.rgb = "Nope RGB", .cmyk = "Nope CMYK"}, "unknown colour profile: Nope RGB"},
        {{.cmyk = "Nope CMYK"}, "unknown colour profile: Nope CMYK"},
        {{.rgb = press}, "unsupported: " + press + " is not an RGB profile"},
        {{.cmyk = "Display P3"}, "unknown colour profile: Display P3"},
    };
    for (const auto& c : cases) {
        const auto result = cms::set_active(c.settings);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().text(), c.message);
    }
    EXPECT_EQ(cms::active(), before);
    // Still false from Display P3: a failed call must leave the flags alone as well as the engine.
    EXPECT_FALSE(cms::RGB_IS_SRGB);
}

TEST_F(Engine, RegisteredRgbProfileIsNoCmykSpace) {
    // Any RGB profile bytes will do: the system's sRGB, else skip.
    std::ifstream in("/usr/share/color/icc/colord/sRGB.icc", std::ios::binary);
    if (!in) GTEST_SKIP() << "no RGB profile file installed";
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const auto info = cms::register_icc(bytes, "Some RGB");
    ASSERT_TRUE(info);
    const auto result = cms::set_active({.cmyk = "Some RGB"});
    // The name resolves here, so the error is about the kind of profile and not about an unknown
    // name.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "unsupported: Some RGB is not a CMYK profile");
    ASSERT_TRUE(cms::set_active({.rgb = "Some RGB"}));
    // The flag does not follow from the profile's contents: this one is read from sRGB.icc and
    // still leaves it false.
    EXPECT_FALSE(cms::RGB_IS_SRGB);
}

TEST_F(Engine, DeviceCmyk) {
    ASSERT_TRUE(cms::set_active({.cmyk = "Device CMYK (uncalibrated)"}));
    EXPECT_TRUE(cms::CMYK_IS_DEVICE);
    const auto engine = cms::active();
    EXPECT_EQ(engine->display_rgb(Color::cmyk(0, 0, 0, 0)), (cms::Rgb3{1, 1, 1}));
    const auto& space = engine->cmyk_space();
    // The exact results fit K = 1 - max(r, g, b): black gives K 1 with the other inks at 0, and
    // red gives K 0 with full magenta and yellow.
    EXPECT_EQ(engine->srgb_to_cmyk_in(space, {0, 0, 0}, Intent::Perceptual, true), (cms::Cmyk4{0, 0, 0, 1}));
    EXPECT_EQ(engine->srgb_to_cmyk_in(space, {1, 0, 0}, Intent::Perceptual, true), (cms::Cmyk4{0, 1, 1, 0}));
    // Green is reachable with device CMYK, whereas the built-in press model reports an error above
    // 5 for the same colour.
    EXPECT_EQ(engine->gamut_error(Color::rgb(0, 1, 0)), 0.0f);
    EXPECT_EQ(engine->convert(Color::rgb(1, 0, 0), ColorModel::Cmyk, Intent::Perceptual), Color::cmyk(0, 1, 1, 0));
}

TEST_F(Engine, GrayAndModelConversions) {
    const auto engine = cms::active();
    // The gray component counts ink, so 1.5 is clamped to full ink and shows black, and -0.5 shows
    // white.
    EXPECT_EQ(engine->display_rgb(Color::gray(1.5f)), (cms::Rgb3{0, 0, 0}));
    EXPECT_EQ(engine->display_rgb(Color::gray(-0.5f)), (cms::Rgb3{1, 1, 1}));
    EXPECT_EQ(engine->convert(Color::gray(0.3f), ColorModel::Cmyk, Intent::Perceptual), Color::cmyk(0, 0, 0, 0.3f));
    // Converting to the model a colour already has returns it unchanged, even with a component of
    // 2.
    EXPECT_EQ(engine->convert(Color::rgb(0.1f, 2, 0), ColorModel::Rgb, Intent::Perceptual), Color::rgb(0.1f, 2, 0));
    EXPECT_EQ(engine->gamut_error(Color::cmyk(1, 1, 0, 0)), 0.0f);
    EXPECT_EQ(engine->gamut_error(Color::gray(0.5f)), 0.0f);

    // Gray keeps the lightness: white, black and a middle grey.
    EXPECT_NEAR(engine->convert(Color::rgb(1, 1, 1), ColorModel::Gray, Intent::Perceptual).if_gray()->k, 0, 1e-4f);
    EXPECT_NEAR(engine->convert(Color::rgb(0, 0, 0), ColorModel::Gray, Intent::Perceptual).if_gray()->k, 1, 1e-4f);
    // Mid grey keeps its encoded value: 0.5 in each channel becomes 1 - 0.5 = 0.5 ink. The
    // tolerance is ten times that of the two end points.
    EXPECT_NEAR(engine->convert(Color::rgb(0.5f, 0.5f, 0.5f), ColorModel::Gray, Intent::Perceptual).if_gray()->k,
                0.5f, 1e-3f);
    // CMYK through the press model and back to RGB.
    const auto rgb = engine->convert(Color::cmyk(0, 0, 0, 0), ColorModel::Rgb, Intent::Perceptual);
    expect_rgb_near({rgb.if_rgb()->r, rgb.if_rgb()->g, rgb.if_rgb()->b}, {1, 1, 1}, 1e-3f);
}

TEST_F(Engine, GenericPressModelRoundTrips) {
    const auto engine = cms::active();
    const auto& space = engine->cmyk_space();
    // An in-gamut colour survives separation and display within a small difference.
    const cms::Rgb3 srgb = {0.55f, 0.4f, 0.3f};
    // Both directions take the space explicitly, so the round trip stays within one CMYK space.
    // The colours are compared as a Lab difference and not per channel.
    const auto cmyk = engine->srgb_to_cmyk_in(space, srgb, Intent::RelativeColorimetric, false);
    const auto back = engine->cmyk_to_srgb_in(space, cmyk, false);
    EXPECT_LT(cms::lab::delta_e2000(cms::lab::srgb_to_lab(srgb), cms::lab::srgb_to_lab(back)), 1.5f);
    // Paper simulation shows the paper's own colour, darker and yellower than white.
    const auto paper = engine->cmyk_to_srgb_in(space, {0, 0, 0, 0}, true);
    EXPECT_LT(paper[1], 0.97f);
    EXPECT_GT(paper[0], paper[2]);
    // A vivid sRGB green lies outside the press gamut.
    EXPECT_GT(engine->gamut_error(Color::rgb(0, 1, 0)), 5.0f);
    EXPECT_LT(engine->gamut_error(Color::rgb(0.55f, 0.4f, 0.3f)), 2.0f);
    // Lab of CMYK is paper-relative.
    const auto lab = engine->lab(Color::cmyk(0, 0, 0, 0));
    EXPECT_NEAR(lab[0], 100, 1e-3f);
}

TEST_F(Engine, IccWorkingCmykSpace) {
    ASSERT_TRUE(cms::set_active({.cmyk = press_profile()}));
    const auto engine = cms::active();
    const auto& space = engine->cmyk_space();
    // Makes sure the ICC alternative of the variant is in use. Without this the checks below could
    // pass on the built-in model.
    ASSERT_TRUE(std::holds_alternative<cms::CmykSpace::Icc>(space.value));
    const auto white = engine->display_rgb(Color::cmyk(0, 0, 0, 0));
    // Looser than the 1e-3 used with the built-in model, since this path reads the sampled tables
    // of the profile.
    expect_rgb_near(white, {1, 1, 1}, 2e-2f);
    EXPECT_LT(engine->gamut_error(Color::rgb(0.55f, 0.4f, 0.3f)), 2.0f);
    EXPECT_GT(engine->gamut_error(Color::rgb(0, 1, 0)), 5.0f);
    const auto cmyk = engine->srgb_to_cmyk_in(space, {0.2f, 0.4f, 0.8f}, Intent::Perceptual, false);
    // Whatever the tables interpolate to, ink amounts must stay within 0 to 1.
    for (float v : cmyk) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST_F(Engine, WorkingRgbProfiles) {
    ASSERT_TRUE(cms::set_active({.rgb = "Display P3"}));
    EXPECT_FALSE(cms::RGB_IS_SRGB);
    // Held past the next set_active so that its RGB profile can be compared with the later
    // engine's. P3 red has a negative green in sRGB, so the exact 0 expected below means the
    // result is clamped.
    const auto p3 = cms::active();
    // P3 red is outside sRGB; sRGB mid grey is the same grey in P3.
    EXPECT_EQ(Color::rgb(1, 0, 0).to_rgb()[1], 0.0f);
    const auto grey = p3->convert(Color::gray(0.5f), ColorModel::Rgb, Intent::Perceptual);
    EXPECT_NEAR(grey.if_rgb()->r, grey.if_rgb()->b, 2e-3f);
    // The built-in RGB profile is built once and shared by later engines.
    ASSERT_TRUE(cms::set_active({.rgb = "Display P3"}));
    EXPECT_EQ(cms::active()->rgb_profile(), p3->rgb_profile());
    // ProPhoto RGB has a D50 white and Adobe RGB (1998) a D65 one. Both must come out as sRGB
    // white, so the white point has to be adapted.
    for (const char* name : {"ProPhoto RGB", "Adobe RGB (1998) compatible"}) {
        ASSERT_TRUE(cms::set_active({.rgb = name})) << name;
        const auto white = Color::rgb(1, 1, 1).to_rgb();
        expect_rgb_near(white, {1, 1, 1}, 2e-3f);
    }
}

TEST(Intent, ParseFreeText) {
    struct Case {
        const char* text;
        std::optional<Intent> expected;
    };
    // Matching ignores case and separators, as "Satu-ration" shows. The two colorimetric intents
    // also answer to their first word alone, but not to a shorter piece such as "rel".
    const Case cases[] = {
        {"Absolute_Colorimetric", Intent::AbsoluteColorimetric},
        {"absolute", Intent::AbsoluteColorimetric},
        {"Relative Colorimetric", Intent::RelativeColorimetric},
        {"RELATIVE", Intent::RelativeColorimetric},
        {"perceptual", Intent::Perceptual},
        {"Satu-ration", Intent::Saturation},
        {"rel", std::nullopt},
        {"", std::nullopt},
        {"perceptual.", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Intent::parse(c.text), c.expected) << c.text;
}

// Worker threads convert colours through the global engine while the main thread keeps replacing
// it. The converted values are not checked, so a fault shows as a crash or as a thread sanitizer
// report.
TEST_F(Engine, ConversionsRaceWithReplacement) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&stop, t] {
            int i = 0;
            while (!stop) {
                // Steps through 0, 1/16, ... 1 and starts over after 17 values. Adding t keeps the
                // threads on different colours.
                const float v = static_cast<float>((i++ + t) % 17) / 16.0f;
                (void)Color::rgb(v, 1 - v, 0.5f).to_hex();
                (void)Color::cmyk(v, 0, 1 - v, 0).to_rgb();
                (void)cms::active()->proof_srgb({v, v, 0.2f}, {});
            }
        });
    }
    const ColorSettings settings[] = {{.cmyk = "Device CMYK (uncalibrated)"}, {.rgb = "Display P3"}, {}};
    // Thirty rounds use each setting ten times and end on the default one, since 29 % 3 is 2.
    for (int round = 0; round < 30; ++round) ASSERT_TRUE(cms::set_active(settings[round % 3]));
    // Must come before the joins, because the workers loop until they see the flag.
    stop = true;
    for (auto& w : workers) w.join();
}

// sRGB to Lab agrees with LittleCMS's own transicc on a grid.
TEST(LabOracle, SrgbToLabAgreesWithTransicc) {
    using velmora_color::testing::have_tool;
    using velmora_color::testing::run_tool;
    if (!have_tool("transicc")) GTEST_SKIP() << "transicc is not installed";
    std::ostringstream input;
    std::vector<cms::Rgb3> grid;
    // Steps of 51 give six levels per channel, 0 to 255, and so 216 colours.
    for (int r = 0; r <= 255; r += 51) {
        for (int g = 0; g <= 255; g += 51) {
            for (int b = 0; b <= 255; b += 51) {
                // The tool gets 8-bit numbers and the grid the same colour divided by 255. Both
                // are filled in one order, so output line n belongs to grid entry n.
                input << r << ' ' << g << ' ' << b << '\n';
                grid.push_back({r / 255.0f, g / 255.0f, b / 255.0f});
            }
        }
    }
    // -n asks for bare numbers that can be read back, -c0 turns off the precalculated transform,
    // and -t1 selects relative colorimetric.
    const auto output = run_tool("transicc -n -c0 -t1 -i'*sRGB' -o'*Lab'", input.str());
    ASSERT_TRUE(output);
    std::istringstream lines(*output);
    float worst = 0;
    for (const auto& rgb : grid) {
        cms::lab::Lab oracle{};
        // Stops at the first missing or unreadable number, so short output cannot pass as
        // agreement.
        ASSERT_TRUE(lines >> oracle[0] >> oracle[1] >> oracle[2]);
        worst = std::max(worst, cms::lab::delta_e2000(cms::lab::srgb_to_lab(rgb), oracle));
    }
    EXPECT_LT(worst, 0.05f);
}

}  // namespace
