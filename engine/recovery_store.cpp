// Recovery store layout and locking: the root, this process's run folders,
// their lock files and the access check in front of every recovery folder.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "engine/recovery.hpp"
#include "engine/recovery_internal.hpp"

namespace velmora_engine::recovery {
namespace {

constexpr int kRunAttempts = 64;
// Ample for what new_lock writes: a process id of up to 10 digits, two 64-bit numbers of up to 20
// digits and two colons make 52 bytes.
constexpr std::size_t kMarkerMost = 128;

// One run folder claimed by this process.
struct Run {
    fs::path root;
    fs::path folder;
    // Carries the flock on "lock". The claim on the folder lasts as long as this descriptor stays
    // open, which is why it is kept here and not closed after the check.
    base::Fd lock_file;
    // Keeps the claimed directory itself open. relock compares it with what the path names now,
    // and while it is open its inode number cannot be given to another directory.
    base::Fd folder_handle;
};

std::mutex& runs_lock() {
    static std::mutex lock;
    return lock;
}

// To be touched only with runs_lock() held. Adding an element may move the others, so pointers
// from find_run must not be kept past the lock or a push_back.
std::vector<Run>& runs() {
    static std::vector<Run> list;
    return list;
}

std::mutex& written_lock() {
    static std::mutex lock;
    return lock;
}

// Pairs of canonical folder and serial that this process recorded in folders other than its own
// runs. Guarded by written_lock().
std::set<std::pair<std::string, std::uint64_t>>& written_elsewhere() {
    static std::set<std::pair<std::string, std::uint64_t>> set;
    return set;
}

std::atomic<std::uint64_t> g_next_lock{0};

// The components that make two spellings of one path the same path: doubled
// separators, a trailing separator and "." after the first component do not count.
std::vector<std::string> store_components(const fs::path& path) {
    std::vector<std::string> out;
    for (const fs::path& part : path) {
        const std::string text = part.string();
        // A trailing separator shows up as an empty component. "/a//b/./c/" becomes "/", "a", "b",
        // "c", the same as "/a/b/c"; a leading "." stays, so "./a" and "a" differ. ".." is kept as
        // text and not resolved.
        if (text.empty() || (text == "." && !out.empty())) continue;
        out.push_back(text);
    }
    return out;
}

bool same_path(const fs::path& a, const fs::path& b) {
    return a.native() == b.native() || store_components(a) == store_components(b);
}

// Compares spellings without asking the file system, so a run is still found after its folder was
// deleted; relock depends on that to restore one. The caller must hold runs_lock().
Run* find_run(const fs::path& folder, bool by_root) {
    for (Run& run : runs()) {
        if (same_path(by_root ? run.root : run.folder, folder)) return &run;
    }
    return nullptr;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// mkdir -p with mode 0700 for the folders it makes.
bool store_make_ancestors(const fs::path& folder) {
    if (folder.empty()) return true;
    struct stat st {};
    // stat follows links, so an ancestor may be a link to a directory, while validate_recovery_dir
    // refuses a link as the recovery folder itself. On failure errno holds the reason, which
    // secure_recovery_dir reports.
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    if (folder.has_parent_path() && folder.parent_path() != folder && !store_make_ancestors(folder.parent_path())) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::expected<void, EngineError> lock_lost(const fs::path& lock_path) {
    return std::unexpected(os_text(fmt::format("{}: this run no longer owns its recovery lock", lock_path.string())));
}

}  // namespace

EngineError os_text(std::string text) { return EngineError::doc(std::move(text)); }

EngineError os_error(const fs::path& path, int error) {
    return EngineError::doc(fmt::format("{}: {}", path.string(), std::strerror(error)));
}

std::optional<fs::path> default_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG variable counts only when set, not empty and absolute; otherwise the HOME location
    // is used, and without HOME there is no default.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "Ambrel Zavedu" / "Recovery";
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    return fs::path(home) / ".config" / "Ambrel Zavedu" / "Recovery";
}

// Null and empty differ: null selects the default location, an empty string gives no root at all.
// "/cfg" gives "/cfg/Recovery".
std::optional<fs::path> root_for(const char* config_dir) {
    if (!config_dir) return default_dir();
    if (!*config_dir) return std::nullopt;
    return fs::path(config_dir) / "Recovery";
}

std::expected<void, EngineError> validate_recovery_dir(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(os_error(folder, errno));
    if (S_ISDIR(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) {
        return std::unexpected(os_text(fmt::format("{} must not be a symbolic link or reparse point", folder.string())));
    }
    return std::unexpected(os_text(fmt::format("{} is not a directory", folder.string())));
}

// Makes the folder when it is missing and tells whether this call made it; callers hand that on to
// relock as `just_created`. The check is repeated at the end because another party may have put
// something other than a directory there before the mkdir.
std::expected<bool, EngineError> secure_recovery_dir(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        if (auto valid = validate_recovery_dir(folder); !valid) return std::unexpected(valid.error());
        return false;
    }
    if (errno != ENOENT) return std::unexpected(os_error(folder, errno));
    if (folder.has_parent_path() && !store_make_ancestors(folder.parent_path())) {
        return std::unexpected(os_error(folder, errno));
    }
    bool created = true;
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno != EEXIST) return std::unexpected(os_error(folder, errno));
        created = false;  // another party made it in between
    }
    if (auto valid = validate_recovery_dir(folder); !valid) return std::unexpected(valid.error());
    return created;
}

std::expected<void, EngineError> sync_recovery_dir(const fs::path& folder) {
    if (auto valid = validate_recovery_dir(folder); !valid) return valid;
    base::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return std::unexpected(os_error(folder, errno));
    if (auto synced = base::atomic::full_sync(dir.get()); !synced) {
        return std::unexpected(os_error(folder, synced.error().code));
    }
    return {};
}

// Spelling is tried first, which also works for folders that do not exist. Otherwise both must
// resolve: two unresolvable paths with different spellings count as different.
bool same_directory(const fs::path& a, const fs::path& b) {
    if (same_path(a, b)) return true;
    auto ca = canonical_or_none(a);
    auto cb = canonical_or_none(b);
    return ca && cb && *ca == *cb;
}

std::optional<fs::path> canonical_or_none(const fs::path& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return fs::path(buffer);
}

// O_EXCL makes an existing lock file an error instead of reusing it. The content is
// "pid:counter:nanoseconds", for example "4321:0:1700000000000000000"; the counter keeps two
// markers of one process apart even at the same clock reading. The file is not locked yet: the
// caller has to flock the returned descriptor.
std::expected<base::Fd, base::IoError> new_lock(const fs::path& folder) {
    base::Fd fd(::open((folder / "lock").c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::unexpected(base::IoError::system(errno));
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A negative count would wrap to a huge number in the unsigned cast below.
    if (since_epoch.count() < 0) return std::unexpected(base::IoError::with_text(EINVAL, "the clock is before 1970"));
    // Nanoseconds since the epoch fit 64 bits until the year 2554.
    const auto nanos = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    const std::string marker = fmt::format("{}:{}:{}", ::getpid(), g_next_lock.fetch_add(1), nanos);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size());
    if (auto written_out = base::atomic::write_all(fd.get(), bytes); !written_out) {
        return std::unexpected(written_out.error());
    }
    if (auto synced = base::atomic::full_sync(fd.get()); !synced) return std::unexpected(synced.error());
    return fd;
}

// pread leaves the shared file offset alone, so the marker is read from its start even though
// new_lock's writes left the offset at the end. Closing the duplicate does not release a flock
// held through `lock_fd`. The buffer has one byte more than allowed: 128 bytes pass, while a 129th
// shows that the file is too long.
std::expected<std::string, base::IoError> lock_marker(int lock_fd) {
    base::Fd dup(::fcntl(lock_fd, F_DUPFD_CLOEXEC, 3));
    if (!dup) return std::unexpected(base::IoError::system(errno));
    std::string out(kMarkerMost + 1, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(dup.get(), out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(base::IoError::system(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMarkerMost) return std::unexpected(base::IoError::with_text(EINVAL, "invalid recovery lock marker"));
    out.resize(got);
    return out;
}

// Proves that the name "lock" still leads to the file behind `lock_fd`: path, held descriptor and
// a fresh open must agree on device and inode, and both descriptors must read the same marker. It
// does not test whether the flock is held, so callers take that first. Any mismatch or failed call
// gives the same "no longer owns" error.
std::expected<void, EngineError> validate_lock(const fs::path& run_folder, int lock_fd) {
    const fs::path lock_path = run_folder / "lock";
    struct stat first {};
    if (::lstat(lock_path.c_str(), &first) != 0 || !S_ISREG(first.st_mode)) return lock_lost(lock_path);
    base::Fd fresh(::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fresh) return lock_lost(lock_path);
    struct stat held {};
    struct stat opened {};
    if (::fstat(lock_fd, &held) != 0 || ::fstat(fresh.get(), &opened) != 0) return lock_lost(lock_path);
    if (!same_file(first, held) || !same_file(first, opened)) return lock_lost(lock_path);
    auto held_marker = lock_marker(lock_fd);
    auto fresh_marker = lock_marker(fresh.get());
    if (!held_marker || !fresh_marker || *held_marker != *fresh_marker) return lock_lost(lock_path);
    // Looks at the name once more, to catch a replacement made while the markers were being read.
    struct stat again {};
    if (::lstat(lock_path.c_str(), &again) != 0 || !S_ISREG(again.st_mode) || !same_file(first, again)) {
        return lock_lost(lock_path);
    }
    return {};
}

// Returns the folder already claimed for this root, or claims a new one. The mutex is held
// throughout, so two threads asking at once share one run folder. It is not recursive: nothing
// called from here may enter relock or run_root_of.
std::expected<fs::path, EngineError> run_dir(const fs::path& root) {
    std::lock_guard guard(runs_lock());
    if (const Run* run = find_run(root, true)) return run->folder;
    if (auto secured = secure_recovery_dir(root); !secured) return std::unexpected(secured.error());

    for (int attempt = 0; attempt < kRunAttempts; ++attempt) {
        const fs::path folder = root / fmt::format("run-{}-{}", ::getpid(), attempt);
        // A folder of that name may remain from an earlier process with the same id. If
        // "run-4321-0" exists, "run-4321-1" is tried, up to "run-4321-63".
        if (::mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error(folder, errno));
        }
        // Steps that fail leave no empty folder behind; one holding its lock file stays.
        auto claim = [&]() -> std::expected<std::optional<Run>, EngineError> {
            if (auto valid = validate_recovery_dir(folder); !valid) return std::unexpected(valid.error());
            auto lock = new_lock(folder);
            if (!lock) return std::unexpected(os_error(folder, lock.error().code));
            // Between creating the file and locking it, another process in take_over may lock it
            // first. That gives an empty result, and the loop goes on to the next name.
            if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK) return std::optional<Run>();
                return std::unexpected(os_error(folder, errno));
            }
            if (auto valid = validate_lock(folder, lock->get()); !valid) return std::unexpected(valid.error());
            return std::optional<Run>(Run{root, folder, std::move(*lock), base::Fd()});
        };
        auto claimed = claim();
        if (!claimed) {
            ::rmdir(folder.c_str());
            return std::unexpected(claimed.error());
        }
        if (!*claimed) continue;  // held by someone else: the folder stays
        Run run = std::move(**claimed);
        run.folder_handle = base::Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!run.folder_handle) return std::unexpected(os_error(folder, errno));
        runs().push_back(std::move(run));
        return folder;
    }
    return std::unexpected(os_text(fmt::format("{}: no free folder for this run", root.string())));
}

// Three outcomes: an error when an own run folder can no longer be vouched for, `true` when it is
// ours and its lock holds, `false` when the folder is not a run of this process. A missing lock
// file is restored, but one that fails validation is an error and is not replaced.
std::expected<bool, EngineError> relock(const fs::path& folder, bool just_created) {
    std::lock_guard guard(runs_lock());
    Run* run = find_run(folder, false);
    if (!run) return false;
    if (auto valid = validate_recovery_dir(run->root); !valid) return std::unexpected(valid.error());

    struct stat now {};
    if (::lstat(folder.c_str(), &now) != 0) return std::unexpected(os_error(folder, errno));
    struct stat claimed {};
    if (::fstat(run->folder_handle.get(), &claimed) != 0) return std::unexpected(os_error(folder, errno));
    // Another directory at the same path means ours was removed or swapped. That is accepted only
    // when the caller has just made the folder itself.
    if (!same_file(now, claimed) && !just_created) {
        return std::unexpected(
            os_text(fmt::format("{}: this run no longer owns its recovery folder", folder.string())));
    }

    const fs::path lock_path = folder / "lock";
    struct stat lock_st {};
    if (::lstat(lock_path.c_str(), &lock_st) == 0) {
        if (auto valid = validate_lock(folder, run->lock_file.get()); !valid) return std::unexpected(valid.error());
        return true;
    }
    if (errno != ENOENT) return std::unexpected(os_error(folder, errno));

    // The lock file is gone (or the folder was made anew): write a fresh one.
    auto lock = new_lock(folder);
    if (!lock) return std::unexpected(os_error(folder, lock.error().code));
    if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(os_error(folder, errno));
    if (auto valid = validate_lock(folder, lock->get()); !valid) return std::unexpected(valid.error());
    base::Fd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle) return std::unexpected(os_error(folder, errno));
    struct stat handle_st {};
    if (::fstat(handle.get(), &handle_st) != 0) return std::unexpected(os_error(folder, errno));
    // Ties the new handle to the directory examined at the start, so that the stored lock and
    // handle cannot describe two different folders.
    if (!same_file(handle_st, now)) {
        return std::unexpected(
            os_text(fmt::format("{}: recovery folder changed while restoring its lock", folder.string())));
    }
    if (auto valid = validate_lock(folder, lock->get()); !valid) return std::unexpected(valid.error());
    // Replaced only after every check has passed, so a failed restore leaves the run's earlier
    // descriptors in place.
    run->lock_file = std::move(*lock);
    run->folder_handle = std::move(handle);
    return true;
}

std::expected<base::Fd, EngineError> try_foreign_lock(const fs::path& folder) {
    const fs::path lock_path = folder / "lock";
    base::Fd lock(::open(lock_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock) return std::unexpected(os_error(lock_path, errno));
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::unexpected(held_elsewhere(folder));
        return std::unexpected(os_error(lock_path, errno));
    }
    return lock;
}

EngineError held_elsewhere(const fs::path& folder) {
    return os_text(fmt::format(
        "{}: another running Ambrel Zavedu keeps its recovery data here; choose another recovery folder",
        folder.string()));
}

// Decides whether this process may use a recovery folder. An own run folder passes through relock.
// For another folder, no lock file means free, a regular one must be lockable at this moment, and
// anything else named "lock" counts as held. No lock on such a folder is kept afterwards.
std::expected<Access, EngineError> access(const fs::path& folder, bool just_created) {
    auto own = relock(folder, just_created);
    if (!own) return std::unexpected(own.error());
    if (!*own) {
        const fs::path lock_path = folder / "lock";
        struct stat st {};
        if (::lstat(lock_path.c_str(), &st) != 0) {
            if (errno != ENOENT) return std::unexpected(os_error(lock_path, errno));
        } else if (!S_ISREG(st.st_mode)) {
            return std::unexpected(held_elsewhere(folder));
        } else {
            // Taken and let go at once: its owner is gone.
            auto lock = try_foreign_lock(folder);
            if (!lock) return std::unexpected(lock.error());
        }
    }
    // The resolved path becomes the key for owns and record, so one folder reached by two
    // spellings shares one set of serials.
    char buffer[PATH_MAX];
    if (::realpath(folder.c_str(), buffer) == nullptr) return std::unexpected(os_error(folder, errno));
    return Access{fs::path(buffer), *own};
}

// In an own run folder every serial belongs to this process; elsewhere only those passed to record
// do, as other files there may come from another process.
bool Access::owns(std::uint64_t serial) const {
    if (own) return true;
    std::lock_guard guard(written_lock());
    return written_elsewhere().contains({canonical.native(), serial});
}

void Access::record(std::uint64_t serial) const {
    if (own) return;
    std::lock_guard guard(written_lock());
    written_elsewhere().insert({canonical.native(), serial});
}

// `canonical` must be the resolved path that record used, since the text is compared exactly.
// Erasing a pair that is not there does nothing.
void forget_written(const fs::path& canonical, std::uint64_t serial) {
    std::lock_guard guard(written_lock());
    written_elsewhere().erase({canonical.native(), serial});
}

std::optional<fs::path> run_root_of(const fs::path& folder) {
    std::lock_guard guard(runs_lock());
    const Run* run = find_run(folder, false);
    if (!run) return std::nullopt;
    return run->root;
}

}  // namespace velmora_engine::recovery
