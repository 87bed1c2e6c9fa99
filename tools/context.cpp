/*
 * Places a document on the canvas and answers what lies under a point and how far the selection
 * reaches. Point queries go inwards: the layout turns a canvas point into a spread and a point on
 * it, and the items there are tested. Bounds go outwards: each item's box is mapped to the canvas
 * by item_canvas_xf and joined to the rest. The queries read the context without changing it; the
 * one state shared between calls is a mutex-guarded memo of the last long selection's box.
 */
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/snap.hpp"
#include "tools/tool.hpp"

namespace velmora_tools {
namespace {

// The box of a rectangle's four corners mapped; none when a value is not finite.
std::optional<Rect> mapped_box(const Affine& xf, const Rect& r) {
    const Rect out = xf.transform_rect_bbox(r);
    if (!std::isfinite(out.x0) || !std::isfinite(out.y0) || !std::isfinite(out.x1) || !std::isfinite(out.y1))
        return std::nullopt;
    return out;
}

// The first top-level item of a spread, from the topmost down, that a point
// hits; locked items and the listed ones are passed over.
std::optional<ItemId> topmost_hit_of(const velmora_doc::page::Spread& spread, Point p, double tolerance,
                                     std::span<const ItemId> passed_over) {
    for (auto it = spread.items.rbegin(); it != spread.items.rend(); ++it) {
        const auto& item = **it;
        if (item.locked || std::find(passed_over.begin(), passed_over.end(), item.id) != passed_over.end()) continue;
        if (velmora_doc::edit::item_hit(item, p, tolerance)) return item.id;
    }
    return std::nullopt;
}

}  // namespace

ToolContext ToolContext::of(const tooling::ToolContext& base) {
    ToolContext cx{base, {}};
    // The layout is worked out from doc and parents, so it can be built only after base has been
    // copied in.
    cx.zavedu = layout::CanvasZavedu::of(*cx.doc, cx.parents);
    return cx;
}

std::optional<std::pair<SpreadRef, ItemId>> ToolContext::hit(Point p) const {
    const auto at = zavedu.spread_at(p);
    if (!at) return std::nullopt;
    const auto& [spread, q] = *at;
    if (!spread.is_parent()) {
        const auto id = doc->hit_item(spread.position(), q, hit_tolerance());
        if (!id) return std::nullopt;
        return std::pair{spread, *id};
    }
    const auto* parent = doc->spread(spread);
    if (parent == nullptr) return std::nullopt;
    const auto id = topmost_hit_of(*parent, q, hit_tolerance(), {});
    if (!id) return std::nullopt;
    return std::pair{spread, *id};
}

std::optional<std::pair<std::size_t, ItemId>> ToolContext::hit_parent_on_page(Point p) const {
    const auto at = zavedu.spread_at(p);
    if (!at || at->first.is_parent()) return std::nullopt;
    const std::size_t index = at->first.position();
    if (index >= doc->spreads.size()) return std::nullopt;
    const auto& spread = *doc->spreads[index];
    const Point q = at->second;
    const auto on = spread.page_at_x(q.x);
    if (!on) return std::nullopt;
    const auto& page = spread.pages[*on];
    if (!page.parent) return std::nullopt;
    const auto parent = std::find_if(doc->parents.begin(), doc->parents.end(),
                                     [&](const auto& s) { return s->id == *page.parent; });
    if (parent == doc->parents.end() || (*parent)->pages.empty()) return std::nullopt;
    const auto& parent_pages = (*parent)->pages;
    // A right-hand page is matched with the last page of its parent spread and other pages with
    // the first; a one-page parent serves both.
    const auto& stand_in = parent_pages.size() == 1 || page.side != velmora_doc::page::PageSide::Right
                               ? parent_pages.front()
                               : parent_pages.back();
    // Only x is shifted, by the distance between the two pages: for a page at 612 matched with a
    // parent page at 0, a point at x 700 is tested at 88.
    const Point moved{q.x - (page.x - stand_in.x), q.y};
    const auto id = topmost_hit_of(**parent, moved, hit_tolerance(), page.overridden);
    if (!id) return std::nullopt;
    // The page index counts from 0 over the whole document: with spreads of 1, 2 and 2 pages, the
    // second page of the third gives 1 + 1 + 2 = 4.
    std::size_t absolute = *on;
    for (std::size_t i = 0; i < index; ++i) absolute += doc->spreads[i]->pages.size();
    return std::pair{absolute, *id};
}

std::optional<Affine> ToolContext::item_canvas_xf(ItemId id) const {
    const auto loc = doc->find(id);
    if (!loc) return std::nullopt;
    // The parent transform applies first and the spread's second. The item's own xf is not
    // included, so a caller starting from the item's own space, as segment_at does, has to
    // multiply it in.
    return zavedu.xf_of(loc->spread) * doc->parent_xf(*loc);
}

namespace {

// The last box of a long selection, with the document snapshot it was worked
// out on: while the memo holds the snapshot it is shared, so no edit changes it
// in place, and the same snapshot, view and ids give the same box. The cursor
// asks for the box on every frame.
struct KeptSelectionBox {
    base::Shared<velmora_doc::Document> doc;
    bool parents = false;
    std::vector<ItemId> ids;
    std::optional<Rect> box;
};

// Shorter selections bypass the memo and are worked out on each call.
constexpr std::size_t kFewestKeptSelection = 32;
std::mutex g_kept_selection_lock;
std::optional<KeptSelectionBox> g_kept_selection;

}  // namespace

std::optional<Rect> ToolContext::selection_bounds() const {
    const bool keep = selection.items.size() >= kFewestKeptSelection;
    if (keep) {
        const std::lock_guard lock(g_kept_selection_lock);
        const auto& kept = g_kept_selection;
        // The snapshot is compared by identity, not content, and the ids in order, so the same
        // items selected in another order are worked out again.
        if (kept && kept->doc.ptr_eq(doc) && kept->parents == parents && kept->ids == selection.items) return kept->box;
    }
    std::optional<Rect> out;
    for (const ItemId id : selection.items) {
        const auto* item = doc->item(id);
        const auto xf = item_canvas_xf(id);
        if (item == nullptr || !xf) continue;
        const Rect box = xf->transform_rect_bbox(item->bounds());
        out = out ? out->union_with(box) : box;
    }
    // The lock is not held during the loop above, so two threads may both work out a box, and the
    // later one replaces the single entry. A result of no box is kept too.
    if (keep) {
        const std::lock_guard lock(g_kept_selection_lock);
        g_kept_selection = KeptSelectionBox{doc, parents, selection.items, out};
    }
    return out;
}

std::optional<Rect> ToolContext::selection_visible_bounds() const {
    std::optional<Rect> out;
    for (const ItemId id : selection.items) {
        const auto* item = doc->item(id);
        const auto xf = item_canvas_xf(id);
        if (item == nullptr || !xf) continue;
        const auto own = snap::moving_bounds(*item);
        if (!own) continue;
        const auto box = mapped_box(*xf, *own);
        // A box with an infinite or NaN side is left out, so that one such item does not spoil the
        // union of the others.
        if (!box) continue;
        out = out ? out->union_with(*box) : *box;
    }
    return out;
}

}  // namespace velmora_tools
