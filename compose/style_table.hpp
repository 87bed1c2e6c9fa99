// The run-style table of one composition: one copy of each distinct drawing
// style, found by the index that glyphs carry, and the memory of which font
// families the document's fonts lack.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compose/composed.hpp"
#include "doc/attrs/char_props.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose::shape {

// Refers to the composition's style list and family marks; both belong to the
// caller and outlive the table. One table serves one composition on one thread.
class StyleTable {
public:
    StyleTable(std::vector<RunStyle>& styles, std::map<std::string, bool, std::less<>>& missing)
        : styles_(&styles), missing_(&missing) {}

    // The index of the run style of the properties: an equal entry's (searched
    // from the newest), else a new entry's. Indices never change.
    [[nodiscard]] std::uint32_t intern(const velmora_fonts::fontdb::ScopedFonts& fonts,
                                       const velmora_doc::attrs::CharProps& props);

    [[nodiscard]] const std::vector<RunStyle>& styles() const { return *styles_; }

private:
    [[nodiscard]] bool family_missing(const velmora_fonts::fontdb::ScopedFonts& fonts, const std::string& family);

    std::vector<RunStyle>* styles_;
    std::map<std::string, bool, std::less<>>* missing_;
};

// The run style of resolved character properties, with the family's missing mark.
[[nodiscard]] RunStyle run_style(const velmora_doc::attrs::CharProps& props, bool missing_font);

}  // namespace velmora_compose::shape
