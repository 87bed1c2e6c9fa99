/*
 * Holds a growing archive in a vector or in a file. Appends land at the current size, overwrites
 * change bytes below it, and truncate moves the end back. The file side writes at explicit offsets
 * and counts its own size instead of relying on the file position, so going back to patch a header
 * does not disturb where the next append lands.
 */
#include "base/zip/sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "base/json/writer.hpp"

namespace base::zip {

namespace {

Error sink_system_error(int code) { return Error::io(std::strerror(code)); }

// pwrite may take fewer bytes than asked, so the span and the offset move on by what was written.
// If 4 of 10 bytes at offset 100 are taken, the next call writes 6 at 104.
std::expected<void, Error> zip_pwrite_all(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
        const ssize_t n = ::pwrite(fd, bytes.data(), piece, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(sink_system_error(errno));
        }
        // Without this, a call that writes nothing would be repeated forever.
        if (n == 0) return std::unexpected(Error::io("the file accepts no more bytes"));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

}  // namespace

void MemorySink::reserve(std::size_t size, unsigned threads) {
    if (size <= bytes_.capacity()) return;
    bytes_.reserve(size);
    json::detail::ask_for_huge_pages(reinterpret_cast<char*>(bytes_.data()), bytes_.capacity());
    if (threads > 1) json::detail::map_in_on_threads(reinterpret_cast<char*>(bytes_.data()), bytes_.capacity(), threads);
}

std::expected<void, Error> MemorySink::append(std::span<const std::uint8_t> bytes) {
    try {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::io("out of memory"));
    } catch (const std::length_error&) {
        return std::unexpected(Error::io("out of memory"));
    }
    return {};
}

std::expected<void, Error> MemorySink::overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // Compared by subtraction, since offset plus length could wrap around. With 100 bytes held,
    // offset 90 leaves room for 10, so 11 are refused.
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) {
        return std::unexpected(Error::io("rewrite past the end of the archive"));
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return {};
}

std::expected<void, Error> MemorySink::truncate(std::uint64_t size) {
    // resize would append zero bytes for a larger size, hence the check.
    if (size < bytes_.size()) bytes_.resize(size);
    return {};
}

std::expected<FileSink, Error> FileSink::create(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(sink_system_error(errno));
    return FileSink(fd);
}

// The source is left with -1, so its destructor does not close the descriptor this object now
// holds.
FileSink::FileSink(FileSink&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

FileSink& FileSink::operator=(FileSink&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

FileSink::~FileSink() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, Error> FileSink::append(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return std::unexpected(Error::io("the file is closed"));
    // size_ moves only once all bytes are through. After a failure some of them may lie in the
    // file past size_, where another append would write over them.
    auto written = zip_pwrite_all(fd_, size_, bytes);
    if (!written) return written;
    size_ += bytes.size();
    return {};
}

std::expected<void, Error> FileSink::overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return std::unexpected(Error::io("the file is closed"));
    if (offset > size_ || bytes.size() > size_ - offset) {
        return std::unexpected(Error::io("rewrite past the end of the archive"));
    }
    return zip_pwrite_all(fd_, offset, bytes);
}

std::expected<void, Error> FileSink::truncate(std::uint64_t size) {
    if (fd_ < 0) return std::unexpected(Error::io("the file is closed"));
    if (size >= size_) return {};
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return std::unexpected(sink_system_error(errno));
    size_ = size;
    return {};
}

std::expected<void, Error> FileSink::close() {
    if (fd_ < 0) return {};
    // The descriptor is given up before it is closed, so neither the destructor nor a second call
    // closes it again, even when this close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(sink_system_error(errno));
    return {};
}

}  // namespace base::zip
