/*
 * Turns an import error into a single message, with a prefix chosen by its kind; only part errors
 * name the part.
 */
#include "idml/error.hpp"

#include <fmt/format.h>

namespace velmora_idml {

std::string IdmlError::text() const {
    switch (kind) {
        case Kind::NotPackage: return fmt::format("not an IDML package: {}", message);
        case Kind::Part: return fmt::format("IDML part {}: {}", part, message);
        case Kind::Invalid: return fmt::format("invalid IDML document: {}", message);
    }
    return message;
}

}  // namespace velmora_idml
