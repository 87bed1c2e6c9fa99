// Reading font files: whole files within a limit, and exact byte ranges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora_fonts::files {

// The extension of a file name folded to ASCII lower case is "ttf", "otf", "ttc" or "otc".
[[nodiscard]] bool is_font_file_name(const std::filesystem::path& path);

// Reads at most `limit` bytes of a file; the error text is the system's.
// Memory grows with what is read, never to `limit` up front.
struct ReadResult {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> error;
};
[[nodiscard]] ReadResult read_up_to(const std::filesystem::path& path, std::uint64_t limit);

// A file opened for exact reads of byte ranges.
class RangeReader {
public:
    explicit RangeReader(const std::filesystem::path& path);
    RangeReader(const RangeReader&) = delete;
    RangeReader& operator=(const RangeReader&) = delete;
    ~RangeReader();

    [[nodiscard]] bool is_open() const { return fd_ >= 0; }
    // Exactly `length` bytes at `offset`, or nothing.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t length);
    [[nodiscard]] std::uint64_t bytes_read() const { return bytes_read_; }

private:
    int fd_ = -1;
    std::uint64_t bytes_read_ = 0;
};

}  // namespace velmora_fonts::files
