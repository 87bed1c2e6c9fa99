/*
 * Collects the feature tags from a face's GSUB and GPOS tables, and the interface names of its
 * stylistic sets. Both tables go through one reader that adds to the same result, GSUB first, so a
 * set name found there wins. A table whose feature list runs past its end adds nothing, and a face
 * that does not open gives an empty result.
 */
#include "fonts/features.hpp"

namespace velmora_fonts::features {

namespace {

// "ss07" gives 7, and one leading plus sign is accepted, so "ss+7" does too. The caller checks the
// range 1 to 20.
std::optional<std::uint32_t> stylistic_set_number(std::string_view tag) {
    if (tag.size() <= 2 || !tag.starts_with("ss")) return std::nullopt;
    std::string_view digits = tag.substr(2);
    if (digits == "+" || digits == "-") return std::nullopt;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t n = 0;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    return n;
}

void read_feature_list(const sfnt::Font& font, sfnt::Tag table_tag, FontFeatures& out) {
    const auto table = font.table(table_tag);
    if (!table || table->size() < 10) return;
    const std::uint16_t list_offset = sfnt::be16(table->data() + 6);
    if (list_offset == 0 || !sfnt::slice(*table, list_offset, 2)) return;
    const sfnt::Bytes list = table->subspan(list_offset);
    const std::uint16_t count = sfnt::be16(list.data());
    if (!sfnt::slice(list, 2, std::size_t{count} * 6)) return;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* r = list.data() + 2 + 6 * i;
        const std::string tag = sfnt::tag_text(sfnt::be32(r));
        // A set number stays open until a non-empty name is stored, so a later record with the
        // same tag can still supply one.
        if (const auto n = stylistic_set_number(tag); n && *n >= 1 && *n <= 20 && !out.set_names.contains(*n)) {
            const std::uint16_t feature = sfnt::be16(r + 4);
            const auto params = sfnt::u16(list, feature);
            // The offsets nest: feature counts from the start of the list, params from the start
            // of the feature. With 100 and 8, the name ID is read at 110, after a two-byte
            // version.
            if (params && *params != 0 && sfnt::slice(list, std::size_t{feature} + *params, 4)) {
                const std::uint16_t name_id = sfnt::be16(list.data() + feature + *params + 2);
                if (auto name = fontdb::name(font, {name_id}); name && !name->empty()) out.set_names.emplace(*n, *name);
            }
        }
        out.tags.insert(tag);
    }
}

}  // namespace

FontFeatures font_features(const fontdb::FontFace& face) {
    FontFeatures out;
    const auto font = face.open();
    if (!font) return out;
    read_feature_list(*font, sfnt::tag("GSUB"), out);
    read_feature_list(*font, sfnt::tag("GPOS"), out);
    return out;
}

}  // namespace velmora_fonts::features
