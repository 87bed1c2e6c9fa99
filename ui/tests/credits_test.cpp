// The credits: number texts, the contributor order for every kind of key,
// the summary texts and the empty table.
#include <imgui.h>
#include <imgui_internal.h>

#include <limits>

#include "ui-kit/context.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/credits.hpp"

namespace {

namespace credits = velmora_ui::credits;
using credits::Contributor;
using credits::NameMode;
using credits::SortKey;

// The views point into the contributors' own names, so the array given to `sorted` must outlive
// the result.
std::vector<std::string_view> usernames(const std::vector<const Contributor*>& rows) {
    std::vector<std::string_view> out;
    for (const Contributor* row : rows) out.push_back(row->username);
    return out;
}

TEST(CreditsNumbers, GroupSignedShare) {
    // The values sit on both sides of the first separator, and the largest 64-bit number shows
    // that all twenty digits are grouped.
    const std::pair<std::uint64_t, std::string_view> grouped[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"}};
    for (const auto& [value, text] : grouped) EXPECT_EQ(credits::group(value), text);

    // The arguments are lines added and lines deleted. Zero takes a plus sign, and a negative
    // result uses the typographic minus U+2212, not a hyphen.
    EXPECT_EQ(credits::signed_delta(0, 0), "+0");
    EXPECT_EQ(credits::signed_delta(0, 1234), "\u22121,234");
    EXPECT_EQ(credits::signed_delta(5000, 1000), "+4,000");
    // This difference does not fit a signed 64-bit integer, so the sign and the magnitude have to
    // be worked out without one.
    EXPECT_EQ(credits::signed_delta(0, std::numeric_limits<std::uint64_t>::max()), "\u221218,446,744,073,709,551,615");

    // 282 of 350 is 80.57 percent, shown rounded to 81. In the next case 282 of 400 is 70.5, which
    // rounds up to 71.
    EXPECT_EQ(credits::share(282, 350, 282), "81%");
    EXPECT_EQ(credits::share(282, 100, 400), "71%");  // a model count above the total divides instead
    // With nothing to divide by, the share is zero percent instead of a division by zero.
    EXPECT_EQ(credits::share(0, 0, 0), "0%");

    // The cell keeps the first ten bytes, the date part. A shorter text is shown whole, and an
    // empty one becomes a dash.
    EXPECT_EQ(credits::date_cell("2024-01-02T03:04:05Z"), "2024-01-02");
    EXPECT_EQ(credits::date_cell("2024"), "2024");
    EXPECT_EQ(credits::date_cell(""), "\u2014");
    EXPECT_EQ(credits::date_cell("2024-01-0\u00E9x"), "2024-01-0\u00E9x");  // byte 10 is inside a character
}

TEST(CreditsOrder, NamesIgnoreLeadingAtAndCase) {
    const Contributor rows[] = {
        {.username = "zed", .display_name = "@Zed"},
        {.username = "al", .display_name = "alice"},
        {.username = "bo", .display_name = "Bob"},
        {.username = "nobody"},  // no display name: shown and sorted as "@nobody"
    };
    // Plain byte order would put both names with "@" first and "Bob" before "alice". Skipping the
    // "@" and the case sorts them as alice, bob, nobody, zed.
    EXPECT_EQ(usernames(credits::sorted(rows, NameMode::DisplayName, SortKey::Name, true)),
              (std::vector<std::string_view>{"al", "bo", "nobody", "zed"}));
    EXPECT_EQ(credits::shown_name(rows[3], NameMode::DisplayName), "@nobody");
    EXPECT_EQ(credits::shown_name(rows[3], NameMode::RealName), "@nobody");
    // In username mode the display name "alice" plays no part.
    EXPECT_EQ(credits::shown_name(rows[1], NameMode::Username), "@al");
}

TEST(CreditsOrder, TiesByNameInBothDirectionsAndUndatedRowsLast) {
    const Contributor rows[] = {
        {.username = "carol", .first_commit = "2024-03-01T00:00:00Z", .commits = 5},
        {.username = "Anna", .first_commit = "", .commits = 9},
        {.username = "bert", .first_commit = "2023-01-01T00:00:00Z", .commits = 5},
        {.username = "dave", .first_commit = "2025-01-01T00:00:00Z", .commits = 1},
    };
    using Names = std::vector<std::string_view>;
    // Bert and carol both have 5 commits. They stay in name order here and in the ascending case
    // below, so reversing the direction must not reverse the ties.
    EXPECT_EQ(usernames(credits::sorted(rows, NameMode::Username, SortKey::Commits, false)),
              (Names{"Anna", "bert", "carol", "dave"}));
    EXPECT_EQ(usernames(credits::sorted(rows, NameMode::Username, SortKey::Commits, true)),
              (Names{"dave", "bert", "carol", "Anna"}));
    // A row without a date counts as later than every dated one: Anna is last when ascending and
    // therefore first when descending.
    EXPECT_EQ(usernames(credits::sorted(rows, NameMode::Username, SortKey::FirstCommit, true)),
              (Names{"bert", "carol", "dave", "Anna"}));
    EXPECT_EQ(usernames(credits::sorted(rows, NameMode::Username, SortKey::FirstCommit, false)),
              (Names{"Anna", "dave", "carol", "bert"}));
}

TEST(CreditsOrder, LineDeltaIsSigned) {
    const Contributor rows[] = {
        {.username = "minus", .lines_added = 0, .lines_deleted = 50},
        {.username = "huge", .lines_added = std::numeric_limits<std::uint64_t>::max(), .lines_deleted = 0},
        {.username = "small", .lines_added = 10, .lines_deleted = 0},
        {.username = "worse", .lines_added = 0, .lines_deleted = 90},
    };
    // The deltas are -50, the 64-bit maximum, 10 and -90. Unsigned subtraction would wrap the two
    // negative ones to huge values, and a cast to signed would turn the maximum into -1, so either
    // shortcut breaks this order.
    EXPECT_EQ(usernames(credits::sorted(rows, NameMode::Username, SortKey::LineDelta, false)),
              (std::vector<std::string_view>{"huge", "small", "minus", "worse"}));
}

TEST(CreditsOrder, KeysChooseTheirDirection) {
    for (std::size_t i = 0; i < credits::kSortKeyCount; ++i) {
        const auto key = static_cast<SortKey>(i);
        // The keys are checked by position, so inserting or reordering one shifts the indexes 0, 8
        // and 9 that start out ascending.
        EXPECT_EQ(credits::key_info(key).ascending, i == 0 || i == 8 || i == 9) << i;
    }
    EXPECT_EQ(credits::key_info(SortKey::LinesDeleted).header, "\u2212LOC");
    EXPECT_EQ(credits::key_info(SortKey::Name).label, "Name (A\u2013Z)");
    EXPECT_EQ(credits::View{}.sort_key, SortKey::FirstCommit);
    EXPECT_TRUE(credits::View{}.ascending);
}

TEST(CreditsText, SummaryLines) {
    const Contributor row{.username = "alice", .first_commit = "2024-01-02T03:04:05Z", .merged_prs = 3,
                          .commits = 1200, .lines_added = 1234567, .lines_deleted = 1000, .assets_added = 4,
                          .assets_removed = 2};
    // Line counts get separators but the commit count does not, and the last commit, which this
    // row lacks, is shown as a dash.
    EXPECT_EQ(row.summary(), "@alice: 3 PRs, 1200 commits, +1,234,567 / \u22121,000 lines (\u0394 +1,233,567), "
                             "+4 / \u22122 binary assets, 2024-01-02T03:04:05Z \u2013 \u2014");
    const Contributor two[2] = {row, row};
    // The table is given its commit total, 2400, next to the rows; here it agrees with the two
    // rows of 1200.
    EXPECT_EQ(credits::summary_line({two, 2400}), "2 contributors \u00B7 2,400 commits");
}

TEST(CreditsView, AnEmptyTableSaysSo) {
    kit_test::GuiContext gui;
    velmora_ui::kit::set_font_definitions(gui.get(), kit_test::test_definitions());
    gui.begin_frame();
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("credits");
    // From here on ImGui also writes the text it draws into its log buffer, which is how the test
    // reads the table's messages.
    ImGui::LogToBuffer();
    credits::contributors_ui(gui.get(), credits::ContributorTable{});
    // Copied before `LogFinish`, because that call clears the buffer.
    const std::string logged = gui.get()->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
    EXPECT_NE(logged.find("0 contributors \u00B7 0 commits"), std::string::npos) << logged;
    EXPECT_NE(logged.find("No contributor data was built into this copy."), std::string::npos) << logged;
    // The view lives in the context's memory with its defaults.
    const auto* view = velmora_ui::kit::find_context_value<credits::View>(gui.get(), "credits_view");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->show_table);
}

}  // namespace
