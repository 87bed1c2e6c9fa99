/*
 * Turns a count of seconds into calendar fields by integer arithmetic alone, and formats those
 * fields as text.
 */
#include "base/civil_time.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace base::civil {

UtcTime utc_time(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so -1 first gives day 0 and rest -1; this makes it day -1,
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // The civil date of a day count from 1970-01-01, in 400-year eras.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, which puts the leap day last: day 306 gives month 10, January 1,
    // hence the year added below for January and February.
    const std::int64_t mp = (5 * doy + 2) / 153;
    UtcTime out;
    out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.year = std::clamp<std::int64_t>(yoe + era * 400 + (out.month <= 2 ? 1 : 0), 0, 9999);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

std::string w3c_utc(std::int64_t seconds) {
    const UtcTime t = utc_time(seconds);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace base::civil
