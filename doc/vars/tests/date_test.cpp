#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/tools.hpp"
#include "doc/vars/vars.hpp"

namespace {

using namespace velmora_doc::vars;

TEST(FormatDate, ExamplesOfEveryToken) {
    const struct {
        std::int64_t time;
        std::string_view pattern;
        std::string_view text;
    } cases[] = {
        {1'700'000'000, "MM/dd/yy", "11/14/23"},
        {1'700'000'000, "MMMM d, yyyy h:mm aa", "November 14, 2023 10:13 PM"},
        {1'700'000'000, "yyyy-MM-dd HH:mm", "2023-11-14 22:13"},
        {0, "MMMM d, yyyy h:mm aa", "January 1, 1970 12:00 AM"},
        {43'200, "MMMM d, yyyy h:mm aa", "January 1, 1970 12:00 PM"},
        {46'800, "h aa", "1 PM"},
        {-1, "yyyy-MM-dd HH:mm", "1969-12-31 23:59"},
        {951'782'400, "MMM d yyyy", "Feb 29 2000"},
        {-62'167'219'201, "yyyy yy", "-001 99"},
        {-62'167'219'200, "yyyy yy M/d", "0000 00 1/1"},
        {46'800, "hh", "11"},           // the 12-hour value twice
        {0, "yyy", "70y"},              // "yy" and a literal y
        {0, "'day'", "'1ay'"},          // no quoting: the d of day is replaced
        {0, "MMMMM", "January1"},       // the name, then the number
        {0, "a", "a"},                  // a single a is copied
        {3'600 * 9 + 60 * 5, "H:mm HH", "9:05 09"},
        {0, "", ""},
        {0, "d. MMMM \xe2\x80\x94 yyyy \xc3\xa9t\xc3\xa9", "1. January \xe2\x80\x94 1970 \xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_date(c.time, c.pattern), c.text) << c.time << " " << c.pattern;
}

TEST(FormatDate, TheWholeRangeGivesDates) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The two ends of 64-bit Unix time.
    EXPECT_EQ(format_date(kMax, "yyyy-MM-dd HH:mm"), "292277026596-12-04 15:30");
    EXPECT_EQ(format_date(kMin, "yyyy-MM-dd HH:mm"), "-292277022657-01-27 08:29");
    EXPECT_EQ(format_date(kMin, "yy"), "43");
}

// --- Against an independent formatter ------------------------------------------

// What GNU date prints for each pattern token (C locale, UTC), "yy" aside:
// strftime's %y keeps a negative year's sign out, ours counts modulo 100.
struct DateToken {
    std::string_view ours;
    std::string_view theirs;
};
constexpr DateToken kDateTokens[] = {
    {"yyyy", "%Y"}, {"MMMM", "%B"}, {"MMM", "%b"}, {"MM", "%m"}, {"M", "%-m"}, {"dd", "%d"}, {"d", "%-d"},
    {"HH", "%H"},   {"H", "%-H"},   {"h", "%-I"},  {"mm", "%M"}, {"aa", "%p"},
};

// Runs `date -u` once over every time, printing each with `format`; the lines,
// or none when date is missing or fails.
std::optional<std::vector<std::string>> run_date(const std::vector<std::int64_t>& times, std::string_view format) {
    const std::string input = ::testing::TempDir() + "vars_date_times.txt";
    {
        std::ofstream out(input);
        for (std::int64_t t : times) out << '@' << t << '\n';
    }
    std::string quoted;  // inside single quotes for the shell
    for (char c : format) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string command = "LC_ALL=C TZ=UTC date -u -f '" + input + "' '+" + quoted + "'";
    const auto output = base::testing::run_tool(command);
    if (!output) return std::nullopt;
    const std::string& text = *output;
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    if (lines.size() != times.size()) return std::nullopt;
    return lines;
}

TEST(FormatDate, AgreesWithGnuDate) {
    if (std::system("date --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU date is not installed";

    // Times across the range GNU date can show (years of a 32-bit int), denser
    // near the present and around the year 0, with both signs.
    std::mt19937_64 random(20231114);
    std::vector<std::int64_t> times = {0, -1, 43'199, 43'200, 951'782'400, -62'167'219'201, -62'167'219'200};
    std::uniform_int_distribution<std::int64_t> wide(-67'000'000'000'000'000, 67'000'000'000'000'000);
    std::uniform_int_distribution<std::int64_t> ancient(-70'000'000'000, 70'000'000'000);
    std::uniform_int_distribution<std::int64_t> recent(-5'000'000'000, 5'000'000'000);
    for (int i = 0; i < 400; ++i) {
        times.push_back(wide(random));
        times.push_back(ancient(random));
        times.push_back(recent(random));
    }

    // One pattern of all tokens, separated so that none runs into another,
    // and a run of tokens written together.
    std::string ours;
    std::string theirs;
    for (const DateToken& token : kDateTokens) {
        ours += std::string(token.ours) + "|";
        theirs += std::string(token.theirs) + "|";
    }
    const struct {
        std::string ours;
        std::string theirs;
    } patterns[] = {
        {ours, theirs},
        {"yyyy-MM-dd'T'HH:mm", "%Y-%m-%d'T'%H:%M"},
        {"MMMMd, yyyy haa", "%B%-d, %Y %-I%p"},
    };
    for (const auto& p : patterns) {
        auto expected = run_date(times, p.theirs);
        if (!expected) GTEST_SKIP() << "date could not format the times";
        for (std::size_t i = 0; i < times.size(); ++i) {
            ASSERT_EQ(format_date(times[i], p.ours), (*expected)[i]) << times[i] << " with " << p.ours;
        }
    }

    // "yy" is the year of the same date modulo 100, taken as 0 to 99.
    auto years = run_date(times, "%Y");
    if (!years) GTEST_SKIP() << "date could not format the times";
    for (std::size_t i = 0; i < times.size(); ++i) {
        const long long year = std::stoll((*years)[i]);
        const long long modulo = ((year % 100) + 100) % 100;
        ASSERT_EQ(format_date(times[i], "yy"), (modulo < 10 ? "0" : "") + std::to_string(modulo)) << times[i];
    }
}

// --- Values ---------------------------------------------------------------------------

// A document of `pages` pages whose labels are "p" and the page index.
struct ValueFixture {
    std::vector<TextVariable> variables;
    std::vector<std::uint64_t> starts;
    VariableContext context;

    explicit ValueFixture(std::size_t pages) {
        context.page_count = pages;
        context.page_name = [](std::size_t page) { return "p" + std::to_string(page); };
        context.title = "Report";
        context.created = 1'700'000'000;
    }
    std::optional<std::string> value(const TextVariable& variable, std::optional<std::size_t> page = {}) {
        variables = {variable};
        context.variables = variables;
        context.section_starts = starts;
        return variable_value(context, 0, page);
    }
};

TEST(VariableValue, KindsGiveTheirValuesBetweenBeforeAndAfter) {
    ValueFixture doc(3);
    TextVariable proof("P", VarKind::Custom{"Proof"});
    proof.before = "[";
    proof.after = "]";
    EXPECT_EQ(doc.value(proof), "[Proof]");

    EXPECT_EQ(doc.value({"C", VarKind::ChapterNumber{}}), "1");
    doc.context.chapter_number = 12;
    EXPECT_EQ(doc.value({"C", VarKind::ChapterNumber{}}), "12");

    EXPECT_EQ(doc.value({"F", VarKind::FileName{false}}), "Report");
    EXPECT_EQ(doc.value({"F", VarKind::FileName{true}}), "Report.velmora");

    EXPECT_EQ(doc.value({"D", VarKind::CreationDate{"yyyy-MM-dd HH:mm"}}), "2023-11-14 22:13");
    EXPECT_EQ(doc.value({"M", VarKind::ModificationDate{"yyyy"}}), "2023");  // modified 0: the creation time
    doc.context.modified = -1;
    EXPECT_EQ(doc.value({"M", VarKind::ModificationDate{"yyyy"}}), "2023");
    doc.context.modified = 951'782'400;
    EXPECT_EQ(doc.value({"M", VarKind::ModificationDate{"MMM d yyyy"}}), "Feb 29 2000");

    const std::int64_t before = now();
    const auto output = doc.value({"O", VarKind::OutputDate{"yyyy-MM-dd HH:mm"}});
    const std::int64_t after = now();
    ASSERT_TRUE(output);
    EXPECT_TRUE(*output == format_date(before, "yyyy-MM-dd HH:mm") || *output == format_date(after, "yyyy-MM-dd HH:mm"))
        << *output;
    EXPECT_GT(before, 1'700'000'000);

    EXPECT_EQ(doc.value({"R", VarKind::RunningHeader{"[Basic Paragraph]"}}, 0), std::nullopt);
    EXPECT_EQ(variable_value(doc.context, 1, 0), std::nullopt);  // past the end
}

TEST(VariableValue, LastPageNumberOfTheDocumentOrOfTheSection) {
    ValueFixture doc(12);
    doc.starts = {0, 5};
    const TextVariable in_section("L", VarKind::LastPageNumber{true});
    const TextVariable in_document("L", VarKind::LastPageNumber{false});
    for (std::size_t page = 0; page < 12; ++page) {
        EXPECT_EQ(doc.value(in_section, page), page < 5 ? "p4" : "p11") << page;
        EXPECT_EQ(doc.value(in_document, page), "p11") << page;
    }
    EXPECT_EQ(doc.value(in_section), "p4");  // without a page: as on page 0
    EXPECT_EQ(doc.value(in_document), "p11");

    // The nearest later start counts, whatever the order of the list.
    doc.starts = {9, 0, 5, 7};
    EXPECT_EQ(doc.value(in_section, 5), "p6");
    EXPECT_EQ(doc.value(in_section, 9), "p11");

    // No pages: the empty text, without before and after.
    ValueFixture empty(0);
    TextVariable wrapped = in_document;
    wrapped.before = "of ";
    EXPECT_EQ(empty.value(wrapped, 0), "");
    wrapped.kind = VarKind::Custom{"x"};
    EXPECT_EQ(empty.value(wrapped, 0), "of x");
}

}  // namespace
