/*
 * Checks preferences on their way through JSON text and through a file. Reading text is strict:
 * one value of the wrong type or one repeated known key fails the whole read with a message.
 * Loading from a file builds on the same form but answers such failures with the defaults, so its
 * caller gets usable preferences either way. Writing uses a fixed key order, and what is written
 * must read back equal.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/tests/helpers.hpp"

namespace engine_test {
namespace {

using velmora_engine::Prefs;

TEST(PrefsTest, MissingKeysTakeTheirDefaults) {
    auto empty = velmora_engine::read_prefs_text("{}");
    ASSERT_TRUE(empty);
    // Equality with a default-built Prefs covers all compared fields at once; the two lines below
    // pin the built-in list itself.
    EXPECT_EQ(*empty, Prefs{});
    EXPECT_EQ(empty->autocorrect_list.size(), 12u);
    EXPECT_EQ(empty->autocorrect_list.back(), (std::pair<std::string, std::string>{"alot", "a lot"}));

    // The integer 2 is accepted for a float field, and the unknown key `future` is skipped.
    auto one = velmora_engine::read_prefs_text(R"({"autocorrect": true, "recoveryMinutes": 2, "future": [1]})");
    ASSERT_TRUE(one);
    Prefs expected;
    expected.autocorrect = true;
    expected.recovery_minutes = 2.0;
    EXPECT_EQ(*one, expected);
    // Unknown keys are not carried along, so reading and writing a file again drops them.
    EXPECT_EQ(velmora_engine::prefs_text(*one).find("future"), std::string::npos);
    EXPECT_NE(velmora_engine::prefs_text(*one).find("\"recoveryMinutes\": 2.0"), std::string::npos);
}

TEST(PrefsTest, AValueOfTheWrongTypeFailsTheWholeRead) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A null error means that only the failure is checked, not its wording, as for the text that
    // ends before its closing brace.
    const Case cases[] = {
        {R"({"polygonSides": 6.5})", "invalid type: floating point `6.5`, expected u32"},
        {R"({"polygonSides": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"typographersQuotes": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"typographersQuotes": "true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"autocorrectList": [["teh"]]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"autocorrectList": [["a", "b", "c"]]})", "invalid length 3, expected fewer elements in array"},
        {R"({"favoriteFonts": "Minion"})", "invalid type: string \"Minion\", expected a sequence"},
        {R"({"starInset": 1)", nullptr},
        // Text holds one object, each known key once.
        {R"([])", "invalid type: sequence, expected struct Prefs"},
        {R"([true, false])", "invalid type: sequence, expected struct Prefs"},
        {R"({"autocorrect": true, "autocorrect": false})", "duplicate field `autocorrect`"},
    };
    for (const Case& c : cases) {
        auto r = velmora_engine::read_prefs_text(c.text);
        ASSERT_FALSE(r) << c.text;
        if (c.error) {
            EXPECT_EQ(r.error().text(), c.error) << c.text;
        }
    }
}

TEST(PrefsTest, WritesTheKeysInOrderWithFloatsAsFloats) {
    const std::string text = velmora_engine::prefs_text(Prefs{});
    // The order of this list is what is tested, so a new key has to be put at its place in the
    // output.
    const char* keys[] = {"showHiddenCharacters", "typographersQuotes", "polygonSides", "starInset",
                          "scaleStrokes", "dimensionsIncludeStroke", "transformationsAreTotals",
                          "absolutePageNumbers", "highlightHj", "highlightKeeps", "highlightCustomTracking",
                          "highlightSubstitutedFonts", "richBlackOutput", "favoriteFonts", "recentFonts",
                          "showFontNamesInEnglish", "smartTextReflow", "autocorrect", "autocorrectList",
                          "showAddedText", "showNoteAnchors", "recoveryMinutes", "linkTextFiles"};
    std::size_t at = 0;
    for (const char* key : keys) {
        // The search starts at the previous key, so a key written too early is not found. The line
        // break and the two spaces limit the match to keys of the outermost object.
        std::size_t found = text.find(fmt::format("\n  \"{}\": ", key), at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_NE(text.find("\"starInset\": 0.0,"), std::string::npos);
    EXPECT_NE(text.find("\"recoveryMinutes\": 0.5,"), std::string::npos);
    // The comma after the digit tells the integer 6 from a float 6.0.
    EXPECT_NE(text.find("\"polygonSides\": 6,"), std::string::npos);
    EXPECT_NE(text.find("[\n      \"teh\",\n      \"the\"\n    ]"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(velmora_engine::read_prefs_text(text).value(), Prefs{});
}

class PrefsFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/velmora-prefs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(PrefsFileTest, SavesAtomicallyAndLoadsBackOrFallsBackToTheDefaults) {
    const auto path = dir / "prefs.json";
    EXPECT_EQ(velmora_engine::load_prefs(path), Prefs{});  // missing
    Prefs prefs;
    prefs.favorite_fonts = {"Minion Pro"};
    prefs.recovery_minutes = 2;
    ASSERT_TRUE(velmora_engine::save_prefs(path, prefs));
    EXPECT_EQ(velmora_engine::load_prefs(path), prefs);
    // Looking through the whole folder catches leftovers under whatever name a temporary file had.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename(), "prefs.json");  // no temporary file left
    }

    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // load. 4000000000 still fits in 32 bits, so the read succeeds and the value is then lowered
    // to the maximum, leaving the other key intact.
    std::ofstream(path) << R"({"polygonSides": 4000000000, "autocorrect": true})";
    Prefs clamped = velmora_engine::load_prefs(path);
    EXPECT_EQ(clamped.polygon_sides, Prefs::kMaxPolygonSides);
    EXPECT_TRUE(clamped.autocorrect);
    std::ofstream(path) << R"({"autocorrect": 1})";
    // One bad value costs the whole file: the result is all defaults, not the readable rest.
    EXPECT_EQ(velmora_engine::load_prefs(path), Prefs{});

    std::ofstream(path) << R"({"autocorrect": true, "autocorrect": true})";
    EXPECT_EQ(velmora_engine::load_prefs(path), Prefs{});
    std::ofstream(path) << R"([true])";
    EXPECT_EQ(velmora_engine::load_prefs(path), Prefs{});
    // Unknown keys may repeat.
    std::ofstream(path) << R"({"future": 1, "future": 2, "autocorrect": true})";
    // The rule against repeated keys covers known keys only, so `autocorrect` still comes through.
    EXPECT_TRUE(velmora_engine::load_prefs(path).autocorrect);

    // Each failure names the path once.
    auto failed = velmora_engine::save_prefs(dir / "missing" / "prefs.json", prefs);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (dir / "missing" / "prefs.json").string() + ": No such file or directory");
    // The root has no file name to write under, which gives a message of its own in place of a
    // system error.
    EXPECT_EQ(velmora_engine::save_prefs("/", prefs).error(), "/: not a file path");
}

TEST(PrefsTest, PolygonSidesAreBoundedWhereTheyAreUsed) {
    Prefs prefs;
    // The field takes any 32-bit number and the bounds 3 and 100 apply on use: 0 gives 3, 6 stays
    // 6, and 4000000000 gives 100.
    for (auto [set, used] : {std::pair{0u, 3u}, {6u, 6u}, {4'000'000'000u, 100u}}) {
        prefs.polygon_sides = set;
        EXPECT_EQ(prefs.polygon_side_count(), used);
    }
}

}  // namespace
}  // namespace engine_test
