/*
 * Exercises the atomic save functions against a real file system, checking both the outcome and
 * what is left lying in the folder. Fixture tests work in a scratch folder of their own, and the
 * small helpers read back content, mode bits and folder entries, so a forgotten temporary file
 * shows up as an extra name or count. Two tests need a second process: one forks a writer that
 * dies in mid-save, the other runs this same binary under strace, filtered to the single child
 * test, and reads the order of system calls from the log.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"

namespace {

namespace fs = std::filesystem;
using base::atomic::write_atomic;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison, not as an exception.
std::string atomic_read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned atomic_mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits and keeps set-id, sticky and permission bits, so the
    // result compares directly with an octal mode such as 0640.
    return st.st_mode & 07777;
}

// Counts names starting with a dot too, which the temporary files have, but does not descend into
// subfolders.
std::size_t atomic_entry_count(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/velmora-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // Symbolic links are removed as links, so a test may leave some behind without their targets
    // being touched through them.
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(AtomicFileTest, ReplacesTheContentKeepsThePermissionsAndLeavesNoTemporaryFile) {
    const auto target = dir / "ui.json";
    ASSERT_TRUE(write_atomic(target, "first"));
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(write_atomic(target, "second"));
    EXPECT_EQ(atomic_read_whole(target), "second");
    EXPECT_EQ(atomic_mode_of(target), 0640u);
    EXPECT_EQ(atomic_entry_count(dir), 1u);
}

TEST_F(AtomicFileTest, ANewFileGetsTheModeTheCreationMaskLeaves) {
    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The mask belongs to the
    // whole process, so it is put back before the first assertion that could leave the test early.
    const mode_t before = ::umask(027);
    auto written = write_atomic(dir / "new.json", "x");
    ::umask(before);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(atomic_mode_of(dir / "new.json"), 0640u);
}

TEST_F(AtomicFileTest, WritesThroughALinkIntoAnotherFolderAndKeepsTheLink) {
    fs::create_directory(dir / "real");
    const auto real = dir / "real" / "doc.velmora";
    ASSERT_TRUE(write_atomic(real, "old"));
    // A relative link target counts from the folder holding the link, not from the current folder,
    // so this one leads to dir/real/doc.velmora.
    fs::create_symlink("real/doc.velmora", dir / "link.velmora");
    ASSERT_TRUE(write_atomic(dir / "link.velmora", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.velmora"));
    EXPECT_EQ(atomic_read_whole(real), "new");
    EXPECT_EQ(atomic_entry_count(dir / "real"), 1u);
}

TEST_F(AtomicFileTest, FollowsThirtyNineLinksAndRefusesTheFortieth) {
    // link0 -> link1 -> ... -> link{n-1} -> file
    auto chain = [&](std::string stem, int links) {
        // With 3 links: 0 points to 1, 1 to 2, and 2 to the "-file" name. Links may be created
        // before their targets exist, and the final file is never made here, so a successful write
        // has to create it.
        for (int i = 0; i < links; ++i) {
            const std::string next = i + 1 < links ? stem + std::to_string(i + 1) : stem + "-file";
            fs::create_symlink(next, dir / (stem + std::to_string(i)));
        }
        return dir / (stem + "0");
    };
    ASSERT_TRUE(write_atomic(chain("ok", 39), "x"));
    EXPECT_EQ(atomic_read_whole(dir / "ok-file"), "x");

    const auto long_chain = chain("long", 40);
    auto refused = write_atomic(long_chain, "x");
    ASSERT_FALSE(refused);
    // The message names the path the caller passed, not the link at which following stopped.
    EXPECT_EQ(refused.error().text(), long_chain.string() + ": too many levels of symbolic links");
    EXPECT_FALSE(fs::exists(dir / "long-file"));
}

TEST_F(AtomicFileTest, RefusesWhatIsNoFileBeforeCreatingAnything) {
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string message;
    };
    // The first four paths have no usable last component and their message starts with the path,
    // which for the empty path leaves just the colon. The others name something that exists but is
    // of the wrong kind.
    const Case cases[] = {
        {"/", "/: not a file path"},
        {dir / "sub" / "..", (dir / "sub" / "..").string() + ": not a file path"},
        {dir / "sub" / ".", (dir / "sub" / ".").string() + ": not a file path"},
        {"", ": not a file path"},
        {dir / "sub", "not a regular file"},
        // A FIFO would block the open and a device would be replaced by a file.
        {dir / "pipe", "not a regular file"},
        {"/dev/null", "not a regular file"},
    };
    for (const Case& c : cases) {
        auto r = write_atomic(c.path, "x");
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().text(), c.message);
    }
    EXPECT_EQ(atomic_entry_count(dir), 2u);  // sub and pipe, no temporary file
    EXPECT_EQ(atomic_entry_count(dir / "sub"), 0u);
}

TEST_F(AtomicFileTest, AFileThatMayNotBeWrittenIsNotReplaced) {
    // Root passes permission checks whatever the mode bits say, so the refusal could not be seen.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const auto target = dir / "locked.json";
    ASSERT_TRUE(write_atomic(target, "old"));
    ::chmod(target.c_str(), 0444);
    // Renaming over a file needs write permission on the folder only, which is granted here. The
    // refusal therefore has to come from a check of the target itself.
    auto r = write_atomic(target, "new");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, EACCES);
    EXPECT_EQ(atomic_read_whole(target), "old");
    EXPECT_EQ(atomic_entry_count(dir), 1u);
}

TEST_F(AtomicFileTest, ABareNameIsWrittenInTheCurrentFolderAndAMissingFolderFails) {
    const fs::path before = fs::current_path();
    // The current folder is shared by the whole process; it is restored before any assertion can
    // return, and before TearDown deletes this folder.
    fs::current_path(dir);
    auto written = write_atomic("bare.json", "x");
    fs::current_path(before);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(atomic_read_whole(dir / "bare.json"), "x");

    auto r = write_atomic(dir / "no" / "prefs.json", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ENOENT);
    EXPECT_EQ(r.error().text(), "No such file or directory");
}

TEST_F(AtomicFileTest, ExclusiveRenameNeverOverwrites) {
    base::Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(write_atomic(dir / "a", "a"));
    ASSERT_TRUE(write_atomic(dir / "b", "b"));
    // The final false asks for a rename that fails when the new name is taken; the same call
    // succeeds below with the free name "c".
    auto r = base::atomic::rename_at(folder.get(), "a", folder.get(), "b", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, EEXIST);
    EXPECT_EQ(atomic_read_whole(dir / "b"), "b");
    ASSERT_TRUE(base::atomic::rename_at(folder.get(), "a", folder.get(), "c", false));
    EXPECT_EQ(atomic_read_whole(dir / "c"), "a");
}

TEST_F(AtomicFileTest, AReplacementInAnOpenFolderNeverFollowsTheName) {
    fs::create_directory(dir / "other");
    ASSERT_TRUE(write_atomic(dir / "other" / "victim", "kept"));
    fs::create_symlink(dir / "other" / "victim", dir / "name");
    base::Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Unlike write_atomic, which writes through a link, this call refuses a link as the last name,
    // even one leading to a regular file.
    auto r = base::atomic::write_atomic_in(folder.get(), "name", [](int fd) {
        return base::atomic::write_all(fd, std::span<const std::uint8_t>());
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "not a regular file");
    EXPECT_TRUE(fs::is_symlink(dir / "name"));
    EXPECT_EQ(atomic_read_whole(dir / "other" / "victim"), "kept");
}

// Sets a file's modification time that many seconds into the past.
void atomic_age(const fs::path& path, int seconds) {
    timespec times[2]{};
    // Entry 0 is the access time, left alone; entry 1 is the modification time.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ::time(nullptr) - seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::vector<std::string> atomic_names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so names are sorted to be compared as lists.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(AtomicFileTest, ASaveRemovesTheTemporaryFilesOfKilledWritersAndNoOther) {
    const auto target = dir / "doc.velmora";
    ASSERT_TRUE(write_atomic(target, "first"));
    // A writer killed in the middle of its save leaves its temporary file.
    const pid_t child = ::fork();
    // The child kills itself inside the callback, after four bytes, so no cleanup code of the
    // writer runs. The _exit is reached only if the save returns, and then the WIFSIGNALED check
    // in the parent fails.
    if (child == 0) {
        (void)base::atomic::write_atomic_with(target, [](int fd) -> std::expected<void, base::IoError> {
            (void)!::write(fd, "half", 4);
            ::kill(::getpid(), SIGKILL);
            return {};
        });
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = atomic_names(dir);
    ASSERT_EQ(left.size(), 2u);
    // A dot sorts before "d", so the temporary file comes first and doc.velmora second.
    const fs::path killed = dir / left[0];
    ASSERT_TRUE(left[0].starts_with(".velmora-save-")) << left[0];
    atomic_age(killed, 60);

    // A fresh one, an old one whose writer still runs (it holds the lock), and
    // names of other patterns stay.
    const char* kept[] = {".velmora-save-Fresh1.tmp", ".velmora-save-InUse1.tmp", ".velmora-save-ab.tmp",
                          ".velmora-save-abcdefg.tmp", ".velmora-recovery-abcdef.tmp", "notes.tmp"};
    // Everything but Fresh1 is made 60 seconds old, so age alone cannot explain why the rest stay.
    // The "ab" and "abcdefg" names have two and seven characters where Fresh1 and InUse1 have six.
    for (const char* name : kept) {
        std::ofstream(dir / name) << "x";
        if (std::string_view(name) != ".velmora-save-Fresh1.tmp") atomic_age(dir / name, 60);
    }
    const int in_use = ::open((dir / ".velmora-save-InUse1.tmp").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(in_use, 0);
    // A flock belongs to the open file description, so it also conflicts with a descriptor opened
    // separately in this same process. Closing in_use releases it.
    ASSERT_EQ(::flock(in_use, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(write_atomic(target, "second"));
    EXPECT_EQ(atomic_read_whole(target), "second");
    // The killed writer's file is absent from this list, so the comparison also proves that it was
    // removed.
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("doc.velmora");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(atomic_names(dir), expected);

    // Once its writer lets go, the old one goes with the next save.
    ::close(in_use);
    ASSERT_TRUE(write_atomic(target, "third"));
    std::erase(expected, ".velmora-save-InUse1.tmp");
    EXPECT_EQ(atomic_names(dir), expected);
}

// The traced half of the test below: runs only inside strace.
TEST(AtomicTraceChild, WritesOneFile) {
    const char* target = std::getenv("VELMORA_ATOMIC_TRACE_TARGET");
    if (!target) GTEST_SKIP() << "run by AtomicFileTest.TheSystemCallsComeInTheOrderThatMakesTheWriteSafe";
    ASSERT_TRUE(write_atomic(target, "traced-content"));
}

TEST_F(AtomicFileTest, TheSystemCallsComeInTheOrderThatMakesTheWriteSafe) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    const fs::path target = dir / "traced.json";
    const fs::path log = dir / "trace.txt";
    ASSERT_TRUE(write_atomic(target, "old"));
    // Resolved here because inside the shell command /proc/self/exe would name a different
    // program.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Leak detection is switched off because LeakSanitizer does not work under ptrace, which
    // strace uses.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 VELMORA_ATOMIC_TRACE_TARGET='" + target.string() +
                                "' strace -f -e trace=openat,write,fsync,rename,renameat2 -o '" + log.string() +
                                "' '" + self + "' --gtest_filter=AtomicTraceChild.WritesOneFile >/dev/null 2>&1";
    const int rc = std::system(command.c_str());
    // Checked before the exit status, so that an environment forbidding tracing skips the test
    // instead of failing it.
    if (!fs::exists(log) || atomic_read_whole(log).find("ptrace") != std::string::npos) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    ASSERT_EQ(WEXITSTATUS(rc), 0) << atomic_read_whole(log);
    EXPECT_EQ(atomic_read_whole(target), "traced-content");

    // The first line of each step, each after the one before.
    std::istringstream lines(atomic_read_whole(log));
    // An empty detail matches any line with that call, and "rename" covers both rename and
    // renameat2. The second fsync counts only when it follows the rename.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"openat(", ".velmora-save-"},  // the temporary file, created new
        {"write(", "traced-content"},
        {"fsync(", ""},
        {"rename", ".velmora-save-"},
        {"fsync(", ""},  // the folder
    };
    std::size_t step = 0;
    std::string line;
    std::string seen;
    // Lines that do not fit the current step are passed over, so other calls may come in between,
    // but the steps must appear in this order.
    while (step < steps.size() && std::getline(lines, line)) {
        const auto& [call, detail] = steps[step];
        if (line.find(call) == std::string::npos || line.find(detail) == std::string::npos) continue;
        if (step == 0) {
            // O_EXCL makes the open fail if the name already exists, so the temporary file is
            // never an existing one reused.
            EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
        }
        seen += line + "\n";
        ++step;
    }
    // On failure the matched lines are printed, showing after which step the sequence broke off.
    EXPECT_EQ(step, steps.size()) << seen;
}

}  // namespace
