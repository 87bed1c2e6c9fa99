// Where a dragged panel would land: the zone of a group under the pointer and
// the drop the recorded targets propose.
#include <algorithm>
#include <cmath>

#include "tovel-libs/ui/docking/surface.hpp"

namespace tovel_ui::docking::targets {
namespace {

bool point_finite(Point p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

}  // namespace

// Measures how far the pointer is from each edge as a fraction of the rectangle's size and picks
// the nearest edge. The comparisons are strict, so a tie keeps the earlier candidate in the order
// left, right, top, bottom.
std::optional<model::Zone> drop_zone(const Rect& rect, float header, Point pos) {
    using model::Zone;
    if (!surface::usable(rect) || !point_finite(pos) || !surface::contains(rect, pos)) return std::nullopt;
    if (!std::isfinite(header) || header < 0) return std::nullopt;
    // The header > 0 test matters for a zero header: without it a pointer exactly on the top edge
    // would give Center instead of Top. A header taller than the rectangle makes all of it Center.
    if (pos[1] <= rect.min_y + std::min(header, rect.height()) && header > 0) return Zone::Center;
    // Fractions rather than points decide, so in a 400 by 100 rectangle a pointer 60 from the left
    // and 20 from the top gives 0.15 against 0.2 and picks Left.
    const float fx = (pos[0] - rect.min_x) / rect.width();
    const float fy = (pos[1] - rect.min_y) / rect.height();
    Zone zone = Zone::Left;
    float distance = fx;
    if (1 - fx < distance) {
        zone = Zone::Right;
        distance = 1 - fx;
    }
    if (fy < distance) {
        zone = Zone::Top;
        distance = fy;
    }
    if (1 - fy < distance) {
        zone = Zone::Bottom;
        distance = 1 - fy;
    }
    return distance > 0.25F ? Zone::Center : zone;
}

std::optional<Rect> zone_rect(const Rect& r, model::Zone zone) {
    using model::Zone;
    if (!surface::usable(r)) return std::nullopt;
    const float mid_x = r.min_x + r.width() / 2;
    const float mid_y = r.min_y + r.height() / 2;
    switch (zone) {
        case Zone::Center: return r;
        case Zone::Left: return Rect{r.min_x, r.min_y, mid_x, r.max_y};
        case Zone::Right: return Rect{mid_x, r.min_y, r.max_x, r.max_y};
        case Zone::Top: return Rect{r.min_x, r.min_y, r.max_x, mid_y};
        case Zone::Bottom: return Rect{r.min_x, mid_y, r.max_x, r.max_y};
    }
    return std::nullopt;
}

std::optional<DropProposal> resolve_drop(const std::vector<DropTarget>& targets, std::string_view panel, Point pos) {
    if (!point_finite(pos)) return std::nullopt;
    // Targets recorded later win where rectangles overlap. The first one under the pointer settles
    // the result, and a refusal there returns nothing instead of trying a target beneath it.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        const DropTarget& t = *it;
        if (!surface::usable(t.rect) || !surface::contains(t.rect, pos)) continue;
        if (t.tabs.size() > surface::kMostTargetTabs) return std::nullopt;
        const auto is_panel = [&](const auto& tab) { return tab.first == panel; };
        // A group anchored on the dragged panel that holds no other tab has nowhere new to put it.
        // An empty tab list passes all_of as well.
        if (t.anchor == panel && std::all_of(t.tabs.begin(), t.tabs.end(), is_panel)) return std::nullopt;

        // The strip is tested before the zones, so a pointer on it proposes a tab position even
        // where the strip lies along the group's top edge.
        if (t.strip && surface::usable(*t.strip) && surface::contains(*t.strip, pos)) {
            if (!t.accepts_tabs) return std::nullopt;
            const Rect& strip = *t.strip;
            model::placement::Tab placement;
            // Set once, by the first tab whose centre lies beyond the pointer. With tabs at 0 to
            // 100 and 100 to 200 and the pointer at 120, the centre 50 is passed and 150 is not,
            // so the drop goes before the second tab with the marker at 100.
            std::optional<float> x;
            // The end of the tabs in strip order: past the last tab's right edge, or its left edge when the
            // strip runs from the right.
            float end = t.right_to_left ? strip.max_x : strip.min_x;
            for (const auto& [id, r] : t.tabs) {
                if (!surface::usable(r)) continue;
                const float centre = r.min_x + r.width() / 2;
                if (t.right_to_left) {
                    end = std::min(end, r.min_x);
                    if (!x && centre < pos[0]) {
                        placement.before = id;
                        x = r.max_x;
                    }
                } else {
                    end = std::max(end, r.max_x);
                    if (!x && centre > pos[0]) {
                        placement.before = id;
                        x = r.min_x;
                    }
                }
            }
            // With no tab beyond the pointer, before keeps its default and the marker goes to the
            // end of the tabs, held inside the strip when they overflow it.
            const float at = x.value_or(t.right_to_left ? std::max(end, strip.min_x) : std::min(end, strip.max_x));
            const Rect marker{std::max(at - 1, strip.min_x), strip.min_y, std::min(at + 1, strip.max_x), strip.max_y};
            return DropProposal{t.anchor, placement, t.rect, marker};
        }
        if (t.zones) {
            const auto zone = drop_zone(t.rect, 0, pos);
            if (!zone) return std::nullopt;
            if (*zone != model::Zone::Center) {
                const auto preview = zone_rect(t.rect, *zone);
                if (!preview) return std::nullopt;
                return DropProposal{t.anchor, model::placement::Split{*zone}, *preview, std::nullopt};
            }
        }
        // Reached by a centre drop or by a target without zones. A panel already among the tabs
        // would gain nothing here, though the edge zones above still let it split its own group.
        if (!t.accepts_tabs || std::any_of(t.tabs.begin(), t.tabs.end(), is_panel)) return std::nullopt;
        return DropProposal{t.anchor, model::placement::Split{model::Zone::Center}, t.rect, std::nullopt};
    }
    return std::nullopt;
}

}  // namespace tovel_ui::docking::targets
