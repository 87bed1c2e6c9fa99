/*
 * Serves byte ranges of an archive from a span or an open file. Both check a range against their
 * size first; the file side then reads at explicit offsets, so concurrent reads share no file
 * position.
 */
#include "base/zip/source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace base::zip {

namespace {

Error source_system_error(int code) { return Error::io(std::strerror(code)); }

}  // namespace

std::expected<void, Error> MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // The subtraction cannot wrap, because offset is known by then to be at most the size; offset
    // + out.size() could.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
        return std::unexpected(Error::io("read past the end of the archive"));
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
}

// Hands out a view into the caller's bytes without copying, so it is valid only as long as they
// are.
std::optional<std::span<const std::uint8_t>> MemorySource::in_memory(std::uint64_t offset, std::uint64_t size) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

std::expected<std::unique_ptr<FileSource>, Error> FileSource::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(source_system_error(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Kept before close, which may set errno itself.
        const int code = errno;
        ::close(fd);
        return std::unexpected(source_system_error(code));
    }
    // A directory or a pipe can be opened too, but its st_size is no length to check reads
    // against.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(Error::io("not a regular file"));
    }
    return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(info.st_size)));
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, Error> FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset > size_ || out.size() > size_ - offset) {
        return std::unexpected(Error::io("read past the end of the archive"));
    }
    while (!out.empty()) {
        const std::size_t piece = std::min<std::size_t>(out.size(), std::size_t{1} << 30);
        const ssize_t n = ::pread(fd_, out.data(), piece, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(source_system_error(errno));
        }
        // The range was within the size taken at opening, so the file has shrunk since; going on
        // would loop forever.
        if (n == 0) return std::unexpected(Error::io("the file ended early"));
        out = out.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

}  // namespace base::zip
