// Style overlays: the character styles a paragraph takes from its text rather
// than from its runs — nested styles (one after another from the paragraph's
// start, each up to a counted delimiter) and GREP styles (every match of a
// regular expression).
//
// GREP patterns come from documents. They run under limits: a match limit and
// a depth limit per start position, a heap limit, and a budget of matching
// steps for each pattern over one paragraph that grows with the paragraph's
// length. A limit reached means "no more matches" for that pattern in that
// paragraph (logged once per pattern), so no pattern can stall composition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/grep.hpp"
#include "doc/attrs/nested.hpp"

namespace velmora_compose::overlay {

// A character style over a byte range of the story text.
struct Overlay {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string style;
    friend bool operator==(const Overlay&, const Overlay&) = default;
};

// The overlays of the paragraph text[start, end): the nested styles in
// sequence, then each GREP style's matches in text order. `drop_cap_end` is
// where the paragraph's drop-cap characters end.
[[nodiscard]] std::vector<Overlay> overlays(std::string_view text, std::size_t start, std::size_t end,
                                            std::span<const velmora_doc::attrs::NestedStyle> nested,
                                            std::span<const velmora_doc::attrs::GrepStyle> grep,
                                            std::size_t drop_cap_end);

// Limits of one GREP pattern's run over a paragraph.
inline constexpr std::uint32_t kMatchLimit = 200'000;    // backtracking steps from one start position
inline constexpr std::uint32_t kDepthLimit = 100'000;    // nested backtracking points
inline constexpr std::uint32_t kHeapLimitKiB = 65'536;   // backtracking memory
inline constexpr std::uint64_t kStepBudget = 2'000'000;  // steps over the paragraph, plus:
inline constexpr std::uint64_t kStepBudgetPerByte = 64;  // this many per byte of paragraph text

// Patterns compiled by this thread so far (each distinct pattern once, valid or not).
[[nodiscard]] std::size_t thread_compile_count();

}  // namespace velmora_compose::overlay
