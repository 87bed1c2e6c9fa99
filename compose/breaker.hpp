// The three line breakers. Each takes one shaped paragraph (its glyphs in
// logical order), one hyphenation flag per glyph (true where a hyphen may
// follow), the paragraph's spacing settings and the width available to each
// 0-based line, and answers the lines as glyph ranges:
//   - `knuth_plass`, the total-fit breaker: least total demerits over the
//     whole paragraph, the tolerance raised in three passes;
//   - `greedy`, the first-fit breaker: each line filled in turn (the
//     single-line composer, paragraphs with tabs or of more than 4000 glyphs,
//     and the total-fit breaker's last resort);
//   - `balanced`: the total-fit line count on the narrowest measure that keeps
//     it, so that ragged lines come out of similar length.
// None fails: a non-empty paragraph always gets at least one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "compose/breaker_items.hpp"
#include "compose/glyph.hpp"

namespace velmora_compose::breaker {

// One line: glyphs [start, end) are shown; the next line starts at `next`.
// Glyph numbers within one paragraph; held in 32 bits, since the memo keeps
// many breakings of every paragraph that crosses an edge (16 bytes a line).
struct Break {
    std::uint32_t start = 0;
    std::uint32_t end = 0;   // trailing space-like glyphs excluded
    std::uint32_t next = 0;  // space-like glyphs after the break skipped
    bool hyphen = false;     // a hyphen glyph is added at the end of the line
    bool forced = false;     // ends at a forced break or at the end of the paragraph

    // A line of glyphs [start, end), going on at `next`.
    static Break of(std::size_t start, std::size_t end, std::size_t next, bool hyphen, bool forced) {
        return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(next),
                hyphen, forced};
    }

    friend bool operator==(const Break&, const Break&) = default;
};
static_assert(sizeof(Break) == 16);

// The width available to a 0-based line, in points (used as at least 1).
using LineWidth = std::function<double(std::size_t line)>;
// The advance of the tab at a glyph, from the pen position on a line.
using TabAdvance = std::function<double(std::size_t line, double x, std::size_t glyph)>;

[[nodiscard]] std::vector<Break> knuth_plass(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                                             const Spacing& spacing, const LineWidth& line_width);

// Lets go of the lists the calling thread keeps from one `knuth_plass` call to
// the next (nothing while it is breaking): for a thread that may break nothing more for a while.
void release_kept_lists();

[[nodiscard]] std::vector<Break> greedy(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                                        const Spacing& spacing, const LineWidth& line_width, const TabAdvance& tab);

// Where a first-fit breaking stands between two lines. The breaking can be
// made a few lines at a time from it, giving the lines a breaking at once gives.
struct GreedyState {
    std::size_t at = 0;                // first glyph of the next line
    std::size_t line = 0;              // that line's index, for the width and the tabs
    std::uint32_t hyphenated_run = 0;  // consecutive lines ended at a hyphen break so far
    bool done = false;                 // every line is made

    friend bool operator==(const GreedyState&, const GreedyState&) = default;
};

// Appends up to `max_lines` more lines of the first-fit breaking of `glyphs`
// to `out`, going on from `state` and leaving it after the last line made.
// Glyph i's hyphenation flag is `hyphenate_after[hyphenate_offset + i]`.
void greedy_lines(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                  std::size_t hyphenate_offset, const Spacing& spacing, const LineWidth& line_width,
                  const TabAdvance& tab, GreedyState& state, std::size_t max_lines, std::vector<Break>& out);

[[nodiscard]] std::vector<Break> balanced(std::span<const shape::Glyph> glyphs, const std::vector<bool>& hyphenate_after,
                                          const Spacing& spacing, const LineWidth& line_width);

// An active breakpoint of the total-fit search; nodes refer to each other by index.
struct Node {
    std::optional<std::size_t> prev;  // absent for the start node
    std::size_t position = 0;         // index of the break item
    std::size_t line = 0;             // lines before the line that starts here
    double width_sum = 0.0;           // width before the line's first box, plus that box's left hang
    Elastic stretch_sum{};
    Elastic shrink_sum{};
    double demerits = 0.0;        // of the best path to this break
    std::uint32_t hyphens = 0;    // consecutive hyphenated lines ending here, this one included
    bool flagged = false;
    std::uint8_t fitness = 1;  // 0 tight, 1 decent, 2 loose, 3 very loose
};

// The steps of the total-fit breaker, for the breakers and their tests.
namespace total_fit {

inline constexpr double kTolerances[] = {2.5, 12.0, std::numeric_limits<double>::infinity()};

// The break items of the best path and its total demerits.
struct PassResult {
    std::vector<std::size_t> breaks;
    double demerits = 0.0;
};

// Totals of width, stretch and shrink of the items before an index (penalties add nothing).
struct PrefixSum {
    double width = 0.0;
    Elastic stretch{};
    Elastic shrink{};
};

// One entry per item and one for the end.
[[nodiscard]] std::vector<PrefixSum> prefix_sums(const ItemList& list);
// The same into a list of the caller's (its room kept).
void prefix_sums_into(std::vector<PrefixSum>& sums, const ItemList& list);

// One pass of the search at a tolerance; nothing when it fails.
[[nodiscard]] std::optional<PassResult> pass(const ItemList& list, const Spacing& spacing, const LineWidth& line_width,
                                             double tolerance);
[[nodiscard]] std::optional<PassResult> pass(const ItemList& list, std::span<const PrefixSum> sums,
                                             const Spacing& spacing, const LineWidth& line_width, double tolerance);

// Emergency-break flags for the words no line can hold, or an empty list when no word needs them.
[[nodiscard]] std::vector<bool> emergency_breaks(std::span<const shape::Glyph> glyphs, const ItemList& list,
                                                 const LineWidth& line_width);

// The whole total-fit breaker on the items of a non-empty paragraph built
// without emergency breaks, with their prefix sums (the balanced breaker
// builds both once for all its trials).
[[nodiscard]] std::vector<Break> break_items(std::span<const shape::Glyph> glyphs,
                                             const std::vector<bool>& hyphenate_after, const Spacing& spacing,
                                             const LineWidth& line_width, const ItemList& plain,
                                             std::span<const PrefixSum> plain_sums);

// The lines of a path of break items.
[[nodiscard]] std::vector<Break> lines(std::span<const shape::Glyph> glyphs, const ItemList& list,
                                       std::span<const std::size_t> breaks);

}  // namespace total_fit

}  // namespace velmora_compose::breaker
