// Log lines of the font subsystem (target "velmora_fonts::fontdb"). Until the
// application installs its logging facade, warnings and errors go to standard error.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora_fonts {

enum class LogLevel : std::uint8_t { Error, Warn, Info, Debug, Trace };

using LogSink = void (*)(LogLevel level, std::string_view target, std::string_view message);

// Replaces the sink; nullptr restores the standard-error default.
void set_log_sink(LogSink sink);
void log(LogLevel level, std::string_view target, std::string_view message);

inline constexpr std::string_view kFontDbTarget = "velmora_fonts::fontdb";

}  // namespace velmora_fonts
