// The CJK and Arabic settings that every character carries: the CJK leading
// model, character alignment and warichu alignment, and the Arabic character
// direction and diacritic position preset.
//
// Each is written as its name in a JSON string and read from that string
// (exactly, letter case included) or from an object whose single key is the
// name and whose value is null ({} too in buffered content). The first value of
// each is the default of the resolved character properties.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/json/record_form.hpp"

namespace velmora_doc::cjk {

// Where the leading of CJK text is measured from.
enum class LeadingModel : std::uint8_t { Roman, AkiBelow, AkiAbove, Center, CenterDown };

// How characters of different sizes in one line line up: on the baseline, to
// the top, centre or bottom of the em box, or to the top or bottom of the
// ideographic character face.
enum class CharacterAlignment : std::uint8_t { Baseline, EmTop, EmCenter, EmBottom, IcfTop, IcfBottom };

// Alignment of the lines of a warichu.
enum class WarichuAlignment : std::uint8_t { Auto, Left, Center, Right, Justify };

constexpr auto json_form(base::json::Tag<LeadingModel>) {
    using namespace base::json;
    return enumeration<LeadingModel>("LeadingModel", value("roman", LeadingModel::Roman),
                                     value("akiBelow", LeadingModel::AkiBelow),
                                     value("akiAbove", LeadingModel::AkiAbove), value("center", LeadingModel::Center),
                                     value("centerDown", LeadingModel::CenterDown));
}

constexpr auto json_form(base::json::Tag<CharacterAlignment>) {
    using namespace base::json;
    using A = CharacterAlignment;
    return enumeration<A>("CharacterAlignment", value("baseline", A::Baseline), value("emTop", A::EmTop),
                          value("emCenter", A::EmCenter), value("emBottom", A::EmBottom), value("icfTop", A::IcfTop),
                          value("icfBottom", A::IcfBottom));
}

constexpr auto json_form(base::json::Tag<WarichuAlignment>) {
    using namespace base::json;
    using A = WarichuAlignment;
    return enumeration<A>("WarichuAlignment", value("auto", A::Auto), value("left", A::Left),
                          value("center", A::Center), value("right", A::Right), value("justify", A::Justify));
}

}  // namespace velmora_doc::cjk

namespace velmora_doc::arabic {

// A per-character direction override; `Default` leaves the characters to the
// bidirectional algorithm.
enum class CharacterDirection : std::uint8_t { Default, LeftToRight, RightToLeft };

// The preset for positioning diacritic marks. Stored and exchanged only: marks
// are placed by the font's anchors and the explicit diacritic offsets.
enum class DiacriticPosition : std::uint8_t { Default, OpenType, OpenTypeFromBaseline, Loose, Medium, Tight };

// The name used in messages: "Default", "OpenType", "OpenTypeFromBaseline",
// "Loose", "Medium", "Tight".
[[nodiscard]] std::string_view display_name(DiacriticPosition position);

constexpr auto json_form(base::json::Tag<CharacterDirection>) {
    using namespace base::json;
    using D = CharacterDirection;
    return enumeration<D>("CharacterDirection", value("default", D::Default), value("leftToRight", D::LeftToRight),
                          value("rightToLeft", D::RightToLeft));
}

constexpr auto json_form(base::json::Tag<DiacriticPosition>) {
    using namespace base::json;
    using P = DiacriticPosition;
    return enumeration<P>("DiacriticPosition", value("default", P::Default), value("openType", P::OpenType),
                          value("openTypeFromBaseline", P::OpenTypeFromBaseline), value("loose", P::Loose),
                          value("medium", P::Medium), value("tight", P::Tight));
}

}  // namespace velmora_doc::arabic
