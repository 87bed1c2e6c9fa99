// Runs every command case table of data/cases (see case_table.hpp), one test per file.
#include <gtest/gtest.h>

#include <fstream>

#include "base/json/parse.hpp"
#include "engine/cmd/tests/case_table.hpp"

namespace engine_cmd_test {
namespace {

namespace fs = std::filesystem;

// Runs the case tables as parameterized tests and checks the runner itself. tables_in lists the
// files when the suite is instantiated, and each test body passes its path to run_table. The
// CaseTableRunner tests use inline JSON and a temporary table instead, to fix the matching rules
// and the form of the messages.
class CaseTables : public ::testing::TestWithParam<fs::path> {};

TEST_P(CaseTables, EveryRowHolds) {
    // ADD_FAILURE does not end the test, so every failing row is shown in one run.
    for (const std::string& problem : cases::run_table(GetParam())) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Tables, CaseTables,
                         ::testing::ValuesIn(cases::tables_in(fs::path(VELMORA_TEST_DATA) / "cases")),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             // Test names may hold only letters, digits and underscores, so a stem
                             // like text-edit becomes text_edit. Names must also be unique, so two
                             // stems must not reduce to the same one.
                             std::string name = info.param.stem().string();
                             for (char& c : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Text that does not parse becomes a default Value instead of stopping the test.
base::json::Value parsed(std::string_view text) { return base::json::parse(text).value_or(base::json::Value()); }

TEST(CaseTableRunner, MatchesObjectsByTheirListedMembers) {
    EXPECT_TRUE(cases::matches(parsed(R"({"a": 1})"), parsed(R"({"a": 1.0, "b": 2})")));
    EXPECT_TRUE(cases::matches(parsed(R"({"a": 1, "c": null})"), parsed(R"({"a": 1})")));
    EXPECT_FALSE(cases::matches(parsed(R"({"c": null})"), parsed(R"({"c": 1})")));
    EXPECT_FALSE(cases::matches(parsed(R"({"c": 1})"), parsed(R"({"a": 1})")));
    EXPECT_FALSE(cases::matches(parsed("[1, 2]"), parsed("[1, 2, 3]")));
    EXPECT_TRUE(cases::matches(parsed(R"([{"x": "y"}])"), parsed(R"([{"x": "y", "z": 0}])")));
    EXPECT_FALSE(cases::matches(parsed(R"("1")"), parsed("1")));
    EXPECT_EQ(cases::mismatch(parsed(R"({"a": [1, {"b": 2}]})"), parsed(R"({"a": [1, {"b": 3}]})")),
              "at a[1].b: expected 2, got 3");
}

TEST(CaseTableRunner, NamesTheFileLineAndRowOfEachFailure) {
    const fs::path file = fs::temp_directory_path() / "velmora-case-runner.jsonl";
    {
        // The inner scope closes the stream, so the rows are on disk before run_table opens the
        // file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "# a comment, then defaults\n"
               R"({"defaults": {"fixture": null}})" "\n"
               R"({"name": "right", "run": "prefs.set {}", "result": {"typographersQuotes": true}})" "\n"
               R"({"name": "wrong result", "run": "prefs.set {}", "result": {"typographersQuotes": false}})" "\n"
               R"({"name": "no such command", "run": "nothing.here", "error": "something else"})" "\n"
               "not json\n";
    }
    const auto problems = cases::run_table(file);
    // Removed before the assertions, since a failing ASSERT_EQ leaves the test at once. It must be
    // an ASSERT because the lines below index three problems.
    fs::remove(file);
    ASSERT_EQ(problems.size(), 3u) << ::testing::PrintToString(problems);
    EXPECT_TRUE(problems[0].starts_with("velmora-case-runner.jsonl:4: wrong result: result: at typographersQuotes: expected false, got true")) << problems[0];
    EXPECT_TRUE(problems[1].starts_with("velmora-case-runner.jsonl:5: no such command: expected the error"))
        << problems[1];
    EXPECT_TRUE(problems[2].starts_with("velmora-case-runner.jsonl:6: not a JSON object")) << problems[2];
}

}  // namespace
}  // namespace engine_cmd_test
