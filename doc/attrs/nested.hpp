// Nested styles: character styles applied one after another from the start of a
// paragraph, each up to a counted occurrence of its end condition.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "base/json/record_form.hpp"

namespace velmora_doc::attrs {

// The end conditions of a nested style. One occurrence is:
namespace nested_until {
#define VELMORA_UNIT_CONDITION(Name) \
    struct Name {                    \
        friend bool operator==(const Name&, const Name&) = default; \
    }
VELMORA_UNIT_CONDITION(Sentences);        // . ! or ? followed by white space or the paragraph's end
VELMORA_UNIT_CONDITION(Words);            // white space after a character that is not white space
VELMORA_UNIT_CONDITION(Characters);       // any character but a line feed
VELMORA_UNIT_CONDITION(Letters);          // an alphabetic character
VELMORA_UNIT_CONDITION(Digits);           // a character of the categories Nd, Nl, No
VELMORA_UNIT_CONDITION(Tab);              // U+0009
VELMORA_UNIT_CONDITION(ForcedLineBreak);  // U+2028
VELMORA_UNIT_CONDITION(EmSpace);          // U+2003
VELMORA_UNIT_CONDITION(EnSpace);          // U+2002
VELMORA_UNIT_CONDITION(Dropcap);          // the end of the drop cap (the count plays no part)
#undef VELMORA_UNIT_CONDITION

// Any character that occurs in `chars`.
struct Chars {
    std::string chars;
    friend bool operator==(const Chars&, const Chars&) = default;
};

using Condition = std::variant<Sentences, Words, Characters, Letters, Digits, Tab, ForcedLineBreak, EmSpace, EnSpace,
                               Dropcap, Chars>;

constexpr auto json_form(base::json::Tag<Sentences>) { return base::json::unit_variant<Sentences>("NestedUntil::Sentences"); }
constexpr auto json_form(base::json::Tag<Words>) { return base::json::unit_variant<Words>("NestedUntil::Words"); }
constexpr auto json_form(base::json::Tag<Characters>) { return base::json::unit_variant<Characters>("NestedUntil::Characters"); }
constexpr auto json_form(base::json::Tag<Letters>) { return base::json::unit_variant<Letters>("NestedUntil::Letters"); }
constexpr auto json_form(base::json::Tag<Digits>) { return base::json::unit_variant<Digits>("NestedUntil::Digits"); }
constexpr auto json_form(base::json::Tag<Tab>) { return base::json::unit_variant<Tab>("NestedUntil::Tab"); }
constexpr auto json_form(base::json::Tag<ForcedLineBreak>) {
    return base::json::unit_variant<ForcedLineBreak>("NestedUntil::ForcedLineBreak");
}
constexpr auto json_form(base::json::Tag<EmSpace>) { return base::json::unit_variant<EmSpace>("NestedUntil::EmSpace"); }
constexpr auto json_form(base::json::Tag<EnSpace>) { return base::json::unit_variant<EnSpace>("NestedUntil::EnSpace"); }
constexpr auto json_form(base::json::Tag<Dropcap>) { return base::json::unit_variant<Dropcap>("NestedUntil::Dropcap"); }
constexpr auto json_form(base::json::Tag<Chars>) { return base::json::newtype(&Chars::chars); }

}  // namespace nested_until

// The end condition of a nested style: one of the alternatives above.
struct NestedUntil : nested_until::Condition {
    using Base = nested_until::Condition;
    using Base::Base;
    using Base::operator=;
    NestedUntil() : Base(nested_until::Words{}) {}
    NestedUntil(Base condition) : Base(std::move(condition)) {}

    friend bool operator==(const NestedUntil&, const NestedUntil&) = default;
};

// {"kind": "words"}, {"kind": "chars", "chars": "…"}; array form ["words", null].
// The object's kind may also be given as {"words": null}; the array's must be
// a string.
constexpr auto json_form(base::json::Tag<NestedUntil>) {
    using namespace base::json;
    namespace u = nested_until;
    return adjacently_tagged<NestedUntil>(
               "NestedUntil", "kind", "chars", alt<u::Sentences>("sentences"), alt<u::Words>("words"),
               alt<u::Characters>("characters"), alt<u::Letters>("letters"), alt<u::Digits>("digits"),
               alt<u::Tab>("tab"), alt<u::ForcedLineBreak>("forcedLineBreak"), alt<u::EmSpace>("emSpace"),
               alt<u::EnSpace>("enSpace"), alt<u::Dropcap>("dropcap"), alt<u::Chars>("chars"))
        .tag_as_enumeration();
}
BASE_JSON_DECLARE_CODEC(NestedUntil);

struct NestedStyle {
    std::string style;   // character style name; empty applies none but still takes its stretch
    bool through = true;  // the stretch includes the occurrence that ends it
    std::uint32_t count = 1;  // the occurrence that ends the stretch; 0 acts as 1
    NestedUntil until;

    friend bool operator==(const NestedStyle&, const NestedStyle&) = default;
};

constexpr auto json_form(base::json::Tag<NestedStyle>) {
    using namespace base::json;
    return defaulted_record<NestedStyle>("NestedStyle", BASE_JSON_FIELD(NestedStyle, style),
                                         BASE_JSON_FIELD(NestedStyle, through), BASE_JSON_FIELD(NestedStyle, count),
                                         BASE_JSON_FIELD(NestedStyle, until));
}
BASE_JSON_DECLARE_CODEC(NestedStyle);

}  // namespace velmora_doc::attrs
