// Reading a whole file named by a command parameter, within a size limit.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmora_engine::cmd::datamerge {

// The file's bytes after the automation read check. Errors: the check's own
// text, "{path}: the file is larger than {limit} MiB", "{path}: the file is
// missing" or "{path}: {reason}".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_path_capped(std::string_view path,
                                                                                     std::uint64_t limit);

}  // namespace velmora_engine::cmd::datamerge
