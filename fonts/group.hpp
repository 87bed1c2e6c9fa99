// Font-menu groups: Western families first, then Japanese, Simplified
// Chinese, Traditional Chinese and Korean, each alphabetical; CJK families are
// shown under their name in their own language when the font has one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/sfnt.hpp"

namespace velmora_fonts::group {

// The menu group of a family, ordered by its code (the menu order).
enum class FontGroup : std::uint8_t { Western = 0, Japanese = 1, ChineseSimplified = 2, ChineseTraditional = 3, Korean = 4 };

// One family in a font menu.
struct FamilyInfo {
    std::string family;
    std::optional<std::string> localised;
    FontGroup group = FontGroup::Western;

    // True for an empty query, else when the lower-cased family or localised
    // name contains it (the query comes lower-cased).
    [[nodiscard]] bool matches(std::string_view query) const;
    friend bool operator==(const FamilyInfo&, const FamilyInfo&) = default;
};

// The group and localised family name of a font: what it declares, else what
// its character map covers.
[[nodiscard]] std::pair<FontGroup, std::optional<std::string>> classify(const sfnt::Font& font,
                                                                        std::string_view family);

// The group the font declares ("meta", CJK-language names, code pages), if any.
[[nodiscard]] std::optional<FontGroup> declared_group(const sfnt::Font& font, std::string_view family);

// The group of a "meta" table's "dlng" or "slng" language list.
[[nodiscard]] std::optional<FontGroup> meta_group(sfnt::Bytes meta, sfnt::Tag data_tag);

// The CJK groups of the "OS/2" code-page bits 17 to 21, ascending, each once.
[[nodiscard]] std::vector<FontGroup> code_page_groups(std::uint32_t code_pages);

// An OpenType file assembled from loose tables (sorted by tag); nothing for
// more than 65,535 tables or offsets beyond 32 bits.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> sfnt(std::vector<std::pair<sfnt::Tag, std::vector<std::uint8_t>>> tables);

// Sorts families for a menu: group, then the lower-cased display name
// (localised unless `primary_names`), then input order.
void sort_for_menu(std::vector<FamilyInfo>& families, bool primary_names);

}  // namespace velmora_fonts::group
