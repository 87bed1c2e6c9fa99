// Crash-safe replacement of whole files, the one implementation every writer
// of the program uses (documents, exports, preferences, the interface state).
//
// The new content goes into a temporary file beside the target
// (".velmora-save-" + six random characters + ".tmp", created new, with the
// target's permission bits, or 0666 less the creation mask for a new file), is
// flushed to the disk (fsync), renamed over the target in one step, and the
// folder is flushed. A crash leaves the old file or the new one, never a torn
// one; a failed replacement leaves the target as it was and no temporary file.
// The writer locks its temporary file (flock) until the file is in place; each
// replacement first removes the temporary files of that pattern in the folder
// that are not locked and have not changed for ten seconds, which writers that
// were killed left behind.
//
// Symbolic links at the target are followed (at most 39), so writing through a
// link replaces the file it points to and keeps the link. A target that exists
// must open for writing (a file that may not be written is not replaced) and
// must be a regular file: a FIFO, a device or a folder is refused ("not a
// regular file", EINVAL) before anything is created.
//
// Errors of the system carry its text alone ("Permission denied"); callers
// name the path ("{path}: {error}"). The refusals that name the path
// themselves are "{path}: not a file path" and "{path}: too many levels of
// symbolic links".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/fd.hpp"
#include "base/io_error.hpp"

namespace base::atomic {

// Fills the temporary file of a replacement through its descriptor.
using ContentWriter = std::function<std::expected<void, IoError>(int fd)>;

std::expected<void, IoError> write_atomic(const std::filesystem::path& path, std::string_view bytes);
std::expected<void, IoError> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::expected<void, IoError> write_atomic_with(const std::filesystem::path& path, const ContentWriter& writer);

// The replacement of `name` inside an open folder, never following `name`
// itself (a link there is refused as not a regular file): for callers that
// reached the folder themselves, such as the confined writes of automation.
std::expected<void, IoError> write_atomic_in(int folder_fd, const std::string& name, const ContentWriter& writer);

// The file a replacement of `path` must really write: the last component's
// links followed, at most 39 of them ("{path}: too many levels of symbolic
// links" at the 40th); links among the folders stay as they are.
std::expected<std::filesystem::path, IoError> resolve_links(const std::filesystem::path& path);

// One rename attempt that replaces an existing target.
std::expected<void, IoError> retry_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries to the disk.
std::expected<void, IoError> sync_dir(const std::filesystem::path& folder);

// Writes every byte, in pieces of at most 2,147,483,647 bytes, retrying
// interrupted writes; a write that accepts nothing fails with "failed to
// write whole buffer".
std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> bytes);

// Flushes a file or folder to stable storage, retried while interrupted.
std::expected<void, IoError> full_sync(int fd);

// Renames inside or between open folders. Without `replace` an existing target
// is never overwritten: renameat2 with RENAME_NOREPLACE, or a hard link and an
// unlink where the file system does not offer it (EEXIST when the target exists).
std::expected<void, IoError> rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to,
                                       bool replace);

// Six random characters from [A-Za-z0-9].
std::string random_characters();

// A new file named prefix + six random characters + suffix in an open folder,
// removed again when dropped unless it was published under its final name.
class TempFile {
public:
    // Created exclusively (never over an existing name) with `mode`, which the
    // creation mask reduces.
    static std::expected<TempFile, IoError> create(int folder_fd, std::string_view prefix, std::string_view suffix,
                                                   unsigned mode);
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    [[nodiscard]] int fd() const { return fd_.get(); }
    [[nodiscard]] const std::string& name() const { return name_; }
    // Closes the file (it stays on disk until published or dropped).
    std::expected<void, IoError> close();
    // Moves the file to `target` in the same folder, replacing an existing
    // target or not; from then on it is no longer removed.
    std::expected<void, IoError> publish(const std::string& target, bool replace);

private:
    TempFile(int folder_fd, Fd fd, std::string name) : folder_fd_(folder_fd), fd_(std::move(fd)), name_(std::move(name)) {}
    int folder_fd_;
    Fd fd_;
    std::string name_;
    bool published_ = false;
};

}  // namespace base::atomic
