// The resolved character properties: the 62 character attributes, every one
// present. Style resolution starts a paragraph from the default record
// (`CharProps{}`), applies the character attributes of the paragraph style
// chain, root first, then the paragraph's; a run starts from its paragraph's
// record and applies its character style chain and its own overrides. The
// composer, the renderer and the exporters read only this form.
//
// JSON: an object of all 62 keys in declaration order (a value tree sorts them);
// missing keys take the defaults, unknown keys are skipped, null is accepted
// only by the six optional numbers. Also read from an array of the values in
// declaration order (at most 62; missing trailing values take the defaults).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/record.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_enums.hpp"
#include "doc/attrs/cjk.hpp"

namespace velmora_doc::attrs {

struct CharProps {
    std::string font_family = "Source Serif 4";
    std::string font_style = "Regular";  // style within the family
    double size = 12;                    // points
    Leading leading;
    Kerning kerning;
    double tracking = 0;  // thousandths of an em added to each advance
    // CJK aki before and after the character; absent: left to the composer.
    std::optional<double> leading_aki;
    std::optional<double> trailing_aki;
    double tsume = 0;          // fraction of the space around the glyph taken away
    std::uint32_t jidori = 0;  // spread over this many em boxes; 0 is off
    cjk::CharacterAlignment character_alignment = cjk::CharacterAlignment::Baseline;
    cjk::LeadingModel leading_model = cjk::LeadingModel::Roman;
    std::string kenten_character;  // empty: the default mark "﹅"
    double h_scale = 1;            // factors, 1 is unscaled
    double v_scale = 1;
    double baseline_shift = 0;  // points, positive raises
    double skew = 0;            // degrees
    std::string fill = "[Black]";
    float fill_tint = 1;
    std::string stroke = "[None]";
    float stroke_tint = 1;
    double stroke_weight = 1;  // points
    bool stroke_behind_fill = false;
    Capitalization capitalization = Capitalization::Normal;
    Position position = Position::Normal;
    bool underline = false;
    bool strikethrough = false;
    // Points; absent: taken from the font.
    std::optional<double> underline_weight;
    std::optional<double> underline_offset;
    std::string underline_color;  // empty: the colour of the fill
    float underline_tint = 1;
    std::optional<double> strikethrough_weight;
    std::optional<double> strikethrough_offset;
    std::string strikethrough_color;
    float strikethrough_tint = 1;
    std::string glyph_form;  // "JIS78Form", ..., "TraditionalForm"; anything else is none
    bool ligatures = true;
    bool no_break = false;
    bool tate_chu_yoko = false;
    double tate_chu_yoko_x_offset = 0;
    double tate_chu_yoko_y_offset = 0;
    std::string ruby;  // the reading over the text; empty: no ruby
    bool kenten = false;
    bool warichu = false;
    std::uint32_t warichu_lines = 2;
    double warichu_size = 50;  // percent of the text size
    double warichu_line_spacing = 0;  // points
    cjk::WarichuAlignment warichu_alignment = cjk::WarichuAlignment::Auto;
    std::uint32_t warichu_chars_before_break = 1;
    std::uint32_t warichu_chars_after_break = 1;
    Digits digits;
    arabic::CharacterDirection character_direction = arabic::CharacterDirection::Default;
    bool allow_kashidas = true;
    arabic::DiacriticPosition diacritic_position = arabic::DiacriticPosition::Default;
    double diacritic_x_offset = 0;  // thousandths of an em
    double diacritic_y_offset = 0;
    std::string positional_form;  // "Initial", "Medial", "Final", "Isolated"; anything else is none
    std::string language = "English: USA";
    std::vector<std::string> otf_features;  // see velmora_doc::otf
    std::vector<std::string> conditions;
    ChangeMark change = ChangeMark::None;
    std::string xml_tag;

    // Sets every property that `attrs` sets to its value (whole: lists replace
    // lists, automatic makes the number absent); the rest stay.
    void apply(const CharAttrs& attrs);

    // The attributes that turn this record into `target`: exactly the
    // properties that differ (exact comparison: 0 equals -0, not-a-number
    // differs from everything), set to `target`'s values. Applying them to a
    // copy of this record gives `target` (when it holds no not-a-number).
    [[nodiscard]] CharAttrs delta(const CharProps& target) const;

    // The values the records share: an attribute is set where every record has
    // the same value. One record gives all 62 attributes set; none gives an
    // empty record.
    [[nodiscard]] static CharAttrs common(std::span<const CharProps* const> records);

    friend bool operator==(const CharProps&, const CharProps&) = default;
};

// One attribute in both records: its JSON key, its name for editing by key
// (snake_case; `camel` of it is the key) and its members.
template <class Sparse, class Resolved>
struct CharAttrSlot {
    using sparse_type = Sparse;
    using resolved_type = Resolved;

    std::string_view key;
    std::string_view name;
    Sparse CharAttrValues::*sparse;
    Resolved CharProps::*resolved;
};

// The 62 attributes in declaration order.
inline constexpr std::tuple kCharAttrSlots{
    CharAttrSlot{"fontFamily", "font_family", &CharAttrValues::font_family, &CharProps::font_family},
    CharAttrSlot{"fontStyle", "font_style", &CharAttrValues::font_style, &CharProps::font_style},
    CharAttrSlot{"size", "size", &CharAttrValues::size, &CharProps::size},
    CharAttrSlot{"leading", "leading", &CharAttrValues::leading, &CharProps::leading},
    CharAttrSlot{"kerning", "kerning", &CharAttrValues::kerning, &CharProps::kerning},
    CharAttrSlot{"tracking", "tracking", &CharAttrValues::tracking, &CharProps::tracking},
    CharAttrSlot{"leadingAki", "leading_aki", &CharAttrValues::leading_aki, &CharProps::leading_aki},
    CharAttrSlot{"trailingAki", "trailing_aki", &CharAttrValues::trailing_aki, &CharProps::trailing_aki},
    CharAttrSlot{"tsume", "tsume", &CharAttrValues::tsume, &CharProps::tsume},
    CharAttrSlot{"jidori", "jidori", &CharAttrValues::jidori, &CharProps::jidori},
    CharAttrSlot{"characterAlignment", "character_alignment", &CharAttrValues::character_alignment,
                 &CharProps::character_alignment},
    CharAttrSlot{"leadingModel", "leading_model", &CharAttrValues::leading_model, &CharProps::leading_model},
    CharAttrSlot{"kentenCharacter", "kenten_character", &CharAttrValues::kenten_character,
                 &CharProps::kenten_character},
    CharAttrSlot{"hScale", "h_scale", &CharAttrValues::h_scale, &CharProps::h_scale},
    CharAttrSlot{"vScale", "v_scale", &CharAttrValues::v_scale, &CharProps::v_scale},
    CharAttrSlot{"baselineShift", "baseline_shift", &CharAttrValues::baseline_shift, &CharProps::baseline_shift},
    CharAttrSlot{"skew", "skew", &CharAttrValues::skew, &CharProps::skew},
    CharAttrSlot{"fill", "fill", &CharAttrValues::fill, &CharProps::fill},
    CharAttrSlot{"fillTint", "fill_tint", &CharAttrValues::fill_tint, &CharProps::fill_tint},
    CharAttrSlot{"stroke", "stroke", &CharAttrValues::stroke, &CharProps::stroke},
    CharAttrSlot{"strokeTint", "stroke_tint", &CharAttrValues::stroke_tint, &CharProps::stroke_tint},
    CharAttrSlot{"strokeWeight", "stroke_weight", &CharAttrValues::stroke_weight, &CharProps::stroke_weight},
    CharAttrSlot{"strokeBehindFill", "stroke_behind_fill", &CharAttrValues::stroke_behind_fill,
                 &CharProps::stroke_behind_fill},
    CharAttrSlot{"capitalization", "capitalization", &CharAttrValues::capitalization, &CharProps::capitalization},
    CharAttrSlot{"position", "position", &CharAttrValues::position, &CharProps::position},
    CharAttrSlot{"underline", "underline", &CharAttrValues::underline, &CharProps::underline},
    CharAttrSlot{"strikethrough", "strikethrough", &CharAttrValues::strikethrough, &CharProps::strikethrough},
    CharAttrSlot{"underlineWeight", "underline_weight", &CharAttrValues::underline_weight,
                 &CharProps::underline_weight},
    CharAttrSlot{"underlineOffset", "underline_offset", &CharAttrValues::underline_offset,
                 &CharProps::underline_offset},
    CharAttrSlot{"underlineColor", "underline_color", &CharAttrValues::underline_color, &CharProps::underline_color},
    CharAttrSlot{"underlineTint", "underline_tint", &CharAttrValues::underline_tint, &CharProps::underline_tint},
    CharAttrSlot{"strikethroughWeight", "strikethrough_weight", &CharAttrValues::strikethrough_weight,
                 &CharProps::strikethrough_weight},
    CharAttrSlot{"strikethroughOffset", "strikethrough_offset", &CharAttrValues::strikethrough_offset,
                 &CharProps::strikethrough_offset},
    CharAttrSlot{"strikethroughColor", "strikethrough_color", &CharAttrValues::strikethrough_color,
                 &CharProps::strikethrough_color},
    CharAttrSlot{"strikethroughTint", "strikethrough_tint", &CharAttrValues::strikethrough_tint,
                 &CharProps::strikethrough_tint},
    CharAttrSlot{"glyphForm", "glyph_form", &CharAttrValues::glyph_form, &CharProps::glyph_form},
    CharAttrSlot{"ligatures", "ligatures", &CharAttrValues::ligatures, &CharProps::ligatures},
    CharAttrSlot{"noBreak", "no_break", &CharAttrValues::no_break, &CharProps::no_break},
    CharAttrSlot{"tateChuYoko", "tate_chu_yoko", &CharAttrValues::tate_chu_yoko, &CharProps::tate_chu_yoko},
    CharAttrSlot{"tateChuYokoXOffset", "tate_chu_yoko_x_offset", &CharAttrValues::tate_chu_yoko_x_offset,
                 &CharProps::tate_chu_yoko_x_offset},
    CharAttrSlot{"tateChuYokoYOffset", "tate_chu_yoko_y_offset", &CharAttrValues::tate_chu_yoko_y_offset,
                 &CharProps::tate_chu_yoko_y_offset},
    CharAttrSlot{"ruby", "ruby", &CharAttrValues::ruby, &CharProps::ruby},
    CharAttrSlot{"kenten", "kenten", &CharAttrValues::kenten, &CharProps::kenten},
    CharAttrSlot{"warichu", "warichu", &CharAttrValues::warichu, &CharProps::warichu},
    CharAttrSlot{"warichuLines", "warichu_lines", &CharAttrValues::warichu_lines, &CharProps::warichu_lines},
    CharAttrSlot{"warichuSize", "warichu_size", &CharAttrValues::warichu_size, &CharProps::warichu_size},
    CharAttrSlot{"warichuLineSpacing", "warichu_line_spacing", &CharAttrValues::warichu_line_spacing,
                 &CharProps::warichu_line_spacing},
    CharAttrSlot{"warichuAlignment", "warichu_alignment", &CharAttrValues::warichu_alignment,
                 &CharProps::warichu_alignment},
    CharAttrSlot{"warichuCharsBeforeBreak", "warichu_chars_before_break", &CharAttrValues::warichu_chars_before_break,
                 &CharProps::warichu_chars_before_break},
    CharAttrSlot{"warichuCharsAfterBreak", "warichu_chars_after_break", &CharAttrValues::warichu_chars_after_break,
                 &CharProps::warichu_chars_after_break},
    CharAttrSlot{"digits", "digits", &CharAttrValues::digits, &CharProps::digits},
    CharAttrSlot{"characterDirection", "character_direction", &CharAttrValues::character_direction,
                 &CharProps::character_direction},
    CharAttrSlot{"allowKashidas", "allow_kashidas", &CharAttrValues::allow_kashidas, &CharProps::allow_kashidas},
    CharAttrSlot{"diacriticPosition", "diacritic_position", &CharAttrValues::diacritic_position,
                 &CharProps::diacritic_position},
    CharAttrSlot{"diacriticXOffset", "diacritic_x_offset", &CharAttrValues::diacritic_x_offset,
                 &CharProps::diacritic_x_offset},
    CharAttrSlot{"diacriticYOffset", "diacritic_y_offset", &CharAttrValues::diacritic_y_offset,
                 &CharProps::diacritic_y_offset},
    CharAttrSlot{"positionalForm", "positional_form", &CharAttrValues::positional_form, &CharProps::positional_form},
    CharAttrSlot{"language", "language", &CharAttrValues::language, &CharProps::language},
    CharAttrSlot{"otfFeatures", "otf_features", &CharAttrValues::otf_features, &CharProps::otf_features},
    CharAttrSlot{"conditions", "conditions", &CharAttrValues::conditions, &CharProps::conditions},
    CharAttrSlot{"change", "change", &CharAttrValues::change, &CharProps::change},
    CharAttrSlot{"xmlTag", "xml_tag", &CharAttrValues::xml_tag, &CharProps::xml_tag},
};

inline constexpr std::size_t kCharAttrCount = std::tuple_size_v<decltype(kCharAttrSlots)>;
static_assert(kCharAttrCount == 62);

// The names that editing by key knows, in declaration order.
inline constexpr std::array<std::string_view, kCharAttrCount> kCharAttrNames =
    std::apply([](const auto&... slot) { return std::array<std::string_view, kCharAttrCount>{slot.name...}; },
               kCharAttrSlots);

// Calls fn(slot) for each attribute in declaration order.
template <class Fn>
constexpr void for_each_char_attr(Fn&& fn) {
    std::apply([&](const auto&... slot) { (fn(slot), ...); }, kCharAttrSlots);
}

constexpr auto json_form(base::json::Tag<CharProps>) {
    return std::apply(
        [](const auto&... slot) {
            return base::json::record<CharProps>("CharProps",
                                                 base::json::field(slot.key, slot.resolved).or_default()...);
        },
        kCharAttrSlots);
}
BASE_JSON_DECLARE_CODEC(CharProps);

}  // namespace velmora_doc::attrs
