/*
 * Tests the log stack from the filter, which decides by level and target, through the line format
 * and the sink that buffers lines until a folder is attached, to the logger and the process-wide
 * facade on top. The sink and logger tests each work in a temporary folder of their own and
 * compare the log file's exact text with what was sent. Two tests run several threads against one
 * logger and then count records, so a lost or torn line shows up in the total. The facade tests
 * share the process's one logger and maximum level, so they put the level back to Trace after
 * changing it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/log.hpp"
#include "base/log/app_logger.hpp"
#include "base/log/filter.hpp"
#include "base/log/line.hpp"
#include "base/testing/log_capture.hpp"
#include "base/utf8.hpp"

namespace {

using base::log::Filter;
using base::log::Level;
using base::log::LevelFilter;

// Binary mode keeps every byte as written, so comparisons are exact. A file that cannot be opened
// reads as an empty string.
std::string log_test_read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits at newlines and drops them. A final newline adds no empty line, while an empty line in
// the middle is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> log_test_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // An unterminated last line still counts; start then moves past the end and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Gives each test a fresh folder and removes it with all its contents afterwards, so files from
// one test cannot be rotated or read by another.
class LogFolderTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/velmora-log-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST(LogFilter, DecidesByTheLongestMatchingPattern) {
    struct Case {
        const char* setting;  // null: no variable
        Level level;
        const char* target;
        bool passes;
    };
    // A plain pattern covers the target itself and its "::" children but not a longer name, so
    // velmora_ui falls to the default level in the "debug,velmora=warn" rows. The star counts
    // towards a pattern's length: velmora* (8) beats velmora (7), and Debug is refused even for
    // the exact name. Of two equal patterns the later one decides, and a directive with an unknown
    // level is dropped, leaving its target to the default.
    const Case cases[] = {
        {nullptr, Level::Info, "velmora::gpu", true},
        {nullptr, Level::Info, "velmora_ui::panels", true},
        {nullptr, Level::Debug, "velmora", false},
        {nullptr, Level::Info, "hyper::client", false},
        {nullptr, Level::Warn, "hyper::client", true},
        {"debug,velmora=warn", Level::Info, "velmora::profile", false},
        {"debug,velmora=warn", Level::Info, "velmora_ui", true},
        {"velmora*=info,velmora=trace", Level::Debug, "velmora::gpu", false},
        {"velmora*=info,velmora=trace", Level::Debug, "velmora", false},
        {"a=info,a=debug", Level::Debug, "a", true},
        {"a=debug,a=info", Level::Debug, "a", false},
        {"   ", Level::Info, "velmora::gpu", true},
        {"   ", Level::Info, "other", false},
        {"velmora", Level::Trace, "velmora::x", true},
        {"velmora", Level::Warn, "other", false},
        {"velmora", Level::Error, "other", true},
        {"*=debug", Level::Debug, "anything", true},
        {"info, velmora = BOGUS ,x=Warn", Level::Info, "velmora", true},
        {"info, velmora = BOGUS ,x=Warn", Level::Info, "x::y", false},
        {"\xff", Level::Info, "velmora", true},  // not UTF-8: the default filter
    };
    for (const Case& c : cases) {
        const Filter filter = Filter::from_setting(c.setting);
        EXPECT_EQ(filter.enabled(c.level, c.target), c.passes)
            << (c.setting ? c.setting : "(none)") << " " << base::log::level_name(c.level) << " " << c.target;
    }
}

// A setting with only a named target leaves everything else at Error, and a bare target gets
// Trace. In the mixed setting the blank item, the one without a target and the one without a level
// are all dropped, and the second bare level, info, replaces warn. The maximum is the most verbose
// of the default and the directives: Info against Off gives Info.
TEST(LogFilter, ParsesDirectivesAndTheDefaultLevel) {
    const Filter plain = Filter::parse("velmora");
    EXPECT_EQ(plain.default_level, LevelFilter::Error);
    EXPECT_EQ(plain.directives, (std::vector<base::log::Directive>{{"velmora", LevelFilter::Trace}}));
    EXPECT_EQ(plain.max_level(), LevelFilter::Trace);

    const Filter mixed = Filter::parse(" warn , ,=info,x=,info,y=OFF ");
    EXPECT_EQ(mixed.default_level, LevelFilter::Info);
    EXPECT_EQ(mixed.directives, (std::vector<base::log::Directive>{{"y", LevelFilter::Off}}));
    EXPECT_EQ(mixed.max_level(), LevelFilter::Info);
}

TEST(LogLine, HasTheTimeLevelThreadTargetAndMessage) {
    using namespace std::chrono;
    const auto time = system_clock::time_point(milliseconds(1741338301042));
    // Level names are padded to five columns. A newline is added only if the message does not end
    // in one, so "hello\n" keeps its single newline, "a\n\n" keeps both and "two\nlines" gains
    // one.
    EXPECT_EQ(base::log::format_line(time, Level::Warn, "main", "velmora::gpu", "hello\n"),
              "2025-03-07T09:05:01.042Z WARN  [main] velmora::gpu: hello\n");
    EXPECT_EQ(base::log::format_line(time, Level::Error, "velmora-render", "t", "a\n\n"),
              "2025-03-07T09:05:01.042Z ERROR [velmora-render] t: a\n\n");
    EXPECT_EQ(base::log::format_line(time, Level::Info, "?", "t", "two\nlines"),
              "2025-03-07T09:05:01.042Z INFO  [?] t: two\nlines\n");
    // Times before the epoch are written as the epoch itself.
    EXPECT_EQ(base::log::format_utc(system_clock::time_point(seconds(-5))), "1970-01-01T00:00:00.000Z");
}

TEST(LogLine, NamesTheWritingThread) {
    EXPECT_EQ(base::log::current_thread_name(), "main");
    std::string unnamed, named, named_by_system;
    // Each thread is joined before the next starts and before the strings are read, so the
    // captured references need no lock.
    std::thread([&] { unnamed = base::log::current_thread_name(); }).join();
    std::thread([&] {
        base::log::set_thread_name("velmora-render");
        named = base::log::current_thread_name();
    }).join();
    std::thread([&] {
        pthread_setname_np(pthread_self(), "font-scan");
        named_by_system = base::log::current_thread_name();
    }).join();
    EXPECT_EQ(unnamed, "?");
    EXPECT_EQ(named, "velmora-render");
    EXPECT_EQ(named_by_system, "font-scan");
}

// The buffer keeps the first 512 lines and only counts later ones: 600 - 512 = 88. The file then
// holds 512 lines, the notice and the live line, 514 in all, with the notice standing where the
// gap is.
TEST_F(LogFolderTest, EarlyLinesFillTheBufferAndTheRestAreCounted) {
    base::log::Sink sink;
    for (int i = 0; i < 600; ++i) sink.take(fmt::format("line {}\n", i));
    auto path = sink.attach_dir(dir / "logs");
    ASSERT_TRUE(path) << path.error();
    sink.take("live\n");
    const auto lines = log_test_lines(log_test_read(*path));
    ASSERT_EQ(lines.size(), 514u);
    EXPECT_EQ(lines[0], "line 0");
    EXPECT_EQ(lines[511], "line 511");
    EXPECT_EQ(lines[512], "88 earlier log lines were dropped before the log file was opened");
    EXPECT_EQ(lines[513], "live");
}

TEST_F(LogFolderTest, AttachingRotatesTheGenerations) {
    const auto logs = dir / "logs";
    std::filesystem::create_directories(logs);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // attach renames the file.
    std::ofstream(logs / "velmora.log") << "current";
    std::ofstream(logs / "velmora.1.log") << "previous";
    base::log::Sink sink;
    auto path = sink.attach_dir(logs);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, logs / "velmora.log");
    // The older file has to move to .2 before the current one takes .1, or "previous" would be
    // overwritten.
    EXPECT_EQ(log_test_read(logs / "velmora.2.log"), "previous");
    EXPECT_EQ(log_test_read(logs / "velmora.1.log"), "current");
    EXPECT_EQ(log_test_read(logs / "velmora.log"), "");
    EXPECT_FALSE(std::filesystem::exists(logs / "velmora.3.log"));
}

TEST_F(LogFolderTest, AFolderThatCannotBeMadeKeepsTheLinesBuffered) {
    // A regular file in the place of a parent folder makes creating the folder fail whatever the
    // user's permissions are.
    std::ofstream(dir / "file") << "x";
    base::log::Sink sink;
    sink.take("early\n");
    auto failed = sink.attach_dir(dir / "file" / "logs");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (dir / "file" / "logs").string() + ": Not a directory");
    // A failed attach leaves the sink usable: the second attempt opens the file and writes the
    // line taken before the first.
    auto path = sink.attach_dir(dir / "logs");
    ASSERT_TRUE(path);
    EXPECT_EQ(log_test_read(*path), "early\n");
}

TEST_F(LogFolderTest, TheCapEndsTheFileWithANotice) {
    base::log::Sink sink(10);
    auto path = sink.attach_dir(dir);
    ASSERT_TRUE(path);
    sink.take("12345\n");
    sink.take("1234\n");   // 6 + 5 = 11 > 10
    // This would fit by size (6 + 2 = 8), but the notice has ended the file for good. The notice
    // itself is not held to the cap.
    sink.take("1\n");
    EXPECT_EQ(log_test_read(*path), "12345\nlog file reached 10 bytes; later records go to standard error only\n");
}

TEST_F(LogFolderTest, TheLoggerWritesPassingRecordsToStandardErrorAndTheFile) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    base::log::AppLogger logger(Filter::parse("warn,velmora*=info"));
    logger.set_stderr_fd(pipe_fds[1]);
    // Logged before the attach, this record goes to standard error at once and reaches the file
    // from the buffer, so both end up with the same bytes.
    logger.log({Level::Info, "velmora::gpu", "kept"});
    logger.log({Level::Debug, "velmora", "dropped"});
    auto path = logger.attach_dir(dir);
    ASSERT_TRUE(path);
    logger.log({Level::Warn, "other", "after"});
    ::close(pipe_fds[1]);
    std::string err(4096, '\0');
    // With the write end closed, an empty pipe returns 0 here instead of blocking. Both lines are
    // already in the pipe and fit the buffer, so one read takes them all.
    const ssize_t n = ::read(pipe_fds[0], err.data(), err.size());
    ::close(pipe_fds[0]);
    ASSERT_GT(n, 0);
    err.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(err, log_test_read(*path));
    const auto lines = log_test_lines(err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" INFO  [main] velmora::gpu: kept")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" WARN  [main] other: after")) << lines[1];
}

// Four threads log while the folder is attached: every record lands whole,
// in the file or in the count of dropped early lines.
TEST_F(LogFolderTest, ThreadsLogWholeLinesWhileTheFolderIsAttached) {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    base::log::AppLogger logger(Filter::parse("info"));
    logger.set_stderr_fd(null_fd);
    constexpr int kThreads = 4;
    constexpr int kRecords = 300;
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++started;
            for (int i = 0; i < kRecords; ++i) {
                logger.log({Level::Info, "velmora", fmt::format("thread {} record {}", t, i)});
            }
        });
    }
    while (started < kThreads) std::this_thread::yield();
    // Every thread has started by now, so the attach can fall among their writes. If more than 512
    // records came first, the surplus is found in the dropped count.
    const auto path = logger.attach_dir(dir);
    // Joining comes before the descriptor is closed, the file is read and the path is asserted: a
    // failed assertion returns from the test, and destroying a thread still joinable would end the
    // process.
    for (std::thread& t : threads) t.join();
    ::close(null_fd);
    ASSERT_TRUE(path) << path.error();

    // The lowest record number still acceptable from each thread; after record 7 it is 8, so a
    // repeated or reordered record fails while a gap passes.
    std::vector<int> next(kThreads, 0);
    unsigned long long dropped = 0, records = 0;
    for (const std::string& line : log_test_lines(log_test_read(*path))) {
        int thread = -1, record = -1;
        if (line.ends_with(" earlier log lines were dropped before the log file was opened")) {
            // The notice begins with the count, and stoull stops at the space after it.
            dropped = std::stoull(line);
            continue;
        }
        ++records;
        // Searching for the target skips the time, level and thread name in front of it.
        const std::size_t at = line.find(" velmora: thread ");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " velmora: thread %d record %d", &thread, &record), 2) << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        // Dropped records leave gaps, but each thread's records keep their order.
        EXPECT_GE(record, next[static_cast<std::size_t>(thread)]) << line;
        next[static_cast<std::size_t>(thread)] = record + 1;
    }
    // 4 * 300 = 1200 records, each either written or counted as dropped.
    EXPECT_EQ(records + dropped, static_cast<unsigned long long>(kThreads * kRecords));
}

TEST(LogFacade, OneLoggerServesTheProcess) {
    base::testing::LogCapture capture;
    base::log::warn("velmora_test", "{} and {}", 1, "two");
    base::log::write(Level::Trace, "velmora_test", "plain");
    base::log::AppLogger second(Filter::parse("trace"));
    // The capture already holds the process's logger, so a second one is refused and the lines
    // keep arriving at the capture.
    EXPECT_FALSE(base::log::set_logger(second, LevelFilter::Trace));
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"velmora_test: 1 and two", "velmora_test: plain"}));

    // Above the facade's maximum level nothing reaches the logger.
    base::log::set_max_level(LevelFilter::Warn);
    base::log::info("velmora_test", "skipped");
    EXPECT_FALSE(base::log::enabled(Level::Info, "velmora_test"));
    // The maximum level is shared by the whole process, so it is opened again before the test
    // ends.
    base::log::set_max_level(LevelFilter::Trace);
    EXPECT_EQ(capture.lines().size(), 2u);
}

// Records written through the facade from several threads while another
// changes the maximum level: those that always pass all arrive.
TEST(LogFacade, ThreadsWriteWhileTheLevelChanges) {
    base::testing::LogCapture capture;
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        // Warn records pass under both settings, while debug ones pass only under Trace. That is
        // why only the warn records are counted, 4 * 200 = 800.
        for (int i = 0; !done; ++i) base::log::set_max_level(i % 2 ? LevelFilter::Warn : LevelFilter::Trace);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                base::log::warn("velmora_test", "{} {}", t, i);
                base::log::debug("velmora_test", "maybe {} {}", t, i);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // Set only after the writers are joined, so the level keeps changing for as long as they
    // write.
    done = true;
    toggler.join();
    // Which level the toggler set last depends on timing, so it is put back to a known one.
    base::log::set_max_level(LevelFilter::Trace);
    EXPECT_EQ(capture.lines_at(Level::Warn).size(), std::size_t{kThreads * kRecords});
}

TEST(Utf8WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(base::utf8::trim_white_space(" \t8080\n "), "8080");
    EXPECT_EQ(base::utf8::trim_white_space("\u3000\u00a0x y\u2029"), "x y");
    // A byte that is not valid UTF-8 is kept and does not stop the space after it from being
    // trimmed.
    EXPECT_EQ(base::utf8::trim_white_space("\xff "), "\xff");
    EXPECT_EQ(base::utf8::trim_white_space("   "), "");
    EXPECT_EQ(base::utf8::trim_white_space("\u200b"), "\u200b");  // zero width space is not white space
}

}  // namespace
