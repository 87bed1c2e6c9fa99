// Where the zip reader takes an archive from: bytes in memory or a file, read at
// offsets. Reads are const and may run on several threads at once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "base/zip/error.hpp"

namespace base::zip {

class Source {
public:
    virtual ~Source() = default;

    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Fills `out` with the bytes at `offset`; the range lies within size().
    virtual std::expected<void, Error> read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
    // The `size` bytes at `offset` where they are, for a source that holds them
    // in memory; none otherwise, or when the range is not within size().
    [[nodiscard]] virtual std::optional<std::span<const std::uint8_t>> in_memory(std::uint64_t offset,
                                                                                std::uint64_t size) const {
        (void)offset;
        (void)size;
        return std::nullopt;
    }
};

// A view of the caller's bytes, which must outlive the source.
class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
    std::expected<void, Error> read(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> in_memory(std::uint64_t offset,
                                                                        std::uint64_t size) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A file, opened for reading; its size is taken once, when it is opened.
class FileSource final : public Source {
public:
    static std::expected<std::unique_ptr<FileSource>, Error> open(const std::filesystem::path& path);

    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    [[nodiscard]] std::uint64_t size() const override { return size_; }
    std::expected<void, Error> read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace base::zip
