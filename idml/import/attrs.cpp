// Character and paragraph attributes of one element, each read through one
// table of (IDML property, reader) rows; the paragraph rules, tab stops and
// nested, line and GREP styles; and the style references of stories.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/grep.hpp"
#include "doc/attrs/kinsoku_sets.hpp"
#include "doc/attrs/nested.hpp"
#include "doc/attrs/otf.hpp"
#include "doc/attrs/tabs.hpp"
#include "idml/import/importer.hpp"
#include "idml/maps.hpp"
#include "idml/names.hpp"

namespace velmora_idml::import {

namespace {

namespace attrs = velmora_doc::attrs;
using base::utf8::trim_white_space;

// --- value readers shared by both tables ---------------------------------------

std::optional<std::string> attr_trimmed(const El& el, std::string_view name) {
    // Absent and blank stay apart here: a missing property gives nullopt, while one holding just
    // white space gives an empty string, which the callers treat as a value that was set.
    auto text = el.prop(name);
    if (!text) return std::nullopt;
    // The trimmed text is copied into a new string because the result has to outlive the local
    // `text`.
    return std::string(trim_white_space(*text));
}

// IDML's tints: 0 or more gives min(value / 100, 1); negative or not a number, 1.
float attr_tint_of(std::optional<double> value) { return tint_rule(value); }

// The property is looked up before it is parsed so that a missing tint leaves the field unset,
// while a tint that is there but does not parse goes through attr_tint_of and becomes 1. A tint of
// "50" gives 0.5.
std::optional<float> attr_tint_prop(const El& el, std::string_view name) {
    if (!el.prop(name)) return std::nullopt;
    return attr_tint_of(el.num(name));
}

// An unsigned decimal integer with an optional leading "+".
std::optional<std::uint32_t> attr_u32_text(std::string_view text) {
    // One sign at most is dropped, so "+12" reads as 12 while "++1" fails the digit test below, as
    // do "-1" and an empty string. White space is not skipped either, which is why callers trim
    // first.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t out = 0;
    // With digits alone left, the one remaining way to fail is overflow: "4294967295" is read,
    // "4294967296" gives nullopt and leaves the caller to use its default.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
}

// Clamping comes before the cast, so a value outside the range lands on the nearest bound instead
// of wrapping: with bounds 0 and 10000, -3 gives 0 and 20000 gives 10000. `v` must not be NaN,
// which std::clamp cannot order; callers get it from finite_num.
std::uint32_t attr_u32_clamped(double v, double lo, double hi) {
    return base::saturating_cast<std::uint32_t>(std::clamp(v, lo, hi));
}

// Readers are plain function pointers and carry no state. What varies between rows, such as the
// target member or a divisor, is a template argument, and R is deduced from the table's type. A
// reader reports nothing back: it writes to the last parameter or leaves it as it was.
template <class R>
using AttrReader = void (*)(Importer&, const El&, std::string_view, R&);

template <class R>
struct AttrRow {
    // Passed to the reader as its `name` argument. For most rows it is the property to look up,
    // but some readers take it as a prefix or a pattern, and a few ignore it.
    std::string_view idml;
    AttrReader<R> read;
};

template <auto M, class R>
void attr_num(Importer&, const El& el, std::string_view name, R& out) {
    // The rule shared by the simple readers: a property that is missing or unusable leaves the
    // member untouched, so an unset member means the element said nothing, which differs from an
    // explicit 0 or false.
    if (const auto v = el.finite_num(name)) out.*M = *v;
}
template <auto M, int Div, class R>
void attr_scaled(Importer&, const El& el, std::string_view name, R& out) {
    // Turns percentages and similar scales into factors: with Div 100 a value of 150 becomes 1.5,
    // and with Div 10 a value of 5 becomes 0.5. The quotient is not limited to a range.
    if (const auto v = el.finite_num(name)) out.*M = *v / Div;
}
template <auto M, class R>
void attr_bool(Importer&, const El& el, std::string_view name, R& out) {
    // An explicit false is stored too, so an element can switch off what would otherwise apply.
    if (const auto v = el.boolean(name)) out.*M = *v;
}
template <auto M, class R>
void attr_text(Importer&, const El& el, std::string_view name, R& out) {
    // The text is taken as it stands, without trimming, and an empty string is stored as a value.
    if (auto v = el.prop(name)) out.*M = std::move(*v);
}
template <auto M, class R>
void attr_tint(Importer&, const El& el, std::string_view name, R& out) {
    if (const auto v = attr_tint_prop(el, name)) out.*M = *v;
}
template <auto M, class R>
void attr_swatch(Importer& im, const El& el, std::string_view name, R& out) {
    // The reference is trimmed before swatch_ref sees it, so white space around it cannot affect
    // the lookup.
    if (const auto v = attr_trimmed(el, name)) out.*M = im.swatch_ref(*v);
}
// At least 0 (or `Lo`), truncated to an unsigned integer.
template <auto M, int Lo, class R>
void attr_count(Importer&, const El& el, std::string_view name, R& out) {
    // The upper bound is the largest 32-bit unsigned value. With Lo at 0, 2.9 becomes 2 and -4
    // becomes 0.
    if (const auto v = el.finite_num(name)) out.*M = attr_u32_clamped(*v, Lo, 4294967295.0);
}
// An enumeration word read through a map that may give none.
template <auto M, auto Map, bool Trim, class R>
void attr_enum(Importer&, const El& el, std::string_view name, R& out) {
    // Trim is chosen row by row: without it the word must match exactly, and white space around it
    // makes the map miss.
    auto v = Trim ? attr_trimmed(el, name) : el.prop(name);
    if (!v) return;
    // A word the map does not know leaves the member unset instead of forcing a default. Maps that
    // answer for every word, such as attr_list_type and attr_balance, do write one.
    if (const auto mapped = Map(*v)) out.*M = *mapped;
}

// --- character maps ------------------------------------------------------------------

std::optional<velmora_doc::cjk::LeadingModel> attr_leading_model(std::string_view w) {
    using L = velmora_doc::cjk::LeadingModel;
    if (w == "LeadingModelRoman") return L::Roman;
    if (w == "LeadingModelAkiBelow") return L::AkiBelow;
    if (w == "LeadingModelAkiAbove") return L::AkiAbove;
    if (w == "LeadingModelCenter") return L::Center;
    if (w == "LeadingModelCenterDown") return L::CenterDown;
    return std::nullopt;
}
std::optional<velmora_doc::cjk::CharacterAlignment> attr_char_alignment(std::string_view w) {
    using A = velmora_doc::cjk::CharacterAlignment;
    if (w == "AlignBaseline") return A::Baseline;
    if (w == "AlignEmTop") return A::EmTop;
    if (w == "AlignEmCenter") return A::EmCenter;
    if (w == "AlignEmBottom") return A::EmBottom;
    if (w == "AlignIcfTop") return A::IcfTop;
    if (w == "AlignIcfBottom") return A::IcfBottom;
    return std::nullopt;
}
// The enumeration is reduced to one question, whether the stroke lies behind the fill. Words other
// than these two answer nothing and leave the member unset.
std::optional<bool> attr_stroke_behind(std::string_view w) {
    if (w == "OutsideAlignment") return true;
    if (w == "CenterAlignment") return false;
    return std::nullopt;
}
std::optional<attrs::Capitalization> attr_caps(std::string_view w) {
    using C = attrs::Capitalization;
    if (w == "Normal") return C::Normal;
    if (w == "AllCaps") return C::AllCaps;
    if (w == "SmallCaps") return C::SmallCaps;
    if (w == "CapToSmallCap") return C::OpenTypeAllSmallCaps;
    return std::nullopt;
}
// This wrapper and the similar one-line ones give attr_enum a function of one fixed shape, word in
// and optional out, to use as a template argument; the word lists themselves are kept in the
// names, cjk and arabic helpers.
std::optional<attrs::Position> attr_position(std::string_view w) { return names::position_in(w); }
std::optional<attrs::Digits> attr_digits(std::string_view w) { return names::digits_in(w); }
std::optional<velmora_doc::cjk::WarichuAlignment> attr_warichu(std::string_view w) { return cjk::warichu_align_in(w); }
std::optional<velmora_doc::arabic::DiacriticPosition> attr_diacritic(std::string_view w) { return arabic::diacritic_in(w); }
std::optional<velmora_doc::arabic::CharacterDirection> attr_char_direction(std::string_view w) {
    using D = velmora_doc::arabic::CharacterDirection;
    if (w == "DefaultDirection") return D::Default;
    if (w == "LeftToRightDirection") return D::LeftToRight;
    if (w == "RightToLeftDirection") return D::RightToLeft;
    return std::nullopt;
}
// Both tables use this map: the character row fills allow_kashidas and the paragraph row fills
// kashidas.
std::optional<bool> attr_kashidas(std::string_view w) {
    if (w == "DefaultKashidas") return true;
    if (w == "KashidasOff") return false;
    return std::nullopt;
}

// The prefix is removed as often as it repeats, so "$ID/$ID/Optical" gives "Optical". The result
// is a view into the caller's text, which must stay alive while the view is used.
std::string_view attr_strip_id(std::string_view text) {
    while (text.starts_with("$ID/")) text.remove_prefix(4);
    return text;
}

// --- character rows with rules of their own -------------------------------------------

using CA = attrs::CharAttrs;

void attr_font(Importer&, const El& el, std::string_view name, CA& out) {
    const auto v = attr_trimmed(el, name);
    if (!v) return;
    // Whatever follows the first tab is cut off: "Some Font\tBold" gives "Some Font". Without a
    // tab, find returns npos and substr keeps the whole text.
    const std::string family = v->substr(0, v->find('\t'));
    // A bare "$ID/" names no family, so it is treated like an empty one and the member stays
    // unset.
    if (!family.empty() && family != "$ID/") out.font_family = family;
}
// Sizes and leading past what drawing takes are brought into range, with a word.
void attr_size(Importer& im, const El& el, std::string_view name, CA& out) {
    if (const auto v = el.finite_num(name)) out.size = im.kept_in_range("a text size of", *v, 0.1, 1296.0);
}
// Three outcomes: "Auto" stores a default Leading, a finite number stores a leading in points kept
// between 0 and 5000, and other text leaves the member unset.
void attr_leading(Importer& im, const El& el, std::string_view name, CA& out) {
    const auto v = attr_trimmed(el, name);
    if (!v) return;
    if (*v == "Auto") {
        out.leading = attrs::Leading{};
    } else if (const auto n = xml::parse_number(*v); n && std::isfinite(*n)) {
        out.leading = attrs::Leading::points(im.kept_in_range("a leading of", *n, 0.0, 5000.0));
    }
}
// Reads two fixed properties and ignores its row name. A recognised method wins and returns before
// KerningValue is looked at, so "$ID/Optical" with a value of 20 gives optical kerning. The value
// counts when the method is missing or is another word.
void attr_kerning(Importer&, const El& el, std::string_view, CA& out) {
    if (const auto method = attr_trimmed(el, "KerningMethod")) {
        const std::string_view m = attr_strip_id(*method);
        if (m == "Metrics" || m == "Metrics - Roman Only") {
            out.kerning = attrs::Kerning::Metrics{};
            return;
        }
        if (m == "Optical") {
            out.kerning = attrs::Kerning::Optical{};
            return;
        }
        if (m == "None") {
            out.kerning = attrs::Kerning::None{};
            return;
        }
    }
    // The bound is checked on the absolute value, so huge numbers of either sign leave the kerning
    // unset.
    if (const auto v = el.finite_num("KerningValue"); v && std::abs(*v) < 1e10) out.kerning = attrs::Kerning::manual(*v);
}
template <auto M>
void attr_aki(Importer&, const El& el, std::string_view name, CA& out) {
    // A negative number means automatic here: -1 gives automatic, while 0 is a real amount of
    // zero.
    if (const auto v = el.finite_num(name)) out.*M = *v >= 0 ? attrs::AutoNumber(*v) : attrs::AutoNumber::automatic();
}
void attr_tsume(Importer&, const El& el, std::string_view name, CA& out) {
    // A percentage stored as a fraction from 0 to 1: 25 gives 0.25, 150 gives 1 and -10 gives 0.
    if (const auto v = el.finite_num(name)) out.tsume = std::clamp(*v / 100.0, 0.0, 1.0);
}
void attr_jidori(Importer&, const El& el, std::string_view name, CA& out) {
    if (const auto v = el.finite_num(name)) out.jidori = attr_u32_clamped(*v, 0.0, 10000.0);
}
// Underline and strike-through colour, tint, weight and offset.
template <auto Color, auto Tint, auto Weight, auto Offset>
void attr_line(Importer& im, const El& el, std::string_view prefix, CA& out) {
    // The row name is a prefix here, so "Underline" leads to UnderlineColor, UnderlineTint,
    // UnderlineWeight and UnderlineOffset. The four are read independently; one missing does not
    // affect the others.
    const std::string p(prefix);
    if (const auto color = attr_trimmed(el, p + "Color")) {
        // An empty string stands for the colour of the text itself, so "Text Color" must be caught
        // before swatch_ref would look it up as a swatch.
        out.*Color = *color == "Text Color" ? std::string() : im.swatch_ref(*color);
    }
    if (const auto tint = attr_tint_prop(el, p + "Tint")) out.*Tint = *tint;
    // Numbers of -9000 or less are treated as no value and leave the member unset. The limit is
    // that low so that ordinary negative numbers, such as an offset of -2, still get through.
    if (const auto w = el.finite_num(p + "Weight"); w && *w > -9000) out.*Weight = *w;
    if (const auto o = el.finite_num(p + "Offset"); o && *o > -9000) out.*Offset = *o;
}
void attr_otf(Importer&, const El& el, std::string_view, CA& out) {
    static constexpr std::pair<std::string_view, std::string_view> kFlags[] = {
        {"OTFDiscretionaryLigature", "dlig"}, {"OTFFraction", "frac"},           {"OTFOrdinal", "ordn"},
        {"OTFSwash", "swsh"},                 {"OTFTitling", "titl"},            {"OTFContextualAlternate", "calt"},
        {"OTFSlashedZero", "zero"},           {"OTFProportionalMetrics", "palt"}, {"OTFHVKana", "hkna"},
        {"OTFLocale", "locl"},                {"OTFMark", "mark"},               {"OTFHistorical", "hist"},
        {"OTFStylisticAlternate", "salt"},    {"OTFJustificationAlternate", "jalt"}, {"OTFRomanItalics", "ital"},
    };
    velmora_doc::otf::FeatureList list;
    // Tells "no OpenType property present" from "some present". Without it, elements that say
    // nothing would get an empty feature list, which is not the same as an unset one.
    bool touched = false;
    for (const auto& [name, tag] : kFlags) {
        if (const auto v = el.boolean(name)) {
            // A flag that is present and false is recorded with its tag as well, since it turns
            // the feature off explicitly.
            velmora_doc::otf::set(list, tag, *v);
            touched = true;
        }
    }
    if (const auto figures = attr_trimmed(el, "OTFFigureStyle")) {
        static constexpr std::pair<std::string_view, std::string_view> kFigures[] = {
            {"TabularLining", "tabularLining"}, {"ProportionalOldstyle", "proportionalOldstyle"},
            {"ProportionalLining", "proportionalLining"}, {"TabularOldstyle", "tabularOldstyle"},
            {"Default", "default"}};
        // An unknown figure style matches no row and does not count as touched, so by itself it
        // leaves otf_features unset.
        for (const auto& [word, name] : kFigures) {
            if (*figures == word) {
                velmora_doc::otf::set_figures(list, name);
                touched = true;
            }
        }
    }
    if (const auto sets = el.finite_num("OTFStylisticSets")) {
        // The number is passed on whole, clamped to 32 bits; set_stylistic_sets turns it into
        // features in the same list as the flags above.
        velmora_doc::otf::set_stylistic_sets(list, attr_u32_clamped(*sets, 0.0, 4294967295.0));
        touched = true;
    }
    if (touched) out.otf_features = std::move(list);
}
void attr_warichu_lines(Importer&, const El& el, std::string_view name, CA& out) {
    // At least two lines: a value of 1 or less is raised to 2.
    if (const auto v = el.finite_num(name)) out.warichu_lines = attr_u32_clamped(*v, 2.0, 4294967295.0);
}
// The flag decides and RubyString supplies the text. A false flag stores an empty string, which
// states that there is no ruby, while a missing flag leaves the member unset. A true flag without
// RubyString also gives an empty string.
void attr_ruby(Importer&, const El& el, std::string_view name, CA& out) {
    const auto flag = el.boolean(name);
    if (!flag) return;
    out.ruby = *flag ? el.prop("RubyString").value_or("") : std::string();
}
// Sets two members from one word: whether there are emphasis marks at all, and which character
// draws them.
void attr_kenten(Importer&, const El& el, std::string_view name, CA& out) {
    const auto kind = el.get(name);
    if (!kind) return;
    out.kenten = *kind != "None";
    if (auto mark = cjk::kenten_character(*kind)) out.kenten_character = std::move(*mark);
    // This has to follow the lookup above, because for "Custom" the character comes from its own
    // property and replaces whatever was set. Without that property the character is cleared.
    if (*kind == "Custom") {
        if (auto custom = el.prop("KentenCustomCharacter")) {
            out.kenten_character = std::move(*custom);
        } else {
            out.kenten_character.reset();
        }
    }
}
// The value is a list of references separated by white space, each translated through
// condition_map, which must therefore be filled before attributes are read. Order and duplicates
// are kept.
void attr_conditions(Importer& im, const El& el, std::string_view name, CA& out) {
    const auto v = el.get(name);
    if (!v) return;
    std::vector<std::string> found;
    for (const std::string_view piece : split_white_space(*v)) {
        if (const auto it = im.condition_map.find(std::string(piece)); it != im.condition_map.end()) {
            found.push_back(it->second);
        }
    }
    // References the map does not hold are dropped. If none is left, the member stays unset
    // instead of becoming an empty list.
    if (!found.empty()) out.conditions = std::move(found);
}
void attr_language(Importer&, const El& el, std::string_view name, CA& out) {
    if (const auto v = attr_trimmed(el, name)) out.language = std::string(attr_strip_id(*v));
}
// Serves two rows and picks the member by the row name: "XOffsetDiacritic" goes to the x offset
// and every other name to the y offset, so another property needs a reader of its own.
void attr_finite_only(Importer&, const El& el, std::string_view name, CA& out) {
    const auto v = el.finite_num(name);
    if (!v) return;
    (name == "XOffsetDiacritic" ? out.diacritic_x_offset : out.diacritic_y_offset) = *v;
}


// Rows run from top to bottom, and no two of them write the same member, so their order does not
// decide a result. Underline and StrikeThru appear twice on purpose: one row reads the on/off
// flag, the other uses the same text as a prefix for colour, tint, weight and offset. The names
// given for KerningMethod and OTF are not used by their readers.
const AttrRow<CA> kCharRows[] = {
    {"AppliedFont", attr_font},
    {"FontStyle", attr_text<&CA::font_style>},
    {"PointSize", attr_size},
    {"Leading", attr_leading},
    {"KerningMethod", attr_kerning},
    {"Tracking", attr_num<&CA::tracking>},
    {"LeadingAki", attr_aki<&CA::leading_aki>},
    {"TrailingAki", attr_aki<&CA::trailing_aki>},
    {"Tsume", attr_tsume},
    {"Jidori", attr_jidori},
    {"LeadingModel", attr_enum<&CA::leading_model, attr_leading_model, false>},
    {"CharacterAlignment", attr_enum<&CA::character_alignment, attr_char_alignment, false>},
    {"HorizontalScale", attr_scaled<&CA::h_scale, 100>},
    {"VerticalScale", attr_scaled<&CA::v_scale, 100>},
    {"BaselineShift", attr_num<&CA::baseline_shift>},
    {"Skew", attr_num<&CA::skew>},
    {"FillColor", attr_swatch<&CA::fill>},
    {"FillTint", attr_tint<&CA::fill_tint>},
    {"StrokeColor", attr_swatch<&CA::stroke>},
    {"StrokeTint", attr_tint<&CA::stroke_tint>},
    {"StrokeWeight", attr_num<&CA::stroke_weight>},
    {"StrokeAlignment", attr_enum<&CA::stroke_behind_fill, attr_stroke_behind, true>},
    {"Capitalization", attr_enum<&CA::capitalization, attr_caps, true>},
    {"Position", attr_enum<&CA::position, attr_position, true>},
    {"Underline", attr_bool<&CA::underline>},
    {"StrikeThru", attr_bool<&CA::strikethrough>},
    {"Ligatures", attr_bool<&CA::ligatures>},
    {"Underline", attr_line<&CA::underline_color, &CA::underline_tint, &CA::underline_weight, &CA::underline_offset>},
    {"StrikeThru", attr_line<&CA::strikethrough_color, &CA::strikethrough_tint, &CA::strikethrough_weight,
                             &CA::strikethrough_offset>},
    {"OTF", attr_otf},
    {"GlyphForm", attr_text<&CA::glyph_form>},
    {"NoBreak", attr_bool<&CA::no_break>},
    {"Tatechuyoko", attr_bool<&CA::tate_chu_yoko>},
    {"TatechuyokoXOffset", attr_num<&CA::tate_chu_yoko_x_offset>},
    {"TatechuyokoYOffset", attr_num<&CA::tate_chu_yoko_y_offset>},
    {"Warichu", attr_bool<&CA::warichu>},
    {"WarichuLines", attr_warichu_lines},
    {"WarichuSize", attr_num<&CA::warichu_size>},
    {"WarichuLineSpacing", attr_num<&CA::warichu_line_spacing>},
    {"WarichuAlignment", attr_enum<&CA::warichu_alignment, attr_warichu, false>},
    {"WarichuCharsBeforeBreak", attr_count<&CA::warichu_chars_before_break, 0>},
    {"WarichuCharsAfterBreak", attr_count<&CA::warichu_chars_after_break, 0>},
    {"RubyFlag", attr_ruby},
    {"KentenKind", attr_kenten},
    {"DigitsType", attr_enum<&CA::digits, attr_digits, true>},
    {"CharacterDirection", attr_enum<&CA::character_direction, attr_char_direction, true>},
    {"Kashidas", attr_enum<&CA::allow_kashidas, attr_kashidas, true>},
    {"DiacriticPosition", attr_enum<&CA::diacritic_position, attr_diacritic, true>},
    {"XOffsetDiacritic", attr_finite_only},
    {"YOffsetDiacritic", attr_finite_only},
    {"PositionalForm", attr_text<&CA::positional_form>},
    {"AppliedConditions", attr_conditions},
    {"AppliedLanguage", attr_language},
};

// --- paragraph rows with rules of their own -------------------------------------------

using PA = attrs::ParaAttrs;

std::optional<velmora_doc::cjk::KinsokuHang> attr_kinsoku_hang(std::string_view w) {
    if (w == "None") return velmora_doc::cjk::KinsokuHang::None;
    if (w == "KinsokuHangRegular") return velmora_doc::cjk::KinsokuHang::Regular;
    if (w == "KinsokuHangForce") return velmora_doc::cjk::KinsokuHang::Force;
    return std::nullopt;
}
std::optional<attrs::Align> attr_align(std::string_view w) { return names::align_in(w); }
std::optional<attrs::StartParagraph> attr_start_para(std::string_view w) { return names::start_para_in(w); }
std::optional<attrs::NumberStyle> attr_number_style(std::string_view w) { return names::numbering_format_in(w); }
// Answers for every word: one that is neither of the two list kinds gives None, which attr_enum
// then stores. A missing property never reaches this map and leaves list_type unset.
std::optional<attrs::ListType> attr_list_type(std::string_view w) {
    return w == "BulletList" ? attrs::ListType::Bullets : w == "NumberedList" ? attrs::ListType::Numbers : attrs::ListType::None;
}
// Written as a negation so that just "NoBalancing" and "false" switch balancing off; other words,
// "true" among them, switch it on.
std::optional<bool> attr_balance(std::string_view w) { return !(w == "NoBalancing" || w == "false"); }

// Sources are tried in a fixed order: the words for no set, then the importer's own tables, then
// the built-in names. A table in kinsoku_tables thus wins over a built-in set of the same name,
// and a reference found nowhere leaves the member unset.
void attr_kinsoku(Importer& im, const El& el, std::string_view name, PA& out) {
    const auto v = el.prop(name);
    if (!v) return;
    if (*v == "None" || *v == "Nothing") {
        out.kinsoku = velmora_doc::cjk::Kinsoku{};
    } else if (const auto it = im.kinsoku_tables.find(*v); it != im.kinsoku_tables.end()) {
        out.kinsoku = it->second;
    } else if (auto named = velmora_doc::cjk::named_kinsoku(*v)) {
        out.kinsoku = std::move(*named);
    }
}
void attr_para_direction(Importer&, const El& el, std::string_view name, PA& out) {
    if (const auto v = attr_trimmed(el, name)) {
        // Just one word gives right to left; other text, even an empty string, counts as left to
        // right.
        out.direction = *v == "RightToLeftDirection" ? attrs::TextDirection::RightToLeft : attrs::TextDirection::LeftToRight;
    }
}
void attr_kashida_width(Importer&, const El& el, std::string_view name, PA& out) {
    if (const auto v = el.finite_num(name)) out.paragraph_kashida_width = base::json::Nullable<double>(std::optional<double>(*v));
}
void attr_list_name(Importer&, const El& el, std::string_view name, PA& out) {
    const auto v = attr_trimmed(el, name);
    if (!v) return;
    std::string_view rest = *v;
    while (rest.starts_with("NumberingList/")) rest.remove_prefix(14);
    // The kind prefix has to be gone before this test. "NumberingList/Steps" becomes "Steps",
    // while "NumberingList/$ID/Default" is a built-in name and gives an empty list name.
    out.list_name = rest.starts_with("$ID/") ? std::string() : names::unescape_id(rest);
}
// NumberingContinue decides. "true" stores a null start, so NumberingStartAt is not even read.
// "false" stores the start number, raised to at least 1: 0 gives 1, 5 gives 5. If the property is
// missing or holds another word, the member is left untouched.
void attr_start_at(Importer&, const El& el, std::string_view, PA& out) {
    const auto cont = attr_trimmed(el, "NumberingContinue");
    if (cont == "true") {
        out.start_at = base::json::Nullable<std::uint32_t>(std::optional<std::uint32_t>());
    } else if (cont == "false") {
        std::optional<std::uint32_t> start;
        if (const auto v = el.finite_num("NumberingStartAt")) start = attr_u32_clamped(*v, 1.0, 4294967295.0);
        out.start_at = base::json::Nullable<std::uint32_t>(start);
    }
}
std::vector<const El*> attr_list_items(const El& list) { return list.find_all("ListItem"); }
// A missing child and an empty one both give an empty string, so callers can go straight on to
// their default.
std::string attr_field(const El& item, std::string_view name) {
    const El* field = item.child(name);
    return field ? field->text_content() : std::string();
}
// Turns the list into nested styles in document order, since these apply one after another. A list
// that is present but has no items stores an empty vector, which differs from the unset member of
// an element without the list.
void attr_nested(Importer& im, const El& el, std::string_view name, PA& out) {
    const El* list = el.prop_el(name);
    if (!list) return;
    std::vector<attrs::NestedStyle> styles;
    for (const El* item : attr_list_items(*list)) {
        attrs::NestedStyle n;
        n.style = im.char_style_ref(trim_white_space(attr_field(*item, "AppliedCharacterStyle")));
        // Just the word "false" makes the style stop before its delimiter; a missing or empty
        // field counts as inclusive.
        n.through = trim_white_space(attr_field(*item, "Inclusive")) != "false";
        // A missing, unreadable or too large count falls back to 1. A written 0 is a valid number
        // and is kept.
        n.count = attr_u32_text(trim_white_space(attr_field(*item, "Repetition"))).value_or(1);
        const El* delimiter = item->child("Delimiter");
        // What the delimiter's text means depends on its type attribute, so both go to
        // nested_until_in together. Without a Delimiter element the type is "enumeration" and the
        // text empty.
        const std::string type(delimiter ? delimiter->get("type").value_or("enumeration") : "enumeration");
        n.until = names::nested_until_in(type, delimiter ? delimiter->text_content() : std::string());
        styles.push_back(std::move(n));
    }
    // A first nested style that runs through the drop cap exactly once is also recorded as the
    // drop cap's style. It stays in the nested list as well. The emptiness test must come first,
    // because front() on an empty vector is undefined, and the block must run before `styles` is
    // moved away below.
    if (!styles.empty() && std::holds_alternative<attrs::nested_until::Dropcap>(styles.front().until) &&
        styles.front().through && styles.front().count == 1) {
        out.drop_cap_style = styles.front().style;
    }
    out.nested_styles = std::move(styles);
}
void attr_nested_lines(Importer& im, const El& el, std::string_view name, PA& out) {
    const El* list = el.prop_el(name);
    if (!list) return;
    std::vector<attrs::NestedLineStyle> styles;
    for (const El* item : attr_list_items(*list)) {
        // Follows attr_nested in trimming the reference and in using 1 when LineCount is missing
        // or unreadable.
        styles.push_back({im.char_style_ref(trim_white_space(attr_field(*item, "AppliedCharacterStyle"))),
                          attr_u32_text(trim_white_space(attr_field(*item, "LineCount"))).value_or(1)});
    }
    out.nested_line_styles = std::move(styles);
}
void attr_grep(Importer& im, const El& el, std::string_view name, PA& out) {
    const El* list = el.prop_el(name);
    if (!list) return;
    std::vector<attrs::GrepStyle> styles;
    for (const El* item : attr_list_items(*list)) {
        // The style reference is trimmed but the expression is not, since white space at either
        // end of a pattern is part of what it matches.
        styles.push_back({im.char_style_ref(trim_white_space(attr_field(*item, "AppliedCharacterStyle"))),
                          attr_field(*item, "GrepExpression")});
    }
    out.grep_styles = std::move(styles);
}
// Two switches packed into one number: bit 0 aligns the left edge and bit 1 scales for descenders.
// 1 sets the first, 2 the second, 3 both, and 0 stores false for both. A negative or missing
// number leaves both unset.
void attr_drop_cap_detail(Importer&, const El& el, std::string_view name, PA& out) {
    const auto v = el.finite_num(name);
    if (!v || *v < 0) return;
    const auto bits = base::saturating_cast<std::uint64_t>(*v);
    out.drop_cap_align_left = (bits & 1) != 0;
    out.drop_cap_scale_descenders = (bits & 2) != 0;
}
void attr_grid_align(Importer&, const El& el, std::string_view name, PA& out) {
    const auto v = el.prop(name);
    if (!v) return;
    // "None" wins whatever the first-line flag says. The flag is an optional compared with true,
    // so a missing one counts as false and gives AllLines.
    out.grid_align = *v == "None"                                  ? attrs::GridAlign::None
                     : el.boolean("GridAlignFirstLineOnly") == true ? attrs::GridAlign::FirstLineOnly
                                                                    : attrs::GridAlign::AllLines;
}
void attr_composer(Importer&, const El& el, std::string_view name, PA& out) {
    if (const auto v = el.prop(name)) {
        // The composer is recognised by part of its name: text containing "Single", with that
        // capital, gives the single-line composer and other text the paragraph composer.
        out.composer = v->find("Single") != std::string::npos ? attrs::Composer::SingleLine : attrs::Composer::Paragraph;
    }
}
void attr_span_columns(Importer&, const El& el, std::string_view name, PA& out) {
    const auto type = attr_trimmed(el, name);
    if (!type) return;
    // A missing or non-numeric column count becomes 0. A span keeps that 0, whereas a split is
    // raised to at least 2 below, because splitting into fewer columns would be no split.
    const std::uint32_t count =
        attr_u32_text(trim_white_space(el.prop("SpanSplitColumnCount").value_or(""))).value_or(0);
    if (*type == "SpanColumns") {
        out.span_columns = attrs::span_columns::Span{count};
    } else if (*type == "SplitColumns") {
        out.span_columns = attrs::span_columns::Split{std::max<std::uint32_t>(count, 2)};
    } else {
        out.span_columns = attrs::span_columns::Single{};
    }
}
void attr_rule_above(Importer& im, const El& el, std::string_view name, PA& out) {
    // The row name doubles as the prefix for Importer::rule, so "RuleAbove" leads to
    // RuleAboveColor, RuleAboveLineWeight and so on. The member stays unset when that method finds
    // no rule.
    if (auto r = im.rule(el, name)) out.rule_above = std::move(*r);
}
void attr_rule_below(Importer& im, const El& el, std::string_view name, PA& out) {
    if (auto r = im.rule(el, name)) out.rule_below = std::move(*r);
}
// Builds the whole list of tab stops and replaces the member in one go. An item with missing
// fields still gives a stop: at position 0, left-aligned, with no leader.
void attr_tabs(Importer&, const El& el, std::string_view name, PA& out) {
    const El* list = el.prop_el(name);
    if (!list) return;
    std::vector<attrs::TabStop> tabs;
    for (const El* item : attr_list_items(*list)) {
        attrs::TabStop tab;
        const auto position = xml::parse_number(trim_white_space(attr_field(*item, "Position")));
        tab.position = position && std::isfinite(*position) ? *position : 0.0;
        // Copied into a string of its own because attr_field returns a temporary that is gone
        // after this statement, and the comparisons below still need the text.
        const std::string align(trim_white_space(attr_field(*item, "Alignment")));
        tab.align = align == "CenterAlign"      ? attrs::TabAlign::Center
                    : align == "RightAlign"     ? attrs::TabAlign::Right
                    : align == "CharacterAlign" ? attrs::TabAlign::Char
                                                : attrs::TabAlign::Left;
        // Not trimmed, since a leader may consist of or contain spaces.
        tab.leader = attr_field(*item, "Leader");
        tab.align_on = attr_field(*item, "AlignmentCharacter");
        // A full stop is stored as an empty string, so a stop aligned on "." and one that names no
        // character read the same.
        if (tab.align_on == ".") tab.align_on.clear();
        tabs.push_back(std::move(tab));
    }
    out.tabs = std::move(tabs);
}
// Handles bullets given as a Unicode value. Other character types, and a missing type, leave
// bullet_char unset, because their number need not be a code point.
void attr_bullet(Importer&, const El& el, std::string_view name, PA& out) {
    const El* bullet = el.prop_el(name);
    if (!bullet) return;
    const auto type = bullet->get("BulletCharacterType");
    if (type != "UnicodeWithFont" && type != "UnicodeOnly") return;
    const auto value = attr_u32_text(trim_white_space(bullet->get("BulletCharacterValue").value_or("")));
    // Values past U+10FFFF and the surrogates D800 to DFFF are not Unicode scalar values and have
    // no valid UTF-8 form. An accepted 8226 is U+2022 and is stored as three bytes.
    if (!value || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return;
    std::string text;
    base::utf8::append(text, static_cast<char32_t>(*value));
    out.bullet_char = std::move(text);
}
template <auto M>
void attr_sides(Importer&, const El& el, std::string_view pattern, PA& out) {
    // This order fixes the meaning of the positions in SideValues: top, left, bottom, right. Code
    // that reads the offsets and weights depends on it.
    static constexpr std::string_view kSides[] = {"Top", "Left", "Bottom", "Right"};
    const std::size_t at = pattern.find("{}");
    attrs::SideValues values{0, 0, 0, 0};
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i) {
        // The side's name replaces "{}", so "ParagraphShading{}Offset" becomes
        // ParagraphShadingTopOffset for the first side. A pattern in the table must therefore
        // contain "{}".
        const std::string name = std::string(pattern.substr(0, at)) + std::string(kSides[i]) +
                                 std::string(pattern.substr(at + 2));
        if (const auto v = el.finite_num(name)) {
            values[i] = *v;
            any = true;
        }
    }
    // One side present is enough to store all four, with 0 for the missing ones: a top offset of 3
    // alone gives {3, 0, 0, 0}. With none present the member stays unset.
    if (any) out.*M = values;
}

// The rows follow the same rule as the character table: no two write the same member. Entries with
// "{}" are patterns for attr_sides, and HyphenWeight is the one scaled row that divides by 10
// instead of 100.
const AttrRow<PA> kParaRows[] = {
    {"Justification", attr_enum<&PA::align, attr_align, true>},
    {"KinsokuHangType", attr_enum<&PA::kinsoku_hang, attr_kinsoku_hang, false>},
    {"Mojikumi", attr_text<&PA::mojikumi>},
    {"KinsokuType", attr_text<&PA::kinsoku_type>},
    {"BunriKinshi", attr_bool<&PA::bunri_kinshi>},
    {"Rensuuji", attr_bool<&PA::rensuuji>},
    {"TreatIdeographicSpaceAsSpace", attr_bool<&PA::treat_ideographic_space_as_space>},
    {"KinsokuSet", attr_kinsoku},
    {"ParagraphDirection", attr_para_direction},
    {"Kashidas", attr_enum<&PA::kashidas, attr_kashidas, true>},
    {"ParagraphJustification", attr_text<&PA::arabic_justification>},
    {"ParagraphKashidaWidth", attr_kashida_width},
    {"LeftIndent", attr_num<&PA::left_indent>},
    {"RightIndent", attr_num<&PA::right_indent>},
    {"FirstLineIndent", attr_num<&PA::first_line_indent>},
    {"LastLineIndent", attr_num<&PA::last_line_indent>},
    {"SpaceBefore", attr_num<&PA::space_before>},
    {"AppliedNumberingList", attr_list_name},
    {"NumberingContinue", attr_start_at},
    {"AllNestedStyles", attr_nested},
    {"AllNestedLineStyles", attr_nested_lines},
    {"AllGREPStyles", attr_grep},
    {"SpaceAfter", attr_num<&PA::space_after>},
    {"DropCapLines", attr_count<&PA::drop_cap_lines, 0>},
    {"DropCapCharacters", attr_count<&PA::drop_cap_chars, 0>},
    {"DropcapDetail", attr_drop_cap_detail},
    {"GridAlignment", attr_grid_align},
    {"Composer", attr_composer},
    {"Hyphenation", attr_bool<&PA::hyphenate>},
    {"HyphenateWordsLongerThan", attr_count<&PA::hyph_min_word, 0>},
    {"HyphenateAfterFirst", attr_count<&PA::hyph_after_first, 0>},
    {"HyphenateBeforeLast", attr_count<&PA::hyph_before_last, 0>},
    {"HyphenateLadderLimit", attr_count<&PA::hyph_limit, 0>},
    {"HyphenationZone", attr_num<&PA::hyph_zone>},
    {"HyphenateCapitalizedWords", attr_bool<&PA::hyph_capitalized>},
    {"HyphenateLastWord", attr_bool<&PA::hyph_last_word>},
    {"HyphenateAcrossColumns", attr_bool<&PA::hyph_across_column>},
    {"HyphenWeight", attr_scaled<&PA::hyph_weight, 10>},
    {"MinimumWordSpacing", attr_scaled<&PA::word_space_min, 100>},
    {"DesiredWordSpacing", attr_scaled<&PA::word_space_desired, 100>},
    {"MaximumWordSpacing", attr_scaled<&PA::word_space_max, 100>},
    {"MinimumLetterSpacing", attr_scaled<&PA::letter_space_min, 100>},
    {"DesiredLetterSpacing", attr_scaled<&PA::letter_space_desired, 100>},
    {"MaximumLetterSpacing", attr_scaled<&PA::letter_space_max, 100>},
    {"MinimumGlyphScaling", attr_scaled<&PA::glyph_scale_min, 100>},
    {"DesiredGlyphScaling", attr_scaled<&PA::glyph_scale_desired, 100>},
    {"MaximumGlyphScaling", attr_scaled<&PA::glyph_scale_max, 100>},
    {"AutoLeading", attr_scaled<&PA::auto_leading, 100>},
    {"SingleWordJustification", attr_enum<&PA::single_word_justify, attr_align, true>},
    {"KeepWithNext", attr_count<&PA::keep_with_next, 0>},
    {"KeepLinesTogether", attr_bool<&PA::keep_lines_together>},
    {"KeepAllLinesTogether", attr_bool<&PA::keep_all_lines>},
    {"KeepFirstLines", attr_count<&PA::keep_first, 0>},
    {"KeepLastLines", attr_count<&PA::keep_last, 0>},
    {"StartParagraph", attr_enum<&PA::start_paragraph, attr_start_para, true>},
    {"SpanColumnType", attr_span_columns},
    {"SplitColumnInsideGutter", attr_num<&PA::split_inside_gutter>},
    {"SplitColumnOutsideGutter", attr_num<&PA::split_outside_gutter>},
    {"RuleAbove", attr_rule_above},
    {"RuleBelow", attr_rule_below},
    {"TabList", attr_tabs},
    {"BulletsAndNumberingListType", attr_enum<&PA::list_type, attr_list_type, true>},
    {"NumberingFormat", attr_enum<&PA::number_style, attr_number_style, true>},
    {"NumberingExpression", attr_text<&PA::number_expression>},
    {"BulletsTextAfter", attr_text<&PA::list_separator>},
    {"BulletChar", attr_bullet},
    {"BalanceRaggedLines", attr_enum<&PA::balance_ragged, attr_balance, true>},
    {"ParagraphShadingOn", attr_bool<&PA::shading_on>},
    {"ParagraphShadingColor", attr_swatch<&PA::shading_color>},
    {"ParagraphShadingTint", attr_tint<&PA::shading_tint>},
    {"ParagraphShading{}Offset", attr_sides<&PA::shading_offsets>},
    {"ParagraphBorderOn", attr_bool<&PA::border_on>},
    {"ParagraphBorderColor", attr_swatch<&PA::border_color>},
    {"ParagraphBorderTint", attr_tint<&PA::border_tint>},
    {"ParagraphBorder{}LineWeight", attr_sides<&PA::border_weights>},
    {"ParagraphBorder{}Offset", attr_sides<&PA::border_offsets>},
};

// The reference rule of the style kinds: the importer's map, else the name
// without its kind prefix, unescaped and mapped by the kind's table.
// An element with many children (a paragraph range holding a whole story)
// is read through a copy of its attributes and its Properties child alone, so
// that no property lookup walks all its children.
const El& attr_source(const El& el, std::optional<El>& holder) {
    // The copy is made just for elements with more than 16 children. A reader may therefore rely
    // on nothing beyond the attributes and the Properties child: another child would be visible on
    // small elements and vanish on large ones.
    if (el.children.size() <= 16) return el;
    holder.emplace(el.name);
    holder->attrs = el.attrs;
    if (const El* properties = el.child("Properties")) holder->push(*properties);
    // The result refers either to `el` or into `holder`, so the caller has to keep both alive
    // while it reads; char_attrs and para_attrs hold the optional in their own scope for this.
    return *holder;
}

}  // namespace

// Starts from default attributes and lets every row add what it finds, so the result holds what
// this element itself states; nothing is merged in from its style or parent.
attrs::CharAttrs Importer::char_attrs(const El& el) {
    std::optional<El> holder;
    const El& source = attr_source(el, holder);
    attrs::CharAttrs out;
    for (const AttrRow<CA>& row : kCharRows) row.read(*this, source, row.idml, out);
    return out;
}

// The paragraph counterpart of char_attrs. Both can read the same element, and each picks up its
// own table's properties.
attrs::ParaAttrs Importer::para_attrs(const El& el) {
    std::optional<El> holder;
    const El& source = attr_source(el, holder);
    attrs::ParaAttrs out;
    for (const AttrRow<PA>& row : kParaRows) row.read(*this, source, row.idml, out);
    return out;
}

// Reads a paragraph rule whose property names begin with `prefix`. The on flag or a finite line
// weight must be present for a rule to exist; the other properties alone give nullopt.
std::optional<attrs::Rule> Importer::rule(const El& el, std::string_view prefix) {
    const std::string p(prefix);
    const auto on = el.boolean(p);
    const auto weight = el.finite_num(p + "LineWeight");
    if (!on && !weight) return std::nullopt;
    attrs::Rule r;
    // When just the weight was given, the rule is returned switched off, keeping its settings.
    // When just the flag was given, the weight is 1.
    r.on = on.value_or(false);
    r.weight = weight.value_or(1.0);
    const auto color = attr_trimmed(el, p + "Color");
    // A swatch reference is recognised by its slash, as in "Color/Red". A missing colour, or a
    // word without a slash, gives "Text Color".
    r.color = color && color->find('/') != std::string::npos ? swatch_ref(*color) : std::string("Text Color");
    // A missing tint becomes 1 here, unlike attr_tint_prop, which leaves it unset: once a rule
    // exists, all its members get a value.
    r.tint = attr_tint_of(el.prop(p + "Tint") ? el.num(p + "Tint") : std::nullopt);
    // "TextWidth" alone gives false, so a missing width means the rule spans the column.
    r.column_width = attr_trimmed(el, p + "Width") != "TextWidth";
    r.offset = el.finite_num(p + "Offset").value_or(0.0);
    r.left_indent = el.finite_num(p + "LeftIndent").value_or(0.0);
    r.right_indent = el.finite_num(p + "RightIndent").value_or(0.0);
    return r;
}

float tint_rule(std::optional<double> value) {
    // NaN needs its own test because comparisons with it are false: it would pass the negative
    // check, and std::min would hand it back. Infinity gets through here and is cut to 1 below.
    if (!value || std::isnan(*value) || *value < 0) return 1.0f;
    return static_cast<float>(std::min(*value / 100.0, 1.0));
}

// Some text may parse to an infinity or NaN, which would spread through later arithmetic, so such
// results are reported like text that is not a number.
std::optional<double> finite_number(std::string_view text) {
    const auto value = xml::parse_number(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Resolves a style reference in two steps. The map is asked first with the whole reference, kind
// prefix included. If that misses, the prefix is stripped, as often as it repeats, and the rest is
// unescaped and looked up in the kind's name table. An empty prefix skips the stripping, which
// would otherwise never end, as every string starts with an empty one.
std::string style_ref_in(const std::unordered_map<std::string, std::string>& map, std::string_view prefix,
                         names::StyleTable table, std::string_view ref) {
    if (const auto it = map.find(std::string(ref)); it != map.end()) return it->second;
    while (!prefix.empty() && ref.starts_with(prefix)) ref.remove_prefix(prefix.size());
    return names::style_name_in(table, names::unescape_id(ref));
}

// References to styles missing from para_style_map still resolve, by name, so the map should be
// filled before stories are read or its names are not used.
std::string Importer::para_style_ref(std::string_view ref) const {
    return style_ref_in(para_style_map, "ParagraphStyle/", names::paragraph_styles(), ref);
}

// The nested, line and GREP style readers above come through here as well, so a character style
// gets the same name there as in running text.
std::string Importer::char_style_ref(std::string_view ref) const {
    return style_ref_in(char_style_map, "CharacterStyle/", names::character_styles(), ref);
}

}  // namespace velmora_idml::import
