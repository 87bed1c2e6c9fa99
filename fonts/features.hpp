// The OpenType features a face offers, and the names of its stylistic sets.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "fonts/face.hpp"

namespace velmora_fonts::features {

struct FontFeatures {
    std::set<std::string> tags;                    // GSUB and GPOS feature tags, each once
    std::map<std::uint32_t, std::string> set_names;  // stylistic set 1 to 20 → its interface name
};

[[nodiscard]] FontFeatures font_features(const fontdb::FontFace& face);

}  // namespace velmora_fonts::features
