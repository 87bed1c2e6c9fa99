// Files named in command parameters: every operation first runs the
// automation access check on its path (engine/file_access.hpp) and then works
// on what the check resolved, opened from the root's folder without following
// links, so nothing swapped in after the check can lead it out of the root.
//
// Reads open without blocking and refuse anything but a regular file ("not a
// regular file"), so a FIFO or a device named by a script cannot hang or flood
// the program; every read is bounded.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/io_error.hpp"

namespace velmora_engine::io {

// The most `read_file` and `read_to_string` read (the native file's read budget).
inline constexpr std::uint64_t kReadLimit = std::uint64_t{4} << 30;

// Failures as text: the check's refusal, or "{path}: {error}".
std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);
std::expected<std::string, std::string> read_to_string(const std::filesystem::path& path);
// The most read of a colour file (a swatch exchange file or an ICC profile):
// far above any real one.
inline constexpr std::uint64_t kColorFileLimit = std::uint64_t{64} << 20;
// A whole file of at most `cap` bytes, with the failures of `read_file`; a
// longer file is refused by its length before anything is read
// ("{path}: larger than the {cap}-byte limit").
std::expected<std::vector<std::uint8_t>, std::string> read_file_within(const std::filesystem::path& path,
                                                                       std::uint64_t cap);
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);
// The same replacement with the content written by `writer`: a failure of the
// writer leaves the target as it was and no temporary file.
std::expected<void, std::string> write_file_with(const std::filesystem::path& path,
                                                 const base::atomic::ContentWriter& writer);

// Failures as I/O errors; a refused check is EACCES with the check's text.
// At most cap + 1 bytes from the start of the file: more than cap tells the
// caller the file is larger than the cap.
std::expected<std::vector<std::uint8_t>, base::IoError> read_capped(const std::filesystem::path& path,
                                                                    std::uint64_t cap);
// Whether the file holds exactly `bytes`, read piece by piece (no copy of
// the whole file is made; a difference ends the reading).
std::expected<bool, base::IoError> same_content(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// Replaces `target` with a copy of `source` (only the target is checked).
std::expected<void, base::IoError> replace_with(const std::filesystem::path& target,
                                                const std::filesystem::path& source);
std::expected<std::filesystem::path, base::IoError> canonicalize(const std::filesystem::path& path);

enum class FileKind : std::uint8_t { File, Folder, Link, Other };
struct Metadata {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;               // permission bits
    std::int64_t modified_ns = 0;         // since the Unix epoch
    std::optional<std::int64_t> created_ns;  // when the file system keeps it
};
// Links followed.
std::expected<Metadata, base::IoError> metadata(const std::filesystem::path& path);
// The existing regular file can be opened for writing.
std::expected<void, base::IoError> writable(const std::filesystem::path& path);

}  // namespace velmora_engine::io
