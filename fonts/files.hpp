// Reading font files: whole files within a limit, and exact byte ranges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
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

// A whole file mapped read-only, of at most `limit` bytes: only the pages
// that are read take memory, and they are the system's file cache, given up
// under pressure. The mapping lasts as long as `owner` (and its copies).
struct MappedFile {
    std::shared_ptr<const void> owner;
    std::span<const std::uint8_t> bytes;
};
// A file installed for the system (owned by the superuser or another user)
// mapped: package managers replace such files rather than rewrite them, so
// the mapping never loses its pages. None for this user's own files (a font
// editor may rewrite one in place, and a mapped page cut off by that would
// end the program), when the file cannot be opened or mapped, is empty or
// is longer than `limit`.
[[nodiscard]] std::optional<MappedFile> map_installed(const std::filesystem::path& path, std::uint64_t limit);
// The pages of every file still mapped let go of: what a later read needs comes
// back from the system's file cache (which keeps them), so what the program
// read once (the interface's fallback faces, a closed document's fonts) stops
// counting as its memory. Runs after each settled trim of the heap.
void let_go_of_mapped_pages();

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
