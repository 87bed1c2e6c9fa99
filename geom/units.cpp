/*
 * Turns typed measures into points and points back into display text. Reading goes through
 * parse_measure_rel: the text is stripped of white space and lower-cased, evaluate splits it into
 * signed terms, and parse_product reads the first factor of a term as a measure and the rest as
 * plain numbers. A failure at any level travels up as an empty optional and becomes an error
 * holding the original text. Writing goes through format_measure_prec, which uses the split form
 * for picas and ciceros and a number with suffix otherwise. Both directions share the factors in
 * kUnits, and no state is kept between calls.
 */
#include "geom/units.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/numeric.hpp"

namespace velmora_geom::units {

namespace {

struct UnitInfo {
    std::string_view name;
    double factor;
    std::string_view suffix;  // written after the number; empty for the picas/ciceros forms
};

// Indexed by the numeric value of Unit, so the rows must stay in the order of the enum; a row out
// of place would silently give a unit another one's factor and name.
constexpr std::array<UnitInfo, 11> kUnits{{
    {"points", 1.0, " pt"},
    {"picas", kPointsPerPica, ""},
    {"inches", kPointsPerInch, " in"},
    {"inchesDecimal", kPointsPerInch, " in"},
    {"millimeters", kPointsPerMillimeter, " mm"},
    {"centimeters", kPointsPerCentimeter, " cm"},
    {"ciceros", kPointsPerCicero, ""},
    {"agates", kPointsPerAgate, " ag"},
    {"pixels", 1.0, " px"},
    {"q", kPointsPerQuarterMillimeter, " Q"},
    {"ha", kPointsPerQuarterMillimeter, " H"},
}};

// A value outside the enum, for instance from a cast, falls back to the points row instead of
// reading past the table.
const UnitInfo& info(Unit unit) {
    const auto index = static_cast<std::size_t>(unit);
    return kUnits[index < kUnits.size() ? index : 0];
}

// Kept apart from UnitInfo because one unit has several typed spellings, while output uses a
// single one.
struct Suffix {
    std::string_view text;
    double factor;
};

// Suffixes accepted after a number (already lower-cased).
constexpr std::array<Suffix, 24> kSuffixes{{
    {"pt", 1.0},
    {"pts", 1.0},
    {"point", 1.0},
    {"points", 1.0},
    {"px", 1.0},
    {"pixel", 1.0},
    {"pixels", 1.0},
    {"i", kPointsPerInch},
    {"in", kPointsPerInch},
    {"inch", kPointsPerInch},
    {"inches", kPointsPerInch},
    {"\"", kPointsPerInch},
    {"mm", kPointsPerMillimeter},
    {"millimeter", kPointsPerMillimeter},
    {"millimeters", kPointsPerMillimeter},
    {"cm", kPointsPerCentimeter},
    {"centimeter", kPointsPerCentimeter},
    {"centimeters", kPointsPerCentimeter},
    {"ag", kPointsPerAgate},
    {"agate", kPointsPerAgate},
    {"agates", kPointsPerAgate},
    {"q", kPointsPerQuarterMillimeter},
    {"h", kPointsPerQuarterMillimeter},
    {"ha", kPointsPerQuarterMillimeter},
}};

// Length of the longest entries in kSuffixes, "millimeters" and "centimeters". A longer spelling
// added to the table would be refused before the lookup unless this grows too.
constexpr std::size_t kMaxSuffixLength = 11;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number in decimal floating-point syntax: optional sign, digits with an
// optional decimal point (at least one digit), optional exponent. Values beyond
// the double range become infinite, values below it zero (with their sign).
std::optional<double> parse_number(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The sign is skipped here and put back at the end, because std::from_chars does not accept a
    // leading plus.
    const std::size_t mantissa_start = i;
    long long digits = 0;
    long long int_digits = 0;
    long long first_nonzero = -1;  // index of the leading non-zero digit among all digits
    bool seen_point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (is_digit(c)) {
            if (first_nonzero < 0 && c != '0') first_nonzero = digits;
            ++digits;
            if (!seen_point) ++int_digits;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exp_negative = s[i] == '-';
            ++i;
        }
        const std::size_t exp_start = i;
        for (; i < s.size() && is_digit(s[i]); ++i) {
            // Stops growing once it reaches a million, so a long run of exponent digits cannot
            // overflow. The result stays below ten million, still far outside the range of a
            // double.
            if (exponent < 1'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        // An exponent mark without digits, as in "1e", makes the whole text invalid.
        if (i == exp_start) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    // The whole text must be used up, so "12abc" is no number; callers rely on this to tell
    // numbers from suffixes.
    if (i != s.size()) return std::nullopt;

    double value = 0.0;
    const char* first = s.data() + mantissa_start;
    const char* last = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Decimal exponent of the leading digit decides overflow or underflow.
        const long long lead = int_digits - 1 - first_nonzero + exponent;
        // For "0.02e400" there is one integer digit and the first non-zero digit has index 2, so
        // lead is 1 - 1 - 2 + 400 = 398 and the value becomes infinite.
        value = lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// The picas or ciceros form "LxR" (x = 'p' or 'c'): at least one part
// non-empty and every non-empty part a number.
std::optional<double> parse_split_form(std::string_view factor, char letter, double whole, double part) {
    const std::size_t at = factor.find(letter);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view left = factor.substr(0, at);
    const std::string_view right = factor.substr(at + 1);
    if (left.empty() && right.empty()) return std::nullopt;
    double l = 0.0;
    double r = 0.0;
    if (!left.empty()) {
        const auto n = parse_number(left);
        if (!n) return std::nullopt;
        l = *n;
    }
    if (!right.empty()) {
        const auto n = parse_number(right);
        if (!n) return std::nullopt;
        r = *n;
    }
    return whole * l + part * r;
}

// The first factor of a term: percentage, picas, ciceros, or number and suffix.
std::optional<double> parse_measure(std::string_view factor, Unit unit, std::optional<double> current) {
    if (!factor.empty() && factor.back() == '%') {
        const auto p = parse_number(factor.substr(0, factor.size() - 1));
        // A percentage has no meaning without a current value; with 200 points as current, "50%"
        // gives 100.
        if (!p || !current) return std::nullopt;
        return *current * (*p / 100.0);
    }
    if (auto v = parse_split_form(factor, 'p', kPointsPerPica, 1.0)) return v;
    if (auto v = parse_split_form(factor, 'c', kPointsPerCicero, kPointsPerDidot)) return v;

    // Only digits and points count as the number here, so a sign or an exponent ends the run and
    // lands in the suffix.
    std::size_t run = 0;
    while (run < factor.size() && (is_digit(factor[run]) || factor[run] == '.')) ++run;
    const auto number = parse_number(factor.substr(0, run));
    if (!number) return std::nullopt;
    const std::string_view suffix = factor.substr(run);
    if (suffix.empty()) return *number * points_per_unit(unit);
    if (suffix.size() > kMaxSuffixLength) return std::nullopt;
    for (const Suffix& s : kSuffixes) {
        if (s.text == suffix) return *number * s.factor;
    }
    return std::nullopt;
}

// Decodes one UTF-8 code point at `i`; invalid bytes come back one at a time
// as themselves (they can never be white space).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Gives the six payload bits of the byte k places on, or -1 when it lies past the end or is no
    // continuation byte.
    auto cont = [&](std::size_t k) -> int {
        if (i + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    length = 1;
    if (b0 < 0x80) return b0;
    if ((b0 & 0xE0) == 0xC0) {
        const int c1 = cont(1);
        if (c1 < 0) return 0xFFFD;
        length = 2;
        // The bytes C2 A0 give (2 << 6) | 0x20 = 0xA0, the no-break space.
        return static_cast<char32_t>(((b0 & 0x1F) << 6) | c1);
    }
    if ((b0 & 0xF0) == 0xE0) {
        const int c1 = cont(1);
        const int c2 = cont(2);
        if (c1 < 0 || c2 < 0) return 0xFFFD;
        length = 3;
        return static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2);
    }
    // Four-byte sequences end here too and pass one byte at a time. That is enough, because
    // is_white_space knows no code point above 0x3000.
    return 0xFFFD;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Removes Unicode white space anywhere and lower-cases ASCII letters.
std::string normalise(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t c = decode_at(text, i, length);
        if (!is_white_space(c)) {
            // Copies the original bytes rather than the decoded code point, so text that decodes
            // to the replacement value still comes through unchanged.
            for (std::size_t k = 0; k < length; ++k) {
                char ch = text[i + k];
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                out.push_back(ch);
            }
        }
        i += length;
    }
    return out;
}

// Adds up signed terms: "1in+6pt" is 72 + 6 = 78. Expects normalised text, since white space is
// not skipped here.
std::optional<double> evaluate(const std::string& s, Unit unit, std::optional<double> current) {
    if (s.empty()) return std::nullopt;
    double sum = 0.0;
    double sign = 1.0;
    std::string term;
    for (const char c : s) {
        if (c == '+' || c == '-') {
            // Signs before a term pile up, so "1--2" sets the sign to minus, flips it back and
            // gives 3.
            if (term.empty()) {
                if (c == '-') sign = -sign;
                continue;
            }
            // A sign right after an operator belongs to the factor: "2*-3" stays one term instead
            // of being split at the minus.
            if (term.back() == '*' || term.back() == '/') {
                term.push_back(c);
                continue;
            }
            const auto value = parse_product(term, unit, current);
            if (!value) return std::nullopt;
            sum += sign * *value;
            term.clear();
            sign = c == '-' ? -1.0 : 1.0;
            continue;
        }
        term.push_back(c);
    }
    // Catches text that ends in a sign, such as "5-", and text made of signs alone.
    if (term.empty()) return std::nullopt;
    const auto value = parse_product(term, unit, current);
    if (!value) return std::nullopt;
    sum += sign * *value;
    // Numbers too large for a double arrive as infinity, and sums of them can be NaN; both are
    // refused here.
    if (!std::isfinite(sum)) return std::nullopt;
    return sum;
}

// Fixed-point text with trailing zeros (and then a trailing point) removed;
// "-0" becomes "0".
std::string number_text(double x, unsigned decimals) {
    // Zeros are stripped only when a point is present, so "10" with no decimals keeps its zero
    // while "12.00" becomes "12".
    std::string text = fmt::format("{:.{}f}", x, decimals > kMaxDecimals ? kMaxDecimals : decimals);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        while (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

// Covers 0 to 12 decimals; split_form_text limits its index to 12.
constexpr std::array<double, 13> kPowersOfTen{1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,
                                              1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// Whole units and rest, for picas (h 12, g 1) and ciceros (h 12.79…, g 1.066…).
std::string split_form_text(double value, unsigned decimals, double h, double g, char letter) {
    const double a = std::abs(value);
    double whole = std::floor(a / h);
    double rest = (a - h * whole) / g;
    const double s = kPowersOfTen[decimals < 12 ? decimals : 12];
    // Rounds halves away from zero. The constant is the largest double below 0.5; adding 0.5
    // itself would lift a value just under one half to 1.
    rest = std::trunc(rest * s + std::copysign(0.49999999999999994, rest * s)) / s;
    // Rounding can fill up the rest: 23.999 points in picas with two decimals is 1 and 11.999,
    // which rounds to 12 and must show as "2p0", not "1p12".
    if (rest >= 12.0) {
        whole += 1.0;
        rest = 0.0;
    }
    // Decided after rounding, so a tiny negative value shows as "0p0" without a minus.
    const bool negative = value < 0.0 && (whole != 0.0 || rest != 0.0);
    const std::int64_t whole_int = base::saturating_cast<std::int64_t>(whole);
    std::string out = negative ? "-" : "";
    out += std::to_string(whole_int);
    out.push_back(letter);
    out += number_text(rest, decimals);
    return out;
}

}  // namespace

double points_per_unit(Unit unit) { return info(unit).factor; }

std::string_view json_name(Unit unit) { return info(unit).name; }

// The first factor may carry a unit, the later ones may not: "1in/4" is 18 points, while "4*1in"
// fails. Operators apply strictly from left to right.
std::optional<double> parse_product(std::string_view term, Unit unit, std::optional<double> current) {
    std::size_t start = 0;
    std::size_t end = term.find_first_of("*/");
    std::optional<double> value = parse_measure(term.substr(0, end), unit, current);
    if (!value) return std::nullopt;
    while (end != std::string_view::npos) {
        const char op = term[end];
        start = end + 1;
        end = term.find_first_of("*/", start);
        const std::string_view factor =
            term.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const auto number = parse_number(factor);
        if (!number) return std::nullopt;
        if (op == '*') {
            *value *= *number;
        } else {
            // Also catches divisors too small for a double, since parse_number turns those into
            // zero.
            if (*number == 0.0) return std::nullopt;
            *value /= *number;
        }
    }
    return value;
}

std::expected<double, MeasureParseError> parse_measure_rel(std::string_view text, Unit unit,
                                                           std::optional<double> current) {
    // Only the working copy is normalised; the error below keeps the text as typed.
    if (const auto value = evaluate(normalise(text), unit, current)) return *value;
    return std::unexpected(MeasureParseError{std::string(text)});
}

// The split forms read back through parse_measure_rel: 18 points in picas gives "1p6", which
// parses to 12 + 6 = 18.
std::string format_measure_prec(double value, Unit unit, unsigned decimals) {
    switch (unit) {
        case Unit::picas:
            return split_form_text(value, decimals, kPointsPerPica, 1.0, 'p');
        case Unit::ciceros:
            return split_form_text(value, decimals, kPointsPerCicero, kPointsPerDidot, 'c');
        default: {
            const UnitInfo& u = info(unit);
            return number_text(value / u.factor, decimals) + std::string(u.suffix);
        }
    }
}

}  // namespace velmora_geom::units
