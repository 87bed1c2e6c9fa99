// The font files compiled into the program, referenced in place.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora_fonts::embedded {

struct File {
    std::string_view family;
    std::string_view style;
    std::span<const std::uint8_t> bytes;
};

// The 13 document and interface faces, in database order.
[[nodiscard]] std::span<const File> document_files();
// The Japanese document fonts embedded from the system's font package; may be empty.
[[nodiscard]] std::span<const File> japanese_files();

}  // namespace velmora_fonts::embedded
