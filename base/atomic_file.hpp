// Crash-safe replacement of a whole file: the new content goes to a temporary
// file beside the target (".velmora-save-" + six random characters + ".tmp")
// with the target's permissions, is flushed to the disk and renamed over the
// target in one step, and the folder is flushed. Readers see the old file or
// the new one, never a part.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// Symbolic links at the target are followed (at most 39). Failures read
// "{path}: {system error}".
std::expected<void, std::string> write_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace base
