// The closed choices of paragraph formatting: alignment, composer, baseline-grid
// alignment, paragraph start, list type and numbering style.
//
// Each is written as its name in a JSON string and read from that string or from
// an object whose single key is the name and whose value is null.
#pragma once

#include <cstdint>

#include "base/json/record_form.hpp"

namespace velmora_doc::attrs {

// Also the type of `single_word_justify` in ParaAttrs, so a new alignment becomes readable there
// as well. Left has the value zero and is what a value-initialised Align holds.
enum class Align : std::uint8_t {
    Left,
    Center,
    Right,
    LeftJustified,
    CenterJustified,
    RightJustified,
    FullyJustified,
    TowardsSpine,
    AwayFromSpine,
};

enum class Composer : std::uint8_t { Paragraph, SingleLine };

// None is a value that can be set: in ParaAttrs it replaces an alignment from the style below,
// whereas an unset attribute lets that one through.
enum class GridAlign : std::uint8_t { None, AllLines, FirstLineOnly };

enum class StartParagraph : std::uint8_t { Anywhere, NextColumn, NextFrame, NextPage, NextOddPage, NextEvenPage };

// As with GridAlign, None set in an overlay replaces the list type beneath it; leaving the
// attribute unset does not.
enum class ListType : std::uint8_t { None, Bullets, Numbers };

// How a number is written; `format` (lists.hpp) gives the text.
enum class NumberStyle : std::uint8_t {
    Arabic,
    UpperRoman,
    LowerRoman,
    UpperLetters,
    LowerLetters,
    // The three zero-padded styles start here. They keep their own form from 4000 up, where the
    // other styles fall back to plain decimal digits.
    ArabicLeadingZero,
    ArabicThreeDigits,
    ArabicFourDigits,
    Symbols,
};

// Found by argument-dependent lookup through the enum inside Tag, so each json_form must stay in
// the namespace of its enum.
constexpr auto json_form(base::json::Tag<Align>) {
    using namespace base::json;
    // The strings are the stored format and the enumerators are not: reordering the enum leaves
    // saved documents readable, but changing a string does not. A new enumerator needs its own
    // entry here, as the table is written by hand.
    return enumeration<Align>("Align", value("left", Align::Left), value("center", Align::Center),
                              value("right", Align::Right), value("leftJustified", Align::LeftJustified),
                              value("centerJustified", Align::CenterJustified),
                              value("rightJustified", Align::RightJustified),
                              value("fullyJustified", Align::FullyJustified),
                              value("towardsSpine", Align::TowardsSpine),
                              value("awayFromSpine", Align::AwayFromSpine));
}

constexpr auto json_form(base::json::Tag<Composer>) {
    using namespace base::json;
    return enumeration<Composer>("Composer", value("paragraph", Composer::Paragraph),
                                 value("singleLine", Composer::SingleLine));
}

constexpr auto json_form(base::json::Tag<GridAlign>) {
    using namespace base::json;
    // "none" is an ordinary name here and differs from JSON null, which reads as not set for this
    // attribute.
    return enumeration<GridAlign>("GridAlign", value("none", GridAlign::None), value("allLines", GridAlign::AllLines),
                                  value("firstLineOnly", GridAlign::FirstLineOnly));
}

constexpr auto json_form(base::json::Tag<StartParagraph>) {
    using namespace base::json;
    return enumeration<StartParagraph>(
        "StartParagraph", value("anywhere", StartParagraph::Anywhere), value("nextColumn", StartParagraph::NextColumn),
        value("nextFrame", StartParagraph::NextFrame), value("nextPage", StartParagraph::NextPage),
        value("nextOddPage", StartParagraph::NextOddPage), value("nextEvenPage", StartParagraph::NextEvenPage));
}

constexpr auto json_form(base::json::Tag<ListType>) {
    using namespace base::json;
    return enumeration<ListType>("ListType", value("none", ListType::None), value("bullets", ListType::Bullets),
                                 value("numbers", ListType::Numbers));
}

constexpr auto json_form(base::json::Tag<NumberStyle>) {
    using namespace base::json;
    // These names select the style only; the number's text comes from `format`, so a style added
    // here needs a form there too.
    return enumeration<NumberStyle>(
        "NumberStyle", value("arabic", NumberStyle::Arabic), value("upperRoman", NumberStyle::UpperRoman),
        value("lowerRoman", NumberStyle::LowerRoman), value("upperLetters", NumberStyle::UpperLetters),
        value("lowerLetters", NumberStyle::LowerLetters), value("arabicLeadingZero", NumberStyle::ArabicLeadingZero),
        value("arabicThreeDigits", NumberStyle::ArabicThreeDigits),
        value("arabicFourDigits", NumberStyle::ArabicFourDigits), value("symbols", NumberStyle::Symbols));
}

}  // namespace velmora_doc::attrs
