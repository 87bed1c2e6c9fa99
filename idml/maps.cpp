/*
 * Turns IDML enumeration words into model values, mostly by searching small constant tables.
 * maps_lookup reports a miss as nullopt, and the public functions either pass that on or replace
 * it with a default, which is why several defaults have no row of their own. Stroke types,
 * nested-style delimiters, contents separators and numbering formats need their text cut, trimmed
 * or rewritten before or instead of a lookup. nested_until_out is the inverse of nested_until_in,
 * so the two word lists must stay in step. There is no mutable state, so calls may come in any
 * order.
 */
#include "idml/maps.hpp"

#include "base/utf8.hpp"

namespace velmora_idml::names {

namespace {

// Pairs a word with its value. The word is a view that owns nothing, so rows must be built from
// string literals or other text that outlives the table.
template <class T>
struct MapRow {
    std::string_view word;
    T value;
};

// Scans the rows in order and copies out the value of the first exact match, so a later row with
// the same word would never be reached. N is deduced from the array, so rows can be added without
// keeping a count.
template <class T, std::size_t N>
std::optional<T> maps_lookup(const MapRow<T> (&rows)[N], std::string_view word) {
    for (const MapRow<T>& row : rows) {
        if (row.word == word) return row.value;
    }
    return std::nullopt;
}

using attrs::NumberStyle;
using velmora_geom::units::Unit;

// Normal has a row of its own, so position_in can tell an explicit "Normal" from a word it does
// not know.
constexpr MapRow<attrs::Position> kPositions[] = {
    {"Normal", attrs::Position::Normal},           {"Superscript", attrs::Position::Superscript},
    {"Subscript", attrs::Position::Subscript},     {"OTSuperscript", attrs::Position::OtSuperscript},
    {"OTSubscript", attrs::Position::OtSubscript}, {"OTNumerator", attrs::Position::OtNumerator},
    {"OTDenominator", attrs::Position::OtDenominator},
};
// Off has no row; auto_size_in supplies it on a miss, so a word removed from here would read as
// Off without any error.
constexpr MapRow<item::AutoSize> kAutoSizes[] = {
    {"HeightOnly", item::AutoSize::HeightOnly},
    {"WidthOnly", item::AutoSize::WidthOnly},
    {"HeightAndWidth", item::AutoSize::HeightAndWidth},
    {"HeightAndWidthProportionally", item::AutoSize::HeightAndWidthProportionally},
};
// BothSides has no row because it is the fallback of wrap_side_in.
constexpr MapRow<item::WrapSide> kWrapSides[] = {
    {"RightSide", item::WrapSide::RightSide},          {"LeftSide", item::WrapSide::LeftSide},
    {"SideTowardsSpine", item::WrapSide::TowardsSpine}, {"SideAwayFromSpine", item::WrapSide::AwayFromSpine},
    {"LargestArea", item::WrapSide::LargestArea},
};
// Symbols and Asterisks share one value, so the original word cannot be recovered from the result.
// Arabic has no row and comes from the fallback in note_style_in.
constexpr MapRow<NumberStyle> kNoteStyles[] = {
    {"UpperRoman", NumberStyle::UpperRoman},
    {"LowerRoman", NumberStyle::LowerRoman},
    {"UpperLetters", NumberStyle::UpperLetters},
    {"LowerLetters", NumberStyle::LowerLetters},
    {"SingleLeadingZeros", NumberStyle::ArabicLeadingZero},
    {"DoubleLeadingZeros", NumberStyle::ArabicThreeDigits},
    {"TripleLeadingZeros", NumberStyle::ArabicFourDigits},
    {"Symbols", NumberStyle::Symbols},
    {"Asterisks", NumberStyle::Symbols},
};
constexpr MapRow<attrs::StartParagraph> kStartParagraphs[] = {
    {"Anywhere", attrs::StartParagraph::Anywhere},       {"NextColumn", attrs::StartParagraph::NextColumn},
    {"NextFrame", attrs::StartParagraph::NextFrame},     {"NextPage", attrs::StartParagraph::NextPage},
    {"NextOddPage", attrs::StartParagraph::NextOddPage}, {"NextEvenPage", attrs::StartParagraph::NextEvenPage},
};
// Two words differ from their enumerators: LeadingOffset gives Leading and FixedHeight gives
// Fixed. Ascent comes from the fallback in first_baseline_in.
constexpr MapRow<item::FirstBaseline> kFirstBaselines[] = {
    {"CapHeight", item::FirstBaseline::CapHeight}, {"LeadingOffset", item::FirstBaseline::Leading},
    {"XHeight", item::FirstBaseline::XHeight},     {"FixedHeight", item::FirstBaseline::Fixed},
    {"EmboxHeight", item::FirstBaseline::EmboxHeight},
};
// The keys are the first sample of a format text, as cut out by numbering_format_in. Case carries
// the meaning here ("I" is upper Roman, "i" lower Roman), so keys must not be folded.
constexpr MapRow<NumberStyle> kNumberingFormats[] = {
    {"1", NumberStyle::Arabic},           {"I", NumberStyle::UpperRoman},
    {"i", NumberStyle::LowerRoman},       {"A", NumberStyle::UpperLetters},
    {"a", NumberStyle::LowerLetters},     {"01", NumberStyle::ArabicLeadingZero},
    {"001", NumberStyle::ArabicThreeDigits}, {"0001", NumberStyle::ArabicFourDigits},
};
// Points is both a row and the fallback of unit_in, so a caller cannot tell an explicit "Points"
// from an unknown word.
constexpr MapRow<Unit> kUnits[] = {
    {"Points", Unit::points},           {"Picas", Unit::picas},           {"Inches", Unit::inches},
    {"InchesDecimal", Unit::inchesDecimal}, {"Millimeters", Unit::millimeters}, {"Centimeters", Unit::centimeters},
    {"Ciceros", Unit::ciceros},         {"Agates", Unit::agates},         {"Pixels", Unit::pixels},
    {"U", Unit::q},                     {"Ha", Unit::ha},
};
constexpr MapRow<attrs::Align> kAligns[] = {
    {"LeftAlign", attrs::Align::Left},
    {"CenterAlign", attrs::Align::Center},
    {"RightAlign", attrs::Align::Right},
    {"LeftJustified", attrs::Align::LeftJustified},
    {"CenterJustified", attrs::Align::CenterJustified},
    {"RightJustified", attrs::Align::RightJustified},
    {"FullyJustified", attrs::Align::FullyJustified},
    {"ToBindingSide", attrs::Align::TowardsSpine},
    {"AwayFromBindingSide", attrs::Align::AwayFromSpine},
};
constexpr MapRow<item::Arrowhead> kArrowheads[] = {
    {"SimpleWideArrowHead", item::Arrowhead::SimpleWide},   {"SimpleArrowHead", item::Arrowhead::Simple},
    {"TriangleArrowHead", item::Arrowhead::Triangle},       {"TriangleWideArrowHead", item::Arrowhead::TriangleWide},
    {"BarbedArrowHead", item::Arrowhead::Barbed},           {"CurvedArrowHead", item::Arrowhead::Curved},
    {"CircleArrowHead", item::Arrowhead::Circle},           {"CircleSolidArrowHead", item::Arrowhead::CircleSolid},
    {"SquareArrowHead", item::Arrowhead::Square},           {"SquareSolidArrowHead", item::Arrowhead::SquareSolid},
    {"BarArrowHead", item::Arrowhead::Bar},
};
// The value is row * 3 + column with both counted from 0: BottomLeftAnchor is 2 * 3 + 0 = 6 and
// RightCenterAnchor is 1 * 3 + 2 = 5. The centre, 4, has no row and comes from the fallback in
// anchor_in.
constexpr MapRow<std::uint8_t> kAnchors[] = {
    {"TopLeftAnchor", 0},    {"TopCenterAnchor", 1},    {"TopRightAnchor", 2},
    {"LeftCenterAnchor", 3}, {"RightCenterAnchor", 5},  {"BottomLeftAnchor", 6},
    {"BottomCenterAnchor", 7}, {"BottomRightAnchor", 8},
};
constexpr MapRow<velmora_geom::corners::CornerShape> kCorners[] = {
    {"RoundedCorner", velmora_geom::corners::CornerShape::rounded},
    {"InverseRoundedCorner", velmora_geom::corners::CornerShape::inverseRounded},
    {"InsetCorner", velmora_geom::corners::CornerShape::inset},
    {"BevelCorner", velmora_geom::corners::CornerShape::bevel},
    {"FancyCorner", velmora_geom::corners::CornerShape::fancy},
};
// Holds the plain Digits::Value; digits_in wraps it into attrs::Digits after the lookup.
constexpr MapRow<attrs::Digits::Value> kDigits[] = {
    {"DefaultDigits", attrs::Digits::Default}, {"ArabicDigits", attrs::Digits::Arabic},
    {"HindiDigits", attrs::Digits::Hindi},     {"FarsiDigits", attrs::Digits::Farsi},
    {"NativeDigits", attrs::Digits::Native},
};
// None has no row. It is what fitting_in gives for a word that is present but not listed here.
constexpr MapRow<item::Fitting> kFittings[] = {
    {"FillProportionally", item::Fitting::FillProportionally},
    {"Proportionally", item::Fitting::FitProportionally},
    {"ContentToFrame", item::Fitting::FitContentToFrame},
    {"CenterContent", item::Fitting::CenterContent},
};
// Anchor has no row and comes from the fallback in anchor_rel_in. Note the plural "PageMargins"
// for the singular PageMargin.
constexpr MapRow<velmora_doc::anchored::AnchorRelative> kAnchorRelatives[] = {
    {"TextFrame", velmora_doc::anchored::AnchorRelative::TextFrame},
    {"ColumnEdge", velmora_doc::anchored::AnchorRelative::ColumnEdge},
    {"PageMargins", velmora_doc::anchored::AnchorRelative::PageMargin},
    {"PageEdge", velmora_doc::anchored::AnchorRelative::PageEdge},
};

}  // namespace

std::optional<attrs::Position> position_in(std::string_view word) { return maps_lookup(kPositions, word); }

item::AutoSize auto_size_in(std::string_view word) {
    return maps_lookup(kAutoSizes, word).value_or(item::AutoSize::Off);
}

item::WrapSide wrap_side_in(std::string_view word) {
    return maps_lookup(kWrapSides, word).value_or(item::WrapSide::BothSides);
}

NumberStyle note_style_in(std::string_view word) {
    return maps_lookup(kNoteStyles, word).value_or(NumberStyle::Arabic);
}

std::optional<attrs::StartParagraph> start_para_in(std::string_view word) {
    return maps_lookup(kStartParagraphs, word);
}

// Resolves a stroke reference in two stages. A reference to a named custom style keeps its name
// untouched; any other value is reduced to a normalised key and compared with the built-in names.
// An empty or unknown value ends as a default-constructed StrokeType.
item::StrokeType stroke_type_in(std::string_view value) {
    using T = item::StrokeType;
    // This test must come before the normalising below, which would change the case and spacing of
    // a user's style name. "DashedStrokeStyle/My Dash" gives the style "My Dash".
    for (const std::string_view prefix :
         {"StripedStrokeStyle/", "DashedStrokeStyle/", "DottedStrokeStyle/", "CustomStrokeStyle/"}) {
        if (value.starts_with(prefix)) return T::style(std::string(value.substr(prefix.size())));
    }
    // Keeps what follows the last slash, or the whole value if there is none. A trailing slash
    // leaves an empty key, which matches nothing.
    const std::size_t slash = value.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? value : value.substr(slash + 1);
    std::string key;
    // Drops spaces and hyphens and lowers ASCII capitals (32 is the distance from 'A' to 'a'), so
    // spelling variants meet in one key: "Thick - Thin" becomes "thickthin". The literals compared
    // below must therefore be lower case without spaces or hyphens. Other bytes, such as
    // parentheses, stay.
    for (const char c : last) {
        if (c == ' ' || c == '-') continue;
        key.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    }
    // "Dashed (3 and 2)" arrives here as "dashed(3and2)". All five keys give the same dashed
    // stroke with an empty argument, so the 3-2 and 4-4 patterns are not told apart.
    if (key == "dashed" || key == "dashed(3and2)" || key == "dashed(4and4)" || key == "canneddashed3x2" ||
        key == "canneddashed4x4") {
        return T::dashed({});
    }
    if (key == "dotted" || key == "japanesedots" || key == "canneddotted") return T::Dotted{};
    if (key == "thickthin") return T::ThickThin{};
    if (key == "thinthick") return T::ThinThick{};
    if (key == "thinthin") return T::ThinThin{};
    if (key == "thickthick") return T::ThickThick{};
    if (key == "thinthickthin") return T::ThinThickThin{};
    if (key == "thickthinthick") return T::ThickThinThick{};
    if (key == "wavy") return T::Wavy{};
    // The slant is not kept: straight, left and right hashes share one value.
    if (key == "straighthash" || key == "leftslanthash" || key == "rightslanthash") return T::Hashed{};
    return T{};
}

// The type decides how the text is read: "string" makes it literal delimiter characters, and any
// other type makes it a keyword. An unknown keyword becomes Words, which also covers the "AnyWord"
// that nested_until_out writes.
attrs::NestedUntil nested_until_in(std::string_view type, std::string_view text) {
    namespace u = attrs::nested_until;
    // Taken before trimming, because a space or tab may itself be the delimiter.
    if (type == "string") return u::Chars{std::string(text)};
    const std::string_view word = base::utf8::trim_white_space(text);
    if (word == "Sentence") return u::Sentences{};
    if (word == "AnyCharacter") return u::Characters{};
    if (word == "Letters") return u::Letters{};
    if (word == "Digits") return u::Digits{};
    if (word == "Tabs") return u::Tab{};
    if (word == "ForcedLineBreak") return u::ForcedLineBreak{};
    if (word == "EmSpaces") return u::EmSpace{};
    if (word == "EnSpaces") return u::EnSpace{};
    if (word == "Dropcap") return u::Dropcap{};
    return u::Words{};
}

// Returns owned strings, so the pair does not depend on the lifetime of the delimiter.
std::pair<std::string, std::string> nested_until_out(const attrs::NestedUntil& until) {
    namespace u = attrs::nested_until;
    if (const auto* chars = std::get_if<u::Chars>(&until)) return {"string", chars->chars};
    // Stays in place when no test below matches, as for Words. A variant holds one alternative at
    // a time, so at most one of the tests overwrites it and their order does not matter. An
    // alternative added without a test here would be written as "AnyWord".
    std::string_view word = "AnyWord";
    if (std::holds_alternative<u::Sentences>(until)) word = "Sentence";
    if (std::holds_alternative<u::Characters>(until)) word = "AnyCharacter";
    if (std::holds_alternative<u::Letters>(until)) word = "Letters";
    if (std::holds_alternative<u::Digits>(until)) word = "Digits";
    if (std::holds_alternative<u::Tab>(until)) word = "Tabs";
    if (std::holds_alternative<u::ForcedLineBreak>(until)) word = "ForcedLineBreak";
    if (std::holds_alternative<u::EmSpace>(until)) word = "EmSpaces";
    if (std::holds_alternative<u::EnSpace>(until)) word = "EnSpaces";
    if (std::holds_alternative<u::Dropcap>(until)) word = "Dropcap";
    return {"enumeration", std::string(word)};
}

// Reads left to right and consumes a caret together with the character after it, so "^^t" becomes
// the two characters "^t" and not a caret and a tab.
std::string toc_separator_in(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A caret at the very end has no partner and is copied as it stands; this test also keeps
        // the read of text[i + 1] in range.
        if (text[i] != '^' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char next = text[i + 1];
        if (next == 't' || next == 'y') {
            out.push_back('\t');
        } else if (next == '^') {
            out.push_back('^');
        } else {
            // An unknown code is kept whole, caret included, so no text is lost.
            out.push_back('^');
            out.push_back(next);
        }
        // Steps over the second character of the pair; the loop header steps over the caret.
        ++i;
    }
    return out;
}

item::FirstBaseline first_baseline_in(std::string_view word) {
    return maps_lookup(kFirstBaselines, word).value_or(item::FirstBaseline::Ascent);
}

// "CenterAlign" also stands in kAligns, where it means horizontal centring, so the two word lists
// cannot be merged.
item::VerticalJustification vertical_justification_in(std::string_view word) {
    using VJ = item::VerticalJustification;
    if (word == "CenterAlign") return VJ::Center;
    if (word == "BottomAlign") return VJ::Bottom;
    if (word == "JustifyAlign") return VJ::Justify;
    return VJ::Top;
}

// The text lists samples of the sequence and the first one decides: "01, 02, 03" is cut to "01"
// and gives ArabicLeadingZero. Without a comma, find returns npos and substr keeps the whole text.
std::optional<NumberStyle> numbering_format_in(std::string_view text) {
    const std::size_t comma = text.find(',');
    return maps_lookup(kNumberingFormats, base::utf8::trim_white_space(text.substr(0, comma)));
}

Unit unit_in(std::string_view word) { return maps_lookup(kUnits, word).value_or(Unit::points); }

std::optional<attrs::Align> align_in(std::string_view word) { return maps_lookup(kAligns, word); }

item::Arrowhead arrow_in(std::string_view word) {
    return maps_lookup(kArrowheads, word).value_or(item::Arrowhead::None);
}

std::uint8_t anchor_in(std::string_view word) { return maps_lookup(kAnchors, word).value_or(std::uint8_t{4}); }

velmora_geom::corners::CornerShape corner_in(std::string_view word) {
    return maps_lookup(kCorners, word).value_or(velmora_geom::corners::CornerShape::none);
}

std::optional<attrs::Digits> digits_in(std::string_view word) {
    const auto value = maps_lookup(kDigits, word);
    if (!value) return std::nullopt;
    return attrs::Digits(*value);
}

// An absent word and an unknown word differ: the first fills proportionally, the second gives
// None. Callers must not pass an empty string to mean absent.
item::Fitting fitting_in(std::optional<std::string_view> word) {
    if (!word) return item::Fitting::FillProportionally;
    return maps_lookup(kFittings, *word).value_or(item::Fitting::None);
}

velmora_doc::anchored::AnchorRelative anchor_rel_in(std::string_view word) {
    return maps_lookup(kAnchorRelatives, word).value_or(velmora_doc::anchored::AnchorRelative::Anchor);
}

}  // namespace velmora_idml::names

namespace velmora_idml::cjk {

// An empty string and nullopt are different answers: "None" asks for no mark, while nullopt means
// the word is unknown. Callers must test the optional before looking at the text.
std::optional<std::string> kenten_character(std::string_view word) {
    if (word == "None") return std::string();
    struct Row {
        std::string_view word;
        std::string_view mark;
    };
    // KentenFisheye and KentenBlackBullseye share U+25C9, so the word cannot be recovered from the
    // mark.
    static constexpr Row kMarks[] = {
        {"KentenSesameDot", "\uFE45"},     {"KentenWhiteSesameDot", "\uFE46"}, {"KentenFisheye", "\u25C9"},
        {"KentenBlackCircle", "\u25CF"},   {"KentenWhiteCircle", "\u25CB"},    {"KentenBlackTriangle", "\u25B2"},
        {"KentenWhiteTriangle", "\u25B3"}, {"KentenBlackBullseye", "\u25C9"},  {"KentenWhiteBullseye", "\u25CE"},
    };
    for (const Row& row : kMarks) {
        if (row.word == word) return std::string(row.mark);
    }
    return std::nullopt;
}

// Accepts both short words and their longer forms. The justified variants all fold into Justify,
// so which side the word named is not kept.
std::optional<velmora_doc::cjk::WarichuAlignment> warichu_align_in(std::string_view word) {
    using W = velmora_doc::cjk::WarichuAlignment;
    if (word == "Auto") return W::Auto;
    if (word == "Left" || word == "LeftAlign") return W::Left;
    if (word == "Center" || word == "CenterAlign") return W::Center;
    if (word == "Right" || word == "RightAlign") return W::Right;
    if (word == "Justify" || word == "FullJustify" || word == "LeftJustify" || word == "CenterJustify" ||
        word == "RightJustify") {
        return W::Justify;
    }
    return std::nullopt;
}

}  // namespace velmora_idml::cjk

namespace velmora_idml::arabic {

// Unlike the table lookups, this accepts surrounding white space; the trimmed view is compared
// exactly, so case still matters.
std::optional<velmora_doc::arabic::DiacriticPosition> diacritic_in(std::string_view word) {
    using D = velmora_doc::arabic::DiacriticPosition;
    const std::string_view w = base::utf8::trim_white_space(word);
    if (w == "DefaultPosition") return D::Default;
    if (w == "OpentypePosition") return D::OpenType;
    if (w == "OpentypePositionFromBaseline") return D::OpenTypeFromBaseline;
    if (w == "LoosePosition") return D::Loose;
    if (w == "MediumPosition") return D::Medium;
    if (w == "TightPosition") return D::Tight;
    return std::nullopt;
}

}  // namespace velmora_idml::arabic
