/*
 * Reads, replaces, compares and inspects files by path, asking file_access::confine first, except
 * for the source of replace_with. A refusal ends the operation, and an empty answer means the path
 * is used as given. Otherwise, canonicalize apart, io_walk opens the folders below the root one at
 * a time, and the last step uses a name relative to the folder descriptor. Content reads and the
 * writable test share io_open, and replacements share io_replace. These helpers fail with an
 * IoFailure, which the public functions turn into text or a plain IoError.
 */
#include "engine/io.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/fd.hpp"
#include "base/utf8.hpp"
#include "engine/file_access.hpp"

namespace velmora_engine::io {
namespace {

namespace fs = std::filesystem;
using base::Fd;
using base::IoError;

constexpr std::size_t kReadPiece = std::size_t{1} << 20;

// A failure of an operation: a refused check (its text stands alone) or an I/O error.
struct IoFailure {
    IoError error;
    bool refused = false;
};

IoError io_not_regular() { return IoError::with_text(EINVAL, "not a regular file"); }

// An error whose text names the path already is shown as it is.
std::unexpected<IoFailure> io_fail(IoError error) {
    // Read before the move below, which hands the error's contents to the new IoFailure.
    const bool names_path = error.names_path;
    return std::unexpected(IoFailure{std::move(error), names_path});
}

// Call it straight after the failed system call, since a later call may overwrite errno.
std::unexpected<IoFailure> io_errno() { return io_fail(IoError::system(errno)); }

std::unexpected<IoFailure> io_refused(std::string text) {
    return std::unexpected(IoFailure{IoError::with_text(EACCES, std::move(text)), true});
}

// The folder holding the confined path, reached from the root's folder
// without following a link on the way, and the last name.
struct Beneath {
    Fd folder;
    std::string name;
};

// Relies on the resolved path beginning with the root's components, because it skips them by
// count. With root /a/b and resolved /a/b/c/d it skips "/", "a" and "b", opens c beneath the root
// and returns that folder with the name "d". The last name is not opened here, so the caller
// decides how to treat it.
std::expected<Beneath, IoFailure> io_walk(const file_access::Confined& confined) {
    auto at = confined.resolved.begin();
    for (const fs::path& part : confined.root) {
        // A root written with a trailing slash ends in an empty component, which has no
        // counterpart in the resolved path and must not be counted.
        if (!part.empty()) ++at;
    }
    std::vector<std::string> names;
    for (; at != confined.resolved.end(); ++at) {
        if (!at->empty()) names.push_back(at->string());
    }
    if (names.empty()) return io_fail(io_not_regular());  // the root folder itself
    Fd folder(::open(confined.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return io_errno();
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        // O_NOFOLLOW stops links only; ".." is a real directory entry and would climb back towards
        // or above the root.
        if (names[i] == "..") return io_fail(IoError::system(EACCES));
        Fd next(::openat(folder.get(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return io_errno();
        folder = std::move(next);
    }
    return Beneath{std::move(folder), std::move(names.back())};
}

// Opens a checked path with `flags`; a regular file is required.
std::expected<Fd, IoFailure> io_open(const fs::path& path, bool write, int flags) {
    auto confined = file_access::confine(path, write);
    if (!confined) return io_refused(confined.error());
    Fd fd;
    // No confinement applies: the path is opened as given, and links in it are followed.
    if (!*confined) {
        fd = Fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC));
    } else {
        auto beneath = io_walk(**confined);
        if (!beneath) return std::unexpected(beneath.error());
        // O_NOFOLLOW makes the open fail if the last name is a link by now. O_NONBLOCK keeps the
        // open from waiting on a FIFO that has no peer.
        fd = Fd(::openat(beneath->folder.get(), beneath->name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd) return io_errno();
    struct stat st {};
    // The type is taken from the open descriptor, not from the path, so it describes the very file
    // that will be read or written.
    if (::fstat(fd.get(), &st) != 0) return io_errno();
    if (!S_ISREG(st.st_mode)) return io_fail(io_not_regular());
    return fd;
}

// At most cap + 1 bytes from the current position.
std::expected<std::vector<std::uint8_t>, IoError> io_read_up_to(int fd, std::uint64_t cap) {
    // The extra byte lets callers tell a full file from a cut one: with cap 10, a file of 25 bytes
    // yields 11. At the largest cap the addition would wrap to 0 and nothing would be read.
    const std::uint64_t most = cap == UINT64_MAX ? cap : cap + 1;
    std::vector<std::uint8_t> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // The size only sets the reservation. The loop reads until end of file or the limit, so a
        // file that reports 0 or changes its length is still read properly.
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), most)));
    }
    while (out.size() < most) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, most - out.size()));
        const std::size_t at = out.size();
        // The buffer grows by a whole piece before the read and is cut back to what arrived, so a
        // short read leaves no zero bytes behind. After an error it returns to its former length,
        // which makes the retry on EINTR start clean.
        out.resize(at + piece);
        const ssize_t n = ::read(fd, out.data() + at, piece);
        if (n < 0) {
            out.resize(at);
            if (errno == EINTR) continue;
            return std::unexpected(IoError::system(errno));
        }
        out.resize(at + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    return out;
}

std::string io_text(const fs::path& path, const IoFailure& failure) {
    return failure.refused ? failure.error.text() : fmt::format("{}: {}", path.string(), failure.error.text());
}

std::expected<void, IoFailure> io_replace(const fs::path& target, const base::atomic::ContentWriter& writer) {
    auto confined = file_access::confine(target, true);
    if (!confined) return io_refused(confined.error());
    if (!*confined) {
        if (auto written = base::atomic::write_atomic_with(target, writer); !written) return io_fail(written.error());
        return {};
    }
    auto beneath = io_walk(**confined);
    if (!beneath) return std::unexpected(beneath.error());
    // The writer gets the folder's descriptor and a bare name, so the path is not looked up again
    // from the top.
    if (auto written = base::atomic::write_atomic_in(beneath->folder.get(), beneath->name, writer); !written) {
        return io_fail(written.error());
    }
    return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_file(const fs::path& path) {
    auto fd = io_open(path, false, O_RDONLY);
    if (!fd) return std::unexpected(io_text(path, fd.error()));
    auto bytes = io_read_up_to(fd->get(), kReadLimit);
    if (!bytes) return std::unexpected(fmt::format("{}: {}", path.string(), bytes.error().text()));
    // Exactly kReadLimit bytes are accepted; the one byte read beyond it marks a larger file.
    if (bytes->size() > kReadLimit) {
        return std::unexpected(fmt::format("{}: larger than the {}-byte read limit", path.string(), kReadLimit));
    }
    return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> read_file_within(const fs::path& path, std::uint64_t cap) {
    auto fd = io_open(path, false, O_RDONLY);
    if (!fd) return std::unexpected(io_text(path, fd.error()));
    const auto too_large = [&] { return fmt::format("{}: larger than the {}-byte limit", path.string(), cap); };
    // The length first: a huge file is refused before a byte of it is read.
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) {
        return std::unexpected(fmt::format("{}: {}", path.string(), IoError::system(errno).text()));
    }
    if (static_cast<std::uint64_t>(st.st_size) > cap) return std::unexpected(too_large());
    // The file may grow after the look: at most cap + 1 bytes tell.
    auto bytes = io_read_up_to(fd->get(), cap);
    if (!bytes) return std::unexpected(fmt::format("{}: {}", path.string(), bytes.error().text()));
    if (bytes->size() > cap) return std::unexpected(too_large());
    return std::move(*bytes);
}

std::expected<std::string, std::string> read_to_string(const fs::path& path) {
    auto bytes = read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    // The text is accepted or refused as a whole; invalid bytes are not replaced.
    if (!base::utf8::is_valid(text)) {
        return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", path.string()));
    }
    return text;
}

std::expected<void, std::string> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    auto written = io_replace(path, [bytes](int fd) { return base::atomic::write_all(fd, bytes); });
    if (!written) return std::unexpected(io_text(path, written.error()));
    return {};
}

std::expected<void, std::string> write_file_with(const fs::path& path, const base::atomic::ContentWriter& writer) {
    auto written = io_replace(path, writer);
    if (!written) return std::unexpected(io_text(path, written.error()));
    return {};
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
    return write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<std::uint8_t>, IoError> read_capped(const fs::path& path, std::uint64_t cap) {
    auto fd = io_open(path, false, O_RDONLY);
    // The refused flag is dropped here, but the error still carries EACCES and the text of the
    // check.
    if (!fd) return std::unexpected(fd.error().error);
    return io_read_up_to(fd->get(), cap);
}

std::expected<bool, IoError> same_content(const fs::path& path, std::span<const std::uint8_t> bytes) {
    auto fd = io_open(path, false, O_RDONLY);
    if (!fd) return std::unexpected(fd.error().error);
    // One byte more than the bytes compared shows a file that is longer; the
    // buffer is not cleared, since the reads fill what is compared.
    const std::size_t piece = std::min(kReadPiece, bytes.size() + 1);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(piece);
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(fd->get(), buffer.get(), piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::system(errno));
        }
        // Everything read so far matched, so only a file that ended early is unequal here.
        if (n == 0) return at == bytes.size();
        const auto got = static_cast<std::size_t>(n);
        // Since at never exceeds bytes.size(), the subtraction cannot wrap. The length test must
        // come first, because it keeps memcmp within the expected bytes.
        if (got > bytes.size() - at || std::memcmp(buffer.get(), bytes.data() + at, got) != 0) return false;
        at += got;
    }
}

std::expected<void, IoError> replace_with(const fs::path& target, const fs::path& source) {
    // The source is opened and checked before the target is touched, so a missing or unsuitable
    // source leaves the target alone.
    Fd from(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!from) return std::unexpected(IoError::system(errno));
    struct stat st {};
    if (::fstat(from.get(), &st) != 0) return std::unexpected(IoError::system(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(io_not_regular());
    auto copied = io_replace(target, [&from](int fd) -> std::expected<void, IoError> {
        std::vector<std::uint8_t> buffer(kReadPiece);
        for (;;) {
            const ssize_t n = ::read(from.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(IoError::system(errno));
            }
            if (n == 0) return {};
            // Only the first n bytes are fresh; the rest of the buffer may hold data from an
            // earlier read.
            if (auto written = base::atomic::write_all(fd, std::span(buffer).first(static_cast<std::size_t>(n)));
                !written) {
                return written;
            }
        }
    });
    if (!copied) return std::unexpected(copied.error().error);
    return {};
}

std::expected<fs::path, IoError> canonicalize(const fs::path& path) {
    auto confined = file_access::confine(path, false);
    if (!confined) return std::unexpected(IoError::with_text(EACCES, confined.error()));
    const fs::path& subject = *confined ? (*confined)->resolved : path;
    char buffer[PATH_MAX];
    // realpath needs every component to exist, so a path to a file not yet created fails. The
    // buffer must hold PATH_MAX bytes.
    if (::realpath(subject.c_str(), buffer) == nullptr) return std::unexpected(IoError::system(errno));
    return fs::path(buffer);
}

std::expected<Metadata, IoError> metadata(const fs::path& path) {
    auto confined = file_access::confine(path, false);
    if (!confined) return std::unexpected(IoError::with_text(EACCES, confined.error()));
    struct statx sx {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    int rc = 0;
    if (!*confined) {
        rc = ::statx(AT_FDCWD, path.c_str(), 0, mask, &sx);
    } else {
        auto beneath = io_walk(**confined);
        if (!beneath) return std::unexpected(beneath.error().error);
        // The path is already resolved, so a link found under the last name is reported as a Link
        // instead of being followed.
        rc = ::statx(beneath->folder.get(), beneath->name.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx);
    }
    if (rc != 0) return std::unexpected(IoError::system(errno));
    Metadata out;
    // The mode word holds both type and permissions: 0100644 splits into S_IFREG and 0644. The
    // mask 07777 also keeps the set-user-ID, set-group-ID and sticky bits.
    const unsigned type = sx.stx_mode & S_IFMT;
    out.kind = type == S_IFREG ? FileKind::File
               : type == S_IFDIR ? FileKind::Folder
               : type == S_IFLNK ? FileKind::Link
                                 : FileKind::Other;
    out.size = sx.stx_size;
    out.mode = sx.stx_mode & 07777;
    // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005. Times
    // before 1970 come out negative.
    out.modified_ns = sx.stx_mtime.tv_sec * 1'000'000'000 + sx.stx_mtime.tv_nsec;
    // The returned mask tells whether the file system supplied a creation time; without it
    // created_ns stays empty.
    if (sx.stx_mask & STATX_BTIME) out.created_ns = sx.stx_btime.tv_sec * 1'000'000'000 + sx.stx_btime.tv_nsec;
    return out;
}

std::expected<void, IoError> writable(const fs::path& path) {
    // Opened without O_CREAT or O_TRUNC, so the test neither creates a missing file nor changes an
    // existing one.
    auto fd = io_open(path, true, O_WRONLY);
    if (!fd) return std::unexpected(fd.error().error);
    return {};
}

}  // namespace velmora_engine::io
