/*
 * Builds the text of a log line, with the time in UTC so that it does not depend on the local time
 * zone.
 */
#include "base/log/line.hpp"

#include <ctime>

namespace base::log {

std::string format_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<milliseconds>(time.time_since_epoch());
    // Clamping at zero also keeps the remainder below from going negative; 1042 ms splits into
    // second 1 and ".042".
    const long long total_ms = since_epoch.count() < 0 ? 0 : static_cast<long long>(since_epoch.count());
    const std::time_t seconds = static_cast<std::time_t>(total_ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                       parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, total_ms % 1000);
}

std::string format_line(std::chrono::system_clock::time_point time, Level level, std::string_view thread,
                        std::string_view target, std::string_view message) {
    // The format adds its own line feed, so "done\n" gives one line, while "done\n\n" still leaves
    // a blank one after it.
    if (message.ends_with('\n')) message.remove_suffix(1);
    std::string line = format_utc(time);
    fmt::format_to(std::back_inserter(line), " {:<5} [{}] {}: {}\n", level_name(level), thread, target, message);
    return line;
}

}  // namespace base::log
