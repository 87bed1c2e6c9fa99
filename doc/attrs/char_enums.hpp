// The closed choices of text formatting: kerning, leading, position,
// capitalisation, change marks, digit shapes and the writing direction.
//
// The plain choices are written as their name in a JSON string and read from
// that string or from an object whose single key is the name and whose value is
// null ({} too in buffered content). Kerning and leading carry a number for one
// of their kinds and are written as {"kind": name, "value": number}, "value"
// only for the kinds that carry one; "kind" is also read as a plain choice is,
// {"manual": null}. They are also read from the two-element array [name,
// payload] (the name may be its index in buffered content).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "base/json/record_form.hpp"

namespace velmora_doc::attrs {

// The spacing between characters.
class Kerning {
public:
    struct Metrics {  // the font's own pair kerning
        friend bool operator==(Metrics, Metrics) = default;
    };
    struct Optical {  // optical kerning (shaping keeps the font's pair kerning on)
        friend bool operator==(Optical, Optical) = default;
    };
    struct None {  // pair kerning off
        friend bool operator==(None, None) = default;
    };
    struct Manual {  // pair kerning off, plus `value` thousandths of an em
        double value = 0;
        friend bool operator==(const Manual&, const Manual&) = default;
    };
    using Variant = std::variant<Metrics, Optical, None, Manual>;

    Kerning() = default;  // metrics
    Kerning(Metrics k) : value_(k) {}
    Kerning(Optical k) : value_(k) {}
    Kerning(None k) : value_(k) {}
    Kerning(Manual k) : value_(k) {}
    static Kerning manual(double thousandths) { return Manual{thousandths}; }

    [[nodiscard]] const Variant& value() const { return value_; }
    template <class K>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<K>(value_);
    }
    // The amount of manual kerning; none for the other kinds.
    [[nodiscard]] std::optional<double> manual_amount() const;

    // Equal when the kinds are equal and, for manual, the amounts exactly.
    friend bool operator==(const Kerning&, const Kerning&) = default;

    friend constexpr auto json_form(base::json::Tag<Kerning>) { return base::json::newtype(&Kerning::value_); }

private:
    Variant value_;
};

// The distance between baselines.
class Leading {
public:
    struct Auto {  // derived from the font size by the composer
        friend bool operator==(Auto, Auto) = default;
    };
    struct Points {  // fixed, in points
        double value = 0;
        friend bool operator==(const Points&, const Points&) = default;
    };
    using Variant = std::variant<Auto, Points>;

    Leading() = default;  // auto
    Leading(Auto l) : value_(l) {}
    Leading(Points l) : value_(l) {}
    static Leading points(double pt) { return Points{pt}; }

    [[nodiscard]] const Variant& value() const { return value_; }
    [[nodiscard]] bool is_auto() const { return std::holds_alternative<Auto>(value_); }
    // The fixed leading in points; none for automatic leading.
    [[nodiscard]] std::optional<double> fixed() const;

    friend bool operator==(const Leading&, const Leading&) = default;

    friend constexpr auto json_form(base::json::Tag<Leading>) { return base::json::newtype(&Leading::value_); }

private:
    Variant value_;
};

// Where characters sit relative to the baseline: synthesized superscript and
// subscript, or the font's own forms (OpenType sups, subs, numr, dnom).
enum class Position : std::uint8_t {
    Normal,
    Superscript,
    Subscript,
    OtSuperscript,
    OtSubscript,
    OtNumerator,
    OtDenominator,
};

enum class Capitalization : std::uint8_t { Normal, AllCaps, SmallCaps, OpenTypeAllSmallCaps };

// The track-changes state of a run of characters.
enum class ChangeMark : std::uint8_t { None, Inserted, Deleted };

// The writing direction of paragraphs, stories and tables.
enum class TextDirection : std::uint8_t { LeftToRight, RightToLeft };

// The shapes of the digits in Arabic typesetting.
class Digits {
public:
    enum Value : std::uint8_t {
        Default,  // as typed
        Arabic,   // European digits 0-9
        Hindi,    // Arabic-Indic digits (U+0660...)
        Farsi,    // Extended Arabic-Indic digits (U+06F0...)
        Native,   // the digits of the text's language
    };

    constexpr Digits() = default;
    constexpr Digits(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The character to set in place of `c`: a digit (European, Arabic-Indic or
    // Extended Arabic-Indic) in the shapes this setting chooses; every other
    // character unchanged. `language` is the text's language name or tag, read
    // by `Native` only; a language without digits of its own leaves the digit
    // as it is.
    [[nodiscard]] char32_t map(char32_t c, std::string_view language) const;

    friend constexpr auto json_form(base::json::Tag<Digits>) { return base::json::newtype(&Digits::value_); }

private:
    Value value_ = Default;
};

// --- JSON forms ---

constexpr auto json_form(base::json::Tag<Kerning::Metrics>) {
    return base::json::unit_variant<Kerning::Metrics>("Kerning::Metrics");
}
constexpr auto json_form(base::json::Tag<Kerning::Optical>) {
    return base::json::unit_variant<Kerning::Optical>("Kerning::Optical");
}
constexpr auto json_form(base::json::Tag<Kerning::None>) {
    return base::json::unit_variant<Kerning::None>("Kerning::None");
}
constexpr auto json_form(base::json::Tag<Kerning::Manual>) { return base::json::newtype(&Kerning::Manual::value); }
constexpr auto json_form(base::json::Tag<Kerning::Variant>) {
    using namespace base::json;
    return adjacently_tagged<Kerning::Variant>("Kerning", "kind", "value", alt<Kerning::Metrics>("metrics"),
                                               alt<Kerning::Optical>("optical"), alt<Kerning::None>("none"),
                                               alt<Kerning::Manual>("manual"))
        .tag_as_enumeration();
}
BASE_JSON_DECLARE_CODEC(Kerning);

constexpr auto json_form(base::json::Tag<Leading::Auto>) {
    return base::json::unit_variant<Leading::Auto>("Leading::Auto");
}
constexpr auto json_form(base::json::Tag<Leading::Points>) { return base::json::newtype(&Leading::Points::value); }
constexpr auto json_form(base::json::Tag<Leading::Variant>) {
    using namespace base::json;
    return adjacently_tagged<Leading::Variant>("Leading", "kind", "value", alt<Leading::Auto>("auto"),
                                               alt<Leading::Points>("points"))
        .tag_as_enumeration();
}
BASE_JSON_DECLARE_CODEC(Leading);

constexpr auto json_form(base::json::Tag<Position>) {
    using namespace base::json;
    return enumeration<Position>("Position", value("normal", Position::Normal),
                                 value("superscript", Position::Superscript), value("subscript", Position::Subscript),
                                 value("otSuperscript", Position::OtSuperscript),
                                 value("otSubscript", Position::OtSubscript),
                                 value("otNumerator", Position::OtNumerator),
                                 value("otDenominator", Position::OtDenominator));
}

constexpr auto json_form(base::json::Tag<Capitalization>) {
    using namespace base::json;
    return enumeration<Capitalization>("Capitalization", value("normal", Capitalization::Normal),
                                       value("allCaps", Capitalization::AllCaps),
                                       value("smallCaps", Capitalization::SmallCaps),
                                       value("openTypeAllSmallCaps", Capitalization::OpenTypeAllSmallCaps));
}

constexpr auto json_form(base::json::Tag<ChangeMark>) {
    using namespace base::json;
    return enumeration<ChangeMark>("ChangeMark", value("none", ChangeMark::None),
                                   value("inserted", ChangeMark::Inserted), value("deleted", ChangeMark::Deleted));
}

constexpr auto json_form(base::json::Tag<TextDirection>) {
    using namespace base::json;
    return enumeration<TextDirection>("TextDirection", value("leftToRight", TextDirection::LeftToRight),
                                      value("rightToLeft", TextDirection::RightToLeft));
}

constexpr auto json_form(base::json::Tag<Digits::Value>) {
    using namespace base::json;
    return enumeration<Digits::Value>("Digits", value("default", Digits::Default), value("arabic", Digits::Arabic),
                                      value("hindi", Digits::Hindi), value("farsi", Digits::Farsi),
                                      value("native", Digits::Native));
}

}  // namespace velmora_doc::attrs
