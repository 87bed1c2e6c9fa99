/*
 * Turns character properties into a run style and stores each distinct style once, so that text
 * can refer to it by a small index. Interning first asks whether the font family is missing, since
 * that answer is part of the style, then looks for an equal style before appending. Indices stay
 * valid only while the list keeps its order.
 */
#include "compose/style_table.hpp"

#include <cmath>

namespace velmora_compose::shape {

RunStyle run_style(const velmora_doc::attrs::CharProps& props, bool missing_font) {
    RunStyle style;
    style.fill = props.fill;
    style.stroke = props.stroke;
    const bool own_underline = !props.underline_color.empty();
    // Colour and tint are chosen together: without a colour of its own the line takes the fill's
    // tint too, and its own tint is ignored.
    style.underline_color = own_underline ? props.underline_color : props.fill;
    style.underline_offset = props.underline_offset.value_or(0.12 * props.size);
    style.underline_weight = props.underline_weight.value_or(props.size / 14);
    style.underline_tint = own_underline ? props.underline_tint : props.fill_tint;
    const bool own_strike = !props.strikethrough_color.empty();
    style.strike_color = own_strike ? props.strikethrough_color : props.fill;
    // The property's sign is flipped here, unlike the underline's. At size 10 the defaults are -3
    // for the strike and 1.2 for the underline, on opposite sides of the baseline.
    style.strike_offset = props.strikethrough_offset ? -*props.strikethrough_offset : -0.3 * props.size;
    style.strike_weight = props.strikethrough_weight.value_or(props.size / 14);
    style.strike_tint = own_strike ? props.strikethrough_tint : props.fill_tint;
    style.kenten_char = props.kenten_character;
    if (!props.conditions.empty()) style.condition = props.conditions.front();
    if (!props.xml_tag.empty()) style.xml_tag = props.xml_tag;
    if (!props.ruby.empty()) style.ruby = props.ruby;
    style.stroke_weight = props.stroke_weight;
    style.skew = props.skew;
    style.size = props.size;
    style.warichu_size = props.warichu_size;
    style.warichu_line_spacing = props.warichu_line_spacing;
    style.fill_tint = props.fill_tint;
    style.stroke_tint = props.stroke_tint;
    style.warichu_lines = props.warichu_lines;
    style.warichu_chars_before = props.warichu_chars_before_break;
    style.warichu_chars_after = props.warichu_chars_after_break;
    style.stroke_behind_fill = props.stroke_behind_fill;
    style.underline = props.underline;
    style.strikethrough = props.strikethrough;
    style.missing_font = missing_font;
    style.custom_tracking =
        std::abs(props.tracking) > 1e-9 || props.kerning.is<velmora_doc::attrs::Kerning::Manual>();
    style.inserted = props.change == velmora_doc::attrs::ChangeMark::Inserted;
    style.kenten = props.kenten;
    style.warichu = props.warichu;
    style.warichu_alignment = props.warichu_alignment;
    return style;
}

// A family also counts as present if it is found without its format suffix, and an empty name is
// not missing. Answers are remembered by family name alone, so a cache must not be shared between
// differing font sets.
bool StyleTable::family_missing(const velmora_fonts::fontdb::ScopedFonts& fonts, const std::string& family) {
    if (const auto known = missing_->find(family); known != missing_->end()) return known->second;
    bool missing = false;
    if (!family.empty() && !fonts.has_exact_family(family)) {
        const auto shorter = velmora_fonts::fontdb::without_format_suffix(family);
        missing = !(shorter && fonts.has_exact_family(*shorter));
    }
    missing_->emplace(family, missing);
    return missing;
}

std::uint32_t StyleTable::intern(const velmora_fonts::fontdb::ScopedFonts& fonts,
                                 const velmora_doc::attrs::CharProps& props) {
    RunStyle style = run_style(props, family_missing(fonts, props.font_family));
    // Searches from the newest style back, as neighbouring text often repeats a recent one.
    for (std::size_t i = styles_->size(); i-- > 0;) {
        if ((*styles_)[i] == style) return static_cast<std::uint32_t>(i);
    }
    styles_->push_back(std::move(style));
    return static_cast<std::uint32_t>(styles_->size() - 1);
}

}  // namespace velmora_compose::shape
