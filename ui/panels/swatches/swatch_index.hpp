// The active document's swatches by name and the names its colour groups
// hold, built once per swatch and group list rather than searched row by row.
#pragma once

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "doc/document/document.hpp"

namespace velmora_ui::panels::swatches {

struct SwatchIndex {
    // The lists the index was built from, held so that they stay what it describes.
    velmora_doc::SharedVec<velmora_color::swatch::Swatch> swatches;
    velmora_doc::SharedVec<velmora_doc::ColorGroup> groups;
    // The first swatch of each name.
    std::unordered_map<std::string_view, const velmora_color::swatch::Swatch*> by_name;
    std::unordered_set<std::string_view> members;

    [[nodiscard]] const velmora_color::swatch::Swatch* find(std::string_view name) const;
    [[nodiscard]] bool in_group(std::string_view name) const { return members.contains(name); }
};

// The index of the document's lists, made again only when one of them changed.
[[nodiscard]] const SwatchIndex& swatch_index(const velmora_doc::Document& doc);

}  // namespace velmora_ui::panels::swatches
