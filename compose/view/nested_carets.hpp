// Carets and hit tests inside the compositions nested in a frame: the cells of
// placed table fragments and the placed footnotes. Both answer in the
// coordinates of the frame that shows the cell or the note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "compose/flow/composed_story.hpp"
#include "compose/flow/table_place.hpp"
#include "compose/view/caret.hpp"

namespace velmora_compose::table {

// The cell under a point of a frame, with the byte position in its text.
[[nodiscard]] std::optional<CellHit> hit_cell(const ComposedStory& story, std::size_t frame, double x, double y);

// The caret of a position in a cell's text, with the frame index of the cell
// shown (a cell that is not a repeated header or footer copy first).
[[nodiscard]] std::optional<std::pair<std::size_t, Caret>> cell_caret(const ComposedStory& story, std::uint64_t table,
                                                                      std::uint64_t row, std::uint64_t column,
                                                                      std::size_t position);
// The caret of a position in the text of a cell placed in frame `frame`.
[[nodiscard]] Caret placed_cell_caret(const PlacedCell& cell, std::size_t frame, std::size_t position);

}  // namespace velmora_compose::table

namespace velmora_compose::notes {

// The caret of a position in a placed footnote.
[[nodiscard]] std::optional<std::pair<std::size_t, Caret>> note_caret(const ComposedStory& story, std::uint64_t id,
                                                                      std::size_t position);

}  // namespace velmora_compose::notes
