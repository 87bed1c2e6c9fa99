/*
 * Checks how preferences and interface state travel between memory and their JSON files. A
 * preferences text is taken or refused as a whole, so one bad value discards the good ones beside
 * it. Loading moves a refused file aside under a .bad name with a warning, while a missing file
 * gives no value and no warning. Saving handles the two files independently, so a failure of one
 * does not stop the other.
 */
#include <gtest/gtest.h>

#include "apps/velmora/settings.hpp"
#include "apps/velmora/tests/helpers.hpp"
#include "base/json/keys.hpp"
#include "base/testing/log_capture.hpp"

namespace {

using velmora_engine::Prefs;

TEST(PrefsFileTest, ReadsTheFileFormsAndRejectsWholeFiles) {
    struct Case {
        const char* text;
        bool reads;
    };
    // A whole number is accepted where a decimal is stored ("recoveryMinutes": 2), but 6.0 is
    // refused for polygonSides, which takes only whole numbers from zero up. Unknown keys are
    // skipped whatever they hold, even when repeated; a known key given twice refuses the text.
    // White space may surround the object, but a byte order mark or further text may not.
    const Case cases[] = {
        {"{}", true},
        {R"({"recoveryMinutes": 2})", true},
        {R"({"polygonSides": 6.0})", false},
        {R"({"polygonSides": -1})", false},
        {R"({"showHiddenCharacters": null})", false},
        {R"({"ShowHiddenCharacters": true})", true},
        {R"({"other": {"a": [1, {"b": 2}]}, "autocorrect": true})", true},
        {R"({"autocorrect": true, "autocorrect": false})", false},
        {R"({"other": 1, "other": 2})", true},
        {R"({"autocorrectList": []})", true},
        {R"({"autocorrectList": [["a"]]})", false},
        {R"({"autocorrectList": [["a", "b", "c"]]})", false},
        {"", false},
        {"\xef\xbb\xbf{}", false},
        {"{} x", false},
        {" \r\n\t{}\n", true},
        {"[true]", false},  // the text holds one object, not the record's array form
        {"[true, true, 6, 0.0, true, true, true, false, false, false, false, true, false, [], [], false, true, "
         "false, [], true, true, 0.5, false, 1]",
         false},
        {"\"prefs\"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(velmora::settings::read_prefs(c.text).has_value(), c.reads) << c.text;

    // Keys that are absent keep the values of a default Prefs.
    EXPECT_EQ(*velmora::settings::read_prefs("{}"), Prefs{});
    EXPECT_EQ(velmora::settings::read_prefs(R"({"recoveryMinutes": 2})")->recovery_minutes, 2.0);
    // Keys are compared with their case, so this one counts as unknown: the text reads, but the
    // preference is not set.
    EXPECT_FALSE(velmora::settings::read_prefs(R"({"ShowHiddenCharacters": true})")->show_hidden_characters);
    // An empty list replaces the default one, which is not empty: the save test below finds "teh"
    // and "the" in it.
    EXPECT_TRUE(velmora::settings::read_prefs(R"({"autocorrectList": []})")->autocorrect_list.empty());
}

TEST(PrefsFileTest, WritesTwentyThreeKeysInTableOrder) {
    shell_test::TempFolder folder;
    Prefs prefs;
    prefs.recovery_minutes = 2;
    // The folder "new" does not exist yet; saving has to create it.
    velmora::settings::save(folder.path() / "new", velmora_ui::UiState{}, prefs);
    const std::string text = shell_test::read_text(folder.path() / "new" / "prefs.json");
    const auto keys = base::json::top_level_keys(text);
    ASSERT_EQ(keys.size(), 23u);
    EXPECT_EQ(keys.front(), "showHiddenCharacters");
    EXPECT_EQ(keys[2], "polygonSides");
    EXPECT_EQ(keys.back(), "linkTextFiles");
    // Decimals keep a fraction even when whole (0.0, 2.0), and polygonSides is written as 6
    // without one. The reader depends on this, as it would refuse 6.0 there.
    EXPECT_NE(text.find("\n  \"starInset\": 0.0,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"polygonSides\": 6,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"recoveryMinutes\": 2.0,\n"), std::string::npos);
    EXPECT_NE(text.find("\"autocorrectList\": [\n    [\n      \"teh\",\n      \"the\"\n    ],\n"), std::string::npos);
    EXPECT_FALSE(text.ends_with('\n'));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "new" / "ui.json"));
}

TEST(PrefsFileTest, ARejectedFileIsKeptAsideWithAWarning) {
    shell_test::TempFolder folder;
    // Only polygonSides is wrong here; the valid autocorrect beside it does not save the file.
    shell_test::write_text(folder.path() / "prefs.json", R"({"polygonSides": 6.0, "autocorrect": true})");
    shell_test::write_text(folder.path() / "ui.json", R"({"rulers": "yes"})");
    base::testing::LogCapture log;
    EXPECT_FALSE(velmora::settings::load_prefs(folder.path()));
    EXPECT_FALSE(velmora::settings::load_ui_state(folder.path()));
    // The text is kept exactly as it was, valid values included, so nothing the user wrote is
    // lost.
    EXPECT_EQ(shell_test::read_text(folder.path() / "prefs.json.bad"), R"({"polygonSides": 6.0, "autocorrect": true})");
    EXPECT_EQ(shell_test::read_text(folder.path() / "ui.json.bad"), R"({"rulers": "yes"})");
    // The file is moved, not copied, so the next load finds none and does not warn again.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "prefs.json"));
    const auto warnings = log.lines_at(base::log::Level::Warn);
    // One warning for each refused file, in the order of the loads, so the first is about
    // prefs.json.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with("velmora::settings: " + (folder.path() / "prefs.json").string())) << warnings[0];
    EXPECT_NE(warnings[0].find("prefs.json.bad"), std::string::npos);

    // Missing files are silent and leave nothing behind.
    shell_test::TempFolder empty;
    // A capture of its own, so the two warnings above are not counted.
    base::testing::LogCapture quiet;
    EXPECT_FALSE(velmora::settings::load_prefs(empty.path()));
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(PrefsFileTest, AFailedWriteLeavesTheOldFileAndStillWritesTheOther) {
    shell_test::TempFolder folder;
    // A folder in the file's place makes the write fail for root too, which permission bits would
    // not do.
    std::filesystem::create_directories(folder.path() / "ui.json");  // a folder where the file would go
    shell_test::write_text(folder.path() / "prefs.json", "{}");
    base::testing::LogCapture log;
    velmora::settings::save(folder.path(), velmora_ui::UiState{}, Prefs{});
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "ui.json"));
    // The warning names the file that could not be written.
    const auto warnings = log.lines_at(base::log::Level::Warn);
    // Exactly one warning: the preferences must have been written without complaint.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("velmora: " + (folder.path() / "ui.json").string() + " could not be written: "))
        << warnings[0];
    // The file held "{}" before, so finding 23 keys proves that it was rewritten although ui.json
    // failed.
    EXPECT_EQ(base::json::top_level_keys(shell_test::read_text(folder.path() / "prefs.json")).size(), 23u);
}

}  // namespace
