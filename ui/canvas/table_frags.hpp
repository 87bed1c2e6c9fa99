// Where a table's rows stand in a composition: the table's fragments in the
// order the story flows through them, each with the rows it shows, so that
// the canvas finds the fragments showing some rows (selected cells, the cell
// of the caret) without reading every row of a long table in every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"

namespace velmora_ui::canvas {

class TableFrags {
public:
    // A fragment of the table: the frame that holds it, its place among the
    // frame's fragments, the first and the last of its rows that hold cells,
    // and the first and the last of those that are its own (no repeated
    // header or footer copies). A fragment's rows are in row order, the
    // repeated header copies before its own and the footer copies after.
    struct Frag {
        std::size_t frame = 0;
        std::size_t index = 0;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> own;
        bool repeats = false;  // shows repeated rows that hold cells
    };

    // The fragments of `table` in `composed`, read again only when either is
    // another than the last time asked.
    const TableFrags& of(const std::shared_ptr<const velmora_compose::ComposedStory>& composed, std::uint64_t table);

    // The fragments, in flow order, that show any row of [lo, hi] holding
    // cells: every such fragment, and perhaps a few more.
    [[nodiscard]] std::vector<const Frag*> meeting(std::uint64_t lo, std::uint64_t hi) const;
    // The fragments, in flow order, that may show row `row` as a row of their
    // own (`repeated` false) or as a repeated copy.
    [[nodiscard]] std::vector<const Frag*> showing(std::uint64_t row, bool repeated) const;

    [[nodiscard]] const std::vector<Frag>& frags() const { return frags_; }

private:
    void read(const velmora_compose::ComposedStory& composed, std::uint64_t table);
    // The fragments with rows of their own in [lo, hi], by the order of those rows.
    void own_meeting(std::uint64_t lo, std::uint64_t hi, std::vector<std::size_t>& out) const;
    // The fragments at these indices of `frags_`.
    [[nodiscard]] std::vector<const Frag*> at(const std::vector<std::size_t>& found) const;

    std::weak_ptr<const velmora_compose::ComposedStory> composed_;
    const velmora_compose::ComposedStory* read_ = nullptr;
    std::uint64_t table_ = 0;
    std::vector<Frag> frags_;
    // The fragments with rows of their own, by index in `frags_`; their own
    // rows rise from one to the next unless `ascending_` is false.
    std::vector<std::size_t> owning_;
    bool ascending_ = true;
    // The fragments showing repeated rows, and the least and the most of those rows.
    std::vector<std::size_t> repeating_;
    std::uint64_t repeated_lo_ = 0;
    std::uint64_t repeated_hi_ = 0;
};

}  // namespace velmora_ui::canvas
