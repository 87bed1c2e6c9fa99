// The fonts compiled in from the font package chosen at build time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora_fonts {

struct TovelFont {
    std::string family;
    std::string style;
    std::vector<std::string> scripts;  // ISO 15924 codes, such as "Jpan"
    std::span<const std::uint8_t> data;
};

// Every record of the package, in package order (empty when the build embeds none).
[[nodiscard]] const std::vector<TovelFont>& tovel_fonts();
// The package's records whose scripts include "Jpan", in package order.
[[nodiscard]] const std::vector<TovelFont>& japanese_fonts();
// The same records in menu order: Mincho families first, "Regular" styles first within each.
[[nodiscard]] const std::vector<TovelFont>& japanese_document_fonts();

}  // namespace velmora_fonts
