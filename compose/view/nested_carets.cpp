/*
 * Answers caret queries inside table cells and footnotes by asking the nested composition for its
 * caret and shifting the result to where that text sits in the frame. Cells and notes are first
 * looked up in the outer story, then share one shifting helper. Hit testing goes the other way and
 * passes the story-level hit function to the table code as a callback.
 */
#include "compose/view/nested_carets.hpp"

#include "compose/flow/notes.hpp"

namespace velmora_compose {
namespace nested_carets_detail {

// The caret of `position` in a nested composition, moved by its origin in the
// frame; without one, a caret 12 points high whose baseline lies 10 points
// below the origin.
Caret moved_caret(const ComposedStory* nested, std::size_t position, velmora_geom::Point origin, std::size_t frame) {
    Caret out{frame, origin.x, origin.y + 10.0, 9.0, 3.0};
    if (nested == nullptr) return out;
    if (const auto found = caret(*nested, position)) {
        // Only positions are shifted; ascent and descent are lengths. A nested caret at (5, 12)
        // with origin (100, 200) lands at (105, 212). found->frame is not copied, because it
        // indexes the nested composition's frames and not the outer story's.
        out.x = found->x + origin.x;
        out.baseline = found->baseline + origin.y;
        out.ascent = found->ascent;
        out.descent = found->descent;
    }
    return out;
}

}  // namespace nested_carets_detail

namespace table {

std::optional<CellHit> hit_cell(const ComposedStory& story, std::size_t frame, double x, double y) {
    return hit_cell_with(story, frame, &velmora_compose::hit, x, y);
}

std::optional<std::pair<std::size_t, Caret>> cell_caret(const ComposedStory& story, std::uint64_t table,
                                                        std::uint64_t row, std::uint64_t column, std::size_t position) {
    const auto cell = find_cell(story, table, row, column);
    if (!cell) return std::nullopt;
    const auto& [frame, placed] = *cell;
    return std::pair{frame, placed_cell_caret(placed, frame, position)};
}

Caret placed_cell_caret(const PlacedCell& cell, std::size_t frame, std::size_t position) {
    return nested_carets_detail::moved_caret(cell.story.get(), position, cell.text_origin, frame);
}

}  // namespace table

namespace notes {

std::optional<std::pair<std::size_t, Caret>> note_caret(const ComposedStory& story, std::uint64_t id,
                                                        std::size_t position) {
    const auto note = find_note(story, id);
    if (!note) return std::nullopt;
    const auto& [frame, placed] = *note;
    return std::pair{frame, nested_carets_detail::moved_caret(placed->text.get(), position, placed->origin, frame)};
}

}  // namespace notes
}  // namespace velmora_compose
