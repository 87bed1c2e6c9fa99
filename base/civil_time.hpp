// Civil (proleptic Gregorian) UTC date and time of a count of seconds since
// 1970-01-01T00:00:00Z, as the file writers' metadata needs it. Times before
// 1970 count back; the year is held within 0 to 9999, the range of the
// four-digit forms every writer uses.
#pragma once

#include <cstdint>
#include <string>

namespace base::civil {

struct UtcTime {
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

[[nodiscard]] UtcTime utc_time(std::int64_t seconds);

// "YYYY-MM-DDThh:mm:ssZ" (W3C date and time).
[[nodiscard]] std::string w3c_utc(std::int64_t seconds);

}  // namespace base::civil
