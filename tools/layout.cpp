/*
 * Stacks spreads down the canvas and answers where things lie in that stack. Each spread gets a
 * slot with its spread-to-canvas transform and the canvas box of its pages; lookups go forward
 * through the transform and back through its inverse. Slots follow the order of the spread list
 * and their boxes run downwards, which the direct lookup and the binary search rely on. Layouts of
 * 16 or more spreads are kept behind a mutex, one for document spreads and one for parents.
 */
#include "tools/layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace velmora_tools::layout {
namespace {

// A point through the inverse of a transform; unchanged when it has none.
Point unmap_point(const Affine& xf, Point p) {
    const auto inverse = xf.inverse();
    return inverse ? inverse->apply(p) : p;
}

// Rotation by whole quarter turns about a centre, with exact coefficients.
Affine quarter_turn_about(std::uint8_t turns, Point centre) {
    // A table rather than std::cos, which gives a tiny non-zero value at a quarter turn and would
    // leave upright edges slightly off.
    static constexpr std::array<std::pair<double, double>, 4> kCosSin = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    const auto [cos, sin] = kCosSin[turns % 4];
    // The shift that leaves the centre in place: one turn about (50, 100) gives tx 150 and ty 50,
    // so the centre goes to (-100 + 150, 50 + 50).
    const double tx = centre.x - (cos * centre.x - sin * centre.y);
    const double ty = centre.y - (sin * centre.x + cos * centre.y);
    return Affine::from_coeffs(cos, sin, -sin, cos, tx, ty);
}

// Places one spread with the top of its turned box at `top`.
SpreadSlot place_spread(const velmora_doc::page::Spread& spread, SpreadRef ref, double top) {
    const auto& pages = spread.pages;
    Rect box{};
    double spine = 0;
    std::uint8_t turns = 0;
    if (!pages.empty()) {
        box = {pages[0].x, 0, pages[0].x + pages[0].width, pages[0].height};
        for (const auto& page : pages) {
            box.x0 = std::min(box.x0, page.x);
            box.x1 = std::max(box.x1, page.x + page.width);
            box.y1 = std::max(box.y1, page.height);
        }
        turns = static_cast<std::uint8_t>(pages[0].view_rotation % 4);
        using velmora_doc::page::PageSide;
        const auto right = std::find_if(pages.begin(), pages.end(),
                                        [](const auto& page) { return page.side == PageSide::Right; });
        const bool some_not_left = std::any_of(pages.begin(), pages.end(),
                                               [](const auto& page) { return page.side != PageSide::Left; });
        // The left edge of the first right-hand page; without one, the middle of the box, or its
        // right edge when all pages are left-hand. Unturned pages 600 wide at 0 (left) and 600
        // (right) give 600, so the spread runs from -600 to 600 on the canvas.
        spine = right != pages.end() ? right->x : some_not_left ? (box.x0 + box.x1) / 2 : box.x1;
    }
    const Affine turn = quarter_turn_about(turns, {(box.x0 + box.x1) / 2, box.y1 / 2});
    const Rect turned = turn.transform_rect_bbox(box);
    // The turn applies first, then the shift. A 600 by 800 box turned once about its centre runs
    // from y 100 to 700, so turned.y0 is taken off to land its top on `top`.
    const Affine xf = Affine::translate({-spine, top - turned.y0}) * turn;
    return SpreadSlot{ref, xf, xf.transform_rect_bbox(box), turns};
}

}  // namespace

Point SpreadSlot::to_spread(Point p) const { return unmap_point(xf, p); }

namespace {

CanvasZavedu make_layout(const velmora_doc::Document& doc, bool parents) {
    const double pb_h = doc.settings->pasteboard[0];
    const double pb_v = doc.settings->pasteboard[1];
    const auto& spreads = parents ? doc.parents : doc.spreads;
    std::vector<SpreadSlot> slots;
    slots.reserve(spreads.size());
    double top = 0;
    std::uint64_t pages = 0;
    std::optional<Rect> area;
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        const SpreadRef ref = parents ? SpreadRef::parent(i) : SpreadRef::doc(i);
        SpreadSlot slot = place_spread(*spreads[i], ref, top);
        if (!parents) slot.first_page = pages;
        pages += spreads[i]->pages.size();
        const Rect& r = slot.rect;
        const double side = std::max(r.width(), pb_h);
        // Half the vertical pasteboard goes above and below here; the other half is added to the
        // whole area at the end, so the outer ends get it in full.
        const Rect board{r.x0 - side, r.y0 - pb_v / 2, r.x1 + side, r.y1 + pb_v / 2};
        area = area ? area->union_with(board) : board;
        top += r.height() + kSpreadGap;
        slots.push_back(std::move(slot));
    }
    CanvasZavedu out;
    out.slots = SlotList(std::move(slots));
    out.bounds = area ? Rect{area->x0, area->y0 - pb_v / 2, area->x1, area->y1 + pb_v / 2}
                      : Rect{-500, -500 - pb_v / 2, 500, 500 + pb_v / 2};
    return out;
}

// The last layout made of document spreads and of parent spreads, with the
// spread list it was made of. The copy of the list keeps its chunks shared, so
// a document changing a spread of it clones the chunk first and no longer
// shares all of them.
struct KeptLayout {
    velmora_doc::SpreadList spreads;
    double pb_h = 0;
    double pb_v = 0;
    CanvasZavedu layout;
};

std::mutex g_kept_lock;
std::array<std::optional<KeptLayout>, 2> g_kept;

}  // namespace

CanvasZavedu CanvasZavedu::of(const velmora_doc::Document& doc, bool parents) {
    const auto& spreads = parents ? doc.parents : doc.spreads;
    const double pb_h = doc.settings->pasteboard[0];
    const double pb_v = doc.settings->pasteboard[1];
    // Few spreads cost less to place than to keep.
    if (spreads.size() < 16) return make_layout(doc, parents);
    std::optional<KeptLayout>& kept = g_kept[parents ? 1 : 0];
    {
        const std::lock_guard lock(g_kept_lock);
        // The pasteboard is compared apart from the spreads because it changes the bounds without
        // touching a spread.
        if (kept && kept->spreads.shares_all(spreads) && kept->pb_h == pb_h && kept->pb_v == pb_v) return kept->layout;
    }
    // Made outside the lock, so two threads that miss together both build a layout; the later one
    // stays stored and each returns its own.
    CanvasZavedu made = make_layout(doc, parents);
    const std::lock_guard lock(g_kept_lock);
    kept = KeptLayout{spreads, pb_h, pb_v, made};
    return made;
}

void CanvasZavedu::forget_kept() {
    const std::lock_guard lock(g_kept_lock);
    for (auto& kept : g_kept) kept.reset();
}

std::optional<Rect> CanvasZavedu::page_rect(const velmora_doc::Document& doc, std::uint64_t page) const {
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        const auto& pages = doc.spreads[i]->pages;
        if (page < first + pages.size()) {
            const auto& p = pages[page - first];
            return xf_of(SpreadRef::doc(i)).transform_rect_bbox({p.x, 0, p.x + p.width, p.height});
        }
        first += pages.size();
    }
    return std::nullopt;
}

std::optional<std::pair<SpreadRef, Point>> CanvasZavedu::spread_at(Point p) const {
    const SpreadSlot* best = nullptr;
    double best_distance = 0;
    for (const SpreadSlot& slot : slots) {
        const Rect& r = slot.rect;
        const double reach = kSpreadGap / 2;
        // Rows within half a gap of a box count as distance 0, so neighbours share the gap between
        // them, and the strict comparison below gives its exact middle to the upper spread. The x
        // coordinate plays no part.
        const double distance = p.y < r.y0 - reach ? r.y0 - p.y : p.y > r.y1 + reach ? p.y - r.y1 : 0.0;
        if (best == nullptr || distance < best_distance) {
            best = &slot;
            best_distance = distance;
        }
    }
    if (best == nullptr) return std::nullopt;
    return std::pair{best->spread, best->to_spread(p)};
}

std::pair<std::size_t, std::size_t> CanvasZavedu::slots_across(double y0, double y1, double margin) const {
    // A box that is not finite meets nothing for sure: every slot is taken.
    if (!std::isfinite(y0) || !std::isfinite(y1) || !std::isfinite(margin)) return {0, slots.size()};
    // With boxes 0 to 800, 872 to 1672 and 1744 to 2544, rows 810 to 900 and no margin give [1,
    // 2). A margin of 10 gives [0, 2), because a box that just touches the rows counts.
    const SpreadSlot* first = std::partition_point(
        slots.begin(), slots.end(), [&](const SpreadSlot& slot) { return slot.rect.y1 + margin < y0; });
    const SpreadSlot* last = std::partition_point(
        first, slots.end(), [&](const SpreadSlot& slot) { return slot.rect.y0 - margin <= y1; });
    return {static_cast<std::size_t>(first - slots.begin()), static_cast<std::size_t>(last - slots.begin())};
}

const SpreadSlot* CanvasZavedu::slot_of(const SpreadRef& spread) const {
    if (const std::size_t i = spread.position(); i < slots.size() && slots[i].spread == spread) return &slots[i];
    for (const SpreadSlot& slot : slots)
        if (slot.spread == spread) return &slot;
    return nullptr;
}

Affine CanvasZavedu::xf_of(const SpreadRef& spread) const {
    const SpreadSlot* slot = slot_of(spread);
    return slot != nullptr ? slot->xf : Affine::identity();
}

Point CanvasZavedu::to_spread(const SpreadRef& spread, Point p) const {
    const SpreadSlot* slot = slot_of(spread);
    return slot != nullptr ? slot->to_spread(p) : p;
}

Point CanvasZavedu::delta_to_spread(const SpreadRef& spread, Point v) const {
    const SpreadSlot* slot = slot_of(spread);
    if (slot == nullptr) return v;
    const auto inverse = slot->xf.inverse();
    // A vector must skip the transform's translation, or the spread's place on the canvas would be
    // added to it.
    return inverse ? inverse->apply_vector(v) : v;
}

}  // namespace velmora_tools::layout
