#include "fonts/shape.hpp"

#include <random>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "fonts/fontdb.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_fonts {
namespace {

using namespace velmora_fonts::testing;

fontdb::FacePtr file_face(const std::filesystem::path& path) {
    return fontdb::make_face(sfnt::FontData::owned(read_file(path)), fontdb::FontSource::system_file(path), 0, "F",
                             "Regular", {});
}

std::string runs_text(std::string_view text) {
    std::string out;
    for (const DirectionRun& r : direction_runs(text)) {
        out += fmt::format("{}-{} {} {};", r.start, r.end, r.rtl ? "rtl" : "ltr", script_tag(r.script));
    }
    return out;
}

TEST(DirectionRuns, TableOfCases) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"", ""},
        {"abc", "0-3 ltr Latn;"},
        {"123 abc", "0-7 ltr Latn;"},
        {"123", "0-3 ltr Zyyy;"},
        {"abc αβγ", "0-4 ltr Latn;4-10 ltr Grek;"},
        {"אבג 123", "0-7 rtl Hebr;7-10 ltr Hebr;"},
        {"abc\u2029אבג", "0-6 ltr Latn;6-12 rtl Hebr;"},
        {"e\u0301x", "0-4 ltr Latn;"},
        // Without rule L1: the tab between two Hebrew words keeps their level, where ICU alone
        // would set it to the paragraph's and split the Hebrew run in three.
        {"abc אבג\tאבג", "0-4 ltr Latn;4-17 rtl Hebr;"},
        // Trailing white space inside an embedding keeps the embedding's level (ICU: the paragraph's);
        // the embedding control itself takes the level of the character before it.
        {"abc \u202Bאבג ", "0-7 ltr Latn;7-14 rtl Hebr;"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(runs_text(text), expected) << text;
}

// Plain paragraphs are resolved by the implicit rules directly; ICU's full algorithm (with
// white space and segment separators kept from rule L1) must give the same runs.
TEST(DirectionRuns, ImplicitRulesAgreeWithIcu) {
    const std::vector<std::u32string> pools{
        // characters the implicit path handles: L, R, AL, EN, AN, ES, ET, CS, NSM, WS, S, ON
        U"aZéאבبت19٣٤۱+-$%,.:\u0301\u0651 \t!*\u00A0\u2028",
        // paired brackets among strong letters, numbers and neutrals
        U"aאب1٣+$,\u0301 !()[]{}()[]\u0F3A\u0F3B",
        // and those that send a paragraph to ICU: BN, embeddings, isolates, B, the angle
        // brackets with canonical equivalents
        U"aאب1٣+$,\u0301 \t!()[]\u200D\u202B\u202C\u2067\u2069\u2029\u2329\u232A\u3008\u3009"};
    std::mt19937 rng(13);
    for (int round = 0; round < 30000; ++round) {
        const std::u32string& pool = pools[round % pools.size()];
        std::string text;
        const std::size_t length = 1 + rng() % 24;
        for (std::size_t i = 0; i < length; ++i) base::utf8::append(text, pool[rng() % pool.size()]);
        ASSERT_EQ(direction_runs(text), detail::direction_runs_with_icu(text)) << text;
    }
    // Brackets nested about as deep as their pairing follows, and deeper.
    for (const std::size_t depth : {62, 63, 64, 70}) {
        const std::string text = "a " + std::string(depth, '(') + "אב" + std::string(depth, ')') + " 1";
        EXPECT_EQ(direction_runs(text), detail::direction_runs_with_icu(text)) << depth;
    }
}

// Single neutrals between two letters of one class and script join their stretch unless they
// are of a script of their own (the Greek numeral sign, Armenian hyphen, Arabic per mille and
// rub el hizb signs; white space and ASCII punctuation are of none).
TEST(DirectionRuns, NeutralsBetweenLetters) {
    EXPECT_EQ(runs_text("ab\u0375cd"), "0-2 ltr Latn;2-4 ltr Grek;4-6 ltr Latn;");
    const std::u32string pool = U"abαβאבبت ,.!+$\t\u0301\u0375\u058A\u0609\u06DE\u060C";
    std::mt19937 rng(29);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t length = 1 + rng() % 16;
        for (std::size_t i = 0; i < length; ++i) base::utf8::append(text, pool[rng() % pool.size()]);
        ASSERT_EQ(direction_runs(text), detail::direction_runs_with_icu(text)) << text;
    }
}

struct HbGlyph {
    std::uint32_t g;
    std::uint64_t cl;
    std::int32_t dx;
    std::int32_t dy;
    std::int32_t ax;
    std::uint32_t fl;
};

std::vector<HbGlyph> hb_shape(const std::filesystem::path& font, std::string_view text, const std::string& options) {
    const auto out = run_tool(fmt::format("hb-shape --output-format=json --no-glyph-names --show-flags --utf8-clusters "
                                          "--safe-to-insert-tatweel {} '{}' '{}'",
                                          options, font.string(), text));
    std::vector<HbGlyph> glyphs;
    if (!out) return glyphs;
    static const std::regex object(R"(\{([^}]*)\})");
    static const std::regex field(R"#("(\w+)":(-?\d+))#");
    for (auto it = std::sregex_iterator(out->begin(), out->end(), object); it != std::sregex_iterator(); ++it) {
        HbGlyph g{};
        const std::string body = (*it)[1];
        for (auto f = std::sregex_iterator(body.begin(), body.end(), field); f != std::sregex_iterator(); ++f) {
            const std::string key = (*f)[1];
            const long long v = std::stoll((*f)[2]);
            if (key == "g") g.g = static_cast<std::uint32_t>(v);
            if (key == "cl") g.cl = static_cast<std::uint64_t>(v);
            if (key == "dx") g.dx = static_cast<std::int32_t>(v);
            if (key == "dy") g.dy = static_cast<std::int32_t>(v);
            if (key == "ax") g.ax = static_cast<std::int32_t>(v);
            if (key == "fl") g.fl = static_cast<std::uint32_t>(v);
        }
        glyphs.push_back(g);
    }
    return glyphs;
}


TEST(ShapingDriver, AgreesWithHbShape) {
    VELMORA_REQUIRE_TOOL("hb-shape");
    struct Case {
        std::filesystem::path font;
        std::string text;
        std::string features;
        ShapeContext context;
    };
    const std::vector<Case> cases{
        {kFontDataDir / "Inter_400Regular.ttf", "office affine 1/2", "+ss01,-liga", {"", "", "en"}},
        {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", "بسم الله الرحمن", "", {"", "", "ar"}},
        {kDejaVuSans, "ab שלום", "", {"x", "y", "he"}},
        {kDejaVuSans, "שלום, abc!", "", {"", "", "he"}},
        // numbers set left to right inside Arabic, brackets around them and around Arabic words
        {"/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf", "في عام (١٤٤٥) و2024 [الطبعة الثانية] (12).", "",
         {"", "", "ar"}},
    };
    for (const Case& c : cases) {
        if (!std::filesystem::exists(c.font)) continue;
        const fontdb::FacePtr face = file_face(c.font);
        ASSERT_TRUE(face);
        std::vector<FeatureSetting> features;
        if (c.features == "+ss01,-liga") features = {{sfnt::tag("ss01"), 1}, {sfnt::tag("liga"), 0}};
        const auto ours = shape_with_context(*face, c.text, features, identity_map, c.context);
        std::vector<ShapedGlyph> expected;
        for (const DirectionRun& run : direction_runs(c.text)) {
            const std::string before = run.start == 0 ? c.context.before : c.text.substr(0, run.start);
            const std::string after = run.end == c.text.size() ? c.context.after : c.text.substr(run.end);
            const std::string options = fmt::format(
                "--script={} --direction={} --language={} --text-before='{}' --text-after='{}' {}", script_tag(run.script),
                run.rtl ? "rtl" : "ltr", *c.context.language, before, after,
                c.features.empty() ? "" : "--features=" + c.features);
            auto theirs = hb_shape(c.font, c.text.substr(run.start, run.end - run.start), options);
            ASSERT_FALSE(theirs.empty()) << c.text;
            if (run.rtl) {
                std::stable_sort(theirs.begin(), theirs.end(), [](const HbGlyph& a, const HbGlyph& b) { return a.cl < b.cl; });
            }
            for (const HbGlyph& g : theirs) {
                expected.push_back({g.cl + run.start, g.g, g.ax, 0, g.dx, g.dy, (g.fl & 4) != 0, run.rtl});
            }
        }
        EXPECT_EQ(ours, expected) << c.text;
        for (std::size_t i = 1; i < ours.size(); ++i) EXPECT_LE(ours[i - 1].cluster, ours[i].cluster) << c.text;
    }
}

TEST(ShapingDriver, ArabicMarksSafeToInsertTatweel) {
    const std::filesystem::path font = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
    VELMORA_REQUIRE_FILE(font);
    const auto glyphs = shape_with_context(*file_face(font), "بسم", {}, identity_map, {});
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [](const ShapedGlyph& g) { return g.safe_to_insert_tatweel; }));
    EXPECT_TRUE(std::all_of(glyphs.begin(), glyphs.end(), [](const ShapedGlyph& g) { return g.rtl; }));
    EXPECT_EQ(glyphs[0].cluster, 0u);
    EXPECT_EQ(glyphs[2].cluster, 4u);
}

// Appending leaves what the list held and adds what a call of its own gives, right-to-left
// runs put in logical order among the new glyphs only.
TEST(ShapingDriver, AppendsToAList) {
    VELMORA_REQUIRE_FILE(kDejaVuSans);
    const fontdb::FacePtr face = file_face(kDejaVuSans);
    ASSERT_TRUE(face);
    for (const std::string text : {"plain words ", "ab \u05e9\u05dc\u05d5\u05dd cd", "\u05e9\u05dc\u05d5\u05dd, abc!"}) {
        const std::vector<ShapedGlyph> alone = shape_with_context(*face, text, {}, identity_map, {});
        const std::vector<ShapedGlyph> earlier = shape_with_context(*face, "xyz", {}, identity_map, {});
        std::vector<ShapedGlyph> list = earlier;
        shape_with_context_into(list, *face, text, {}, identity_map, {});
        ASSERT_EQ(list.size(), earlier.size() + alone.size()) << text;
        EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), list.begin())) << text;
        EXPECT_TRUE(std::equal(alone.begin(), alone.end(), list.begin() + static_cast<std::ptrdiff_t>(earlier.size())))
            << text;
    }
}

// The faces' glyph caches change nothing: every face, script, direction, feature setting,
// character map and variation instance shapes to the same glyphs as it does from the faces' own
// fonts, on several threads that share the caches, whose slots the texts fight over.
TEST(ShapingDriver, GlyphCachesChangeNothing) {
    std::vector<fontdb::FacePtr> faces;
    for (const std::size_t name : {kSourceSansRegular, kJetBrainsMono}) {
        faces.push_back(fontdb::make_face(sfnt::FontData::owned(compiled_font(name)),
                                          fontdb::FontSource::compiled_in(), 0, "F", "Regular", {}));
    }
    const std::filesystem::path noto = "/usr/share/fonts/truetype/noto";
    for (const std::filesystem::path& path : {std::filesystem::path(kDejaVuSans), std::filesystem::path(kDejaVuSerif),
                                             noto / "NotoNaskhArabic-Regular.ttf", noto / "NotoSansArabic-Regular.ttf"}) {
        if (std::filesystem::exists(path)) faces.push_back(file_face(path));
    }
    if (std::filesystem::exists(kInterVariable)) {
        const fontdb::FacePtr regular = file_face(kInterVariable);
        faces.push_back(regular);
        for (const float weight : {300.0f, 700.0f}) {
            faces.push_back(fontdb::make_face(regular->data, regular->source, 0, "Inter", "Regular",
                                              {{sfnt::tag("wght"), weight}}));
        }
    }
    for (const fontdb::FacePtr& face : faces) ASSERT_TRUE(face);
    ASSERT_GE(faces.size(), 3u);
    const std::vector<std::string> texts{
        "office affine waffle 1/2 fi fl ffi Ä Å é ñ — “quoted” (brackets) [1] {2} a\u2002b\u2011c\u2007d",
        "في عام (١٤٤٥) و2024 [الطبعة الثانية] (12). بسم الله الرحمن الرحيم لا إله",
        "ab שָׁלוֹם, abc! עברית 123 (כן)",
        "Ελληνικά Кириллица Ǆ ǆ ß ŉ ΐ ﬀ",
        // characters past the first plane beside the ones that share their lower 16 bits
        "∑ ∫ ≤ ≥ ← → \U0001D400\U0001D401\U0001D434 \uD400\uD401\uD434 \U0001F600\uF600 "
        "e\u0301 a\u0308\u0323 \u200D\u200C \uFFFD",
        std::string("tab\there nul\0end", 16),
    };
    struct Setting {
        std::vector<FeatureSetting> features;
        CharMap map;
        ShapeContext context;
    };
    const std::vector<Setting> settings{
        {{}, identity_map, {}},
        {{{sfnt::tag("liga"), 0}, {sfnt::tag("kern"), 0}}, identity_map, {"x", "y", "en"}},
        {{{sfnt::tag("ss01"), 1}, {sfnt::tag("smcp"), 1, 2, 9}}, identity_map, {"", "", "ar"}},
        {{{sfnt::tag("tnum"), 1}}, all_caps_map, {"«", "»", "tr"}},
    };
    // What the faces' own fonts give, made before any cache has been filled.
    const auto shape_all = [&] {
        std::vector<std::vector<ShapedGlyph>> out;
        for (const fontdb::FacePtr& face : faces) {
            for (const std::string& text : texts) {
                for (const Setting& s : settings) {
                    out.push_back(shape_with_context(*face, text, s.features, s.map, s.context));
                }
            }
        }
        return out;
    };
    detail::use_glyph_caches(false);
    const auto expected = shape_all();
    detail::use_glyph_caches(true);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(6, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                if (shape_all() != expected) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < mismatches.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_EQ(shape_all(), expected);
}

TEST(ShapingDriver, BasicsAndMappings) {
    const auto face = fontdb::make_face(sfnt::FontData::owned(compiled_font(kSourceSansRegular)),
                                        fontdb::FontSource::compiled_in(), 0, "Source Sans 3", "Regular", {});
    EXPECT_TRUE(shape_with_context(*face, "", {}, identity_map, {}).empty());
    const auto abc = shape_with_context(*face, "abc", {}, identity_map, {"", "", std::string()});
    ASSERT_EQ(abc.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(abc[i].cluster, i);
        EXPECT_FALSE(abc[i].rtl);
        EXPECT_EQ(abc[i].y_advance, 0);
        EXPECT_EQ(abc[i].glyph_id, face->glyph_for(U'a' + static_cast<char32_t>(i)));
    }
    // All caps: each character keeps its own byte offset; sharp s becomes one capital S.
    const auto caps = shape_with_context(*face, "ßa", {}, all_caps_map, {});
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0].glyph_id, face->glyph_for(U'S'));
    EXPECT_EQ(caps[0].cluster, 0u);
    EXPECT_EQ(caps[1].glyph_id, face->glyph_for(U'A'));
    EXPECT_EQ(caps[1].cluster, 2u);
    EXPECT_EQ(shape_with_context(*face, "漢", {}, identity_map, {}).at(0).glyph_id, 0u);
}

}  // namespace
}  // namespace velmora_fonts
