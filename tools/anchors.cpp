/*
 * Turns the pointer events of four tools into path commands. On Down the first three kinds look up
 * their targets and answer with a single Execute, and they keep nothing between events. Convert
 * instead remembers the anchor it was pressed on, and stage_ carries it through Down, Drag and Up,
 * so that Up can tell a click from a drag. Hit tests take the canvas point, while the commands get
 * the point in spread coordinates.
 */
#include "tools/anchors.hpp"

#include <algorithm>
#include <cmath>

#include "base/json/value.hpp"
#include "tools/select.hpp"

namespace velmora_tools::anchors {

using base::json::Object;

std::optional<AnchorKind> anchor_kind(std::string_view id) {
    if (id == "addAnchor") return AnchorKind::Add;
    if (id == "scissors") return AnchorKind::Scissors;
    if (id == "deleteAnchor") return AnchorKind::Delete;
    if (id == "convertDirection") return AnchorKind::Convert;
    return std::nullopt;
}

std::optional<ItemId> segment_at(const ToolContext& cx, const std::vector<ItemId>& ids, Point p) {
    const double tolerance = cx.pixels(5.0);
    // Ids are tried in list order and the first path within reach wins, even when a later one lies
    // nearer. An id without an item or a canvas transform is passed over.
    for (const ItemId id : ids) {
        const auto* item = cx.doc->item(id);
        const auto parent = cx.item_canvas_xf(id);
        if (item == nullptr || !parent) continue;
        const Affine m = *parent * item->xf;
        const auto inverse = m.inverse();
        // A transform that flattens the item has no inverse, so the point cannot be mapped into
        // its space.
        if (!inverse) continue;
        const auto hit = item->path.nearest(inverse->apply(p));
        if (!hit) continue;
        // A scaled item gets a proportional tolerance in its own space.
        const double local = tolerance * std::sqrt(std::abs(inverse->determinant()));
        // The root of the determinant is the mean scale: an item scaled by 2 has an inverse
        // determinant of 0.25, so a tolerance of 5 becomes 2.5 in its space. Scales of 4 and 1
        // give the same 2.5.
        if (hit->distance <= local) return id;
    }
    return std::nullopt;
}

std::vector<ItemId> anchor_targets(const ToolContext& cx, Point p) {
    if (!cx.selection.items.empty()) return cx.selection.items;
    if (const auto hit = cx.hit(p)) return {hit->second};
    return {};
}

std::string AnchorTool::id() const {
    switch (kind_) {
    case AnchorKind::Add: return "addAnchor";
    case AnchorKind::Scissors: return "scissors";
    case AnchorKind::Delete: return "deleteAnchor";
    case AnchorKind::Convert: break;
    }
    return "convertDirection";
}

Cursor AnchorTool::cursor(const ToolContext&, Point, Mods) const {
    switch (kind_) {
    case AnchorKind::Add: return Cursor::PenAdd;
    case AnchorKind::Scissors: return Cursor::Crosshair;
    case AnchorKind::Delete: return Cursor::PenDelete;
    case AnchorKind::Convert: break;
    }
    return Cursor::PenConvert;
}

std::vector<Action> AnchorTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    const Point p = event.pos;
    switch (event.phase) {
    case Phase::Down: {
        const auto targets = anchor_targets(cx, p);
        if (kind_ == AnchorKind::Add || kind_ == AnchorKind::Scissors) {
            const auto at = cx.zavedu.spread_at(p);
            if (!at) return {};
            const auto id = segment_at(cx, targets, p);
            if (!id) return {};
            if (kind_ == AnchorKind::Add)
                return {Execute{"path.addAnchor", Object{{"id", *id},
                                                         {"at", point_json(at->second)},
                                                         {"tolerance", number_json(cx.pixels(5.0))}}}};
            return {Execute{"path.split", Object{{"id", *id}, {"at", point_json(at->second)}}}};
        }
        const auto hit = select::anchor_at_in(cx, targets, p);
        // A hit that carries a part is refused, so neither Delete nor Convert acts on it.
        if (!hit || hit->part) return {};
        if (kind_ == AnchorKind::Delete)
            return {Execute{"path.deleteAnchor", Object{{"id", hit->item},
                                                        {"subpath", static_cast<std::uint64_t>(hit->subpath)},
                                                        {"anchor", static_cast<std::uint64_t>(hit->index)}}}};
        press_ = p;
        item_ = hit->item;
        subpath_ = hit->subpath;
        anchor_ = hit->index;
        stage_ = 0;
        return {};
    }
    case Phase::Drag: {
        if (kind_ != AnchorKind::Convert || stage_ == 2) return {};
        const auto at = cx.zavedu.spread_at(p);
        std::vector<Action> out;
        if (stage_ == 0) {
            // The press becomes a drag after 3 screen pixels and only over a spread; until then
            // stage_ stays 0 and a release still counts as a click.
            if (velmora_geom::distance(p, press_) < cx.pixels(3.0) || !at) return {};
            out.emplace_back(Begin{"Convert Direction Point"});
            stage_ = 1;
        }
        // Off the spreads there is no point to send, so this event adds no preview and the gesture
        // stays open.
        if (!at) return out;
        out.emplace_back(Preview{"path.convertAnchor", Object{{"id", item_},
                                                               {"subpath", static_cast<std::uint64_t>(subpath_)},
                                                               {"anchor", static_cast<std::uint64_t>(anchor_)},
                                                               {"to", point_json(at->second)}}});
        return out;
    }
    case Phase::Up: {
        if (kind_ != AnchorKind::Convert) return {};
        // The stage is read before it is reset to idle: 0 converts with no "to" point, 1 commits
        // what Drag began, and 2 means there is nothing to finish.
        const std::uint8_t was = stage_;
        stage_ = 2;
        if (was == 0)
            return {Execute{"path.convertAnchor", Object{{"id", item_},
                                                          {"subpath", static_cast<std::uint64_t>(subpath_)},
                                                          {"anchor", static_cast<std::uint64_t>(anchor_)}}}};
        if (was == 1) return {Commit{}};
        return {};
    }
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

}  // namespace velmora_tools::anchors
