// Where the spreads of a document lie on the canvas: one below the other,
// 72 points apart, each with its spine on x = 0 and turned by its first
// page's view rotation. One rule for the tools, the session, the canvas and
// the panels. A layout is made once for a spread list and kept while the list
// is the one it was made for (the same chunks: an edit of any spread clones its
// chunk), so the many readers of one frame share it; its copies share the slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"

namespace velmora_tools::layout {

using velmora_doc::edit::SpreadRef;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

// The gap between two spreads, in points.
inline constexpr double kSpreadGap = 72.0;

// One placed spread.
struct SpreadSlot {
    SpreadRef spread;
    // Spread coordinates to canvas coordinates.
    Affine xf;
    // The canvas box of the spread's pages.
    Rect rect;
    // The spread's view rotation, 0 to 3 quarter turns.
    std::uint8_t quarter_turns = 0;
    // Of a document spread: the page index of its first page.
    std::uint64_t first_page = 0;

    // A canvas point in the spread's coordinates.
    [[nodiscard]] Point to_spread(Point p) const;
};

// The placed spreads of a layout, read-only and shared by its copies.
class SlotList {
public:
    SlotList() = default;
    explicit SlotList(std::vector<SpreadSlot> slots)
        : slots_(std::make_shared<const std::vector<SpreadSlot>>(std::move(slots))) {}

    [[nodiscard]] std::size_t size() const { return slots_ ? slots_->size() : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const SpreadSlot& operator[](std::size_t i) const { return (*slots_)[i]; }
    [[nodiscard]] const SpreadSlot& front() const { return slots_->front(); }
    [[nodiscard]] const SpreadSlot& back() const { return slots_->back(); }
    [[nodiscard]] const SpreadSlot* begin() const { return slots_ ? slots_->data() : nullptr; }
    [[nodiscard]] const SpreadSlot* end() const { return slots_ ? slots_->data() + slots_->size() : nullptr; }

private:
    std::shared_ptr<const std::vector<SpreadSlot>> slots_;
};

struct CanvasZavedu {
    // In spread order: slot i holds spread i.
    SlotList slots;
    // The scrollable area: every slot with its pasteboard.
    Rect bounds;

    // The document spreads, or the parent spreads when `parents`.
    [[nodiscard]] static CanvasZavedu of(const velmora_doc::Document& doc, bool parents);
    // Lets go of the layouts `of` keeps for long spread lists, and the
    // spreads they hold (a closed document's).
    static void forget_kept();

    // The canvas box of a document page (absolute index); none past the last page.
    [[nodiscard]] std::optional<Rect> page_rect(const velmora_doc::Document& doc, std::uint64_t page) const;
    // The spread nearest to a canvas point (vertically) and the point in its coordinates.
    [[nodiscard]] std::optional<std::pair<SpreadRef, Point>> spread_at(Point p) const;
    // A canvas point in a spread's coordinates; unchanged when the spread has no slot.
    [[nodiscard]] Point to_spread(const SpreadRef& spread, Point p) const;
    // A canvas vector in a spread's coordinates; unchanged when the spread has no slot.
    [[nodiscard]] Point delta_to_spread(const SpreadRef& spread, Point v) const;
    // The slots [first, last) whose canvas boxes, grown by `margin` on every
    // side, meet the rows from y0 to y1: the slots stand one below the other,
    // so they are found by halving.
    [[nodiscard]] std::pair<std::size_t, std::size_t> slots_across(double y0, double y1, double margin) const;
    // The slot of a spread, or null.
    [[nodiscard]] const SpreadSlot* slot_of(const SpreadRef& spread) const;
    // The spread-to-canvas transform of a spread; the identity without a slot.
    [[nodiscard]] Affine xf_of(const SpreadRef& spread) const;
};

}  // namespace velmora_tools::layout
