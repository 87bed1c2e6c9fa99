/*
 * Resolves a stroke's kind into what gets drawn. The kinds split in two: outline() builds a
 * fillable shape for the wavy, hashed and banded ones, taking its bands from bands(), while
 * dash_array() serves the dashed and dotted ones that the caller strokes itself. Both treat their
 * numbers as unchecked input and bound them before use.
 */
#include "doc/item/stroke_type.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "geom/stroke_style.hpp"

namespace velmora_doc::item {

namespace {

using S = StrokeType;

// Each layout runs the full weight, its last band ending at 1: ThinThickThin ends at 0.8 + 0.2.
// The last return catches whatever kind is left, so call this for the six multi-line kinds only.
std::vector<Band> fixed_bands(const S::Kind& kind) {
    constexpr double third = 1.0 / 3.0;
    constexpr double two_thirds = 2.0 / 3.0;
    if (std::holds_alternative<S::ThickThin>(kind)) return {{0.0, 0.5}, {0.75, 0.25}};
    if (std::holds_alternative<S::ThinThick>(kind)) return {{0.0, 0.25}, {0.5, 0.5}};
    if (std::holds_alternative<S::ThinThin>(kind)) return {{0.0, third}, {two_thirds, third}};
    if (std::holds_alternative<S::ThickThick>(kind)) return {{0.0, 0.4}, {0.6, 0.4}};
    if (std::holds_alternative<S::ThinThickThin>(kind)) return {{0.0, 0.2}, {0.35, 0.3}, {0.8, 0.2}};
    return {{0.0, 0.35}, {0.45, 0.1}, {0.65, 0.35}};  // ThickThinThick
}

}  // namespace

std::optional<std::vector<Band>> StrokeType::bands() const {
    if (const Stripes* s = get_if<Stripes>()) return s->bands;
    if (is<ThickThin>() || is<ThinThick>() || is<ThinThin>() || is<ThickThick>() || is<ThinThickThin>() ||
        is<ThickThinThick>()) {
        return fixed_bands(value_);
    }
    return std::nullopt;
}

std::optional<velmora_geom::BezierPath> StrokeType::outline(const velmora_geom::BezierPath& path, double weight,
                                                            double tolerance) const {
    namespace ss = velmora_geom::stroke_style;
    // These kinds must leave here: bands() gives them no value, and the list below is dereferenced
    // without a check.
    if (is<Solid>() || is<Dashed>() || is<Dotted>() || is<Style>()) return std::nullopt;
    // Weights and bands come from files unchecked; beyond these limits the
    // offsets and widths lose all precision and the outline only grows.
    if (std::isnan(weight)) return velmora_geom::BezierPath{};
    const double w = std::min(weight, kMaxOutlineWeight);
    if (is<Wavy>()) return ss::wavy(path, w, tolerance);
    if (is<Hashed>()) return ss::hashed(path, w, tolerance);
    const std::optional<std::vector<Band>> list = bands();
    std::vector<ss::Band> across;
    across.reserve(list->size());
    for (const auto& [start, width] : *list) {
        // A NaN start would pass through std::clamp unchanged, since its comparisons are false.
        if (std::isnan(start)) continue;
        across.push_back({std::clamp(start, -kMaxBandSpan, kMaxBandSpan), std::min(width, kMaxBandSpan)});
    }
    return ss::stripes(path, across, w, tolerance);
}

std::vector<double> dash_array(const StrokeType& type, double weight, double path_length) {
    const double dots[] = {0.0, 2.0 * weight};
    std::span<const double> pattern;
    if (const StrokeType::Dashed* d = type.get_if<StrokeType::Dashed>()) {
        pattern = d->pattern;
    } else if (type.is<StrokeType::Dotted>()) {
        pattern = dots;
    } else {
        return {};
    }
    if (pattern.empty() || !std::isfinite(path_length) || path_length < 0.0) return {};
    double period = 0.0;
    for (double length : pattern) {
        if (!std::isfinite(length) || length < 0.0) return {};
        // Finite lengths can still add up to infinity, hence the second finiteness test below.
        period += length;
    }
    if (!std::isfinite(period) || !(period >= kMinDashPeriod)) return {};
    // Every repeat of the pattern gives at most one dash per entry, and a path
    // shorter than one repeat still holds the first.
    const double repeats = std::floor(path_length / period) + 1.0;
    // Counted in double, gaps included: {4, 2} on a path of 100 gives 17 repeats, 34 entries.
    if (repeats * static_cast<double>(pattern.size()) > static_cast<double>(kMaxDashesPerPath)) return {};
    return {pattern.begin(), pattern.end()};
}

}  // namespace velmora_doc::item
