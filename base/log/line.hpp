// One log record as one line of text:
//   2025-03-07T09:05:01.042Z WARN  [main] velmora::gpu: message
// (UTC time to the millisecond, the level padded to five characters, the
// writing thread's name, the target and the message, then a line feed).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace base::log {

// "YYYY-MM-DDTHH:MM:SS.mmmZ"; a time before 1970 reads as 1970-01-01T00:00:00.000Z.
std::string format_utc(std::chrono::system_clock::time_point time);

// The line, ending in one line feed. One line feed at the very end of the
// message is left out; line feeds inside it stay.
std::string format_line(std::chrono::system_clock::time_point time, Level level, std::string_view thread,
                        std::string_view target, std::string_view message);

}  // namespace base::log
