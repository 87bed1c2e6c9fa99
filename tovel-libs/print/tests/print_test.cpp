/*
 * Checks argument building and text parsing directly, and the process handling against small shell
 * scripts that stand in for `lp` and `lpstat`. A fixture puts a folder of its own first on PATH,
 * so the code under test finds these scripts by name in the usual way. The scripts leave files in
 * that folder, which show what arrived and also serve as signals between a script and the test's
 * threads. PATH is changed for the whole process, so tests using the fixture must not run at the
 * same time within one process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/cancel.hpp"
#include "tovel-libs/print/print.hpp"

namespace {

using tovel_print::Job;
using tovel_print::Printer;

// Nothing is copied, so the text must live as long as the span is used.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of stub spooler programs put first on PATH for the test's length.
class StubSpooler : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test programs that run side by side out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("tovel-print-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        const char* path = std::getenv("PATH");
        // Copied into a string, because the pointer from getenv may not survive the setenv below.
        old_path_ = path != nullptr ? path : "";
        ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // A shell script named `name` in the stub folder; "$D" is the folder.
    void stub(std::string_view name, std::string_view body) {
        const auto file = dir_ / name;
        // The stream closes at the end of the statement, and a script still open for writing could
        // not be executed. Stubbing the same name again replaces the script, which lets a test
        // change the spooler's behaviour halfway.
        std::ofstream(file) << "#!/bin/sh\nD='" << dir_.string() << "'\n" << body << "\n";
        ::chmod(file.c_str(), 0755);
    }
    // Only the stub folder on PATH: no spooler at all.
    void no_spooler() { ::setenv("PATH", dir_.c_str(), 1); }

    std::filesystem::path dir_;
    std::string old_path_;
};

TEST(LpArgs, JobsAndExtraOptions) {
    Job job;
    job.title = "Brochure";
    EXPECT_EQ(tovel_print::lp_args(job), (std::vector<std::string>{"-n", "1", "-t", "Brochure", "-o", "collate=true",
                                                                   "-o", "print-scaling=auto-fit"}));
    job.copies = 0;
    // Without a destination the list starts with "-n", so the number of copies is at index 1.
    EXPECT_EQ(tovel_print::lp_args(job)[1], "1");
    job.copies = 5000;
    EXPECT_EQ(tovel_print::lp_args(job)[1], "999");

    Job full;
    full.destination = "Office_Laser";
    full.copies = 3;
    full.collate = false;
    full.sides = tovel_print::Sides::TwoSidedShortEdge;
    full.monochrome = true;
    full.fit_to_page = false;
    // Two pairs survive: media=A4 and the key of exactly 64 characters. The others fall to a
    // reserved name, a blank, '/', ':', an empty value, 65 characters, '"' and '='.
    full.extra_options = {
        {"PageSize", "A4"},      {"my key", "1"},       {"media", "A/4"},        {"media", "a:b"},
        {"media", ""},           {std::string(65, 'k'), "v"}, {"media", "A4"},  {"quote\"d", "x"},
        {"eq=ual", "x"},         {std::string(64, 'k'), "v"},
    };
    EXPECT_EQ(tovel_print::lp_args(full),
              (std::vector<std::string>{"-d", "Office_Laser", "-n", "3", "-t", "", "-o", "collate=false", "-o",
                                        "sides=two-sided-short-edge", "-o", "print-color-mode=monochrome", "-o",
                                        "fit-to-page=false", "-o", "media=A4", "-o", std::string(64, 'k') + "=v"}));
}

TEST(SpoolerTexts, JobMessagesAndPrinterLists) {
    EXPECT_EQ(tovel_print::job_message(bytes_of("request id is Office_Laser-42 (0 file(s))\n")),
              "request id is Office_Laser-42");
    EXPECT_EQ(tovel_print::job_message(bytes_of("  request id is X-1\n")), "request id is X-1");
    EXPECT_EQ(tovel_print::job_message(bytes_of("(0 file(s))")), "");
    // The byte FF is never valid in UTF-8 and becomes U+FFFD, which is EF BF BD.
    EXPECT_EQ(tovel_print::job_message(bytes_of("\xff ok")), "\xEF\xBF\xBD ok");

    // Covers a line ending in a carriage return and line feed, and a "printer" line without a
    // name, which must yield no entry.
    const std::string listed =
        "printer Office_Laser is idle.  enabled since Mon 01 Jan\r\nprinter \nprinter Lobby disabled\n"
        "system default destination: Office_Laser\n";
    EXPECT_EQ(tovel_print::printers_parsed(listed, std::nullopt),
              (std::vector<Printer>{{"Office_Laser", true}, {"Lobby", false}}));
    // Office_Laser is already listed and is not added twice; the instance is trimmed and appended,
    // and the empty line is passed over.
    EXPECT_EQ(tovel_print::printers_parsed(listed, "Office_Laser\n  Office_Laser/duplex \n\n"),
              (std::vector<Printer>{{"Office_Laser", true}, {"Lobby", false}, {"Office_Laser/duplex", false}}));
    EXPECT_EQ(tovel_print::printers_parsed("printer A is idle\nno system default destination\n", std::nullopt),
              (std::vector<Printer>{{"A", false}}));
    // The line is there but names nothing, so the answer is an empty string and not none.
    EXPECT_EQ(tovel_print::default_destination("system default destination:\n"), "");
    EXPECT_EQ(tovel_print::parse_lpstat("printers are fine"), std::nullopt);

    const tovel_print::Command lpstat = tovel_print::lpstat_with({"-e"});
    EXPECT_EQ(lpstat.program, "lpstat");
    EXPECT_EQ(lpstat.env.size(), 3U);
}

TEST_F(StubSpooler, DeliversTheBytesAndTheTitleAsOneArgument) {
    // Each argument is written with a NUL after it, so the line break inside the title cannot be
    // mistaken for the start of another argument.
    stub("lp", R"sh(printf '%s\0' "$@" > "$D/argv"; cat > "$D/input"; echo "request id is Office_Laser-42 (0 file(s))")sh");
    Job job;
    job.title = "Report \"; $(rm x)\nsecond line";
    job.destination = "Office_Laser";
    // 3 MiB is more than a pipe holds by default, so the bytes go over in several writes.
    // Multiples of 7 run through all 256 byte values, NUL and line feed among them.
    std::string pdf(3 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < pdf.size(); ++i) pdf[i] = static_cast<char>(i * 7);
    const auto sent = tovel_print::submit(bytes_of(pdf), job);
    ASSERT_TRUE(sent) << sent.error().text();
    EXPECT_EQ(*sent, "request id is Office_Laser-42");
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
    EXPECT_TRUE(read_all(dir_ / "input") == pdf);
    std::string expected_argv;
    for (const std::string& a : tovel_print::lp_args(job)) expected_argv += a + '\0';
    EXPECT_EQ(read_all(dir_ / "argv"), expected_argv);
}

TEST_F(StubSpooler, SpoolerFailures) {
    // Far more than a pipe holds, so a script that exits without reading is sure to break the
    // write.
    const std::string big(50 * 1024 * 1024, 'x');
    struct Case {
        std::string_view script;
        std::string_view message;
    };
    // Just the first case exits with 0 and so reports the broken pipe. In the others the exit
    // status decides: the trimmed error text is answered, or the general refusal when there is
    // none, also after death by a signal.
    const Case cases[] = {
        // Gone before reading: the write fails with EPIPE and the program lives on.
        {"exit 0", "the print job could not be sent to the spooler: Broken pipe"},
        {"echo '  lp: The printer or class does not exist. ' >&2; exit 1",
         "lp: The printer or class does not exist."},
        {"exit 1", "the print job was refused"},
        {"kill -9 $$", "the print job was refused"},
    };
    for (const Case& c : cases) {
        stub("lp", c.script);
        const auto sent = tovel_print::submit(bytes_of(big), Job{});
        ASSERT_FALSE(sent) << c.script;
        EXPECT_EQ(sent.error().text(), c.message) << c.script;
    }
}

TEST_F(StubSpooler, ChattySpoolerDoesNotHang) {
    // A megabyte on standard error before reading anything: both pipes are
    // served at once, so neither side waits for the other.
    stub("lp", "head -c 1048576 /dev/zero | tr '\\0' e >&2; cat > /dev/null; echo done");
    // Large enough to block the writer while the script is still filling standard error. Writing
    // everything before reading anything would leave both sides waiting.
    const std::string pdf(8 * 1024 * 1024, 'p');
    const auto sent = tovel_print::submit(bytes_of(pdf), Job{});
    ASSERT_TRUE(sent) << sent.error().text();
    EXPECT_EQ(*sent, "done");
}

TEST_F(StubSpooler, ASpoolerThatHangsIsStoppedAtItsTimeLimit) {
    // It neither reads nor ends, and leaves a child of its own holding the pipes.
    stub("lp", "sleep 600 & sleep 600");
    const std::string pdf(8 * 1024 * 1024, 'p');
    const auto start = std::chrono::steady_clock::now();
    // Calls submit_via directly, since `submit` has no parameter for the limit and would take the
    // default of 30 s.
    const auto sent = tovel_print::submit_via(tovel_print::Command{"lp", {}, {}}, bytes_of(pdf),
                                              std::chrono::milliseconds(500));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text(), "the print spooler did not take the job within 500 ms; it was stopped");
    // A wide margin for slow machines, yet far below 600 s. Killing the shell alone would leave
    // the background `sleep` with the output pipes open; the group kill ends both.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(StubSpooler, AJobAskedToStopEndsTheSpoolerUnlessItHasTheJob) {
    // The stand-in takes the job, waits, and only then prints it (writes it out):
    // without the stop it would answer after half a minute with the printed job.
    const std::filesystem::path printed = dir_ / "printed";
    const std::filesystem::path named = dir_ / "named";
    const std::filesystem::path go = dir_ / "go";
    // The shell creates "taken" when it opens the redirection, so the stop may come before `cat`
    // has read the bytes. Either way no request id has been printed, and the answer is the same.
    stub("lp", "cat > \"" + (dir_ / "taken").string() + "\"; sleep 30; touch \"" + printed.string() + "\"; echo 'request id is Stand_In-0'");
    std::atomic<bool> stop{false};
    // Sets the flag from another thread, because the test's own thread is busy inside `submit`.
    std::thread asker([&] {
        while (!std::filesystem::exists(dir_ / "taken")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
    });
    std::expected<std::string, tovel_print::Error> sent;
    {
        // The scope closes before the join and the checks, so the request covers the submission
        // alone.
        base::cancel::RequestScope scope(&stop);
        sent = tovel_print::submit(bytes_of("%PDF-1.7"), Job{});
    }
    asker.join();
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text(), "cancelled; nothing was sent");

    // Once the spooler has named the job it has it: the request does not stop it.
    stub("lp", "cat > /dev/null; echo 'request id is Stand_In-1 (1 file(s))'; touch \"" + named.string() +
                   "\"; while [ ! -e \"" + go.string() + "\" ]; do sleep 0.02; done");
    // Cleared before the second half, which would otherwise start with the stop already requested.
    stop = false;
    // The script touches "named" after its echo, so the request id is in the pipe before the stop
    // is set. The 300 ms cover several of the 40 ms looks at the flag while the script is still
    // waiting; only then does "go" let it finish.
    std::thread late([&] {
        while (!std::filesystem::exists(named)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(go).put('x');
    });
    {
        base::cancel::RequestScope scope(&stop);
        sent = tovel_print::submit(bytes_of("%PDF-1.7"), Job{});
    }
    late.join();
    ASSERT_TRUE(sent) << sent.error().text();
    // The suffix stays, because only the form with 0 files is cut off.
    EXPECT_EQ(*sent, "request id is Stand_In-1 (1 file(s))");
}

TEST_F(StubSpooler, NoSpooler) {
    // The stub folder is empty and nothing else is on PATH, so the lookup itself fails and the
    // system's text for a missing file ends up in the message.
    no_spooler();
    const auto sent = tovel_print::submit(bytes_of("%PDF-1.7"), Job{});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text(), "the print spooler is not available: No such file or directory");
    EXPECT_TRUE(tovel_print::printers().empty());
}

TEST_F(StubSpooler, PrinterListsFromLpstat) {
    // The first argument tells the two calls apart. The second printer's name is built from the
    // variables the script received, so it comes out as Env_C_C_Tovel only if all three arrived.
    stub("lpstat",
         R"(case "$1" in
-p) echo "printer Office_Laser is idle."; echo "printer Env_${LC_ALL}_${LANG}_${SOFTWARE} is idle."
    echo "system default destination: Env_C_C_Tovel";;
-e) echo Office_Laser; echo Office_Laser/duplex;;
esac)");
    EXPECT_EQ(tovel_print::printers(),
              (std::vector<Printer>{{"Office_Laser", false}, {"Env_C_C_Tovel", true}, {"Office_Laser/duplex", false}}));

    // A spooler that never answers is stopped at the limit: nothing listed.
    stub("lpstat", "exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    // The first call runs into the limit, so the second is never made and one wait of about 300 ms
    // remains. The 10 s allowed below are still well under the script's 30.
    EXPECT_TRUE(tovel_print::printers(std::chrono::milliseconds(300)).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
