#include "base/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include <fmt/format.h>

namespace base {

IoError IoError::system(int code) { return IoError{code, std::strerror(code)}; }

}  // namespace base

namespace base::atomic {
namespace {

constexpr int kMostLinksFollowed = 39;
constexpr std::size_t kLargestWrite = INT_MAX;
constexpr std::string_view kSavePrefix = ".velmora-save-";
constexpr std::string_view kSaveSuffix = ".tmp";

// A temporary file of a replacement that has not changed for this long and is
// not locked belongs to a writer that no longer runs (the lock covers the rest:
// the time only covers the moment between creating the file and locking it).
constexpr std::time_t kStaleTempSeconds = 10;

std::expected<void, IoError> atomic_errno() { return std::unexpected(IoError::system(errno)); }

// ".velmora-save-" + six characters of random_characters() + ".tmp".
bool names_save_temp(std::string_view name) {
    constexpr std::size_t kRandom = 6;
    if (name.size() != kSavePrefix.size() + kRandom + kSaveSuffix.size()) return false;
    if (!name.starts_with(kSavePrefix) || !name.ends_with(kSaveSuffix)) return false;
    for (const char c : name.substr(kSavePrefix.size(), kRandom)) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Removes the temporary files that replacements in this folder left behind
// when their writers were killed. A writer holds a lock on its temporary file
// until the file is in place, so one that is locked is in use and stays, and
// so does one that changed in the last seconds. Best effort: what cannot be
// looked at stays.
void remove_stale_save_temps(int folder_fd) {
    const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (names_save_temp(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : names) {
        Fd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file) continue;
        struct stat st {};
        if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < kStaleTempSeconds) continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(folder_fd, name.c_str(), 0);
    }
}

// "", ".", ".." and the root folder name no file.
bool names_a_file(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::string random_characters() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string out;
    for (int i = 0; i < 6; ++i) out += kAlphabet[pick(engine)];
    return out;
}

std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kLargestWrite));
        if (n < 0) {
            if (errno == EINTR) continue;
            return atomic_errno();
        }
        if (n == 0) return std::unexpected(IoError::with_text(EIO, "failed to write whole buffer"));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, IoError> full_sync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return atomic_errno();
    }
    return {};
}

std::expected<void, IoError> rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to,
                                       bool replace) {
    if (replace) {
        // The system call itself: the library's wrapper turns a plain rename into renameat.
        if (::syscall(SYS_renameat2, from_dir, from.c_str(), to_dir, to.c_str(), 0u) == 0) return {};
        if (errno != ENOSYS) return atomic_errno();
        if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) return atomic_errno();
        return {};
    }
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return atomic_errno();
    // The file system has no exclusive rename: a hard link fails when the name exists.
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return atomic_errno();
    ::unlinkat(from_dir, from.c_str(), 0);
    return {};
}

std::expected<TempFile, IoError> TempFile::create(int folder_fd, std::string_view prefix, std::string_view suffix,
                                                  unsigned mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = fmt::format("{}{}{}", prefix, random_characters(), suffix);
        const int fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(mode));
        if (fd >= 0) return TempFile(folder_fd, Fd(fd), std::move(name));
        if (errno != EEXIST) return std::unexpected(IoError::system(errno));
    }
    return std::unexpected(IoError::system(EEXIST));
}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_fd_(other.folder_fd_), fd_(std::move(other.fd_)), name_(std::move(other.name_)),
      published_(std::exchange(other.published_, true)) {}

TempFile::~TempFile() {
    fd_.reset();
    if (!published_) ::unlinkat(folder_fd_, name_.c_str(), 0);
}

std::expected<void, IoError> TempFile::close() {
    if (fd_.close() != 0) return atomic_errno();
    return {};
}

std::expected<void, IoError> TempFile::publish(const std::string& target, bool replace) {
    if (auto moved = rename_at(folder_fd_, name_, folder_fd_, target, replace); !moved) return moved;
    published_ = true;
    return {};
}

std::expected<std::filesystem::path, IoError> resolve_links(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int followed = 0;; ++followed) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (followed == kMostLinksFollowed) {
            return std::unexpected(
                IoError::naming_path(EINVAL, fmt::format("{}: too many levels of symbolic links", path.string())));
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return std::unexpected(IoError::system(errno));
        target.resize(static_cast<std::size_t>(n));
        const std::filesystem::path next(target);
        current = next.is_absolute() || !current.has_parent_path() ? next : current.parent_path() / next;
    }
}

std::expected<void, IoError> retry_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return atomic_errno();
    return {};
}

std::expected<void, IoError> sync_dir(const std::filesystem::path& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return atomic_errno();
    return full_sync(dir.get());
}

std::expected<void, IoError> write_atomic_in(int folder_fd, const std::string& name, const ContentWriter& writer) {
    // The target as it stands: an existing one must be a regular file that may be written.
    bool existed = false;
    unsigned mode = 0666;
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return std::unexpected(IoError::with_text(EINVAL, "not a regular file"));
        }
        Fd probe(::openat(folder_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!probe) return atomic_errno();
        existed = true;
        mode = st.st_mode & 07777;
    }

    remove_stale_save_temps(folder_fd);
    auto temp = TempFile::create(folder_fd, kSavePrefix, kSaveSuffix, mode);
    if (!temp) return std::unexpected(temp.error());
    // Held until the file is in place (it goes with the descriptor, or with the
    // process when it dies): other saves leave a locked temporary file alone. A
    // file system without locks leaves every temporary file alone.
    (void)::flock(temp->fd(), LOCK_EX | LOCK_NB);
    if (existed) {
        while (::fchmod(temp->fd(), static_cast<mode_t>(mode)) != 0) {
            if (errno != EINTR) return atomic_errno();
        }
    }
    if (auto written = writer(temp->fd()); !written) return written;
    if (auto synced = full_sync(temp->fd()); !synced) return synced;
    if (auto moved = temp->publish(name, true); !moved) return moved;
    // Closed only once in place, so that the lock covers the file until then;
    // its content is on the disk already, so closing cannot lose it.
    (void)temp->close();
    (void)full_sync(folder_fd);  // the content is in place; a failed folder flush does not undo that
    return {};
}

std::expected<void, IoError> write_atomic_with(const std::filesystem::path& path, const ContentWriter& writer) {
    auto target = resolve_links(path);
    if (!target) return std::unexpected(target.error());
    if (!names_a_file(*target)) {
        return std::unexpected(IoError::naming_path(EINVAL, fmt::format("{}: not a file path", path.string())));
    }
    const std::filesystem::path folder = target->has_parent_path() ? target->parent_path() : ".";
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return atomic_errno();
    return write_atomic_in(dir.get(), target->filename().string(), writer);
}

std::expected<void, IoError> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return write_atomic_with(path, [bytes](int fd) { return write_all(fd, bytes); });
}

std::expected<void, IoError> write_atomic(const std::filesystem::path& path, std::string_view bytes) {
    return write_atomic(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace base::atomic
