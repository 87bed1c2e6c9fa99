// Where the spreads of a document lie on the canvas: one below the other,
// 72 points apart, each centred on x = 0. The pages of a spread sit side by
// side from x = 0 of the spread, their tops at 0.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/document.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {

struct CanvasRect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    [[nodiscard]] double width() const { return x1 - x0; }
    [[nodiscard]] double height() const { return y1 - y0; }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// One placed spread: a document spread, or a parent spread while the
// document's view shows parents. Spread coordinates move to the canvas by
// the offset.
struct SpreadSlot {
    std::size_t spread = 0;
    bool parent = false;
    CanvasPoint offset;
    CanvasRect rect;

    [[nodiscard]] CanvasPoint to_spread(CanvasPoint p) const { return {p.x - offset.x, p.y - offset.y}; }
};

struct Layout {
    std::vector<SpreadSlot> slots;

    static Layout of(const velmora_engine::Document& doc, bool parents);

    // The canvas box of a document page (absolute index); none past the last page.
    [[nodiscard]] std::optional<CanvasRect> page_rect(const velmora_engine::Document& doc, std::size_t page) const;
};

// The width and height of every page (the document's page size).
[[nodiscard]] double page_width(const velmora_engine::Document& doc);
[[nodiscard]] double page_height(const velmora_engine::Document& doc);

}  // namespace velmora_ui::canvas
