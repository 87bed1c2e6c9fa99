// The CSS style sheet of an EPUB or HTML export and the element and class
// under which each paragraph and character style is written.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/shared_list.hpp"
#include "epub/names.hpp"

namespace velmora_doc {
struct Document;
namespace styles {
struct Styles;
struct ParagraphStyle;
struct CharacterStyle;
}  // namespace styles
}  // namespace velmora_doc

namespace velmora_epub {

// Style name → class name, unique within one map.
using ClassMap = std::map<std::string, std::string, std::less<>>;
// Font family → generic family keyword.
using GenericFamilies = std::map<std::string, std::string, std::less<>>;

enum class StyleKind : std::uint8_t { Paragraph, Character };

[[nodiscard]] ClassMap para_classes(const base::SharedList<velmora_doc::styles::ParagraphStyle>& styles);
[[nodiscard]] ClassMap char_classes(const base::SharedList<velmora_doc::styles::CharacterStyle>& styles);

// (element, class text) of a style.
[[nodiscard]] std::pair<std::string, std::string> export_mapping(const velmora_doc::styles::Styles& styles,
                                                                 std::string_view name, StyleKind kind,
                                                                 const ClassMap& classes);
// "p.intro.lead"; empty when the class text holds no class.
[[nodiscard]] std::string class_selector(std::string_view element, std::string_view class_text);

[[nodiscard]] std::string stylesheet_with(const velmora_doc::Document& doc, const GenericFamilies& generic,
                                          const std::vector<EmbeddedFont>& fonts);
// The distinct (family, style) pairs of the paragraph styles, first seen first.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> stylesheet_fonts(const velmora_doc::Document& doc);

[[nodiscard]] std::string css_string(std::string_view text);
// (weight, "italic" or "normal") from a face's style name.
[[nodiscard]] std::pair<std::uint16_t, std::string_view> css_weight_style(std::string_view style);

// A value in fixed notation with three decimals, rounded correctly.
[[nodiscard]] std::string css_decimal(double value);
// "#rrggbb" of a swatch at a tint; empty when it does not resolve.
[[nodiscard]] std::string css_colour(const velmora_doc::Document& doc, std::string_view swatch, float tint);

}  // namespace velmora_epub
