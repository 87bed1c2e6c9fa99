/*
 * Turns a press, a drag and a release into one command. PencilTool gathers canvas points and on
 * release maps them into the pressed spread, fits a path and emits path.create; PathDragTool
 * chooses an item on press, records its track in spread coordinates and emits path.smooth or
 * path.erase. Both keep the transform read at the press, so that one drag uses one mapping
 * throughout. The optional each sets on press (spread_ or samples_) marks a running drag, and
 * drags, releases and overlays do nothing without it.
 */
#include "tools/pencil.hpp"

#include "base/json/value.hpp"
#include "geom/freehand.hpp"
#include "tools/pen.hpp"

namespace velmora_tools::pencil {

using base::json::Array;
using base::json::Object;

namespace {

// A canvas point in the coordinates of a spread whose canvas transform is xf.
Point pencil_unmapped(const Affine& xf, Point p) {
    const auto inverse = xf.inverse();
    // A transform without an inverse leaves the point as it is, so the sample is kept rather than
    // lost.
    return inverse ? inverse->apply(p) : p;
}

overlay::Path pencil_track(const std::vector<Point>& points, const Affine& xf, tooling::Rgb color, bool dashed) {
    overlay::Path out{.path = {}, .color = color, .dashed = dashed};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point p = xf.apply(points[i]);
        if (i == 0)
            out.path.move_to(p);
        else
            out.path.line_to(p);
    }
    return out;
}

}  // namespace

std::vector<Action> PencilTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
    case Phase::Down: {
        const auto at = cx.zavedu.spread_at(event.pos);
        if (!at) return {};
        spread_ = at->first;
        xf_ = cx.zavedu.xf_of(at->first);
        samples_ = {event.pos};
        return {};
    }
    case Phase::Drag:
        // Thins the track: a point closer than one pixel to the last kept one adds nothing to the
        // fit.
        if (spread_ && (samples_.empty() || velmora_geom::distance(samples_.back(), event.pos) >= cx.pixels(1.0)))
            samples_.push_back(event.pos);
        return {};
    case Phase::Up: {
        if (!spread_) return {};
        const SpreadRef spread = *spread_;
        spread_.reset();
        // The release point skips the distance test, so the track ends where the pointer was let
        // go; a plain click gives two equal points.
        samples_.push_back(event.pos);
        std::vector<Point> points;
        points.reserve(samples_.size());
        for (const Point p : samples_) points.push_back(pencil_unmapped(xf_, p));
        samples_.clear();
        const bool closed = event.mods.alt;
        const auto fitted = velmora_geom::freehand::fit(points, closed, cx.pixels(2.0));
        // One anchor makes no path, so a drag that fits to fewer than two sends no command.
        if (fitted.size() < 2) return {};
        Array anchors;
        for (const auto& a : fitted) anchors.push_back(pen::anchor_json(pen::PenAnchor{a.p, a.in, a.out}));
        return {Execute{"path.create",
                        Object{{"spread", spread_json(spread)}, {"anchors", std::move(anchors)}, {"closed", closed}}}};
    }
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

std::vector<Overlay> PencilTool::overlays(const ToolContext&) const {
    if (!spread_) return {};
    return {pencil_track(samples_, Affine::identity(), {0, 0, 0}, false)};
}

std::vector<Action> PathDragTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    switch (event.phase) {
    case Phase::Down: {
        std::optional<ItemId> target;
        // The first selected item wins over the one under the pointer, so a drag may start off the
        // target.
        if (!cx.selection.items.empty())
            target = cx.selection.items.front();
        else if (const auto hit = cx.hit(event.pos))
            target = hit->second;
        if (!target) return {};
        const auto loc = cx.doc->find(*target);
        if (!loc) return {};
        xf_ = cx.zavedu.xf_of(loc->spread);
        item_ = *target;
        samples_ = std::vector<Point>{pencil_unmapped(xf_, event.pos)};
        return {};
    }
    case Phase::Drag:
        if (samples_) samples_->push_back(pencil_unmapped(xf_, event.pos));
        return {};
    case Phase::Up: {
        if (!samples_) return {};
        std::vector<Point> points = std::move(*samples_);
        // Moving the vector out leaves the optional engaged; this reset is what makes the tool
        // idle.
        samples_.reset();
        points.push_back(pencil_unmapped(xf_, event.pos));
        Array list;
        for (const Point p : points) list.push_back(point_json(p));
        return {Execute{erase_ ? "path.erase" : "path.smooth",
                        Object{{"id", item_}, {"points", std::move(list)}, {"tolerance", number_json(cx.pixels(6.0))}}}};
    }
    case Phase::Move:
    case Phase::DoubleClick: break;
    }
    return {};
}

std::vector<Overlay> PathDragTool::overlays(const ToolContext&) const {
    if (!samples_) return {};
    return {pencil_track(*samples_, xf_, erase_ ? tooling::Rgb{220, 60, 60} : tooling::Rgb{60, 120, 220}, true)};
}

}  // namespace velmora_tools::pencil
