/*
 * Turns a FormatError's kind into message text around its detail or version.
 */
#include <fmt/format.h>

#include "format/format.hpp"

namespace velmora_format {

std::string FormatError::text() const {
    switch (kind) {
        case Kind::Invalid: return fmt::format("not a Velmora document: {}", detail);
        case Kind::Newer: return fmt::format("document is from a newer Velmora (format {}); please update", version);
        case Kind::Other: return detail;
    }
    // Reached only when kind holds no named enumerator.
    return detail;
}

}  // namespace velmora_format
