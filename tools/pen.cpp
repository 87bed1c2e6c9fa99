/*
 * Turns pointer events into path commands while keeping a partial copy of the path being drawn. A
 * press adds an anchor to anchors_, a drag shapes its direction points, and the release returns
 * the command that writes it to the document. Held anchors are in the coordinates of spread_,
 * while hover_ and the overlay lines are in canvas coordinates, so drawing goes through the
 * spread's transform. target_ stays empty until the created path shows up in the selection, and
 * from then on anchors are appended to it. The hover test that picks the press action also feeds
 * the cursor.
 */
#include "tools/pen.hpp"

#include <cmath>

#include "base/json/value.hpp"
#include "tools/anchors.hpp"
#include "tools/gradient.hpp"
#include "tools/select.hpp"
#include "tools/snap.hpp"

namespace velmora_tools::pen {

using base::json::Array;
using base::json::Object;

namespace {

constexpr tooling::Rgb kPenLineColor{79, 153, 255};

}  // namespace

base::json::Value anchor_json(const PenAnchor& anchor) {
    return Object{{"p", point_json(anchor.p)}, {"in", point_json(anchor.in)}, {"out", point_json(anchor.out)}};
}

// Ends the path in progress in the tool only; the document is untouched. Because pressed_ is
// cleared too, a release that arrives after a reset in mid-press does nothing.
void PenTool::reset() {
    target_.reset();
    subpath_.reset();
    spread_.reset();
    anchors_.clear();
    guides_.clear();
    pressed_ = continuing_ = dragged_ = false;
}

Point PenTool::snap_click(const ToolContext& cx, const SpreadRef& spread, bool shift, Point f) {
    // The 45-degree constraint runs first, so the snap query starts from the constrained point.
    // The first anchor has no predecessor and ignores Shift.
    if (shift && !anchors_.empty()) f = gradient::constrain_45(anchors_.back().p, f);
    SnapQuery query;
    query.spread = spread;
    // A zero-size box makes the query about the single point f.
    query.bounds = Rect{f.x, f.y, f.x, f.y};
    query.point = f;
    query.x_edges = {true, true, true};
    query.y_edges = {true, true, true};
    query.kind = SnapKind::Point;
    Snap snapped = snap::snap(cx, query);
    // Replaces the guides of the previous call, so overlays() shows those of the latest snap only.
    guides_ = std::move(snapped.overlays);
    return f + Point{snapped.dx, snapped.dy};
}

std::optional<PathEnd> PenTool::endpoint_at(const ToolContext& cx, Point p) const {
    // Selected items come before the item under the pointer, so a selected path wins when ends of
    // both lie within reach.
    std::vector<ItemId> candidates = cx.selection.items;
    if (const auto hit = cx.hit(p); hit && std::ranges::find(candidates, hit->second) == candidates.end())
        candidates.push_back(hit->second);
    const double tolerance = cx.pixels(6.0);
    for (const ItemId id : candidates) {
        const auto* item = cx.doc->item(id);
        if (item == nullptr || item->locked ||
            !std::holds_alternative<velmora_doc::item::Unassigned>(item->content))
            continue;
        const auto parent = cx.item_canvas_xf(id);
        if (!parent) continue;
        const Affine xf = *parent * item->xf;
        const auto& subpaths = item->path.subpaths;
        for (std::size_t s = 0; s < subpaths.size(); ++s) {
            const auto& sub = subpaths[s];
            if (sub.closed || sub.anchors.empty()) continue;
            // The end is tested before the start. A sub-path with a single anchor therefore
            // reports at_end, and continuing it needs no reversal.
            if (velmora_geom::distance(xf.apply(sub.anchors.back().p), p) <= tolerance) return PathEnd{id, s, true};
            if (velmora_geom::distance(xf.apply(sub.anchors.front().p), p) <= tolerance)
                return PathEnd{id, s, false};
        }
    }
    return std::nullopt;
}

std::vector<Action> PenTool::continue_from(const velmora_doc::Document& doc, ItemId item, std::size_t subpath,
                                           bool at_end) {
    const auto loc = doc.find(item);
    const auto* found = doc.item(item);
    // These checks come before the first change of state, so a stale item or sub-path index leaves
    // the tool as it was.
    if (!loc || found == nullptr || subpath >= found->path.subpaths.size()) return {};
    const auto& source = found->path.subpaths[subpath].anchors;
    if (source.empty()) return {};
    const Affine xf = doc.parent_xf(*loc) * found->xf;
    // Maps an anchor into spread coordinates. Reversing a path exchanges incoming and outgoing
    // directions, hence the swap when the start is being extended.
    auto mapped = [&](const velmora_geom::path::Anchor& a, bool swap) {
        const Point in = xf.apply(a.in);
        const Point out = xf.apply(a.out);
        return PenAnchor{xf.apply(a.p), swap ? out : in, swap ? in : out};
    };
    target_ = item;
    subpath_ = subpath;
    spread_ = loc->spread;
    pressed_ = true;
    continuing_ = true;
    dragged_ = false;
    if (at_end) {
        // Just two anchors are held: the far end in front, where a click closes the path, and the
        // extended end at the back, where drags and appends apply.
        anchors_ = {mapped(source.front(), false), mapped(source.back(), false)};
        return {};
    }
    // Appending works at the end of a sub-path, so extending from the start reverses it first.
    // With anchors A, B, C picked up at A, the document gets C, B, A and the tool holds C and A,
    // their directions already swapped to match.
    anchors_ = {mapped(source.back(), true), mapped(source.front(), true)};
    return {Execute{"path.reverse", Object{{"ids", Array{item}}, {"subpath", subpath}}}};
}

PenHover PenTool::hover_at(const ToolContext& cx, Point p) const {
    // Closing needs two held anchors; with one, a press on it places another anchor.
    if (spread_ && anchors_.size() >= 2) {
        const Point q = cx.zavedu.to_spread(*spread_, p);
        if (velmora_geom::distance(q, anchors_.front().p) <= cx.pixels(6.0)) return hover::Close{};
    }
    if (!spread_ && anchors_.empty()) {
        if (const auto hit = select::anchor_at_in(cx, cx.selection.items, p)) {
            // A hit that names a part of the anchor deletes nothing and also skips the segment
            // test, so it ends as Place.
            if (!hit->part) return hover::DeleteAnchor{hit->item, hit->subpath, hit->index};
        } else if (const auto id = anchors::segment_at(cx, cx.selection.items, p)) {
            return hover::AddAnchor{*id};
        }
    }
    return hover::Place{};
}

Cursor PenTool::cursor(const ToolContext& cx, Point at, Mods) const {
    if (anchors_.empty() && endpoint_at(cx, at)) return Cursor::PenContinue;
    const PenHover h = hover_at(cx, at);
    if (std::holds_alternative<hover::Close>(h)) return Cursor::PenClose;
    if (std::holds_alternative<hover::DeleteAnchor>(h)) return Cursor::PenDelete;
    if (std::holds_alternative<hover::AddAnchor>(h)) return Cursor::PenAdd;
    return Cursor::Pen;
}

std::vector<Action> PenTool::pointer(const ToolContext& cx, const PointerEvent& event) {
    const auto under = cx.zavedu.spread_at(event.pos);
    if (!under) {
        guides_.clear();
        return {};
    }
    hover_ = event.pos;
    Point q = under->second;
    // Anchors stay in the spread the path began on.
    if (spread_ && !(*spread_ == under->first)) q = cx.zavedu.to_spread(*spread_, event.pos);
    // "path.create" selects the new path: the event after it picks it up.
    if (!target_ && anchors_.size() >= 2 && !cx.selection.items.empty()) target_ = cx.selection.items.back();
    const SpreadRef snap_spread = spread_ ? *spread_ : under->first;

    switch (event.phase) {
    case Phase::Down: {
        const PenHover h = hover_at(cx, event.pos);
        if (std::holds_alternative<hover::Close>(h)) {
            std::vector<Action> out;
            if (target_) {
                Object params{{"id", *target_}};
                if (subpath_) params.insert_or_assign("subpath", *subpath_);
                out.emplace_back(Execute{"path.close", std::move(params)});
            }
            // Also clears pressed_, so the release of the closing click sends no command.
            reset();
            return out;
        }
        if (const auto* del = std::get_if<hover::DeleteAnchor>(&h))
            return {Execute{"path.deleteAnchor",
                            Object{{"id", del->item}, {"subpath", del->subpath}, {"anchor", del->anchor}}}};
        if (const auto* add = std::get_if<hover::AddAnchor>(&h))
            return {Execute{"path.addAnchor",
                            Object{{"id", add->item}, {"at", point_json(q)}, {"tolerance", number_json(cx.pixels(5.0))}}}};
        if (anchors_.empty()) {
            if (const auto end = endpoint_at(cx, event.pos))
                return continue_from(*cx.doc, end->item, end->subpath, end->at_end);
        }
        const Point c = snap_click(cx, snap_spread, event.mods.shift, q);
        // The first anchor fixes the spread for the whole path; later points are converted into
        // it.
        if (anchors_.empty()) spread_ = under->first;
        // All three points coincide, which makes a corner unless a drag follows.
        anchors_.push_back(PenAnchor{c, c, c});
        pressed_ = true;
        return {};
    }
    case Phase::Drag:
        // Only a press that continues an existing path sets this; the release reads it to tell a
        // drag from a plain click.
        dragged_ = dragged_ || continuing_;
        if (!anchors_.empty()) {
            PenAnchor& last = anchors_.back();
            last.out = q;
            // Mirrors the outgoing point through the anchor: with p at (10, 10) and q at (15, 12),
            // in becomes (5, 8).
            last.in = last.p * 2.0 - q;
        }
        return {};
    case Phase::Up: {
        if (!pressed_) return {};
        const bool was_continuing = continuing_;
        pressed_ = continuing_ = false;
        if (!was_continuing) {
            if (!spread_ || anchors_.empty()) return {};
            if (target_) {
                Object params{{"id", *target_}, {"anchor", anchor_json(anchors_.back())}};
                if (subpath_) params.insert_or_assign("subpath", *subpath_);
                return {Execute{"path.appendAnchor", std::move(params)}};
            }
            // A lone first anchor stays in the tool; the release of the second sends both in one
            // command.
            if (anchors_.size() < 2) return {};
            Array list;
            for (const PenAnchor& a : anchors_) list.push_back(anchor_json(a));
            return {Execute{"path.create",
                            Object{{"spread", spread_json(*spread_)}, {"anchors", std::move(list)}, {"closed", false}}}};
        }
        if (anchors_.empty() || !target_ || !subpath_) return {};
        const bool moved = dragged_;
        dragged_ = false;
        const PenAnchor& last = anchors_.back();
        // A plain click on the end keeps the direction points the path already had.
        if (!moved || velmora_geom::distance(last.out, last.p) < 1e-9) return {};
        // "last" is right for either end, since a path extended from its start was reversed at the
        // press.
        return {Execute{"path.setAnchor", Object{{"id", *target_},
                                                 {"subpath", *subpath_},
                                                 {"anchor", "last"},
                                                 {"in", point_json(last.in)},
                                                 {"out", point_json(last.out)}}}};
    }
    case Phase::Move: {
        const Point snapped = snap_click(cx, snap_spread, event.mods.shift, q);
        // Converts the snapped point back to canvas coordinates, so the preview line ends where a
        // click would put the anchor.
        hover_ = cx.zavedu.xf_of(snap_spread).apply(snapped);
        return {};
    }
    case Phase::DoubleClick: break;
    }
    return {};
}

std::vector<Action> PenTool::key(const ToolContext&, ToolKey key, Mods) {
    if (key != ToolKey::Enter && key != ToolKey::Escape) return {};
    // Has to be read before reset() empties the anchors.
    const bool held = !anchors_.empty();
    reset();
    if (!held) return {};
    // Emptying the selection keeps pointer() from adopting the finished path as the target once
    // the next path holds two anchors.
    return {Execute{"selection.set", Object{{"ids", Array{}}}}};
}

std::vector<Overlay> PenTool::overlays(const ToolContext& cx) const {
    std::vector<Overlay> out;
    if (spread_) {
        const Affine xf = cx.zavedu.xf_of(*spread_);
        if (!anchors_.empty() && !pressed_)
            out.emplace_back(overlay::Line{xf.apply(anchors_.back().p), hover_, kPenLineColor, true});
        // The first anchor is not in the document yet, so the tool draws its direction lines
        // itself.
        if (!target_ && anchors_.size() == 1)
            out.emplace_back(overlay::Line{xf.apply(anchors_.front().in), xf.apply(anchors_.front().out),
                                           kPenLineColor, false});
        if (!anchors_.empty() && pressed_)
            out.emplace_back(overlay::Line{xf.apply(anchors_.back().in), xf.apply(anchors_.back().out),
                                           kPenLineColor, false});
    }
    out.insert(out.end(), guides_.begin(), guides_.end());
    return out;
}

}  // namespace velmora_tools::pen
