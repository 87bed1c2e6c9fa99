// The sparse character attributes: 62 attributes, each not set or set to a
// value. Paragraph formats, character runs and paragraph and character styles
// hold them as the formatting somebody chose explicitly; style resolution lays
// them over the resolved `CharProps` (char_props.hpp).
//
// Plain data: no value is ranged, clamped or checked (swatch, font, language
// and condition names included); the composer clamps what it reads.
//
// JSON: an object holding exactly the attributes that are set, in declaration
// order, under their camelCase keys ("fontFamily", ..., "xmlTag"); the empty
// record is {}. Null reads as not set, except for the six `AutoNumber`
// attributes, where it is "automatic" and is written back as null. Also read
// from an array of the attribute values in declaration order (at most 62;
// missing trailing values are not set; read as a character run's buffered
// "over", a longer array fails expecting "62 elements in sequence"). Unknown
// keys are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json/record_form.hpp"
#include "doc/attrs/char_enums.hpp"
#include "doc/attrs/cjk.hpp"

namespace velmora_doc::attrs {

// A number of the sparse record that may also be set to "automatic" (no number:
// the composer works the value out, the underline and strikethrough lines from
// the font). Three states: not set, automatic (set to none), or a number; the
// JSON form is the record kit's three-state one, with null for automatic.
// Applied onto the resolved properties, automatic makes the resolved number
// absent.
class AutoNumber : public base::json::Nullable<double> {
public:
    constexpr AutoNumber() = default;  // not set
    constexpr AutoNumber(double number) : Nullable(std::optional<double>(number)) {}
    static constexpr AutoNumber automatic() { return set(std::nullopt); }
    // Set to `number`, or to automatic when it is absent.
    static constexpr AutoNumber set(std::optional<double> number) {
        AutoNumber a;
        a.emplace(number);
        return a;
    }

    [[nodiscard]] constexpr bool is_automatic() const { return is_none(); }

    friend constexpr bool operator==(const AutoNumber&, const AutoNumber&) = default;
};

// The error of editing an attribute by key: its display text.
struct CharEditError {
    std::string message;
    [[nodiscard]] const std::string& text() const { return message; }
    friend bool operator==(const CharEditError&, const CharEditError&) = default;
};
static_assert(base::DisplayError<CharEditError>);

// The 62 attributes in declaration order (the order of the JSON keys and of the
// array form). Units and meanings as in `CharProps`, which holds the same
// attributes resolved. The default record has nothing set.
class CharAttrs {
public:
    std::optional<std::string> font_family;
    std::optional<std::string> font_style;
    std::optional<double> size;
    std::optional<Leading> leading;
    std::optional<Kerning> kerning;
    std::optional<double> tracking;
    AutoNumber leading_aki;
    AutoNumber trailing_aki;
    std::optional<double> tsume;
    std::optional<std::uint32_t> jidori;
    std::optional<cjk::CharacterAlignment> character_alignment;
    std::optional<cjk::LeadingModel> leading_model;
    std::optional<std::string> kenten_character;
    std::optional<double> h_scale;
    std::optional<double> v_scale;
    std::optional<double> baseline_shift;
    std::optional<double> skew;
    std::optional<std::string> fill;
    std::optional<float> fill_tint;
    std::optional<std::string> stroke;
    std::optional<float> stroke_tint;
    std::optional<double> stroke_weight;
    std::optional<bool> stroke_behind_fill;
    std::optional<Capitalization> capitalization;
    std::optional<Position> position;
    std::optional<bool> underline;
    std::optional<bool> strikethrough;
    AutoNumber underline_weight;
    AutoNumber underline_offset;
    std::optional<std::string> underline_color;
    std::optional<float> underline_tint;
    AutoNumber strikethrough_weight;
    AutoNumber strikethrough_offset;
    std::optional<std::string> strikethrough_color;
    std::optional<float> strikethrough_tint;
    std::optional<std::string> glyph_form;
    std::optional<bool> ligatures;
    std::optional<bool> no_break;
    std::optional<bool> tate_chu_yoko;
    std::optional<double> tate_chu_yoko_x_offset;
    std::optional<double> tate_chu_yoko_y_offset;
    std::optional<std::string> ruby;
    std::optional<bool> kenten;
    std::optional<bool> warichu;
    std::optional<std::uint32_t> warichu_lines;
    std::optional<double> warichu_size;
    std::optional<double> warichu_line_spacing;
    std::optional<cjk::WarichuAlignment> warichu_alignment;
    std::optional<std::uint32_t> warichu_chars_before_break;
    std::optional<std::uint32_t> warichu_chars_after_break;
    std::optional<Digits> digits;
    std::optional<arabic::CharacterDirection> character_direction;
    std::optional<bool> allow_kashidas;
    std::optional<arabic::DiacriticPosition> diacritic_position;
    std::optional<double> diacritic_x_offset;
    std::optional<double> diacritic_y_offset;
    std::optional<std::string> positional_form;
    std::optional<std::string> language;
    std::optional<std::vector<std::string>> otf_features;
    std::optional<std::vector<std::string>> conditions;
    std::optional<ChangeMark> change;
    std::optional<std::string> xml_tag;

    // The number of attributes that are set (automatic counts as set): 0 to 62.
    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] bool is_empty() const { return count() == 0; }

    // Lays `other` over this record: every attribute set in `other` replaces
    // this one's whole (lists are not joined; automatic stays automatic).
    void merge(const CharAttrs& other);

    // Sets one attribute from a command's key and JSON value. The key matches an
    // attribute name with underscores and ASCII letter case ignored
    // ("font_family", "fontFamily", "FONT_FAMILY"); null clears the attribute
    // (automatic is never set this way). Fails, leaving the record unchanged,
    // with the "unknown attribute" text for an unknown key or "{key}: {reading
    // error}" for a value the attribute cannot read.
    std::expected<void, CharEditError> set_json(std::string_view key, const base::json::Value& value);

    friend bool operator==(const CharAttrs&, const CharAttrs&) = default;
};
// The JSON form comes from the attribute table of char_props.hpp, which needs
// CharProps complete too; it is compiled in char_attrs.cpp.
BASE_JSON_DECLARE_CODEC(CharAttrs);

}  // namespace velmora_doc::attrs
