// Where the zip writer puts an archive: memory or a file. The writer appends, and
// goes back to fill in header fields once an entry's data is through, so an entry
// is never held whole on its way out.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "base/zip/error.hpp"

namespace base::zip {

class Sink {
public:
    virtual ~Sink() = default;

    // Bytes written so far: the offset the next append lands at.
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    virtual std::expected<void, Error> append(std::span<const std::uint8_t> bytes) = 0;
    // Rewrites bytes already written; the range lies within size().
    virtual std::expected<void, Error> overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Drops everything from `size` on (an entry the writer refused halfway).
    virtual std::expected<void, Error> truncate(std::uint64_t size) = 0;
};

// An archive in memory.
class MemorySink final : public Sink {
public:
    [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
    std::expected<void, Error> append(std::span<const std::uint8_t> bytes) override;
    std::expected<void, Error> overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    std::expected<void, Error> truncate(std::uint64_t size) override;

    // Makes room for an archive of about this size, so that a large one is not
    // moved as it grows (and fills fresh memory on huge pages where offered).
    // With threads, the system maps the room's pages in beforehand on that many
    // threads, so that filling it takes no page faults.
    void reserve(std::size_t size, unsigned threads = 1);
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    [[nodiscard]] std::vector<std::uint8_t> take() && { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// An archive written into a file, created or emptied when the sink is made.
class FileSink final : public Sink {
public:
    static std::expected<FileSink, Error> create(const std::filesystem::path& path);

    FileSink(FileSink&& other) noexcept;
    FileSink& operator=(FileSink&& other) noexcept;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink() override;

    [[nodiscard]] std::uint64_t size() const override { return size_; }
    std::expected<void, Error> append(std::span<const std::uint8_t> bytes) override;
    std::expected<void, Error> overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    std::expected<void, Error> truncate(std::uint64_t size) override;
    // Closes the file, reporting a failure the system only gives at the end.
    std::expected<void, Error> close();

private:
    explicit FileSink(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace base::zip
