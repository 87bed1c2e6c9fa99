// An item's extents, its text area, whether it involves transparency, and
// which group members show. Every walk through groups keeps its own work list.
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "doc/item/item.hpp"
#include "geom/path_bounds.hpp"

namespace velmora_doc::item {

namespace {

// Minima and maxima here take the other number when one is NaN.
velmora_geom::Rect unite_rects(const velmora_geom::Rect& a, const velmora_geom::Rect& b) {
    return {std::fmin(a.x0, b.x0), std::fmin(a.y0, b.y0), std::fmax(a.x1, b.x1), std::fmax(a.y1, b.y1)};
}

// An empty accumulator takes the first rectangle as it is; starting from a zero one would pull the
// origin into every union.
void unite_into(std::optional<velmora_geom::Rect>& acc, const velmora_geom::Rect& r) {
    acc = acc ? unite_rects(*acc, r) : r;
}

// The smallest rectangle holding the rectangle's four corners mapped.
velmora_geom::Rect map_corners(const velmora_geom::Affine& m, const velmora_geom::Rect& r) {
    const velmora_geom::Point p[4] = {m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}), m.apply({r.x1, r.y1}),
                                      m.apply({r.x0, r.y1})};
    velmora_geom::Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < 4; ++i) out = unite_rects(out, {p[i].x, p[i].y, p[i].x, p[i].y});
    return out;
}

// The exact bounds of a path; (0, 0, 0, 0) when it has no anchor.
velmora_geom::Rect outline_rect(const velmora_geom::path::PathData& path) {
    return path.bounds().value_or(velmora_geom::Rect{});
}

// An effect counts once it is switched on, whatever its opacity or size; the basic feather has no
// switch and counts above 0.
bool draws_with_transparency(const Item& item) {
    const Effects& e = *item.effects;
    return item.opacity < 1.0f || item.blend != velmora_color::blend::BlendMode::Normal || e.drop_shadow.on ||
           e.inner_shadow.on || e.outer_glow.on || e.gradient_feather.on || e.inner_glow.on || e.bevel.on ||
           e.satin.on || e.directional_feather.on || e.feather > 0 || item.knockout;
}

}  // namespace

// A group's bounds take in all its members, hidden ones and inactive states included.
velmora_geom::Rect Item::bounds() const {
    if (!is_group()) return velmora_geom::path::transformed_bounds(path, xf).value_or(velmora_geom::Rect{});
    // Post-order over the nested groups: a group's rectangle is complete when
    // its last member is in, then mapped into its parent's union.
    struct Open {
        const Item* group;
        std::size_t next = 0;
        std::optional<velmora_geom::Rect> united;
    };
    std::vector<Open> open{{this}};
    for (;;) {
        Open& top = open.back();
        const GroupMembers& members = top.group->group()->items;
        if (top.next < members.size()) {
            const Item& member = *members[top.next++];
            if (member.is_group()) {
                // The push may reallocate and leave `top` dangling, so the loop goes straight
                // round and fetches it again.
                open.push_back({&member});
            } else {
                // This box lies in the group's coordinates and only its corners are mapped on, so
                // under a rotated group the result can exceed the tight bounds.
                const auto outline = velmora_geom::path::transformed_bounds(member.path, member.xf);
                unite_into(top.united, map_corners(top.group->xf, outline.value_or(velmora_geom::Rect{})));
            }
            continue;
        }
        // Copied out before the pop destroys `top`. An empty group gives the zero rectangle, which
        // still joins the parent's union as the point where the parent's transform puts the
        // origin.
        const velmora_geom::Rect done = top.united.value_or(velmora_geom::Rect{});
        open.pop_back();
        if (open.empty()) return done;
        unite_into(open.back().united, map_corners(open.back().group->xf, done));
    }
}

// The stroke's reach is added after the transform, so a scale in `xf` does not change it.
velmora_geom::Rect Item::visible_bounds() const {
    const velmora_geom::Rect r = bounds();
    const double w = stroke->weight;
    if (stroke->swatch == "[None]" || w <= 0) return r;
    double outer = 0;
    switch (stroke->align) {
        case StrokeAlign::Center: outer = w / 2; break;
        case StrokeAlign::Inside: outer = 0; break;
        case StrokeAlign::Outside: outer = w; break;
    }
    const bool all_closed = !path.subpaths.empty() && std::all_of(path.subpaths.begin(), path.subpaths.end(),
                                                                  [](const auto& sub) { return sub.closed; });
    if (all_closed) return r.inflate(outer);
    const bool arrows = stroke->start != Arrowhead::None || stroke->end != Arrowhead::None;
    // Weight 2, centred, with an arrowhead: outer is 1 and reach is 2 * 5.5 - 2 = 9, so the box
    // grows by 9.
    const double reach = arrows ? std::fmax(w, 0.5) * 5.5 - w : 0.0;
    return r.inflate(std::fmax(outer, reach));
}

// The span points into the group's own vector and holds only while that stays unchanged. With
// states and 3 members, `active_state` 1 shows the second member and 3 shows none.
std::span<const base::Shared<Item>> Item::shown_children() const {
    const Group* g = group();
    if (g == nullptr) return {};
    if (states.empty()) return {g->items.data(), g->items.size()};
    if (active_state < g->items.size()) return {g->items.data() + active_state, 1};
    return {};
}

// The result is in the item's own coordinates, without its own `xf`; unlike bounds(), hidden
// members and inactive states are left out.
velmora_geom::Rect Item::feather_bounds() const {
    if (!is_group()) return outline_rect(path);
    std::vector<std::pair<const Item*, velmora_geom::Affine>> work;
    for (const auto& member : shown_children()) work.emplace_back(&*member, member->xf);
    std::optional<velmora_geom::Rect> united;
    while (!work.empty()) {
        const auto [member, to_group] = work.back();
        work.pop_back();
        if (member->hidden) continue;
        if (member->is_group()) {
            // Transforms are composed on the way down, so each outline is mapped once, straight
            // into the outermost group's coordinates.
            for (const auto& inner : member->shown_children()) work.emplace_back(&*inner, to_group * inner->xf);
        } else {
            unite_into(united, map_corners(to_group, outline_rect(member->path)));
        }
    }
    return united.value_or(velmora_geom::Rect{});
}

// In the item's own coordinates: a centred stroke of 4 with left and right insets of 10 narrows a
// text frame's outline from 0..100 to 12..88.
velmora_geom::Rect Item::text_area() const {
    velmora_geom::Rect r = outline_rect(path);
    const double w = stroke->weight;
    double inner = 0;
    if (stroke->swatch != "[None]" && std::isfinite(w) && w > 0) {
        switch (stroke->align) {
            case StrokeAlign::Center: inner = w / 2; break;
            case StrokeAlign::Inside: inner = w; break;
            case StrokeAlign::Outside: inner = 0; break;
        }
    }
    if (const auto* frame = std::get_if<TextFrame>(&content)) {
        const auto& [top, left, bottom, right] = frame->options.inset;
        r = {r.x0 + left + inner, r.y0 + top + inner, r.x1 - right - inner, r.y1 - bottom - inner};
    } else {
        r = r.inflate(-inner);
    }
    // Insets larger than the outline would cross the edges; the area then shrinks to no extent at
    // its left or top edge.
    r.x1 = std::fmax(r.x1, r.x0);
    r.y1 = std::fmax(r.y1, r.y0);
    return r;
}

// Hidden members and inactive states count too; the walk stops at the first hit.
bool Item::involves_transparency() const {
    std::vector<const Item*> work{this};
    while (!work.empty()) {
        const Item* item = work.back();
        work.pop_back();
        if (draws_with_transparency(*item)) return true;
        if (const Group* g = item->group()) {
            for (const auto& member : g->items) work.push_back(&*member);
        }
    }
    return false;
}

}  // namespace velmora_doc::item
