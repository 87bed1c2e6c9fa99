/*
 * Builds the starting style set and answers the simple queries on a set: lookups by name, export
 * tag keys, free names and flattened table styles. Lookups return pointers into the set, or null
 * when nothing matches.
 */
#include "doc/style/styles.hpp"

#include <cstdint>
#include <limits>

#include "doc/style/chain.hpp"

namespace velmora_doc::styles {

Styles Styles::make_default() {
    Styles s;
    s.paragraph.push_back(ParagraphStyle{.name = "[No Paragraph Style]"});
    // Names itself as the next style, so the paragraph after it keeps the style.
    s.paragraph.push_back(ParagraphStyle{.name = "[Basic Paragraph]", .next_style = "[Basic Paragraph]"});
    s.character.push_back(CharacterStyle{.name = "[None]"});
    s.object.push_back(ObjectStyle{.name = "[None]"});
    s.object.push_back(ObjectStyle{.name = "[Basic Graphics Frame]", .stroke = item::Stroke{}});
    s.object.push_back(ObjectStyle{.name = "[Basic Text Frame]",
                                   .fill = item::Fill::none(),
                                   .stroke = item::Stroke::none(),
                                   .paragraph_style = "[Basic Paragraph]"});
    s.cell.push_back(CellStyle{.name = "[None]"});
    s.table.push_back(TableStyle{.name = "[Basic Table]"});
    // These refer to styles by name, so they must match the entries added above byte for byte.
    s.default_paragraph = "[Basic Paragraph]";
    s.default_character = "[None]";
    s.default_text_frame = "[Basic Text Frame]";
    s.default_graphic_frame = "[Basic Graphics Frame]";
    return s;
}

const ParagraphStyle* Styles::para(std::string_view name) const {
    return first_named(paragraph, name);
}

// The prefix keeps both kinds apart in one map: "Body" becomes "p:Body" for a paragraph style and
// "c:Body" for a character style.
std::string Styles::export_tag_key(std::string_view name, bool character) {
    std::string key = character ? "c:" : "p:";
    key += name;
    return key;
}

const ExportTag* Styles::export_tag(std::string_view name, bool character) const {
    const auto it = export_tags.find(export_tag_key(name, character));
    return it == export_tags.end() ? nullptr : &it->second;
}

std::string Styles::unique_name(const std::function<bool(std::string_view)>& taken, std::string_view base) {
    if (!taken(base)) return std::string(base);
    std::string candidate;
    // With "Body" and "Body 2" taken, the result is "Body 3".
    for (std::uint64_t n = 2;; ++n) {
        candidate.assign(base);
        candidate += ' ';
        candidate += std::to_string(n);
        if (!taken(candidate)) return candidate;
        // Tested before the increment, so that `n` cannot wrap to 0 and repeat the search forever.
        if (n == std::numeric_limits<std::uint64_t>::max()) break;
    }
    std::string copy(base);
    copy += " copy";
    return copy;
}

TableStyle Styles::resolve_table_style(std::string_view name) const {
    // The qualifier is needed: inside the member, the plain name would find the member itself and
    // hide the namespace function.
    return styles::resolve_table_style(std::span<const TableStyle>(table), name);
}

}  // namespace velmora_doc::styles
