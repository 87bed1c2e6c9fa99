/*
 * Turns an error into display text by switching on its kind and filling in the fields that kind
 * uses. An Io error gives a fixed text, without its detail.
 */
#include "base/zip/error.hpp"

#include <fmt/format.h>

namespace base::zip {

std::string Error::text() const {
    switch (kind) {
        case ErrorKind::Io: return "i/o error";
        case ErrorKind::Write: return detail;
        case ErrorKind::Invalid: return fmt::format("invalid Zip archive: {}", detail);
        case ErrorKind::Unsupported: return fmt::format("unsupported Zip archive: {}", detail);
        case ErrorKind::NotFound: return "specified file not found in archive";
        case ErrorKind::TooManyEntries: return fmt::format("{} entries (at most {})", count, limit);
        case ErrorKind::TooLarge:
            // A budget of 0 means there was none, so the entry's limit stands alone.
            if (budget == 0) return fmt::format("{} is larger than the {}-byte limit", detail, limit);
            return fmt::format("{} is larger than the {}-byte limit (or the archive is larger than {} bytes)",
                               detail, limit, budget);
    }
    return "i/o error";
}

}  // namespace base::zip
