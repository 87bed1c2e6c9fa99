// Measurement units: lengths are held in points (1/72 inch) everywhere; a unit
// only matters when a length is typed into a field or shown to the user.
//
// `parse_measure_rel` reads what a user types into a numeric field (a small
// arithmetic expression with unit suffixes, picas/ciceros forms and
// percentages) and `format_measure_prec` renders points in a unit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json/record_form.hpp"

namespace velmora_geom::units {

// The order is also the numbering 0 to 10.
enum class Unit : std::uint8_t {
    points,
    picas,
    inches,
    inchesDecimal,
    millimeters,
    centimeters,
    ciceros,
    agates,
    pixels,
    q,
    ha,
};

inline constexpr double kPointsPerPica = 12.0;
inline constexpr double kPointsPerInch = 72.0;
inline constexpr double kPointsPerMillimeter = 2.834645669291339;
inline constexpr double kPointsPerCentimeter = 28.346456692913385;
inline constexpr double kPointsPerCicero = 12.792132283464568;
inline constexpr double kPointsPerDidot = 1.0660110236220472;
inline constexpr double kPointsPerAgate = 5.142857142857143;
inline constexpr double kPointsPerQuarterMillimeter = 0.7086614173228347;

// JSON form: the name string ("points", "inchesDecimal", ...), also read
// from {"name": null}.
constexpr auto json_form(base::json::Tag<Unit>) {
    using base::json::value;
    return base::json::enumeration<Unit>(
        "Unit", value("points", Unit::points), value("picas", Unit::picas), value("inches", Unit::inches),
        value("inchesDecimal", Unit::inchesDecimal), value("millimeters", Unit::millimeters),
        value("centimeters", Unit::centimeters), value("ciceros", Unit::ciceros),
        value("agates", Unit::agates), value("pixels", Unit::pixels), value("q", Unit::q),
        value("ha", Unit::ha));
}

// Points per unit (picas 12, ciceros 12.792132283464568, ...).
double points_per_unit(Unit unit);

// The JSON name ("points", "inchesDecimal", ...).
std::string_view json_name(Unit unit);

// A measure that does not parse; it carries the input exactly as it was typed,
// which is also what the caller shows.
struct MeasureParseError {
    std::string input;

    [[nodiscard]] const std::string& text() const { return input; }
    friend bool operator==(const MeasureParseError&, const MeasureParseError&) = default;
};
static_assert(base::DisplayError<MeasureParseError>);

// Points for a typed measure such as "1in + 6pt", "3p6", "50%" or "-3mm*2".
// Numbers without a suffix are in `unit`; a percentage refers to `current`
// (in points) and fails without it. Never throws; any failure (syntax, unknown
// suffix, division by zero, a non-finite result) gives back the input text.
std::expected<double, MeasureParseError> parse_measure_rel(std::string_view text, Unit unit,
                                                           std::optional<double> current);

// One term of `parse_measure_rel` (white space already removed, ASCII letters
// lower-cased, no leading sign): a measure followed by "*" and "/" factors
// that are plain numbers, applied left to right. Empty when it does not parse.
std::optional<double> parse_product(std::string_view term, Unit unit, std::optional<double> current);

// Largest number of decimals the fixed-point rendering takes; larger counts
// are treated as this one.
inline constexpr unsigned kMaxDecimals = 65535;

// The text shown for `value` points in `unit` with at most `decimals`
// decimals: "3.5 mm", "12 pt", picas as "1p6" and ciceros as "2c0".
std::string format_measure_prec(double value, Unit unit, unsigned decimals);

}  // namespace velmora_geom::units
