// Breakings guessed ahead for paragraphs split by a column or frame edge.
//
// When text above a split paragraph gains or loses a line, its edge falls a
// line earlier or later, and the part after the edge is broken again from
// there. The run hands such breakings to worker threads as guesses: the part
// from a line or two before and after the edge, each broken exactly as
// setting would break it there. The next run takes in those that are
// finished when it comes to their paragraph, as remembered breakings that it
// uses only where its own first item, lines placed, continuation and column
// width are those of the guess, so a guess never changes a result. A guess
// holds its own references to what it reads; one not finished when its
// paragraph is set again is dropped.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "compose/flow/para_prep.hpp"

namespace velmora_compose {

struct TailGuess {
    // The paragraph: prepared, or packed (exactly one of them); let go once broken.
    SharedPrepared prepared;
    std::shared_ptr<const PackedPara> packed;
    std::size_t from = 0;    // first item of the part
    std::size_t placed = 0;  // lines of the paragraph before it
    double x0 = 0.0;         // the column the part starts in
    double x1 = 0.0;
    bool has_tab = false;  // whether a tab lies in the part
    ItemBreaks breaks;     // once `done`
    std::atomic<bool> done{false};
    std::atomic<bool> dropped{false};
};

// Whether a part of `items` items would be broken in one go (total fit or
// balanced): the only breakings guessed.
[[nodiscard]] bool guessable(const velmora_doc::attrs::ParaProps& props, std::size_t items, bool has_tab);

// Breaks a guess as setting breaks a continued part: no drop cap, no wraps.
void break_guess(TailGuess& guess, std::size_t first_lines);

// Hands guesses to the worker threads (started with the first one).
void guess_ahead(std::vector<std::shared_ptr<TailGuess>> guesses, std::size_t first_lines);

// Waits until every guess handed over is broken or dropped (for tests).
void settle_guesses();

}  // namespace velmora_compose
