/*
 * Finds runs of characters set in warichu on one composed line, shrinks each run and stacks it in
 * balanced rows around the baseline, then closes or opens the gap so the rest of the line follows.
 * The entry point scans the glyph list left to right and hands over one run at a time; the row
 * count is chosen first, then the split that keeps the widest row narrowest, then the positions.
 * Glyphs are edited in place, so a later run is measured where the earlier ones left it. A run
 * that can't be set keeps its glyphs as they were and adds nothing to the returned width change.
 */
#include "compose/flow/warichu.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace velmora_compose::warichu {

namespace {

constexpr double kNoCost = std::numeric_limits<double>::infinity();
constexpr double kSlack = 1e-6;

// A glyph with cluster_len 0 belongs to the character before it, so it is neither counted nor
// given a place in a row of its own.
bool is_char(const PlacedGlyph& g) { return g.cluster_len > 0 && g.visible; }

// The bounds check comes first, so a style index past the table counts as plain text and is never
// used to index it.
bool warichu_style(const PlacedGlyph& g, std::span<const RunStyle> styles) {
    return g.style < styles.size() && styles[g.style].warichu;
}

// Doubles are compared by their bits, so a NaN setting equals itself and doesn't split a run at
// every character.
bool same_settings(const RunStyle& a, const RunStyle& b) {
    return a.warichu_lines == b.warichu_lines && a.warichu_chars_before == b.warichu_chars_before &&
           a.warichu_chars_after == b.warichu_chars_after &&
           std::bit_cast<std::uint64_t>(a.warichu_size) == std::bit_cast<std::uint64_t>(b.warichu_size) &&
           std::bit_cast<std::uint64_t>(a.warichu_line_spacing) ==
               std::bit_cast<std::uint64_t>(b.warichu_line_spacing) &&
           a.warichu_alignment == b.warichu_alignment;
}

// The largest row count that leaves `before` characters for the first row, `after` for the last
// and one for each row between. With u = 3, before = after = 2 and three lines wanted, three rows
// need 5 characters and two need 4, so the result is 1.
std::size_t line_count(std::size_t u, std::uint32_t lines, std::size_t before, std::size_t after) {
    if (lines < 1 || std::min<std::size_t>(lines, u) < 2) return 1;
    for (std::size_t n = std::min<std::size_t>({lines, u, kMaxLines}); n >= 2; --n)
        if (before + after + (n - 2) <= u) return n;
    return 1;
}

// The counts of n consecutive lines over the widths that make the widest line
// narrowest; empty when no split is allowed.
std::vector<std::size_t> balanced_split(const std::vector<double>& widths, std::size_t n, std::size_t first_min,
                                        std::size_t last_min) {
    const std::size_t u = widths.size();
    std::vector<double> prefix(u + 1, 0.0);
    for (std::size_t i = 0; i < u; ++i) prefix[i + 1] = prefix[i] + widths[i];
    auto width = [&](std::size_t a, std::size_t b) { return prefix[b] - prefix[a]; };
    // cost[j][i]: the narrowest widest line of lines j..n−1 starting at character i.
    std::vector<std::vector<double>> cost(n, std::vector<double>(u + 1, kNoCost));
    std::vector<std::vector<std::size_t>> take(n, std::vector<std::size_t>(u + 1, 0));
    // The last row must take all that is left; starts that leave it fewer than last_min keep an
    // infinite cost, which rules them out for the rows above.
    for (std::size_t i = 0; i <= u; ++i) {
        const std::size_t rest = u - i;
        if (rest >= std::max<std::size_t>(last_min, 1)) {
            cost[n - 1][i] = width(i, u);
            take[n - 1][i] = rest;
        }
    }
    // Works upwards from the second-last row, as each row needs the costs of the one below. Widths
    // 1, 1, 1, 1, 1, 5 in two rows with minimums of 2: taking 2, 3 or 4 first costs 8, 7 or 6, so
    // 4 is kept.
    for (std::size_t j = n - 1; j-- > 0;) {
        const std::size_t least = j == 0 ? std::max<std::size_t>(first_min, 1) : 1;
        for (std::size_t i = 0; i <= u; ++i) {
            // Stopping short of u leaves at least one character for the rows below.
            for (std::size_t c = least; i + c < u; ++c) {
                const double next = cost[j + 1][i + c];
                if (next == kNoCost) continue;
                const double value = std::max(width(i, i + c), next);
                // The strict comparison lets the smallest count win a tie, so the upper row is
                // then the shorter one.
                if (value < cost[j][i]) {
                    cost[j][i] = value;
                    take[j][i] = c;
                }
            }
        }
    }
    if (!std::isfinite(cost[0][0])) return {};
    std::vector<std::size_t> counts;
    std::size_t at = 0;
    for (std::size_t j = 0; j < n; ++j) {
        counts.push_back(take[j][at]);
        at += take[j][at];
    }
    if (at != u) return {};
    return counts;
}

// Sets one run [from, to) of the glyph list; returns its width change.
double set_run(std::span<const RunStyle> styles, std::vector<PlacedGlyph>& glyphs, std::size_t from, std::size_t to) {
    std::vector<std::size_t> chars;
    for (std::size_t i = from; i < to; ++i)
        if (is_char(glyphs[i])) chars.push_back(i);
    if (chars.empty()) return 0.0;
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    for (const std::size_t i : chars) {
        const PlacedGlyph& g = glyphs[i];
        // One such character refuses the whole run; nothing has been written yet, so no restore is
        // needed.
        if (g.extra || g.rtl) return 0.0;
        left = std::min(left, g.x);
        right = std::max(right, g.x + g.advance);
    }
    const double old_width = right - left;
    if (!std::isfinite(old_width) || old_width <= 0.0) return 0.0;

    const RunStyle& style = styles[glyphs[chars.front()].style];
    const std::size_t u = chars.size();
    const std::size_t before = std::max<std::uint32_t>(style.warichu_chars_before, 1);
    const std::size_t after = std::max<std::uint32_t>(style.warichu_chars_after, 1);
    std::size_t n = line_count(u, style.warichu_lines, before, after);

    // A NaN size passes through the clamp, but the advances it spoils are caught below and the run
    // is restored.
    const double ratio = std::clamp(style.warichu_size / 100.0, 0.05, 4.0);
    // From here glyphs are overwritten, so a failure has to put the whole list back.
    const std::vector<PlacedGlyph> saved = glyphs;
    auto restore = [&] {
        glyphs = saved;
        return 0.0;
    };
    std::vector<double> widths;
    for (const std::size_t i : chars) {
        PlacedGlyph& g = glyphs[i];
        // Scaling y keeps a character's offset from the baseline in proportion; the row's own
        // shift is added later, unscaled.
        g.y *= ratio;
        g.advance *= ratio;
        g.x_scale *= ratio;
        g.y_scale *= ratio;
        if (!std::isfinite(g.advance)) return restore();
        widths.push_back(g.advance);
    }

    std::vector<std::size_t> counts{u};
    if (n >= 2) {
        auto split = balanced_split(widths, n, std::min(before, u), std::min(after, u));
        if (split.empty()) {
            // The row shift is computed from n, so it must agree with the single row left in
            // counts.
            n = 1;
        } else {
            counts = std::move(split);
        }
    }
    std::vector<double> line_widths;
    std::size_t total = 0;
    for (const std::size_t c : counts) {
        double w = 0.0;
        for (std::size_t k = total; k < total + c; ++k) w += widths[k];
        line_widths.push_back(w);
        total += c;
    }
    const double widest = *std::max_element(line_widths.begin(), line_widths.end());
    if (total != u || !std::isfinite(widest)) return restore();

    const double size = style.size;
    double pitch = size * ratio;
    if (std::isfinite(style.warichu_line_spacing)) {
        const double spacing = std::clamp(style.warichu_line_spacing, -16.0 * size, 16.0 * size);
        // Held at zero so that a large negative spacing puts rows on top of each other but never
        // reverses them: 12 × 0.5 − 10 gives 0, not −4.
        if (spacing != 0.0) pitch = std::max(size * ratio + spacing, 0.0);
    }

    using velmora_doc::cjk::WarichuAlignment;
    std::vector<double> old_x;
    std::vector<double> new_x;
    std::size_t k0 = 0;
    for (std::size_t line = 0; line < counts.size(); ++line) {
        const std::size_t count = counts[line];
        const double w = line_widths[line];
        // Centres the block on the baseline: two rows at pitch 6 move by −3 and 3, and a single
        // row by 0.
        const double drop = (static_cast<double>(line) - static_cast<double>(n - 1) * 0.5) * pitch;
        double x = left;
        double extra = 0.0;
        switch (style.warichu_alignment) {
            case WarichuAlignment::Left: break;
            case WarichuAlignment::Right: x = left + std::max(widest - w, 0.0); break;
            case WarichuAlignment::Justify:
                if (count >= 2 && w < widest) {
                    extra = (widest - w) / static_cast<double>(count - 1);
                } else {
                    // Also reached by the widest row, whose shift is then zero.
                    x = left + (widest - w) * 0.5;
                }
                break;
            case WarichuAlignment::Center:
            case WarichuAlignment::Auto: x = left + (widest - w) * 0.5; break;
        }
        for (std::size_t k = k0; k < k0 + count; ++k) {
            PlacedGlyph& g = glyphs[chars[k]];
            old_x.push_back(g.x);
            g.y += drop;
            g.x = x;
            new_x.push_back(x);
            x += g.advance + extra;
        }
        k0 += count;
    }

    const double delta = widest - old_width;
    std::size_t c = 0;
    // Goes over the whole list, not just the run, since what follows on the line must move too;
    // glyphs left of the run stay.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (c < chars.size() && chars[c] == i) {
            ++c;
            continue;
        }
        PlacedGlyph& g = glyphs[i];
        if (g.x >= right - kSlack) {
            g.x += delta;
        } else if (g.x >= left - kSlack) {
            // A glyph inside the run's old extent follows the character starting closest at or
            // before it, with the distance scaled.
            std::optional<std::size_t> nearest;
            for (std::size_t k = 0; k < old_x.size(); ++k)
                if (old_x[k] <= g.x + kSlack && (!nearest || old_x[k] > old_x[*nearest])) nearest = k;
            if (nearest) g.x = (g.x - old_x[*nearest]) * ratio + new_x[*nearest];
        }
    }
    return delta;
}

}  // namespace

double place(std::span<const RunStyle> styles, std::vector<PlacedGlyph>& glyphs) {
    // (A paragraph's few styles tell first, for most lines, that none is set in warichu.)
    if (styles.size() <= glyphs.size() &&
        std::none_of(styles.begin(), styles.end(), [](const RunStyle& style) { return style.warichu; }))
        return 0.0;
    auto starts_run = [&](const PlacedGlyph& g) { return is_char(g) && warichu_style(g, styles); };
    if (std::none_of(glyphs.begin(), glyphs.end(), starts_run)) return 0.0;
    double total = 0.0;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        if (!starts_run(glyphs[i])) {
            ++i;
            continue;
        }
        const RunStyle& first = styles[glyphs[i].style];
        std::size_t j = i + 1;
        while (j < glyphs.size()) {
            const PlacedGlyph& g = glyphs[j];
            // Glyphs with cluster_len 0 never end a run, whatever their style; an invisible glyph
            // with a cluster does.
            if (g.cluster_len > 0 && !(starts_run(g) && same_settings(styles[g.style], first))) break;
            ++j;
        }
        total += set_run(styles, glyphs, i, j);
        i = j;
    }
    return total;
}

}  // namespace velmora_compose::warichu
