// How the line of a stroke is laid along its path (solid, dashed, dotted, the
// multi-line kinds, wavy, hashed, stripes, or a named stroke style), the named
// stroke style definitions a document keeps, and the geometry that turns the
// shaped kinds into one outline to be filled.
//
// JSON: a stroke type is one object tagged by "kind" with its payload beside
// the tag ({"kind": "dashed", "pattern": [4.0, 2.0]}), or an array of the kind
// and its payload (["dashed", [4.0, 2.0]]). In buffered content the kind may be
// its index in declaration order. A definition is {"name": ..., "kind": {...}}.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"
#include "geom/bezier.hpp"

namespace velmora_doc::item {

// One band of a multi-line or striped stroke: where it starts across the stroke
// and how wide it is, both as fractions of the weight, measured from the edge
// at offset +weight/2 (the side of (t.y, −t.x) for the unit tangent t).
using Band = std::pair<double, double>;

// Largest weight, in points, that stroke outlines are built for.
inline constexpr double kMaxOutlineWeight = 10'000.0;
// Largest start or width of a band, in weights, that outlines are built for.
inline constexpr double kMaxBandSpan = 100.0;

class StrokeType {
public:
    struct Solid {
        friend bool operator==(const Solid&, const Solid&) = default;
    };
    // Dash and gap lengths in points, alternating, beginning with a dash.
    struct Dashed {
        std::vector<double> pattern;
        friend bool operator==(const Dashed&, const Dashed&) = default;
    };
    struct Dotted {
        friend bool operator==(const Dotted&, const Dotted&) = default;
    };
    struct ThickThin {
        friend bool operator==(const ThickThin&, const ThickThin&) = default;
    };
    struct ThinThick {
        friend bool operator==(const ThinThick&, const ThinThick&) = default;
    };
    struct ThinThin {
        friend bool operator==(const ThinThin&, const ThinThin&) = default;
    };
    struct ThickThick {
        friend bool operator==(const ThickThick&, const ThickThick&) = default;
    };
    struct ThinThickThin {
        friend bool operator==(const ThinThickThin&, const ThinThickThin&) = default;
    };
    struct ThickThinThick {
        friend bool operator==(const ThickThinThick&, const ThickThinThick&) = default;
    };
    struct Wavy {
        friend bool operator==(const Wavy&, const Wavy&) = default;
    };
    struct Hashed {
        friend bool operator==(const Hashed&, const Hashed&) = default;
    };
    struct Stripes {
        std::vector<Band> bands;
        friend bool operator==(const Stripes&, const Stripes&) = default;
    };
    // The document's stroke style of that name (compared byte for byte).
    struct Style {
        std::string name;
        friend bool operator==(const Style&, const Style&) = default;
    };

    // The kinds in declaration order; the index is the kind's number.
    using Kind = std::variant<Solid, Dashed, Dotted, ThickThin, ThinThick, ThinThin, ThickThick, ThinThickThin,
                              ThickThinThick, Wavy, Hashed, Stripes, Style>;

    StrokeType() = default;  // solid
    template <class K>
        requires std::is_constructible_v<Kind, K&&>
    StrokeType(K&& kind) : value_(std::forward<K>(kind)) {}

    static StrokeType dashed(std::vector<double> pattern) { return Dashed{std::move(pattern)}; }
    static StrokeType stripes(std::vector<Band> bands) { return Stripes{std::move(bands)}; }
    static StrokeType style(std::string name) { return Style{std::move(name)}; }

    [[nodiscard]] const Kind& kind() const { return value_; }
    [[nodiscard]] Kind& kind() { return value_; }
    [[nodiscard]] std::size_t index() const { return value_.index(); }
    template <class K>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<K>(value_);
    }
    template <class K>
    [[nodiscard]] const K* get_if() const {
        return std::get_if<K>(&value_);
    }

    // The bands of the multi-line and striped kinds (a fresh copy), none for
    // solid, dashed, dotted, wavy, hashed and style.
    [[nodiscard]] std::optional<std::vector<Band>> bands() const;

    // The outline to fill in place of stroking `path` for the kinds drawn as
    // shapes (wavy, hashed, the multi-line kinds and stripes, even with no
    // bands); none for solid, dashed, dotted and style, which the caller
    // strokes itself. A "style" type must be resolved by the document first.
    // The geometry uses the weight up to kMaxOutlineWeight and band starts and
    // widths within ±kMaxBandSpan; a weight that is not a number draws nothing.
    [[nodiscard]] std::optional<velmora_geom::BezierPath> outline(const velmora_geom::BezierPath& path, double weight,
                                                                 double tolerance) const;

    friend bool operator==(const StrokeType&, const StrokeType&) = default;

    friend constexpr auto json_form(base::json::Tag<StrokeType>) { return base::json::newtype(&StrokeType::value_); }

private:
    Kind value_;
};

// A named stroke style of the document's "strokeStyles" list. Any kind is
// accepted; one whose kind is itself "style" draws as a solid line.
struct StrokeStyleDef {
    std::string name;
    StrokeType kind;

    friend bool operator==(const StrokeStyleDef&, const StrokeStyleDef&) = default;
};

// --- Dashes as drawn ---------------------------------------------------------
//
// The dash pattern is kept as read; whoever dashes a path (the page renderer,
// the exporters) asks this helper what to draw, so that no pattern read from a
// file can make a dasher loop or emit an unbounded number of dashes.

// Most dashes one path may be cut into; a pattern that would need more is
// drawn as a continuous line.
inline constexpr std::size_t kMaxDashesPerPath = 100'000;
// Shortest repeat of a dash pattern, in points; a shorter one is drawn as a
// continuous line (its gaps would be invisible).
inline constexpr double kMinDashPeriod = 0.001;

// The dash lengths to stroke a path of the given arc length with, for a
// "dashed" or "dotted" type of the given weight ("dotted" is zero-length
// dashes, drawn with round caps, whose centres lie two weights apart). An
// empty result means a continuous line: so it is for every other kind, for an
// empty pattern, for a pattern with a negative or non-finite length, one whose
// lengths add up to less than kMinDashPeriod, one that would cut the path into
// more than kMaxDashesPerPath dashes, and for a path length that is negative
// or not finite.
[[nodiscard]] std::vector<double> dash_array(const StrokeType& type, double weight, double path_length);

// --- JSON forms ----------------------------------------------------------------

constexpr auto json_form(base::json::Tag<StrokeType::Solid>) {
    return base::json::unit_variant<StrokeType::Solid>("StrokeType::Solid");
}
constexpr auto json_form(base::json::Tag<StrokeType::Dashed>) {
    return base::json::struct_variant<StrokeType::Dashed>("StrokeType::Dashed",
                                                          base::json::field("pattern", &StrokeType::Dashed::pattern));
}
constexpr auto json_form(base::json::Tag<StrokeType::Dotted>) {
    return base::json::unit_variant<StrokeType::Dotted>("StrokeType::Dotted");
}
constexpr auto json_form(base::json::Tag<StrokeType::ThickThin>) {
    return base::json::unit_variant<StrokeType::ThickThin>("StrokeType::ThickThin");
}
constexpr auto json_form(base::json::Tag<StrokeType::ThinThick>) {
    return base::json::unit_variant<StrokeType::ThinThick>("StrokeType::ThinThick");
}
constexpr auto json_form(base::json::Tag<StrokeType::ThinThin>) {
    return base::json::unit_variant<StrokeType::ThinThin>("StrokeType::ThinThin");
}
constexpr auto json_form(base::json::Tag<StrokeType::ThickThick>) {
    return base::json::unit_variant<StrokeType::ThickThick>("StrokeType::ThickThick");
}
constexpr auto json_form(base::json::Tag<StrokeType::ThinThickThin>) {
    return base::json::unit_variant<StrokeType::ThinThickThin>("StrokeType::ThinThickThin");
}
constexpr auto json_form(base::json::Tag<StrokeType::ThickThinThick>) {
    return base::json::unit_variant<StrokeType::ThickThinThick>("StrokeType::ThickThinThick");
}
constexpr auto json_form(base::json::Tag<StrokeType::Wavy>) {
    return base::json::unit_variant<StrokeType::Wavy>("StrokeType::Wavy");
}
constexpr auto json_form(base::json::Tag<StrokeType::Hashed>) {
    return base::json::unit_variant<StrokeType::Hashed>("StrokeType::Hashed");
}
constexpr auto json_form(base::json::Tag<StrokeType::Stripes>) {
    return base::json::struct_variant<StrokeType::Stripes>("StrokeType::Stripes",
                                                           base::json::field("bands", &StrokeType::Stripes::bands));
}
constexpr auto json_form(base::json::Tag<StrokeType::Style>) {
    return base::json::struct_variant<StrokeType::Style>("StrokeType::Style",
                                                         base::json::field("name", &StrokeType::Style::name));
}
constexpr auto json_form(base::json::Tag<StrokeType::Kind>) {
    using base::json::alt;
    using S = StrokeType;
    return base::json::internally_tagged<S::Kind>(
        "StrokeType", "kind", alt<S::Solid>("solid"), alt<S::Dashed>("dashed"), alt<S::Dotted>("dotted"),
        alt<S::ThickThin>("thickThin"), alt<S::ThinThick>("thinThick"), alt<S::ThinThin>("thinThin"),
        alt<S::ThickThick>("thickThick"), alt<S::ThinThickThin>("thinThickThin"),
        alt<S::ThickThinThick>("thickThinThick"), alt<S::Wavy>("wavy"), alt<S::Hashed>("hashed"),
        alt<S::Stripes>("stripes"), alt<S::Style>("style"));
}
BASE_JSON_DECLARE_CODEC(StrokeType::Kind);
BASE_JSON_DECLARE_CODEC(StrokeType);

constexpr auto json_form(base::json::Tag<StrokeStyleDef>) {
    using base::json::field;
    return base::json::record<StrokeStyleDef>("StrokeStyleDef", field("name", &StrokeStyleDef::name),
                                              field("kind", &StrokeStyleDef::kind));
}

}  // namespace velmora_doc::item
