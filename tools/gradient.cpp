/*
 * Turns a drag into one interaction: the press picks the items and the spread, the drag previews a
 * gradient between two points, and the release commits or cancels it. The optional id list doubles
 * as the sign that a drag is under way, so Drag and Up do nothing until a press has filled it.
 * Lengths are judged on the canvas, while the points sent are in the coordinates of the spread
 * found at the press.
 */
#include "tools/gradient.hpp"

#include <cmath>
#include <numbers>

#include "base/json/value.hpp"

namespace velmora_tools::gradient {

using base::json::Array;
using base::json::Object;

Point constrain_45(Point from, Point to) {
    const Point d = to - from;
    const double len = d.hypot();
    if (len < 1e-9) return to;
    const double step = std::numbers::pi / 4;
    // The angle is counted in eighths of a turn and rounded: a drag of (10, 5) is 0.59 steps, so k
    // is 1 and the end lands near (7.9, 7.9), still 11.18 long.
    const double k = std::round(std::atan2(d.y, d.x) / step);
    return from + Point{len * std::cos(k * step), len * std::sin(k * step)};
}

std::vector<Action> GradientTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
    case Phase::Down: {
        std::vector<ItemId> targets = cx.selection.items;
        if (targets.empty()) {
            if (const auto hit = cx.hit(event.pos)) {
                // A group member stands for its whole group.
                const auto top = cx.doc->top_level_of(hit->second);
                targets.push_back(top ? *top : hit->second);
            }
        }
        if (targets.empty()) return {};
        const auto at = cx.zavedu.spread_at(event.pos);
        if (!at) return {};
        ids_ = std::move(targets);
        spread_ = at->first;
        press_ = event.pos;
        from_ = at->second;
        moved_ = false;
        return {Begin{feather_ ? "Gradient Feather" : "Gradient"}};
    }
    case Phase::Drag: {
        if (!ids_) return {};
        const Point e = event.mods.shift ? constrain_45(press_, event.pos) : event.pos;
        moved_ = true;
        // Stored before the length test, so the release judges the last point even when it sent no
        // preview.
        end_ = e;
        if (velmora_geom::distance(e, press_) < cx.pixels(2.0)) return {};
        Array ids;
        for (const ItemId id : *ids_) ids.push_back(id);
        return {Preview{feather_ ? "object.gradientFeather" : "object.gradient",
                        Object{{"ids", std::move(ids)},
                               {"from", point_json(from_)},
                               {"to", point_json(cx.zavedu.to_spread(spread_, e))}}}};
    }
    case Phase::Up: {
        if (!ids_) return {};
        const bool long_enough = moved_ && velmora_geom::distance(end_, press_) >= cx.pixels(2.0);
        ids_.reset();
        moved_ = false;
        if (long_enough) return {Commit{}};
        return {Cancel{}};
    }
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

std::vector<Overlay> GradientTool::overlays(const ToolContext&) const {
    if (!ids_ || !moved_) return {};
    return {overlay::Line{press_, end_, {0, 0, 0}, false}};
}

}  // namespace velmora_tools::gradient
