#include <algorithm>
#include <limits>
#include <optional>

#include "compose/breaker.hpp"

namespace velmora_compose::breaker {

namespace {

enum class Opportunity : std::uint8_t { None, Normal, Hyphen };

bool passes_kinsoku(const shape::Glyph& before, const shape::Glyph& after) {
    return !not_at_line_start(after.ch) && !not_at_line_end(before.ch);
}

// Whether an emergency break may fall between two neighbouring glyphs: kinsoku allows it, and
// it cuts neither a cluster the shaper made (text shown in place of a mark aside) nor one the text
// rules on.
bool may_cut_between(const shape::Glyph& before, const shape::Glyph& after) {
    return passes_kinsoku(before, after) && (before.start != after.start || shape::shown_for_mark(before)) &&
           may_break_after(before);
}

// Whether a line may end between two neighbouring glyphs with kinsoku set aside: it cuts no
// cluster.
bool keeps_clusters(const shape::Glyph& before, const shape::Glyph& after) {
    return (before.start != after.start || shape::shown_for_mark(before)) && may_break_after(before);
}

// Where an emergency break goes when glyph i overflows a line that started at s: the last place
// before i that cuts no cluster, kinsoku allowing; kinsoku gives way before a cluster is cut.
// None where every place would cut one: the line runs on.
std::optional<std::size_t> emergency_position(std::span<const shape::Glyph> glyphs, std::size_t s, std::size_t i) {
    for (std::size_t m = i; m > s; --m)
        if (may_cut_between(glyphs[m - 1], glyphs[m])) return m;
    for (std::size_t m = i; m > s; --m)
        if (keeps_clusters(glyphs[m - 1], glyphs[m])) return m;
    return std::nullopt;
}

}  // namespace

std::vector<Break> greedy(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                          const Spacing& spacing, const LineWidth& line_width, const TabAdvance& tab) {
    std::vector<Break> out;
    GreedyState state;
    state.hyphenated_run = spacing.hyphens_before;
    greedy_lines(glyphs, hyphenate_after, 0, spacing, line_width, tab, state, std::numeric_limits<std::size_t>::max(),
                 out);
    return out;
}

void greedy_lines(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                  std::size_t hyphenate_offset, const Spacing& spacing, const LineWidth& line_width,
                  const TabAdvance& tab, GreedyState& state, std::size_t max_lines, std::vector<Break>& out) {
    const std::size_t n = glyphs.size();
    if (state.done) return;
    if (n == 0) {
        out.push_back(Break{0, 0, 0, false, true});
        state.done = true;
        return;
    }
    HyphenWidths hyphen_widths;
    std::uint32_t hyphenated_run = state.hyphenated_run;  // consecutive lines ended at a hyphen break
    std::size_t s = state.at;
    std::size_t line = state.line;
    for (std::size_t made = 0; s < n && made < max_lines; ++line, ++made) {
        const double w = std::max(line_width(line), 1.0);
        double x = spacing.hanging ? -hang_left(glyphs[s].ch, glyphs[s].advance) : 0.0;
        double shrink = 0.0;
        Opportunity opportunity = Opportunity::None;
        std::size_t opportunity_at = 0;
        std::optional<std::size_t> space_at;
        double space_x = 0.0;

        std::size_t b = n;
        bool forced = false;
        bool hyphen = false;
        for (std::size_t i = s; i < n; ++i) {
            const shape::Glyph& glyph = glyphs[i];
            if (is_forced_break(glyph.ch)) {
                b = i + 1;
                forced = true;
                break;
            }
            if (is_space_like(glyph) && may_break_after(glyph)) {
                opportunity = Opportunity::Normal;
                opportunity_at = i;
                shrink += spacing.box_elastic(glyph).shrink[kWordSource];
                space_at = i;
                space_x = x;
                x += glyph.advance;
                continue;
            }
            x += glyph.ch == U'\t' ? tab(line, x, i) : glyph.advance;
            if (i > s && x - right_hang(glyph, spacing.hanging) > w + shrink + 0.01) {
                if (opportunity == Opportunity::Normal) {
                    b = opportunity_at;
                    break;
                }
                if (opportunity == Opportunity::Hyphen) {
                    if (spacing.zone > 0 && space_at && w - space_x < spacing.zone) {
                        b = *space_at;
                    } else {
                        b = opportunity_at;
                        hyphen = true;
                    }
                    break;
                }
                // Inside a cluster the break goes back to the cluster's start.
                const bool may_go_back = may_break_after(glyphs[i - 1]) || shape::same_cluster(glyphs[i - 1], glyph);
                const auto emergency = may_go_back ? emergency_position(glyphs, s, i) : std::nullopt;
                if (emergency) {
                    b = *emergency;
                    break;
                }
                // Nowhere to break: the line runs on, overfull, to the next opportunity.
            }
            const Spacing::BoxElastic elastic = spacing.box_elastic(glyph);
            shrink += elastic.shrink[0] + elastic.shrink[1] + elastic.shrink[2];
            if (i + 1 >= n || is_space_like(glyphs[i + 1]) || !may_break_after(glyph)) {
                continue;
            }
            const char32_t c = glyph.ch;
            if (c == U'-' || c == 0x2010 || c == 0x2013 || c == 0x2014 || c == U'/' || word_break_after(glyph) ||
                (cjk_pair(glyph, glyphs[i + 1], spacing.korean_breaks) && passes_kinsoku(glyph, glyphs[i + 1]))) {
                opportunity = Opportunity::Normal;
                opportunity_at = i + 1;
            } else if (hyphenate_offset + i < hyphenate_after.size() && hyphenate_after[hyphenate_offset + i] &&
                       (spacing.hyph_limit == 0 || hyphenated_run < spacing.hyph_limit)) {
                const double hyphen_width = hyphen_widths.of(glyph) * (spacing.hanging ? 0.25 : 1.0);
                if (x + hyphen_width <= w + shrink + 0.01) {
                    opportunity = Opportunity::Hyphen;
                    opportunity_at = i + 1;
                }
            }
        }
        hyphenated_run = hyphen ? hyphenated_run + 1 : 0;
        std::size_t end = b;
        while (end > s && is_space_like(glyphs[end - 1])) {
            --end;
        }
        std::size_t next = b;
        while (next < n && is_space_like(glyphs[next])) {
            ++next;
        }
        next = std::min(std::max(next, s + 1), n);
        out.push_back(Break::of(s, end, next, hyphen, forced || b == n));
        s = next;
    }
    state.at = s;
    state.line = line;
    state.hyphenated_run = hyphenated_run;
    if (s < n) return;
    state.done = true;
    if (glyphs[n - 1].ch == 0x2028) {
        out.push_back(Break::of(n, n, n, false, true));
    }
}

}  // namespace velmora_compose::breaker
