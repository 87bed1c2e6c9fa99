/*
 * Evens out line lengths by bisecting for a narrower measure that still gives as many lines as the
 * ordinary total-fit result. A trial counts if its line count is unchanged and each line fits the
 * narrowed width; the last such trial is returned, or the ordinary result if none succeeds.
 */
#include "compose/breaker.hpp"

namespace velmora_compose::breaker {

namespace {

constexpr std::size_t kMostBalancedGlyphs = 3000;
constexpr int kHalvings = 14;

// Whether every line of a trial keeps within the narrowed measure.
bool lines_fit(std::span<const shape::Glyph> glyphs, const std::vector<Break>& trial, const LineWidth& line_width,
               double factor) {
    for (std::size_t k = 0; k < trial.size(); ++k) {
        const Break& line = trial[k];
        double width = 0.0;
        for (std::size_t i = line.start; i < line.end; ++i) {
            width += glyphs[i].advance;
        }
        // A hyphen has no glyph in the span, so its width is estimated as 0.33 of the last glyph's
        // size.
        if (line.hyphen && line.end > line.start) {
            width += 0.33 * glyphs[line.end - 1].size;
        }
        if (width > line_width(k) * factor + 0.01) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<Break> balanced(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                            const Spacing& spacing, const LineWidth& line_width) {
    std::vector<Break> first = knuth_plass(glyphs, hyphenate_after, spacing, line_width);
    // The last line is left out of the test; the check for empty keeps the iterator from stepping
    // before begin().
    const bool forced_inside = std::any_of(first.begin(), first.end() - (first.empty() ? 0 : 1),
                                           [](const Break& line) { return line.forced; });
    if (first.size() < 2 || glyphs.size() > kMostBalancedGlyphs || forced_inside) {
        return first;
    }
    // The items and their sums do not depend on the measure: built once for every trial.
    const ItemList plain = items(glyphs, hyphenate_after, {}, spacing);
    const std::vector<total_fit::PrefixSum> sums = total_fit::prefix_sums(plain);
    // The first factor is 0.65; success leads to 0.475, failure to 0.825. Fourteen halvings shrink
    // the 0.7 interval to about 0.00004.
    double lo = 0.3;
    double hi = 1.0;
    std::vector<Break> best = first;
    for (int step = 0; step < kHalvings; ++step) {
        const double factor = (lo + hi) * 0.5;
        const LineWidth narrowed = [&line_width, factor](std::size_t line) { return line_width(line) * factor; };
        std::vector<Break> trial = total_fit::break_items(glyphs, hyphenate_after, spacing, narrowed, plain, sums);
        // The line count alone is not enough, since a trial can keep the count with an overfull
        // line.
        if (trial.size() == first.size() && lines_fit(glyphs, trial, line_width, factor)) {
            best = std::move(trial);
            hi = factor;
        } else {
            lo = factor;
        }
    }
    return best;
}

}  // namespace velmora_compose::breaker
