// The command line and the start-up texts of the application.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/velmora/gpu.hpp"
#include "base/json/value.hpp"

namespace velmora {

inline constexpr std::string_view kProductName = "Ambrel Zavedu";
inline constexpr std::string_view kVersion = "0.8.1";
// The version the log's first line and "gpu.json" carry.
inline constexpr std::string_view kGpuRecordVersion = "0.8.0";
inline constexpr std::string_view kBundleIdentifier = "com.ambrel.zavedu";

// The two lines "--version" prints.
std::string version_text();

// The text in double quotes with quotes, backslashes and control characters escaped.
std::string debug_quoted(std::string_view text);

// The port a setting names: an optional "+" and decimal digits from 0 to
// 65535, white space around them ignored. A value present but not a port
// logs a warning naming `source`; no value is simply off.
std::optional<std::uint16_t> control_port_from(std::string_view source, std::optional<std::string_view> value);

// What the command line asks for.
struct Launch {
    std::vector<std::string> documents;
    std::optional<std::uint16_t> control_port;
    bool sample = false;
};
struct ShowVersion {};

// Walks the arguments after the program's name in order, starting from the
// port the environment gave. "--version" stops the walk. An argument that is
// not valid UTF-8 fails with the message to print.
std::expected<std::variant<Launch, ShowVersion>, std::string> read_command_line(
    std::span<const std::string_view> arguments, std::optional<std::uint16_t> port_from_environment);

// The status message for documents reopened from the last session, when the
// answer of "file.recovery.open" names any.
std::optional<std::string> recovery_notice(const base::json::Value& answer);

// The status message when the previous start with a backend never showed a frame.
std::string backend_switch_notice(gpu::Backend previous, gpu::Backend chosen);

// The line printed when a document of the command line does not open: the
// error names the path once (it is put in front unless the error begins with it).
std::string open_failure_line(std::string_view path, std::string_view error);

// Reduced motion: the UI state's flag, or the variable set to exactly "1".
bool reduce_motion(bool ui_state_flag, const char* variable_value);

}  // namespace velmora
