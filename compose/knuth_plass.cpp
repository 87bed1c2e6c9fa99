#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "compose/breaker.hpp"

namespace velmora_compose::breaker {

namespace {

constexpr double kTiny = 1e-9;
constexpr double kLeftOver = 1e-6;
constexpr double kFitnessJump = 3000.0;
constexpr double kDoubleHyphen = 3000.0;
constexpr double kOverfull = 100000000.0;

struct SlotEntry {
    bool filled = false;
    std::size_t node = 0;
    double demerits = 0.0;
};

bool is_legal_break(const std::vector<Item>& items, std::size_t v) {
    const Item& item = items[v];
    if (item.kind == ItemKind::Penalty) {
        return item.penalty < kForbidBreak;
    }
    return item.kind == ItemKind::Glue && v > 0 && items[v - 1].kind == ItemKind::Box;
}

std::uint8_t fitness_class(double r) {
    if (r < -0.5) {
        return 0;
    }
    if (r <= 0.5) {
        return 1;
    }
    return r <= 1.0 ? 2 : 3;
}

}  // namespace

namespace total_fit {

std::vector<PrefixSum> prefix_sums(const ItemList& list) {
    std::vector<PrefixSum> sums;
    prefix_sums_into(sums, list);
    return sums;
}

void prefix_sums_into(std::vector<PrefixSum>& sums, const ItemList& list) {
    sums.resize(list.items.size() + 1);
    // Running totals in registers; each entry gets the totals before its item.
    PrefixSum total;
    sums[0] = total;
    for (std::size_t k = 0; k < list.items.size(); ++k) {
        const Item& item = list.items[k];
        if (item.kind != ItemKind::Penalty) {
            total.width += item.width;
            for (std::size_t s = 0; s < 3; ++s) {
                total.stretch[s] += item.stretch[s];
                total.shrink[s] += item.shrink[s];
            }
        }
        sums[k + 1] = total;
    }
}

std::optional<PassResult> pass(const ItemList& list, const Spacing& spacing, const LineWidth& line_width,
                               double tolerance) {
    return pass(list, prefix_sums(list), spacing, line_width, tolerance);
}

namespace {

// The lists of one pass, kept by each thread from one pass to the next so that
// a paragraph's search allocates nothing once they have grown. A pass begun while
// they are in use (a line-width callback breaking another paragraph) makes its own.
struct PassLists {
    std::vector<Node> nodes;
    std::vector<std::size_t> active;
    std::vector<double> widths;
    bool busy = false;
};
constexpr std::size_t kMostKeptNodes = std::size_t{1} << 14;
thread_local PassLists kept_pass_lists;

// The adjustment ratio of a line of shortfall `z` (not 0) with the given
// elasticity totals, or nothing when the line cannot shrink enough. With
// `kWordOnly` the letter and glyph totals are known to be exactly 0, which
// gives the same ratio with the other sources skipped.
template <bool kWordOnly>
inline bool line_ratio(double z, const Elastic& totals, double& r) {
    double left = std::abs(z);
    r = 0.0;
    if constexpr (kWordOnly) {
        if (totals[kWordSource] > kTiny && left > kTiny) {
            if (left >= totals[kWordSource]) {
                r = 1.0;
                left -= totals[kWordSource];
            } else {
                r = 1.0 * left / totals[kWordSource];
                left = 0.0;
            }
        }
    } else {
        for (std::size_t s = 0; s < 3; ++s) {
            if (totals[s] > kTiny && left > kTiny) {
                // A source spent whole adds its weight: taken ÷ total is exactly 1.
                const double weight = s == kLetterSource ? 0.75 : 1.0;
                if (left >= totals[s]) {
                    r += weight;
                    left -= totals[s];
                } else {
                    r += weight * left / totals[s];
                    left = 0.0;
                }
            }
        }
    }
    if (z < 0) {
        r = -r;
        return !(left > kLeftOver);
    }
    if (left > kLeftOver) {
        const double divisor = kWordOnly                        ? totals[kWordSource]
                               : totals[kWordSource] > kTiny    ? totals[kWordSource]
                                                                : totals[0] + totals[1] + totals[2];
        r = divisor <= kTiny ? 10000.0 : r + left / divisor;
    }
    return true;
}

// The node a paragraph starts from: the hyphens the lines before it ended with,
// and the hang of its first box.
Node start_node(const std::vector<Item>& items, const Spacing& spacing) {
    Node start;
    start.hyphens = spacing.hyph_limit == 0 ? 0 : std::min(spacing.hyphens_before, spacing.hyph_limit);
    start.flagged = start.hyphens > 0;
    for (const Item& item : items) {
        if (item.kind == ItemKind::Box) {
            start.width_sum = item.hang;
            break;
        }
    }
    return start;
}

// The sums a line starting after a break at `v` counts from: the glue the
// break discards (up to the next box or forced break) is left out of it.
struct AfterBreak {
    double width;
    Elastic stretch;
    Elastic shrink;
};
AfterBreak after_break(const std::vector<Item>& items, std::size_t v, const PrefixSum& here) {
    AfterBreak after{here.width, here.stretch, here.shrink};
    const auto add = [&](const Item& glue) {
        after.width += glue.width;
        for (std::size_t s = 0; s < 3; ++s) {
            after.stretch[s] += glue.stretch[s];
            after.shrink[s] += glue.shrink[s];
        }
    };
    const std::size_t m = items.size();
    if (items[v].kind == ItemKind::Glue) {
        add(items[v]);
    }
    for (std::size_t u = v + 1; u < m; ++u) {
        const Item& next = items[u];
        if (next.kind == ItemKind::Box) {
            after.width += next.hang;
            break;
        }
        if (next.kind == ItemKind::Penalty) {
            if (next.penalty <= kForceBreak) {
                break;
            }
            continue;
        }
        add(next);
    }
    return after;
}

// The breaks of the active node that ends the paragraph (at item `m - 1`) with
// the fewest demerits; nothing when no node reached the end.
std::optional<PassResult> best_breaks(const std::vector<Node>& nodes, const std::vector<std::size_t>& active,
                                      std::size_t m) {
    std::optional<std::size_t> best;
    for (const std::size_t a : active) {
        if (nodes[a].position == m - 1 && (!best || nodes[a].demerits < nodes[*best].demerits)) {
            best = a;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    PassResult result;
    result.demerits = nodes[*best].demerits;
    result.breaks.reserve(nodes[*best].line);
    for (std::optional<std::size_t> k = best; k && nodes[*k].prev; k = nodes[*k].prev) {
        result.breaks.push_back(nodes[*k].position);
    }
    std::reverse(result.breaks.begin(), result.breaks.end());
    return result;
}

template <bool kWordOnly>
std::optional<PassResult> search(const ItemList& list, std::span<const PrefixSum> sums, const Spacing& spacing,
                                 const LineWidth& line_width, double tolerance, PassLists& lists) {
    const std::vector<Item>& items = list.items;
    const std::size_t m = items.size();
    std::vector<double>& widths = lists.widths;
    widths.clear();
    const auto width_of = [&](std::size_t line) {
        while (widths.size() <= line) {
            widths.push_back(std::max(line_width(widths.size()), 1.0));
        }
        return widths[line];
    };
    const bool unlimited = std::isinf(tolerance);
    const std::size_t classes = (spacing.hyph_limit == 0 ? 2 : std::min<std::uint32_t>(spacing.hyph_limit, 7)) + 1;
    std::array<SlotEntry, 32> slots{};  // 4 × classes at most
    std::uint32_t filled = 0;           // bit s: slot s holds a candidate

    std::vector<Node>& nodes = lists.nodes;
    nodes.clear();
    nodes.push_back(start_node(items, spacing));
    std::vector<std::size_t>& active = lists.active;
    active.assign(1, 0);

    for (std::size_t v = 0; v < m; ++v) {
        if (!is_legal_break(items, v)) {
            continue;
        }
        const Item& item = items[v];
        const bool is_penalty = item.kind == ItemKind::Penalty;
        const double p = is_penalty ? item.penalty : 0.0;
        const double pw = is_penalty ? item.width : 0.0;
        const bool forced = p <= kForceBreak;
        const bool flagged = is_penalty && item.flagged;
        const bool hyphen_capped = flagged && spacing.hyph_limit != 0;
        const bool emergency_ratio = item.emergency && spacing.justify;
        const double line_penalty = p >= 0 ? p * p : p > kForceBreak ? -(p * p) : 0.0;
        const PrefixSum here = sums[v];

        for (std::uint32_t bits = filled; bits != 0; bits &= bits - 1) {
            slots[static_cast<std::size_t>(std::countr_zero(bits))] = SlotEntry{};
        }
        filled = 0;
        std::optional<std::size_t> last_dropped;

        // The nodes that stay are moved down in place, in their order.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < active.size(); ++k) {
            const std::size_t a = active[k];
            const Node& node = nodes[a];
            const double w = width_of(node.line);
            double z = w + item.hang - (here.width - node.width_sum + pw);
            if (z > -0.01 && z < 0.0) {
                z = 0.0;
            }
            double r = 0.0;
            if (std::abs(z) >= kTiny) {
                Elastic totals;
                if (z > 0) {
                    for (std::size_t s = 0; s < 3; ++s) totals[s] = here.stretch[s] - node.stretch_sum[s];
                } else {
                    for (std::size_t s = 0; s < 3; ++s) totals[s] = here.shrink[s] - node.shrink_sum[s];
                }
                if (!line_ratio<kWordOnly>(z, totals, r)) {
                    last_dropped = a;  // the line cannot be made to fit
                    continue;
                }
                if (z > 0 && emergency_ratio && r > 0) {
                    r = z / w;
                }
            }
            bool candidate = true;
            if (forced) {
                last_dropped = a;
            } else {
                active[kept++] = a;
                candidate = r <= tolerance;
            }
            if (hyphen_capped && node.hyphens >= spacing.hyph_limit) {
                candidate = false;
            }
            if (!candidate) {
                continue;
            }
            const double badness = 10.0 + 100.0 * std::abs(r) * r * r;
            double d = badness * badness;
            d += line_penalty;
            if (flagged && node.flagged) {
                d += kDoubleHyphen;
            }
            const std::uint8_t c = fitness_class(r);
            if (std::abs(static_cast<int>(c) - static_cast<int>(node.fitness)) > 1) {
                d += kFitnessJump;
            }
            const std::size_t slot =
                c * classes + (flagged ? std::min<std::size_t>(node.hyphens + 1, classes - 1) : 0);
            const double total = node.demerits + d;
            if (!slots[slot].filled || total < slots[slot].demerits) {
                slots[slot] = {true, a, total};
                filled |= std::uint32_t{1} << slot;
            }
        }
        active.resize(kept);
        if (unlimited && kept == 0 && filled == 0 && last_dropped) {
            // Set the line overfull rather than fail.
            slots[0] = {true, *last_dropped, nodes[*last_dropped].demerits + kOverfull};
            filled = 1;
        }
        if (filled == 0) {
            if (active.empty()) {
                return std::nullopt;
            }
            continue;
        }

        const AfterBreak after = after_break(items, v, here);
        double dmin = std::numeric_limits<double>::infinity();
        for (std::uint32_t bits = filled; bits != 0; bits &= bits - 1) {
            dmin = std::min(dmin, slots[static_cast<std::size_t>(std::countr_zero(bits))].demerits);
        }
        for (std::uint32_t bits = filled; bits != 0; bits &= bits - 1) {
            const std::size_t slot = static_cast<std::size_t>(std::countr_zero(bits));
            const SlotEntry& entry = slots[slot];
            if (entry.demerits > dmin + kFitnessJump) {
                continue;
            }
            const Node& prev = nodes[entry.node];
            Node node;
            node.prev = entry.node;
            node.position = v;
            node.line = prev.line + 1;
            node.width_sum = after.width;
            node.stretch_sum = after.stretch;
            node.shrink_sum = after.shrink;
            node.demerits = entry.demerits;
            node.hyphens = flagged ? prev.hyphens + 1 : 0;
            node.flagged = flagged;
            node.fitness = static_cast<std::uint8_t>(slot / classes);
            active.push_back(nodes.size());
            nodes.push_back(node);
        }
    }

    return best_breaks(nodes, active, m);
}

// Whether the items stretch and shrink their word spaces alone, as most text does:
// every line's letter and glyph totals are then exactly 0, and the ratio skips them.
bool word_spacing_only(const ItemList& list) {
    return std::all_of(list.items.begin(), list.items.end(), [](const Item& item) {
        return item.stretch[kLetterSource] == 0.0 && item.stretch[kGlyphSource] == 0.0 &&
               item.shrink[kLetterSource] == 0.0 && item.shrink[kGlyphSource] == 0.0;
    });
}

std::optional<PassResult> pass_of(const ItemList& list, std::span<const PrefixSum> sums, const Spacing& spacing,
                                  const LineWidth& line_width, double tolerance, bool word_only) {
    if (list.items.empty()) {
        return std::nullopt;
    }
    PassLists own;
    PassLists& lists = kept_pass_lists.busy ? own : kept_pass_lists;
    struct Release {
        PassLists& lists;
        ~Release() {
            lists.busy = false;
            if (lists.nodes.capacity() > kMostKeptNodes) lists = PassLists{};
        }
    } release{lists};
    lists.busy = true;
    return word_only ? search<true>(list, sums, spacing, line_width, tolerance, lists)
                     : search<false>(list, sums, spacing, line_width, tolerance, lists);
}

}  // namespace

std::optional<PassResult> pass(const ItemList& list, std::span<const PrefixSum> sums, const Spacing& spacing,
                               const LineWidth& line_width, double tolerance) {
    return pass_of(list, sums, spacing, line_width, tolerance, word_spacing_only(list));
}

std::vector<bool> emergency_breaks(std::span<const shape::Glyph> glyphs, const ItemList& list,
                                   const LineWidth& line_width) {
    const std::size_t n = glyphs.size();
    double narrow = std::numeric_limits<double>::infinity();
    for (std::size_t line = 0; line <= std::min<std::size_t>(n, 64); ++line) {
        narrow = std::min(narrow, line_width(line));
    }
    narrow = std::max(narrow, 1.0) + 0.01;

    std::vector<bool> marks;
    // A word is the boxes among its items [first, end); only a word wider than
    // the narrowest line has its glyphs gone through.
    std::size_t first = 0;
    bool boxes = false;
    double min_width = 0.0;
    auto finish_word = [&](std::size_t end) {
        if (boxes && min_width > narrow) {
            if (marks.empty()) {
                marks.assign(n, false);
            }
            // Every box of the word but its last.
            std::size_t last = end;
            while (list.items[last - 1].kind != ItemKind::Box) --last;
            for (std::size_t k = first; k + 1 < last; ++k) {
                if (list.items[k].kind != ItemKind::Box) continue;
                const std::size_t p = list.glyph_index[k];
                if (p + 1 >= n) {
                    continue;
                }
                const char32_t next = glyphs[p + 1].ch;
                // Never inside a cluster the shaper made (its glyphs share their start), but for
                // text shown in place of a mark (a cross-reference, a page number, a variable).
                if (glyphs[p + 1].start == glyphs[p].start && !shape::shown_for_mark(glyphs[p])) continue;
                if (may_break_after(glyphs[p]) && !is_forced_break(next) && next != 0xAD &&
                    !not_at_line_start(next) && !not_at_line_end(glyphs[p].ch)) {
                    marks[p] = true;
                }
            }
        }
        boxes = false;
        min_width = 0.0;
    };
    for (std::size_t k = 0; k < list.items.size(); ++k) {
        const Item& item = list.items[k];
        if (item.kind == ItemKind::Box) {
            if (!boxes) first = k;
            boxes = true;
            min_width += item.width - (item.shrink[0] + item.shrink[1] + item.shrink[2]);
        } else if (item.kind == ItemKind::Glue || item.penalty < kForbidBreak) {
            finish_word(k);
        }
    }
    finish_word(list.items.size());
    return marks;
}

std::vector<Break> lines(std::span<const shape::Glyph> glyphs, const ItemList& list,
                         std::span<const std::size_t> breaks) {
    const std::size_t n = glyphs.size();
    std::vector<Break> out;
    std::size_t s = 0;
    for (const std::size_t k : breaks) {
        const Item& item = list.items[k];
        const std::size_t g = std::min(list.glyph_index[k], n);
        bool hyphen = false;
        if (item.kind == ItemKind::Penalty && item.emergency) {
            hyphen = item.width > 0;
        } else if (item.kind == ItemKind::Penalty && item.flagged) {
            if (g == 0) {
                hyphen = item.width > 0;
            } else {
                const char32_t before = glyphs[g - 1].ch;
                hyphen = (item.width > 0 && before != U'-' && before != 0x2010) || before == 0xAD;
            }
        }
        // A line that reaches the paragraph's end is its last, also when an overfull
        // line was set at the closing glue.
        const bool forced = (item.kind == ItemKind::Penalty && item.penalty <= kForceBreak) ||
                            (g > 0 && is_forced_break(glyphs[g - 1].ch)) || g == n;
        std::size_t end = g;
        while (end > s && is_space_like(glyphs[end - 1])) {
            --end;
        }
        std::size_t next = g;
        while (next < n && is_space_like(glyphs[next])) {
            ++next;
        }
        out.push_back(Break::of(s, end, next, hyphen, forced));
        s = next;
    }
    const bool separator_last = n > 0 && glyphs[n - 1].ch == 0x2028;
    std::erase_if(out, [&](const Break& line) { return line.start >= n && !(separator_last && line.start == n); });
    return out;
}

}  // namespace total_fit

namespace total_fit {

std::vector<Break> break_items(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                               const Spacing& spacing, const LineWidth& line_width, const ItemList& plain,
                               std::span<const PrefixSum> plain_sums) {
    ItemList with_emergency;
    std::vector<PrefixSum> emergency_sums;
    const ItemList* list = &plain;
    std::span<const PrefixSum> sums = plain_sums;
    const std::vector<bool> emergency = emergency_breaks(glyphs, plain, line_width);
    if (!emergency.empty()) {
        with_emergency = items(glyphs, hyphenate_after, emergency, spacing);
        emergency_sums = prefix_sums(with_emergency);
        list = &with_emergency;
        sums = emergency_sums;
    }
    const bool word_only = word_spacing_only(*list);
    for (const double tolerance : kTolerances) {
        if (const auto result = pass_of(*list, sums, spacing, line_width, tolerance, word_only)) {
            return lines(glyphs, *list, result->breaks);
        }
    }
    return greedy(glyphs, hyphenate_after, spacing, line_width, [](std::size_t, double, std::size_t) { return 0.0; });
}

}  // namespace total_fit

namespace {

// The item and prefix-sum lists of the total-fit breaker, kept by each thread from one
// paragraph to the next so that their memory is allocated (and first touched) once. A
// call made while they are in use (a line-width callback breaking another paragraph)
// makes lists of its own; lists grown by a very long paragraph are let go.
struct BreakerLists {
    ItemList plain;
    std::vector<total_fit::PrefixSum> sums;
    bool busy = false;
};
constexpr std::size_t kMostKeptItems = std::size_t{1} << 16;
thread_local BreakerLists kept_breaker_lists;

}  // namespace

void release_kept_lists() {
    if (!kept_breaker_lists.busy) kept_breaker_lists = BreakerLists{};
    if (!total_fit::kept_pass_lists.busy) total_fit::kept_pass_lists = total_fit::PassLists{};
}

std::vector<Break> knuth_plass(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                               const Spacing& spacing, const LineWidth& line_width) {
    if (glyphs.empty()) {
        return {Break{0, 0, 0, false, true}};
    }
    BreakerLists& kept = kept_breaker_lists;
    if (kept.busy) {
        const ItemList plain = items(glyphs, hyphenate_after, {}, spacing);
        return total_fit::break_items(glyphs, hyphenate_after, spacing, line_width, plain, total_fit::prefix_sums(plain));
    }
    struct Release {
        BreakerLists& lists;
        ~Release() {
            lists.busy = false;
            if (lists.plain.items.capacity() > kMostKeptItems) lists = BreakerLists{};
        }
    } release{kept};
    kept.busy = true;
    items_into(kept.plain, glyphs, hyphenate_after, {}, spacing);
    total_fit::prefix_sums_into(kept.sums, kept.plain);
    return total_fit::break_items(glyphs, hyphenate_after, spacing, line_width, kept.plain, kept.sums);
}

}  // namespace velmora_compose::breaker
