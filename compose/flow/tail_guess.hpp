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
//
// A guess for an edge falling earlier also sets the lines of the part that
// then stand where the edge was, at the top of the column after it; for an
// edge falling later, the lines that did not fit before it are set at the
// foot of that column, as they were broken. Each is set with the inputs
// setting gives a continued line there (the frame's side and direction, the
// column, the paragraph's indents and the run's style map). They become lines
// set before, which setting takes only where it would set the same items at
// the same place with the same style map.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "compose/flow/para_prep.hpp"
#include "compose/flow/lines_ahead.hpp"

namespace velmora_compose {

// A paragraph's style map (its styles → the story's), held once for the lines
// set with it; none for an empty map.
// How long a worker that prepares paragraphs or breaks guesses waits with
// nothing to do before it lets go of its working lists (sized for the
// longest paragraph it met) and of its heap's free top (a preparation worker
// ends, and with it its allocator cache: started again by the next task):
// longer than between the compositions of keystrokes typed on, short enough
// that a pause in typing leaves none of them held.
inline constexpr std::chrono::milliseconds kIdleRooms{400};

using StyleMap = std::shared_ptr<const std::vector<std::uint32_t>>;

[[nodiscard]] inline std::span<const std::uint32_t> map_of(const StyleMap& map) {
    return map ? std::span<const std::uint32_t>(*map) : std::span<const std::uint32_t>();
}

// `map` held once: `last` when it holds the same map, else a new one, which `last` then holds.
[[nodiscard]] inline StyleMap shared_map(StyleMap& last, std::span<const std::uint32_t> map) {
    if (map.empty()) return nullptr;
    if (!last || !std::equal(last->begin(), last->end(), map.begin(), map.end()))
        last = std::make_shared<const std::vector<std::uint32_t>>(map.begin(), map.end());
    return last;
}

// A line of a paragraph as set before: its items, measures and glyphs, with
// the place it was set at. Kept for paragraphs that cross a column or frame
// edge, whose lines before the edge are set again when the edge moves.
struct SetLine : MeasuredLine {
    bool set = false;  // the glyphs below hold, and `ends_with_break`
    bool ends_with_break = false;  // the line ends with a column, frame or page break
    SetPlace place;
    StyleMap style_map;
    std::size_t para_start = 0;  // where the paragraph began in the story when the glyphs were set
    GlyphList glyphs;
    double text_end_x = 0.0;
    double word_space = 1.0;
    std::uint64_t used = 0;
    bool ahead = false;  // set ahead with a guessed breaking, and not taken yet
    bool set_by_worker = false;  // set ahead by the worker that prepared the paragraph, and not taken yet

    [[nodiscard]] bool sets(const LineGlyphsInput& in) const {
        const std::span<const std::uint32_t> map = map_of(style_map);
        return set && place == SetPlace::of(in) &&
               std::equal(map.begin(), map.end(), in.style_map.begin(), in.style_map.end());
    }
};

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
    bool broken = false;   // `breaks` given: only lines of them are set, back before the edge
    // The first lines of the part to set ahead (0: none), in a frame of this
    // side and direction, with the run's style map and the paragraph's start
    // in the story when guessed; set once `done`.
    std::size_t set_lines = 0;
    bool left_page = false;
    bool vertical = false;
    StyleMap style_map;
    std::size_t para_start = 0;
    // Those lines, by first item, set ahead and filed as the run keeps them:
    // taking them in moves their nodes over.
    std::multimap<std::size_t, SetLine> lines;
    std::atomic<bool> done{false};
    std::atomic<bool> dropped{false};
};

// Whether a part of `items` items would be broken in one go (total fit or
// balanced): the only breakings guessed.
[[nodiscard]] bool guessable(const velmora_doc::attrs::ParaProps& props, std::size_t items, bool has_tab);

// Breaks a guess as setting breaks a continued part (no drop cap, no wraps),
// and sets the lines it asks for as setting sets them.
void break_guess(TailGuess& guess, std::size_t first_lines);

// Lets go of the paragraph the calling thread keeps unpacked for breaking guesses.
void release_guess_room();

// Lets go of the working lists the calling thread keeps from one paragraph it
// breaks and sets to the next, and of its heap's free top: those any thread
// that breaks lines keeps (see `release_thread_rooms`).
void release_breaking_rooms();

// Hands guesses to the worker threads (started with the first one). Those
// already dropped are only let go there, so that a worker frees them.
void guess_ahead(std::vector<std::shared_ptr<TailGuess>> guesses, std::size_t first_lines);

// Waits until every guess handed over is broken or dropped (for tests).
void settle_guesses();

// Has each guess worker let go of the lists it keeps from one guess to the
// next (the paragraph unpacked, the breaker's and line setter's lists), once
// it has no guess left to break; with `wait`, returns once every worker has.
void release_guess_worker_rooms(bool wait);

}  // namespace velmora_compose
