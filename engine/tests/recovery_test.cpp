/*
 * Tests crash recovery against real folders, file locks and child processes. Most tests follow one
 * path: a session with changed documents is checkpointed into a folder by save_tracked, and then
 * the files are inspected or a second session takes them in through open. A lock file in the
 * folder decides which process may use it, so some tests hold that lock from a forked child or
 * kill a child that owns a run. The native writer is state shared by the whole process, so a test
 * that replaces it installs builtin_save again afterwards.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>
#include <set>

#include "base/json/text.hpp"
#include "engine/native.hpp"
#include "engine/recovery.hpp"
#include "engine/tests/helpers.hpp"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
namespace recovery = velmora_engine::recovery;

// A set makes the comparison independent of the order in which the directory is read. Subfolders
// are named but not entered.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// lstat does not follow a link, so a link would report its own mode. The mask drops the file type
// and keeps the permission and special bits. On failure the zeroed struct gives 0.
unsigned mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Builds the name run_dir is expected to choose: process 4242 at its second attempt gives
// "run-4242-1".
std::string own_run_name(int attempt) { return "run-" + std::to_string(::getpid()) + "-" + std::to_string(attempt); }

// Another process holding the advisory lock of a file (created when missing)
// until the holder is dropped.
class LockHolder {
public:
    // Returns only once the child holds the lock. The child sends one byte after flock has
    // succeeded and the parent blocks on reading it, so a test cannot run ahead of the lock.
    explicit LockHolder(const fs::path& lock_file) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child opens the file itself, because a flock lock belongs to the open file
            // description. Anything the parent opens later is therefore a rival to it.
            const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT, 0600);
            // _exit leaves without running the exit handlers and destructors that the child
            // inherited from the test program.
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            if (::write(ready[1], "x", 1) != 1) ::_exit(1);
            // The lock lasts as long as the descriptor stays open, so the child just sleeps until
            // it is killed.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // The parent has closed its own write end by now, so a child that exits early makes the
        // read return 0 and not block for ever.
        char byte = 0;
        if (::read(ready[0], &byte, 1) != 1) throw std::runtime_error("the lock holder failed");
        ::close(ready[0]);
    }
    ~LockHolder() { end(); }
    // The kernel frees the lock when the killed child's descriptors close. Waiting for the child
    // means the lock is free when this returns. Resetting the pid makes a second call, such as the
    // destructor's, do nothing.
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Two holders with one pid would both kill and wait for it, and by then the number could
    // belong to another process.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    // Above 0 while a child is to be ended, -1 otherwise.
    pid_t pid_ = -1;
};

class RecoveryTest : public testing::Test {
protected:
    void SetUp() override { root = make_scratch_dir("velmora-recovery"); }
    void TearDown() override { fs::remove_all(root); }

    // A session with two documents with unsaved changes (one of them saved to
    // a file before) and one without.
    Session changed_session() {
        // The documents stand at fixed places that the tests rely on: 0 is the unchanged one, 1
        // the draft without a path, 2 the report with a path.
        Session s(kTestSpecs);
        s.add_document(DocState(sample_document("Clean")));
        s.add_document(DocState(sample_document("Draft")));
        // The edit goes to the document just added, so the order of these lines decides which
        // documents have unsaved changes.
        EXPECT_TRUE(s.execute("test.edit", Value()));
        s.add_document(DocState(sample_document("Report"), fs::path("/work/reports/Report.velmora")));
        EXPECT_TRUE(s.execute("test.edit", Value()));
        return s;
    }

    // A scratch folder made anew for each test, so a run folder claimed here normally gets attempt
    // number 0.
    fs::path root;
};

// Sets environment variables for its life and puts the old values back.
class EnvironmentScope {
public:
    // A null value unsets the variable. The old value is copied before the change, since the
    // pointer from getenv may not survive setenv.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Goes backwards so that a name set twice ends with its oldest value: from a to b to c, the
    // saved values are a and b, and b is put back before a.
    ~EnvironmentScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    // Name and earlier value in the order of the calls; no value means the variable was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(RecoveryRootTest, TheRootFollowsTheConfigurationFolderAndTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<fs::path> root;
    };
    // Only an absolute XDG_CONFIG_HOME counts. Unset, empty and relative values fall back to
    // .config under HOME, and without HOME there is no root at all.
    const Case cases[] = {
        {"/cfg", "/home/u", fs::path("/cfg/Ambrel Zavedu/Recovery")},
        {nullptr, "/home/u", fs::path("/home/u/.config/Ambrel Zavedu/Recovery")},
        {"", "/home/u", fs::path("/home/u/.config/Ambrel Zavedu/Recovery")},
        {"relative/cfg", "/home/u", fs::path("/home/u/.config/Ambrel Zavedu/Recovery")},
        {nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // Built inside the loop, so each case starts from the real environment and not from what
        // the case before it set.
        EnvironmentScope env;
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(recovery::default_dir(), c.root) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(recovery::root_for(nullptr), c.root);
    }
    // A given profile folder gets only "Recovery" appended, without the application folder used
    // under the configuration folder.
    EXPECT_EQ(recovery::root_for("/profile"), fs::path("/profile/Recovery"));
    EXPECT_EQ(recovery::root_for(""), std::nullopt);  // set but empty: no recovery
}

TEST_F(RecoveryTest, EachProcessClaimsOneLockedRunFolderPerRoot) {
    fs::create_directory(root / own_run_name(0));  // left by an earlier process with our id
    auto folder = recovery::run_dir(root);
    ASSERT_TRUE(folder) << folder.error().text();
    // The name with attempt 0 is taken, and an existing folder is not adopted even though it
    // carries our process id, so the next number is used.
    EXPECT_EQ(*folder, root / own_run_name(1));
    EXPECT_EQ(mode_of(*folder), 0700u);
    EXPECT_EQ(mode_of(*folder / "lock"), 0600u);
    const std::string marker = read_text(*folder / "lock");
    // The marker has three fields parted by two colons, the first being the process id.
    EXPECT_TRUE(marker.starts_with(std::to_string(::getpid()) + ":")) << marker;
    EXPECT_EQ(std::count(marker.begin(), marker.end(), ':'), 2);

    // The claim is remembered per root, whatever its spelling. If the spellings counted as
    // different roots, a later call would claim a second folder.
    for (const fs::path& spelling : {root, fs::path(root.string() + "/"), root / "." / "", fs::path(root.string() + "//")}) {
        EXPECT_EQ(*recovery::run_dir(spelling), *folder) << spelling;
    }
    // Another process cannot take the lock we hold.
    base::Fd other(::open((*folder / "lock").c_str(), O_RDWR | O_CLOEXEC));
    // A second open has its own file description, so its flock conflicts even inside the same
    // process. That makes a real second process unnecessary here.
    EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(RecoveryTest, RunFoldersRefuseABadRootAndGiveUpAfterSixtyFourNames) {
    fs::create_directory(root / "full");
    // Takes all the names from 0 to 63, so each of the 64 attempts meets an existing folder.
    for (int n = 0; n < 64; ++n) fs::create_directory(root / "full" / own_run_name(n));
    EXPECT_EQ(recovery::run_dir(root / "full").error().text(), (root / "full").string() + ": no free folder for this run");

    fs::create_directory(root / "real");
    fs::create_directory_symlink(root / "real", root / "link");
    write_text(root / "file", "");
    // The link is refused although it leads to a usable directory.
    EXPECT_EQ(recovery::run_dir(root / "link").error().text(),
              (root / "link").string() + " must not be a symbolic link or reparse point");
    EXPECT_EQ(recovery::run_dir(root / "file").error().text(), (root / "file").string() + " is not a directory");

    auto nested = recovery::run_dir(root / "a" / "b");  // missing ancestors are made
    ASSERT_TRUE(nested) << nested.error().text();
    // The folder made on the way is as private as the run folder itself.
    EXPECT_EQ(mode_of(root / "a"), 0700u);
}

TEST_F(RecoveryTest, TheAccessCheckRestoresADeletedLockAndNoticesASwappedOne) {
    const fs::path folder = *recovery::run_dir(root);
    const fs::path lock = folder / "lock";
    const std::string first = read_text(lock);

    fs::remove(lock);
    // The folder is still the one this run claimed, so a missing lock file is made again and does
    // not count as a loss of ownership.
    auto restored = recovery::access(folder, false);
    ASSERT_TRUE(restored) << restored.error().text();
    EXPECT_TRUE(restored->own);
    EXPECT_NE(read_text(lock), first);  // a new marker with the next counter value

    fs::rename(lock, folder / "old-lock");
    // With equal text, only the identity of the file can give the swap away. The rename keeps the
    // original file alive under its other name.
    write_text(lock, read_text(folder / "old-lock"));  // the same text in another file
    EXPECT_EQ(recovery::access(folder, false).error().text(),
              lock.string() + ": this run no longer owns its recovery lock");
    fs::remove(lock);
    fs::rename(folder / "old-lock", lock);
    // Putting the original file back is enough, so the refusal before it left nothing behind that
    // blocks the folder.
    ASSERT_TRUE(recovery::access(folder, false));

    // A marker of 129 bytes or more is no marker.
    {
        // Opening for reading as well as writing keeps the file and does not truncate it. It is
        // therefore still the same file, and only its text, now 200 bytes, can be the reason for
        // the refusal.
        std::ofstream out(lock, std::ios::binary | std::ios::in | std::ios::out);
        out << std::string(200, '9');
    }
    EXPECT_EQ(recovery::access(folder, false).error().text(),
              lock.string() + ": this run no longer owns its recovery lock");
}

TEST_F(RecoveryTest, AFolderMadeAnewIsOursOnlyWhenWeMadeIt) {
    const fs::path folder = *recovery::run_dir(root);
    // After these two lines the path is the same but the directory behind it is another one,
    // without a lock.
    fs::rename(folder, root / "moved-away");
    fs::create_directory(folder);
    EXPECT_EQ(recovery::access(folder, false).error().text(),
              folder.string() + ": this run no longer owns its recovery folder");
    // The second argument says that the caller has just made the folder itself. Only then is a new
    // directory at the old path taken as ours.
    auto made_by_us = recovery::access(folder, true);
    ASSERT_TRUE(made_by_us) << made_by_us.error().text();
    EXPECT_TRUE(made_by_us->own);
    EXPECT_TRUE(fs::exists(folder / "lock"));
    // The takeover is remembered, so the ordinary check passes from now on.
    EXPECT_TRUE(recovery::access(folder, false));
}

TEST_F(RecoveryTest, AFolderLockedByALiveProcessIsRefusedUntilThatProcessEnds) {
    const fs::path foreign = root / "run-1-0";
    fs::create_directory(foreign);
    LockHolder holder(foreign / "lock");
    const std::string held = foreign.string() +
                             ": another running Ambrel Zavedu keeps its recovery data here; choose another recovery folder";
    // The check, the save and the opening all have to stop at the same lock with the same message.
    EXPECT_EQ(recovery::access(foreign, false).error().text(), held);
    Session s = changed_session();
    EXPECT_EQ(recovery::save_tracked(s, foreign).error().text(), held);
    EXPECT_EQ(recovery::open(s, foreign).error().text(), held);

    // This waits for the child's end, so the next line cannot still meet the lock.
    holder.end();
    auto open_now = recovery::access(foreign, false);
    ASSERT_TRUE(open_now) << open_now.error().text();
    // The folder may be used now, but it was not claimed by run_dir, so it does not count as our
    // own.
    EXPECT_FALSE(open_now->own);
    base::Fd probe(::open((foreign / "lock").c_str(), O_RDWR | O_CLOEXEC));
    // A lock left behind by the check would make this attempt fail, because each open file
    // description is a separate rival.
    EXPECT_EQ(::flock(probe.get(), LOCK_EX | LOCK_NB), 0);  // the check left no lock held

    // A lock that is no file counts as held.
    fs::create_directories(root / "odd" / "lock");
    EXPECT_FALSE(recovery::access(root / "odd", false));
}

TEST_F(RecoveryTest, SameDirectoryLooksThroughLinksAndSpellings) {
    fs::create_directory(root / "a");
    fs::create_directory_symlink(root / "a", root / "b");
    EXPECT_TRUE(recovery::same_directory(root / "a", root / "b"));
    EXPECT_TRUE(recovery::same_directory(root / "a", root / "a" / ".." / "a"));
    // A path that does not exist is not the same as one that does.
    EXPECT_FALSE(recovery::same_directory(root / "a", root / "missing"));
    // Two missing paths have no directories to compare, so the cleaned-up spelling decides: the
    // doubled and the trailing slash do not matter.
    EXPECT_TRUE(recovery::same_directory(root / "missing", fs::path(root.string() + "//missing/")));
}

TEST_F(RecoveryTest, CheckpointsHoldEveryChangedDocumentAndAreRewrittenInPlace) {
    Session s = changed_session();
    const fs::path folder = *recovery::run_dir(root);
    auto saved = recovery::save_tracked(s, folder);
    ASSERT_TRUE(saved) << saved.error().text();
    // The unchanged document is neither written nor counted.
    EXPECT_EQ(*saved, 2u);
    const DocState& draft = s.docs[1];
    const DocState& report = s.docs[2];
    // Both names come from the document's serial number: the document file first, then the sidecar
    // with path, time and title.
    const auto [draft_file, draft_sidecar] = recovery::files(folder, draft.serial);
    EXPECT_EQ(mode_of(draft_file), 0600u);
    EXPECT_EQ(mode_of(draft_sidecar), 0600u);

    const std::string sidecar = read_text(draft_sidecar);
    // The saved time in the middle differs from run to run, so only the parts before and after it
    // are compared.
    EXPECT_TRUE(sidecar.starts_with(R"({"path":null,"saved":)")) << sidecar;
    EXPECT_TRUE(sidecar.ends_with(R"(,"title":"Draft"})")) << sidecar;
    EXPECT_TRUE(read_text(recovery::files(folder, report.serial).second)
                    .starts_with(R"({"path":"/work/reports/Report.velmora","saved":)"));
    const std::string bytes = read_text(draft_file);
    auto decoded = velmora_engine::native::load(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(decoded) << decoded.error();
    // The whole document has to come back from the checkpoint, not just its title.
    EXPECT_EQ(*decoded, *draft.doc);
    // The document keeps a list of the folders and numbers it was checkpointed under. Closing it
    // and later checkpoints work from that list.
    ASSERT_EQ(draft.recovery_entries.size(), 1u);
    EXPECT_EQ(draft.recovery_entries[0].first, folder);

    // Again without edits: the same files, rewritten; nothing else in the folder.
    ASSERT_TRUE(recovery::save_tracked(s, folder));
    // An exact set also rules out temporary files that were left behind.
    const std::set<std::string> expected = {"lock", std::to_string(draft.serial) + ".velmora",
                                            std::to_string(draft.serial) + ".json",
                                            std::to_string(report.serial) + ".velmora",
                                            std::to_string(report.serial) + ".json"};
    EXPECT_EQ(names_in(folder), expected);

    // Saved to its file: its checkpoint goes at the next checkpoint.
    s.docs[1].saved = s.docs[1].doc;
    // With `saved` and `doc` sharing one snapshot, the draft no longer counts as changed, so of
    // two documents only the report is written.
    EXPECT_EQ(*recovery::save_tracked(s, folder), 1u);
    EXPECT_FALSE(fs::exists(draft_file));
    // The entry has to go together with the files, or the document would go on claiming a number
    // it no longer uses there.
    EXPECT_TRUE(s.docs[1].recovery_entries.empty());
}

TEST_F(RecoveryTest, ACheckpointHoldsTheDocumentFromBeforeADataMergePreview) {
    Session s = changed_session();
    DocState& draft = s.docs[1];
    // During a preview the stash holds the real document and `doc` shows a merged record.
    // Checkpointing `doc` would bring back the record in place of the user's work.
    draft.preview_stash = draft.doc;
    draft.doc = base::Shared<Document>(sample_document("Merged record 3"));
    const fs::path folder = *recovery::run_dir(root);
    ASSERT_TRUE(recovery::save_tracked(s, folder));
    const std::string bytes = read_text(recovery::files(folder, draft.serial).first);
    auto decoded = velmora_engine::native::load(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->title, "Draft");
}

TEST_F(RecoveryTest, AForeignFolderTakesOnlyFilesThisRunWrote) {
    Session s = changed_session();
    const fs::path foreign = root / "shared";
    // This folder was not claimed by run_dir and does not exist yet; the save makes it.
    ASSERT_TRUE(recovery::save_tracked(s, foreign)) << "a new folder";
    EXPECT_EQ(mode_of(foreign), 0700u);
    ASSERT_TRUE(recovery::save_tracked(s, foreign)) << "files this run wrote are replaced";

    const fs::path other = root / "other";
    fs::create_directory(other);
    // Only the report's sidecar is planted. One file of a pair is enough to make the whole pair
    // taken.
    const fs::path planted = recovery::files(other, s.docs[2].serial).second;
    write_text(planted, "{}");
    auto refused = recovery::save_tracked(s, other);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), planted.string() +
                                          ": recovery data this run did not write is there; recover it or choose "
                                          "another recovery folder");
    // Nothing was written for the draft either, although it comes before the report. All documents
    // are checked before the first file is written.
    EXPECT_EQ(names_in(other), std::set<std::string>{planted.filename().string()});

    fs::create_directory_symlink(foreign, root / "link");
    // The link is refused even though the folder behind it accepts checkpoints from this run.
    EXPECT_EQ(recovery::save_tracked(s, root / "link").error().text(),
              (root / "link").string() + " must not be a symbolic link or reparse point");
}

TEST_F(RecoveryTest, ADocumentIsCheckpointedIntoAtMostSixteenFolders) {
    Session s = changed_session();
    // Fills the limit with the folders 0 to 15, each adding one entry to both changed documents.
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(recovery::save_tracked(s, root / std::to_string(i)));
    EXPECT_EQ(recovery::save_tracked(s, root / "16").error().text(),
              "too many recovery checkpoints; save or close the document before choosing another recovery folder");
    // The limit is checked before the folder is made, so a refused save leaves no empty folder.
    EXPECT_FALSE(fs::exists(root / "16"));
    // Folder 7 is in the list already, so saving there adds no entry and passes at the limit.
    EXPECT_TRUE(recovery::save_tracked(s, root / "7"));
}

TEST_F(RecoveryTest, ClosingADocumentRemovesItsCheckpointsUnlessAnotherDocumentReliesOnThem) {
    Session s = changed_session();
    s.recovery_dir = *recovery::run_dir(root);
    ASSERT_TRUE(recovery::save_tracked(s, *s.recovery_dir));
    ASSERT_TRUE(recovery::save_tracked(s, root / "elsewhere"));
    // The numbers are noted first because closing a document moves the ones after it: the report
    // goes from place 2 to place 1.
    const std::uint64_t draft = s.docs[1].serial;
    const std::uint64_t report = s.docs[2].serial;
    // The report also names the draft's files in "elsewhere" (as a reopened document would).
    s.docs[2].recovery_entries.emplace_back(root / "elsewhere", draft);

    // The draft's files in the run folder belong to it alone and go. Those in "elsewhere" are also
    // named by the report, so they stay until that is closed too.
    s.close_document(1);
    EXPECT_FALSE(fs::exists(recovery::files(*s.recovery_dir, draft).first));
    EXPECT_TRUE(fs::exists(recovery::files(root / "elsewhere", draft).first));
    s.close_document(1);  // the report
    EXPECT_FALSE(fs::exists(recovery::files(*s.recovery_dir, report).first));
    EXPECT_FALSE(fs::exists(recovery::files(root / "elsewhere", report).first));
    // The last document naming these files is gone, so they go as well, although they carry the
    // draft's number.
    EXPECT_FALSE(fs::exists(recovery::files(root / "elsewhere", draft).first));
}

TEST_F(RecoveryTest, NothingIsRemovedFromAFolderAnotherLiveProcessHolds) {
    const fs::path foreign = root / "run-1-0";
    fs::create_directory(foreign);
    write_text(foreign / "5.velmora", "x");
    LockHolder holder(foreign / "lock");
    // The number fits the file in the folder, so it is only the lock held by the child that keeps
    // the file from being removed.
    recovery::discard(foreign, 5);
    EXPECT_TRUE(fs::exists(foreign / "5.velmora"));
}

TEST_F(RecoveryTest, ThePreparationRefusesToOverwriteWhatAReopenedDocumentCameFrom) {
    Session s = changed_session();
    const fs::path folder = root / "f";
    // Makes the draft look as if it had been reopened from files that carry the report's number.
    // Writing the report here would overwrite the files the draft came from.
    s.docs[1].recovery_entries.emplace_back(folder, s.docs[2].serial);
    // The message names the document to be saved or closed, which is the draft, and not the one
    // about to be written.
    EXPECT_EQ(recovery::save_tracked(s, folder).error().text(),
              "save or close recovered document Draft before reusing its recovery folder");
}

TEST_F(RecoveryTest, TheNativeWritersFailureIsTheAnswer) {
    Session s = changed_session();
    velmora_engine::native::install({.save = [](const Document&, base::zip::PackedCache&)
                                         -> std::expected<std::vector<std::uint8_t>, std::string> {
        return std::unexpected("cannot write a number that is not finite in `x`");
    }});
    auto r = recovery::save_tracked(s, root / "f");
    // Put back before the result is checked, so later tests get the working writer.
    velmora_engine::native::install({.save = &velmora_engine::native::builtin_save});
    // The writer's own words come through without a document name or path in front.
    EXPECT_EQ(r.error().text(), "cannot write a number that is not finite in `x`");
}

// The timer's rounds: written behind the session's thread, with the same files
// and failures as a round written at once.
TEST_F(RecoveryTest, ABackgroundRoundWritesTheSameCheckpointsAndReportsItsFailureLater) {
    Session s = changed_session();
    s.checkpoints_in_background = true;
    const fs::path folder = *recovery::run_dir(root);
    auto saved = recovery::save_tracked(s, folder);
    ASSERT_TRUE(saved) << saved.error().text();
    // The count and the entries are there at once, while the files may still be on their way.
    EXPECT_EQ(*saved, 2u);
    EXPECT_EQ(s.docs[1].recovery_entries.size(), 1u);
    // Blocks until the queued writes are done and returns their failures. The files must not be
    // read before this.
    EXPECT_TRUE(recovery::wait_for_background().empty());
    const std::string bytes = read_text(recovery::files(folder, s.docs[1].serial).first);
    auto decoded = velmora_engine::native::load(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, *s.docs[1].doc);
    EXPECT_TRUE(read_text(recovery::files(folder, s.docs[2].serial).second)
                    .starts_with(R"({"path":"/work/reports/Report.velmora","saved":)"));

    velmora_engine::native::install({.save = [](const Document&, base::zip::PackedCache&)
                                         -> std::expected<std::vector<std::uint8_t>, std::string> {
        return std::unexpected("cannot write a number that is not finite in `x`");
    }});
    // Reports success although the writer will fail, because the encoding happens after this call
    // has returned.
    EXPECT_TRUE(recovery::save_tracked(s, folder));
    // This has to come before the working writer is put back, or a write still pending could use
    // that one and succeed.
    const std::vector<std::string> failures = recovery::wait_for_background();
    velmora_engine::native::install({.save = &velmora_engine::native::builtin_save});
    EXPECT_EQ(failures, std::vector<std::string>{"cannot write a number that is not finite in `x`"});
    // Failures are handed out once; the wait above has taken this one already.
    EXPECT_TRUE(recovery::take_background_failures().empty());
}

// A background write still encoding when the session's thread closes the
// document or checkpoints it anew is dropped: it neither brings back removed
// files nor replaces the newer checkpoint with its older snapshot.
TEST_F(RecoveryTest, ABackgroundWriteOvertakenOnTheSessionsThreadIsDropped) {
    // The two ways to overtake a write: one removes the files, the other puts newer ones in their
    // place.
    enum class Then { Close, CheckpointAgain };
    for (const Then then : {Then::Close, Then::CheckpointAgain}) {
        Session s = changed_session();
        s.recovery_dir = *recovery::run_dir(root);
        const fs::path folder = *s.recovery_dir;
        const std::uint64_t draft = s.docs[1].serial;
        // The background writer's first encoding waits until the session's thread has gone on.
        std::promise<void> started;
        // `started` tells this thread that the background write has begun encoding, and `go_on`
        // lets that write finish.
        std::promise<void> go_on;
        std::shared_future<void> going_on = go_on.get_future().share();
        const std::thread::id session_thread = std::this_thread::get_id();
        bool first = true;
        velmora_engine::native::install({.save = [&](const Document& doc, base::zip::PackedCache& packs) {
            // Only the first call off the session's thread waits. A save on the session's thread
            // has to pass, since that thread is the one that later releases the wait, and blocking
            // it would hang the test. The thread is compared first so that such a save does not
            // use up `first`.
            if (std::this_thread::get_id() != session_thread && std::exchange(first, false)) {
                started.set_value();
                going_on.wait();
            }
            return velmora_engine::native::builtin_save(doc, packs);
        }});
        // Only the draft is changed: the round has one document.
        s.docs[2].saved = s.docs[2].doc;
        s.checkpoints_in_background = true;
        ASSERT_TRUE(recovery::save_tracked(s, folder));
        // The checkpoint further down is to be written at once on this thread, ahead of the one
        // held up.
        s.checkpoints_in_background = false;
        // From here on the background write has its older snapshot in hand and is surely under
        // way.
        started.get_future().wait();
        if (then == Then::Close) {
            s.close_document(1);
        } else {
            // Edits go to the active document, so the draft is made active. The edit makes the
            // newer checkpoint differ from the snapshot held up.
            s.active = 1;
            ASSERT_TRUE(s.execute("test.edit", Value()));
            ASSERT_TRUE(recovery::save_tracked(s, folder));
        }
        // What the session's thread left behind. It is empty after closing, since the only write
        // of the draft has not got through.
        const std::string after = fs::exists(recovery::files(folder, draft).first)
                                      ? read_text(recovery::files(folder, draft).first)
                                      : std::string();
        go_on.set_value();
        // A dropped write is no failure and is not reported as one.
        EXPECT_TRUE(recovery::wait_for_background().empty());
        // The installed writer refers to variables of this round of the loop, so it has to be
        // replaced before they go out of scope.
        velmora_engine::native::install({.save = &velmora_engine::native::builtin_save});
        if (then == Then::Close) {
            EXPECT_FALSE(fs::exists(recovery::files(folder, draft).first));
            EXPECT_FALSE(fs::exists(recovery::files(folder, draft).second));
        } else {
            // Makes sure there was a newer checkpoint to protect; two missing files would prove
            // nothing.
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(read_text(recovery::files(folder, draft).first), after);
        }
    }
}

TEST_F(RecoveryTest, ACopyTheReaderWouldRefuseIsNotWrittenAndTheLastGoodOneStays) {
    Session s = changed_session();
    const fs::path folder = *recovery::run_dir(root);
    ASSERT_TRUE(recovery::save_tracked(s, folder));
    const auto draft_file = recovery::files(folder, s.docs[1].serial).first;
    const std::string good = read_text(draft_file);

    // The copy is changed and then put in the document's place, because the snapshot itself is
    // shared.
    Document broken = *s.docs[1].doc;
    broken.settings.make_mut().page_width = 1e308;  // past the page-size limit of the reader
    s.docs[1].doc = base::Shared<Document>(std::move(broken));
    auto r = recovery::save_tracked(s, folder);
    ASSERT_FALSE(r);
    // The bytes are read back before they replace anything, so the message is the reader's, with
    // the document's title in front.
    EXPECT_EQ(r.error().text(),
              "Draft: no recovery copy, the document could not be opened again: page size out of range (0 < size "
              "\u2264 216 in)");
    // The earlier checkpoint is still there byte for byte.
    EXPECT_EQ(read_text(draft_file), good);
}

TEST_F(RecoveryTest, AnAssetIsCompressedAgainOnlyWhenItChanged) {
    std::vector<std::uint64_t> packing_runs;  // of the cache handed to each save
    // Calls the real writer and then notes how often the document's cache has packed something so
    // far. The count is a running total, so a reused asset leaves it as it was.
    velmora_engine::native::install({.save = [&](const Document& doc, base::zip::PackedCache& packs) {
        auto bytes = velmora_engine::native::builtin_save(doc, packs);
        packing_runs.push_back(packs.packed_count());
        return bytes;
    }});
    Session s(kTestSpecs);
    // Two changed documents, each with an asset in use.
    for (std::uint8_t fill : {7, 9}) {
        Document doc = sample_document("Catalogue");
        doc.assets.insert_or_assign(40, base::Shared<velmora_doc::Asset>(velmora_doc::Asset{
                                            .id = 40,
                                            .mime = "image/tiff",
                                            .bytes = velmora_doc::Bytes(std::vector<std::uint8_t>(100000, fill))}));
        doc.next_id = 40;
        doc.item_mut(3)->content = velmora_doc::item::Graphic{.asset = 40, .size = {10, 10}};
        s.add_document(DocState(std::move(doc)));
        ASSERT_TRUE(s.execute("test.edit", Value()));
    }
    const fs::path folder = root / "f";
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(recovery::save_tracked(s, folder));
    // Changes the bytes of the first document's asset under the same id, so a cache that looked
    // only at the id would miss it.
    s.docs[0].doc.make_mut().assets.find_mut(40)->make_mut().bytes =
        velmora_doc::Bytes(std::vector<std::uint8_t>(100000, 8));
    ASSERT_TRUE(recovery::save_tracked(s, folder));
    velmora_engine::native::install({.save = &velmora_engine::native::builtin_save});

    // Three rounds over two documents give six saves at 1, so nothing was packed again after the
    // first round. In the last round the changed document goes to 2 and the other stays at 1.
    EXPECT_EQ(packing_runs, (std::vector<std::uint64_t>{1, 1, 1, 1, 1, 1, 2, 1}));
    const std::string bytes = read_text(recovery::files(folder, s.docs[0].serial).first);
    auto decoded = velmora_engine::native::load(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(decoded);
    // The reopened file holds the new bytes, so no old packed copy was written.
    EXPECT_EQ(decoded->assets, s.docs[0].doc->assets);
}

TEST_F(RecoveryTest, ListingFindsNumberedDocumentFilesWithTheirSidecars) {
    const fs::path folder = root / "list";
    fs::create_directory(folder);
    write_text(folder / "3.velmora", "doc");
    write_text(folder / "3.json", R"({"path": "/a/b.velmora", "title": "b.velmora", "saved": 1})");
    write_text(folder / "7.velmora", "doc");
    write_text(folder / "notes.txt", "");
    write_text(folder / "12.velmora", "doc");
    write_text(folder / "12.json", "[1, 2]");
    // The name is read as a number: the sign and the leading zeros are accepted and give 9.
    write_text(folder / "+0009.velmora", "doc");
    write_text(folder / "+0009.json", "{not json");
    write_text(folder / "x1.velmora", "doc");
    write_text(folder / "4.velmora.tmp", "doc");
    // Opening a pipe for reading would block until somebody writes to it, so the sidecar has to be
    // recognised as no regular file.
    ASSERT_EQ(::mkfifo((folder / "7.json").c_str(), 0600), 0);  // never waited for

    const recovery::Listing listed = recovery::list(folder);
    // Four of the files count. "x1" is no number, and the name ending in ".tmp" lacks the right
    // ending.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].first, 3u);
    EXPECT_EQ(Value(listed[0].second), json(R"({"path": "/a/b.velmora", "title": "b.velmora", "saved": 1})"));
    EXPECT_EQ(listed[1].first, 7u);
    // A document whose sidecar cannot be used is still listed, with an empty object. The same goes
    // for 9 with broken JSON and 12 with an array.
    EXPECT_TRUE(listed[1].second.empty());
    EXPECT_EQ(listed[2].first, 9u);
    EXPECT_TRUE(listed[2].second.empty());
    // The order is by number; by name, 12 would come first.
    EXPECT_EQ(listed[3].first, 12u);
    EXPECT_TRUE(listed[3].second.empty());
    EXPECT_EQ(*recovery::occupied_uids(folder), (std::set<std::uint64_t>{3, 7, 9, 12}));
    // A missing folder gives an empty list and no error.
    EXPECT_TRUE(recovery::list(root / "missing").empty());
}

TEST_F(RecoveryTest, ReopeningTakesEveryEntryOnceUnderAFreshNumber) {
    // A folder of checkpoints written by an earlier session, without a run folder of ours.
    const fs::path folder = root / "left";
    std::uint64_t draft_number = 0;
    {
        Session earlier = changed_session();
        ASSERT_TRUE(recovery::save_tracked(earlier, folder));
        draft_number = earlier.docs[1].serial;
    }
    // The name is that of a checkpoint but the content cannot be decoded, so it is listed and then
    // passed over.
    write_text(folder / "999.velmora", "damaged");
    Session s(kTestSpecs);
    // Files of the number the first reopened document would get are there already.
    const std::uint64_t next = velmora_engine::take_serial() + 1;
    // Serial numbers are handed out in sequence, so one more than the number just taken is what
    // the first reopened document would get.
    write_text(recovery::files(folder, next).first, "occupied");

    auto opened = recovery::open(s, folder);
    ASSERT_TRUE(opened) << opened.error().text();
    // The result holds places in s.docs, here for a session that was empty before.
    ASSERT_EQ(*opened, (std::vector<std::size_t>{0, 1}));
    const DocState& draft = s.docs[0];
    EXPECT_EQ(draft.title(), "Draft");
    EXPECT_FALSE(draft.path);
    // The work exists only as a checkpoint, so the document has to count as unsaved. Its undo
    // steps were not kept.
    EXPECT_TRUE(draft.dirty());
    EXPECT_TRUE(draft.history->undo.empty());
    // A document with a path is titled by its file name, one without by its own title.
    EXPECT_EQ(s.docs[1].title(), "Report.velmora");
    EXPECT_EQ(s.docs[1].path, fs::path("/work/reports/Report.velmora"));
    // The number is taken by a stranger's file, so it is skipped and nothing is overwritten.
    EXPECT_NE(draft.serial, next);
    EXPECT_NE(draft.serial, draft_number);
    // Opening writes a new checkpoint into the same folder straight away, so the work is on disk
    // again when the old entry goes.
    EXPECT_EQ(draft.recovery_entries, (std::vector<std::pair<fs::path, std::uint64_t>>{{folder, draft.serial}}));
    // The old entries went, the damaged one and the stranger stay, the new ones are there.
    EXPECT_FALSE(fs::exists(recovery::files(folder, draft_number).first));
    EXPECT_TRUE(fs::exists(folder / "999.velmora"));
    EXPECT_EQ(read_text(recovery::files(folder, next).first), "occupied");
    EXPECT_TRUE(fs::exists(recovery::files(folder, draft.serial).second));

    // Opening again adds nothing: the entries are open already.
    auto again = recovery::open(s, folder);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(s.docs.size(), 2u);
}

TEST_F(RecoveryTest, TakingOverMovesDeadRunsAndLeavesLiveOnesAlone) {
    // A dead run with one checkpoint, its lock free; one with a stranger in it; a live one.
    const fs::path dead = root / "run-11-0";
    const fs::path cluttered = root / "run-12-0";
    const fs::path live = root / "run-13-0";
    for (const fs::path& run : {dead, cluttered, live}) fs::create_directory(run);
    {
        Session earlier = changed_session();
        // Leaves only the draft changed, so each run folder gets one pair of files.
        earlier.close_document(2);
        ASSERT_TRUE(recovery::save_tracked(earlier, dead));
        ASSERT_TRUE(recovery::save_tracked(earlier, cluttered));
        ASSERT_TRUE(recovery::save_tracked(earlier, live));
    }
    // These lock files exist but no process holds them, which is how an ended run looks.
    for (const fs::path& run : {dead, cluttered}) write_text(run / "lock", "1:0:0");
    write_text(dead / ".velmora-recovery-abcdef.tmp", "half");
    write_text(cluttered / "keep-me.txt", "mine");
    write_text(root / "5.velmora", "loose");  // lying in the root itself
    // Taken only after the checkpoints are written, since a held lock would have refused them.
    LockHolder holder(live / "lock");

    LogCapture log;
    Session s(kTestSpecs);
    s.recovery_dir = *recovery::run_dir(root);
    auto opened = recovery::open(s, *s.recovery_dir);
    ASSERT_TRUE(opened) << opened.error().text();
    // The draft comes from the dead run and from the cluttered one. The copy in the live run is
    // not opened.
    EXPECT_EQ(opened->size(), 2u);  // the loose entry is no document and stays in the run folder
    // The half-written temporary file goes with the folder and does not keep it alive.
    EXPECT_FALSE(fs::exists(dead));
    // The checkpoint was moved out, but a file that is not ours keeps the folder and its lock in
    // place.
    EXPECT_EQ(names_in(cluttered), (std::set<std::string>{"lock", "keep-me.txt"}));
    EXPECT_EQ(names_in(live).size(), 3u);  // lock and both files, untouched
    EXPECT_FALSE(fs::exists(root / "5.velmora"));
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(RecoveryTest, AfterAKilledRunTheNextStartReopensItsDocuments) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The child has to end inside this block. Going on would run the rest of the test a second
    // time in another process.
    if (child == 0) {
        // The run that gets killed: two documents with unsaved changes, checkpointed.
        Session s = changed_session();
        auto folder = recovery::run_dir(root);
        if (!folder) ::_exit(1);
        s.recovery_dir = *folder;
        // A failed save also compares unequal to 2, so this one test covers both an error and a
        // wrong count.
        if (recovery::save_tracked(s, *folder) != 2u) ::_exit(2);
        if (::write(ready[1], "x", 1) != 1) ::_exit(3);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // The byte is sent after the checkpoint is complete, so the kill cannot hit a half-written
    // one.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child run failed";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The scratch folder was empty, so the child got attempt number 0.
    const fs::path dead = root / ("run-" + std::to_string(child) + "-0");
    ASSERT_EQ(names_in(dead).size(), 5u);  // lock and two pairs of checkpoint files

    Session s(kTestSpecs);
    s.recovery_dir = *recovery::run_dir(root);
    auto opened = recovery::open(s, *s.recovery_dir);
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_EQ(opened->size(), 2u);
    std::set<std::string> titles;
    for (const DocState& state : s.docs) {
        titles.insert(state.title());
        EXPECT_TRUE(state.dirty());
        // Each reopened document already has a checkpoint in the new run, so another crash now
        // would not lose it.
        EXPECT_TRUE(fs::exists(recovery::files(*s.recovery_dir, state.serial).first));
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Draft", "Report.velmora"}));
    // Only the report was saved to a file before, so having a path is enough to find it.
    const auto report = std::find_if(s.docs.begin(), s.docs.end(), [](const DocState& d) { return d.path.has_value(); });
    ASSERT_NE(report, s.docs.end());
    EXPECT_EQ(*report->path, fs::path("/work/reports/Report.velmora"));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_EQ(names_in(*s.recovery_dir).size(), 5u);  // lock and two pairs
}

// A checkpoint of a document saved to `file`, its sidecar's "saved" time moved
// to `saved`; the file is written when `file_mtime` is given, with that time.
void checkpoint_beside_file(const fs::path& folder, const fs::path& file, std::uint64_t saved,
                            std::optional<std::int64_t> file_mtime) {
    Session s(kTestSpecs);
    s.add_document(DocState(sample_document("Report"), file));
    ASSERT_TRUE(s.execute("test.edit", Value()));
    // The session holds one changed document, so exactly one checkpoint is expected. The sidecar
    // is then written over with the chosen time.
    ASSERT_EQ(recovery::save_tracked(s, folder), 1u);
    const fs::path sidecar = recovery::files(folder, s.docs[0].serial).second;
    // The path goes into the JSON without escaping, which works only for paths without quotes or
    // backslashes.
    write_text(sidecar, R"({"path":")" + file.string() + R"(","saved":)" + std::to_string(saved) +
                            R"(,"title":"Report.velmora"})");
    if (!file_mtime) return;
    write_text(file, "the newer file");
    // The first time is the access time, the second the modification time. The extra half second
    // makes the file later than a checkpoint of the same second, though equal in whole seconds.
    const struct timespec times[2] = {{*file_mtime, 0}, {*file_mtime, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(RecoveryTest, ACheckpointNotNewerThanItsFileComesBackWithoutThePath) {
    constexpr std::uint64_t kSaved = 1'700'000'000;
    struct Case {
        const char* name;
        std::optional<std::int64_t> file_mtime;
        // True where the checkpoint is clearly newer than the file or there is no file. With whole
        // seconds in the sidecar, a file time of 1700000000.5 cannot be told apart from the saved
        // time 1700000000, so the path is given up.
        bool keeps_path;
    } const cases[] = {
        {"file older by a second", kSaved - 1, true},
        {"file saved in the same second", kSaved, false},
        {"file saved later", kSaved + 60, false},
        {"no file", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / "left";
        const fs::path file = root / "Report.velmora";
        // Both names are used again in each case, so leftovers would change the next one.
        fs::remove_all(folder);
        fs::remove(file);
        checkpoint_beside_file(folder, file, kSaved, c.file_mtime);
        LogCapture log;
        Session s(kTestSpecs);
        auto opened = recovery::open(s, folder);
        ASSERT_TRUE(opened) << opened.error().text();
        ASSERT_EQ(opened->size(), 1u);
        const DocState& state = s.docs[(*opened)[0]];
        EXPECT_TRUE(state.dirty());
        EXPECT_EQ(state.path.has_value(), c.keeps_path);
        // Losing the path is logged, and keeping it leaves the log empty.
        EXPECT_EQ(log.lines().empty(), c.keeps_path);
        if (!c.keeps_path) {
            // Without a path the title is the document's own again, not the file name.
            EXPECT_EQ(state.title(), "Report");
            // The new checkpoint has no path either, so a later start cannot bring it back.
            const std::string sidecar = read_text(recovery::files(folder, state.serial).second);
            EXPECT_TRUE(sidecar.starts_with(R"({"path":null,)")) << sidecar;
            if (c.file_mtime) {
                // Reopening leaves the newer file as it is.
                EXPECT_EQ(read_text(file), "the newer file");
            }
        }
    }
}

TEST_F(RecoveryTest, ARunKilledAfterSavingOverItsCheckpointDoesNotBringTheOlderWorkBackAsTheFile) {
    const fs::path file = root / "Report.velmora";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Checkpoint, then save the document (with a further edit) in the same second, then die.
        Session s(kTestSpecs);
        s.add_document(DocState(sample_document("Report"), file));
        if (!s.execute("test.edit", Value())) ::_exit(1);
        auto folder = recovery::run_dir(root);
        if (!folder) ::_exit(2);
        s.recovery_dir = *folder;
        if (recovery::save_tracked(s, *folder) != 1u) ::_exit(3);
        // The second edit makes the file differ from the checkpoint, so the checkpoint really is
        // the older work.
        if (!s.execute("test.edit", Value())) ::_exit(4);
        base::zip::PackedCache packs;
        // Writes the file directly and not through the session, so the checkpoint stays in place
        // as it would after a crash right behind the save.
        auto bytes = velmora_engine::native::save(*s.docs[0].doc, packs);
        if (!bytes) ::_exit(5);
        write_text(file, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (::write(ready[1], "x", 1) != 1) ::_exit(6);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child run failed";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Kept to show at the end that reopening did not touch the file.
    const std::string saved_file = read_text(file);

    Session s(kTestSpecs);
    s.recovery_dir = *recovery::run_dir(root);
    auto opened = recovery::open(s, *s.recovery_dir);
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_EQ(opened->size(), 1u);
    EXPECT_FALSE(s.docs[0].path) << "the older checkpoint must not take the file's place";
    // The older work is still offered, as an unsaved document without a file.
    EXPECT_TRUE(s.docs[0].dirty());
    EXPECT_EQ(read_text(file), saved_file);
}

}  // namespace
}  // namespace engine_test
