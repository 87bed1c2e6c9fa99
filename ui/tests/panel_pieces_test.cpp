// The pieces the conditions and interactive panels share: transition
// parameters, structure problem lines and form field choices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/record.hpp"
#include "ui/panels/conditions/pieces.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_doc::page::TransitionKind;
using velmora_ui::panels::conditions::TransitionSettings;
using velmora_ui::panels::conditions::transition_params;

// Feeds the panels' helpers fixed inputs and compares whole results: settings become command
// parameters, a JSON problem list becomes display lines, and comma-separated text becomes choices.
// No application or document is set up, so each test stands alone.
TEST(PanelPieces, TransitionParametersNameOneSpreadOrAll) {
    // An unset kind is sent as "none" rather than left out.
    const TransitionSettings none{std::nullopt, 1.5, false, 2};
    EXPECT_EQ(ui_test::compact(transition_params(none, false)),
              ui_test::compact(ui_test::json(R"({"spread": 2, "kind": "none", "duration": 1.5, "horizontal": false})")));
    const auto all = transition_params(none, true);
    EXPECT_EQ(ui_test::compact(all),
              ui_test::compact(ui_test::json(R"({"all": true, "kind": "none", "duration": 1.5, "horizontal": false})")));
    // With all spreads chosen, the settings' spread 2 must not be sent beside "all".
    EXPECT_EQ(all.find("spread"), nullptr);

    // JSON has no infinity, so the duration becomes null; spread 0 is still sent as an index.
    const TransitionSettings zoom{TransitionKind::ZoomOut, std::numeric_limits<double>::infinity(), true, 0};
    const auto sent = transition_params(zoom, false);
    EXPECT_EQ(ui_test::compact(sent),
              ui_test::compact(ui_test::json(R"({"spread": 0, "kind": "zoomOut", "duration": null, "horizontal": true})")));
    // Every kind is written under the name the document's files use.
    for (int k = 0; k <= static_cast<int>(TransitionKind::ZoomOut); ++k) {
        // The cast relies on kinds numbered from 0 without gaps, ZoomOut being the highest.
        const auto kind = static_cast<TransitionKind>(k);
        auto read = base::json::read<TransitionKind>(
            base::json::Value(std::string(velmora_ui::panels::conditions::transition_kind_name(kind))));
        ASSERT_TRUE(read.has_value()) << k;
        EXPECT_EQ(*read, kind);
    }
}

TEST(PanelPieces, ProblemLinesJoinPathAndMessage) {
    using velmora_ui::panels::interactive::problem_lines;
    EXPECT_TRUE(problem_lines(nullptr).empty());
    const auto not_array = ui_test::json(R"({"path": "a"})");
    EXPECT_TRUE(problem_lines(&not_array).empty());
    // Malformed entries keep their line: 7 has neither part and gives ": ", while the non-string
    // path 3 counts as empty and gives ": x".
    const auto problems = ui_test::json(
        R"([{"path": "Root/p[2]", "message": "not allowed here"}, {"message": "M"}, 7, {"path": 3, "message": "x"}])");
    EXPECT_EQ(problem_lines(&problems),
              (std::vector<std::string>{"Root/p[2]: not allowed here", ": M", ": ", ": x"}));
}

TEST(PanelPieces, ChoicesAreTrimmedAndEmptyOnesDropped) {
    using velmora_ui::panels::interactive::split_choices;
    EXPECT_EQ(split_choices(" Red , Green,, Blue "), (std::vector<std::string>{"Red", "Green", "Blue"}));
    EXPECT_TRUE(split_choices("").empty());
    EXPECT_TRUE(split_choices(" , ,").empty());
    // The no-break space takes two bytes in UTF-8, so trimming only ASCII spaces would leave it on
    // "Non".
    EXPECT_EQ(split_choices("Oui,\u00a0Non\u00a0"), (std::vector<std::string>{"Oui", "Non"}));
}

}  // namespace
