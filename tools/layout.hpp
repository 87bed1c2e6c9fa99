// Where the spreads of a document lie on the canvas: one below the other,
// 72 points apart, each with its spine on x = 0 and turned by its first
// page's view rotation. One rule for the tools, the session, the canvas and
// the panels; the layout is rebuilt from the document whenever it is needed.
#pragma once

#include <cstdint>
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

    // A canvas point in the spread's coordinates.
    [[nodiscard]] Point to_spread(Point p) const;
};

struct CanvasZavedu {
    // In spread order.
    std::vector<SpreadSlot> slots;
    // The scrollable area: every slot with its pasteboard.
    Rect bounds;

    // The document spreads, or the parent spreads when `parents`.
    [[nodiscard]] static CanvasZavedu of(const velmora_doc::Document& doc, bool parents);

    // The canvas box of a document page (absolute index); none past the last page.
    [[nodiscard]] std::optional<Rect> page_rect(const velmora_doc::Document& doc, std::uint64_t page) const;
    // The spread nearest to a canvas point (vertically) and the point in its coordinates.
    [[nodiscard]] std::optional<std::pair<SpreadRef, Point>> spread_at(Point p) const;
    // A canvas point in a spread's coordinates; unchanged when the spread has no slot.
    [[nodiscard]] Point to_spread(const SpreadRef& spread, Point p) const;
    // A canvas vector in a spread's coordinates; unchanged when the spread has no slot.
    [[nodiscard]] Point delta_to_spread(const SpreadRef& spread, Point v) const;
    // The slot of a spread, or null.
    [[nodiscard]] const SpreadSlot* slot_of(const SpreadRef& spread) const;
    // The spread-to-canvas transform of a spread; the identity without a slot.
    [[nodiscard]] Affine xf_of(const SpreadRef& spread) const;
};

}  // namespace velmora_tools::layout
