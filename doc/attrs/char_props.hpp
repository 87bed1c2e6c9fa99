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
#include <vector>

#include "base/json/record_form.hpp"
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

BASE_JSON_DECLARE_CODEC(CharProps);

// The operations of the table (char_ops.cpp); slots.hpp defines the class.
class AttrTable;
const AttrTable& char_attr_table();

}  // namespace velmora_doc::attrs
