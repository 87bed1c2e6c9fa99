/*
 * Stacks a document's spreads, or its parent spreads, down the canvas and finds the box of one
 * page in that stack. Layout::of fixes the offsets; page_rect walks the document's spreads again
 * to turn an absolute page index into a spread and a place within it, so the layout has to come
 * from the same document.
 */
#include "ui/canvas/layout.hpp"

namespace velmora_ui::canvas {
namespace {

constexpr double kSpreadGap = 72.0;

}  // namespace

double page_width(const velmora_engine::Document& doc) { return doc.settings.page_width; }
double page_height(const velmora_engine::Document& doc) { return doc.settings.page_height; }

Layout Layout::of(const velmora_engine::Document& doc, bool parents) {
    Layout layout;
    const auto& spreads = parents ? doc.parents : doc.spreads;
    double top = 0;
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        const std::size_t pages = spreads[i]->pages.size();
        const double width = pages == 0 ? 0.0 : page_width(doc) * static_cast<double>(pages);
        const double height = pages == 0 ? 0.0 : page_height(doc);
        const double spine = width / 2;
        // Two pages 600 wide put the spine at 600, so the spread runs from x = -600 to 600.
        SpreadSlot slot{i, parents, {-spine, top}, {-spine, top, width - spine, top + height}};
        layout.slots.push_back(slot);
        // A spread without pages has no height but still takes up a gap.
        top += height + kSpreadGap;
    }
    return layout;
}

std::optional<CanvasRect> Layout::page_rect(const velmora_engine::Document& doc, std::size_t page) const {
    std::size_t first = 0;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        const std::size_t pages = doc.spreads[i]->pages.size();
        if (page < first + pages) {
            CanvasPoint offset{};
            for (const SpreadSlot& slot : slots)
                if (!slot.parent && slot.spread == i) offset = slot.offset;
            const double x = page_width(doc) * static_cast<double>(page - first);
            return CanvasRect{offset.x + x, offset.y, offset.x + x + page_width(doc), offset.y + page_height(doc)};
        }
        first += pages;
    }
    return std::nullopt;
}

}  // namespace velmora_ui::canvas
