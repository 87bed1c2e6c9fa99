#include "tools/layout.hpp"

#include <algorithm>
#include <array>

namespace velmora_tools::layout {
namespace {

// A point through the inverse of a transform; unchanged when it has none.
Point unmap_point(const Affine& xf, Point p) {
    const auto inverse = xf.inverse();
    return inverse ? inverse->apply(p) : p;
}

// Rotation by whole quarter turns about a centre, with exact coefficients.
Affine quarter_turn_about(std::uint8_t turns, Point centre) {
    static constexpr std::array<std::pair<double, double>, 4> kCosSin = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    const auto [cos, sin] = kCosSin[turns % 4];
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
        spine = right != pages.end() ? right->x : some_not_left ? (box.x0 + box.x1) / 2 : box.x1;
    }
    const Affine turn = quarter_turn_about(turns, {(box.x0 + box.x1) / 2, box.y1 / 2});
    const Rect turned = turn.transform_rect_bbox(box);
    const Affine xf = Affine::translate({-spine, top - turned.y0}) * turn;
    return SpreadSlot{ref, xf, xf.transform_rect_bbox(box), turns};
}

}  // namespace

Point SpreadSlot::to_spread(Point p) const { return unmap_point(xf, p); }

CanvasZavedu CanvasZavedu::of(const velmora_doc::Document& doc, bool parents) {
    const double pb_h = doc.settings.pasteboard[0];
    const double pb_v = doc.settings.pasteboard[1];
    const auto& spreads = parents ? doc.parents : doc.spreads;
    CanvasZavedu out;
    out.slots.reserve(spreads.size());
    double top = 0;
    std::optional<Rect> area;
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        const SpreadRef ref = parents ? SpreadRef::parent(i) : SpreadRef::doc(i);
        SpreadSlot slot = place_spread(*spreads[i], ref, top);
        const Rect& r = slot.rect;
        const double side = std::max(r.width(), pb_h);
        const Rect board{r.x0 - side, r.y0 - pb_v / 2, r.x1 + side, r.y1 + pb_v / 2};
        area = area ? area->union_with(board) : board;
        top += r.height() + kSpreadGap;
        out.slots.push_back(std::move(slot));
    }
    out.bounds = area ? Rect{area->x0, area->y0 - pb_v / 2, area->x1, area->y1 + pb_v / 2}
                      : Rect{-500, -500 - pb_v / 2, 500, 500 + pb_v / 2};
    return out;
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
        const double distance = p.y < r.y0 - reach ? r.y0 - p.y : p.y > r.y1 + reach ? p.y - r.y1 : 0.0;
        if (best == nullptr || distance < best_distance) {
            best = &slot;
            best_distance = distance;
        }
    }
    if (best == nullptr) return std::nullopt;
    return std::pair{best->spread, best->to_spread(p)};
}

const SpreadSlot* CanvasZavedu::slot_of(const SpreadRef& spread) const {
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
    return inverse ? inverse->apply_vector(v) : v;
}

}  // namespace velmora_tools::layout
