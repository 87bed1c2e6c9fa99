// Character attributes: only the keys a set holds are written.
#include <array>
#include <utility>
#include <variant>

#include "doc/attrs/otf.hpp"
#include "idml/export/exporter.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace {

namespace attrs = velmora_doc::attrs;

// Attribute sets hold scales and tints as fractions, while the file takes percent: 0.5 is written
// as 50.
std::string chars_percent(double fraction) { return names::num(fraction * 100.0); }

// Uses the enum's number as an index, so each word list must stand in the order of its enum. With
// the capitalization list, value 2 gives SmallCaps. A number past the end falls back to the first
// word.
template <std::size_t N, class E>
std::string_view chars_word(const std::array<std::string_view, N>& words, E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? words[i] : words[0];
}

// A number, or `automatic` when the key is set without one.
void chars_auto(xml::El& el, std::string_view name, const attrs::AutoNumber& value, double automatic) {
    if (!value.has_value()) return;
    el.set(name, names::num(value->has_value() ? **value : automatic));
}

// The four options of one line (underline or strike-through).
void chars_line(const Ex& ex, xml::El& el, std::string_view prefix, const attrs::AutoNumber& weight,
                const attrs::AutoNumber& offset, const std::optional<std::string>& color,
                const std::optional<float>& tint) {
    // The prefix forms all four names: Underline gives UnderlineWeight, UnderlineOffset,
    // UnderlineColor and UnderlineTint.
    const std::string p(prefix);
    chars_auto(el, p + "Weight", weight, -9999);
    chars_auto(el, p + "Offset", offset, -9999);
    // A colour that is set but empty means the line follows the text, which has a name of its own
    // here and does not go through the swatch lookup.
    if (color) el.set(p + "Color", color->empty() ? std::string("Text Color") : ex.sw(*color));
    if (tint) el.set(p + "Tint", chars_percent(*tint));
}

// Pairs a feature tag with the attribute that switches it. The array size is spelled out, so it
// has to change along with the rows: a size too large would leave pairs with empty names, which
// the loop below would write.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kCharsOtf{{
    {"dlig", "OTFDiscretionaryLigature"},
    {"frac", "OTFFraction"},
    {"ordn", "OTFOrdinal"},
    {"swsh", "OTFSwash"},
    {"titl", "OTFTitling"},
    {"calt", "OTFContextualAlternate"},
    {"zero", "OTFSlashedZero"},
    {"palt", "OTFProportionalMetrics"},
    {"hkna", "OTFHVKana"},
    {"locl", "OTFLocale"},
    {"mark", "OTFMark"},
    {"hist", "OTFHistorical"},
    {"salt", "OTFStylisticAlternate"},
    {"jalt", "OTFJustificationAlternate"},
    {"ital", "OTFRomanItalics"},
}};

}  // namespace

// Plain values become attributes of el, while the font family and the leading become elements
// added to props for the caller to place. Besides writing, it records the fonts it meets in
// fonts_used, so it changes the exporter.
void Ex::char_attrs(xml::El& el, std::vector<xml::El>& props, const attrs::CharAttrs& a) {
    using std::string_view;
    chars_auto(el, "LeadingAki", a.leading_aki, -1);
    chars_auto(el, "TrailingAki", a.trailing_aki, -1);
    if (a.tsume) el.set("Tsume", chars_percent(*a.tsume));
    if (a.jidori) el.set("Jidori", *a.jidori);
    if (a.leading_model) {
        static constexpr std::array<string_view, 5> kWords{"LeadingModelRoman", "LeadingModelAkiBelow",
                                                           "LeadingModelAkiAbove", "LeadingModelCenter",
                                                           "LeadingModelCenterDown"};
        el.set("LeadingModel", chars_word(kWords, *a.leading_model));
    }
    if (a.character_alignment) {
        static constexpr std::array<string_view, 6> kWords{"AlignBaseline", "AlignEmTop",  "AlignEmCenter",
                                                           "AlignEmBottom", "AlignIcfTop", "AlignIcfBottom"};
        el.set("CharacterAlignment", chars_word(kWords, *a.character_alignment));
    }
    if (a.font_family) {
        xml::El font("AppliedFont");
        font.set("type", "string");
        props.push_back(std::move(font).text(*a.font_family));
        // Collects the styles used of each family. A set that names a family but no style counts
        // as Regular; a set with only a style writes FontStyle below but records nothing here.
        fonts_used[*a.font_family].insert(a.font_style.value_or("Regular"));
    }
    if (a.font_style) el.set("FontStyle", *a.font_style);
    if (a.size) el.set("PointSize", names::num(*a.size));
    if (a.leading) {
        xml::El leading("Leading");
        // A fixed leading of 14.4 becomes a unit element with that number. Without a fixed value
        // the element has the enumeration type and the word Auto.
        if (const auto fixed = a.leading->fixed()) {
            leading.set("type", "unit");
            props.push_back(std::move(leading).text(names::num(*fixed)));
        } else {
            leading.set("type", "enumeration");
            props.push_back(std::move(leading).text("Auto"));
        }
    }
    if (a.kerning) {
        // The branches exclude each other: a manual amount writes only KerningValue and no method,
        // and whatever is neither manual, optical nor none ends up as metrics.
        if (const auto manual = a.kerning->manual_amount()) el.set("KerningValue", names::num(*manual));
        else if (a.kerning->is<attrs::Kerning::Optical>()) el.set("KerningMethod", "$ID/Optical");
        else if (a.kerning->is<attrs::Kerning::None>()) el.set("KerningMethod", "None");
        else el.set("KerningMethod", "$ID/Metrics");
    }
    if (a.tracking) el.set("Tracking", names::num(*a.tracking));
    if (a.h_scale) el.set("HorizontalScale", chars_percent(*a.h_scale));
    if (a.v_scale) el.set("VerticalScale", chars_percent(*a.v_scale));
    if (a.baseline_shift) el.set("BaselineShift", names::num(*a.baseline_shift));
    if (a.skew) el.set("Skew", names::num(*a.skew));
    if (a.fill) el.set("FillColor", sw(*a.fill));
    if (a.fill_tint) el.set("FillTint", chars_percent(*a.fill_tint));
    if (a.stroke) el.set("StrokeColor", sw(*a.stroke));
    if (a.stroke_tint) el.set("StrokeTint", chars_percent(*a.stroke_tint));
    if (a.stroke_weight) el.set("StrokeWeight", names::num(*a.stroke_weight));
    // The flag has no attribute of its own and is expressed through the stroke alignment: true
    // gives outside, false gives centre.
    if (a.stroke_behind_fill) el.set("StrokeAlignment", *a.stroke_behind_fill ? "OutsideAlignment" : "CenterAlignment");
    if (a.capitalization) {
        static constexpr std::array<string_view, 4> kWords{"Normal", "AllCaps", "SmallCaps", "CapToSmallCap"};
        el.set("Capitalization", chars_word(kWords, *a.capitalization));
    }
    if (a.position) {
        static constexpr std::array<string_view, 7> kWords{"Normal",      "Superscript", "Subscript",    "OTSuperscript",
                                                           "OTSubscript", "OTNumerator", "OTDenominator"};
        el.set("Position", chars_word(kWords, *a.position));
    }
    if (a.underline) el.set("Underline", *a.underline);
    if (a.strikethrough) el.set("StrikeThru", *a.strikethrough);
    if (a.ligatures) el.set("Ligatures", *a.ligatures);
    // Line options are written whether or not the line itself is switched on, so a set can hold a
    // weight or colour without turning the underline on.
    chars_line(*this, el, "Underline", a.underline_weight, a.underline_offset, a.underline_color, a.underline_tint);
    chars_line(*this, el, "StrikeThru", a.strikethrough_weight, a.strikethrough_offset, a.strikethrough_color,
               a.strikethrough_tint);
    if (a.otf_features) {
        const auto& list = *a.otf_features;
        // Once a feature list is set, all fifteen switches are written, the ones that are off
        // included, so the list states a full choice and leaves none of them to be inherited.
        for (const auto& [tag, name] : kCharsOtf) el.set(name, velmora_doc::otf::is_on(list, tag));
        const string_view figures = velmora_doc::otf::figures(list);
        // Remains Default when the list's figure style matches no row of the table.
        string_view figure_word = "Default";
        for (const auto& style : velmora_doc::otf::FIGURE_STYLES) {
            if (style.name == figures) figure_word = style.idml;
        }
        el.set("OTFFigureStyle", figure_word);
        el.set("OTFStylisticSets", velmora_doc::otf::stylistic_sets(list));
    }
    if (a.glyph_form) el.set("GlyphForm", *a.glyph_form);
    if (a.no_break) el.set("NoBreak", *a.no_break);
    if (a.digits) {
        static constexpr std::array<string_view, 5> kWords{"DefaultDigits", "ArabicDigits", "HindiDigits",
                                                           "FarsiDigits", "NativeDigits"};
        // The wrapper is first turned into its enum, whose number then picks the word.
        el.set("DigitsType", chars_word(kWords, static_cast<attrs::Digits::Value>(*a.digits)));
    }
    if (a.character_direction) {
        static constexpr std::array<string_view, 3> kWords{"DefaultDirection", "LeftToRightDirection",
                                                           "RightToLeftDirection"};
        el.set("CharacterDirection", chars_word(kWords, *a.character_direction));
    }
    if (a.allow_kashidas) el.set("Kashidas", *a.allow_kashidas ? "DefaultKashidas" : "KashidasOff");
    if (a.diacritic_position) {
        static constexpr std::array<string_view, 6> kWords{"DefaultPosition", "OpentypePosition",
                                                           "OpentypePositionFromBaseline", "LoosePosition",
                                                           "MediumPosition", "TightPosition"};
        el.set("DiacriticPosition", chars_word(kWords, *a.diacritic_position));
    }
    if (a.diacritic_x_offset) el.set("XOffsetDiacritic", names::num(*a.diacritic_x_offset));
    if (a.diacritic_y_offset) el.set("YOffsetDiacritic", names::num(*a.diacritic_y_offset));
    if (a.positional_form) el.set("PositionalForm", *a.positional_form);
    if (a.ruby) {
        // A ruby that is set but empty writes a false flag and an empty string, which differs from
        // an unset key, where both attributes are missing.
        el.set("RubyFlag", !a.ruby->empty());
        el.set("RubyString", *a.ruby);
    }
    if (a.kenten) el.set("KentenKind", *a.kenten ? "KentenSesameDot" : "None");
    // Has to follow the plain kind above, so that Custom is the last value given to KentenKind
    // when both keys are set. An empty character leaves the plain kind as it is.
    if (a.kenten_character && !a.kenten_character->empty()) {
        el.set("KentenKind", "Custom");
        el.set("KentenCustomCharacter", *a.kenten_character);
    }
    if (a.tate_chu_yoko_x_offset) el.set("TatechuyokoXOffset", names::num(*a.tate_chu_yoko_x_offset));
    if (a.tate_chu_yoko_y_offset) el.set("TatechuyokoYOffset", names::num(*a.tate_chu_yoko_y_offset));
    if (a.tate_chu_yoko) el.set("Tatechuyoko", *a.tate_chu_yoko);
    if (a.warichu) el.set("Warichu", *a.warichu);
    if (a.warichu_lines) el.set("WarichuLines", *a.warichu_lines);
    if (a.warichu_size) el.set("WarichuSize", names::num(*a.warichu_size));
    if (a.warichu_line_spacing) el.set("WarichuLineSpacing", names::num(*a.warichu_line_spacing));
    if (a.warichu_alignment) {
        static constexpr std::array<string_view, 5> kWords{"Auto", "Left", "Center", "Right", "FullJustify"};
        el.set("WarichuAlignment", chars_word(kWords, *a.warichu_alignment));
    }
    if (a.warichu_chars_before_break) el.set("WarichuCharsBeforeBreak", *a.warichu_chars_before_break);
    if (a.warichu_chars_after_break) el.set("WarichuCharsAfterBreak", *a.warichu_chars_after_break);
    if (a.conditions) {
        std::string value;
        // Names are escaped one by one and joined by single spaces: Draft and Web give
        // Condition/Draft Condition/Web. A list that is set but empty writes an empty attribute.
        for (const std::string& name : *a.conditions) {
            if (!value.empty()) value += ' ';
            value += "Condition/" + names::escape_id(name);
        }
        el.set("AppliedConditions", value);
    }
    if (a.language) el.set("AppliedLanguage", "$ID/" + *a.language);
}

}  // namespace velmora_idml::export_
