/*
 * Layouts are computed as plain geometry first and applied to items afterwards. `arrange` turns
 * member rectangles into translations and a new container rectangle, thinking in a main axis
 * (along a line) and a cross axis (across lines) and going back to x and y at the end. `zavedu`
 * feeds it the bounds of a group's members and applies only differences above the tolerance.
 * `zavedu_all` walks the item tree and calls `zavedu` on the way back up, since an outer container
 * must measure the final sizes of the inner ones; `contains_flex` tells it which branches to leave
 * alone.
 */
#include "doc/vars/flex_zavedu.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <variant>

#include "geom/shapes.hpp"
#include "geom/sides.hpp"

namespace velmora_doc::flex {

namespace {

using velmora_geom::Point;
using velmora_geom::Rect;

// Moves and resizes up to this size are not applied.
constexpr double kFlexTolerance = 1e-6;

// A gap or a padding value as the layout uses it: negative and non-finite
// values count as 0.
double usable_length(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// Width and height are tested as well as the corners because finite corners can still overflow: x0
// = -1e308 and x1 = 1e308 give an infinite width.
bool rect_is_finite(const Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) &&
           std::isfinite(r.width()) && std::isfinite(r.height());
}

// The greater of the two, skipping a NaN candidate.
double greater_length(double so_far, double candidate) { return candidate > so_far ? candidate : so_far; }

// One line of members while the layout is computed.
struct FlexLine {
    // Indices into the caller's `children`, in group order. Never empty, because a line is created
    // together with its first member; `line_length` relies on this when it subtracts 1 from the
    // unsigned size.
    std::vector<std::size_t> members;
    double cross = 0;  // the greatest cross extent of its members
};

}  // namespace

FlexArrangement arrange(const FlexZavedu& settings, const Rect& container, std::span<const Rect> children) {
    const bool row = settings.direction == FlexDirection::Row || settings.direction == FlexDirection::RowReverse;
    const bool reversed =
        settings.direction == FlexDirection::RowReverse || settings.direction == FlexDirection::ColumnReverse;
    // In a row `gap_h` separates neighbours and `gap_v` separates lines; in a column they swap
    // roles.
    const double main_gap = usable_length(row ? settings.gap_h : settings.gap_v);
    const double cross_gap = usable_length(row ? settings.gap_v : settings.gap_h);
    const velmora_geom::Tlbr& padding = settings.padding;
    const double top = usable_length(padding.top());
    const double left = usable_length(padding.left());
    const double bottom = usable_length(padding.bottom());
    const double right = usable_length(padding.right());
    const double main_start = row ? left : top;
    const double main_end = row ? right : bottom;
    const double cross_start = row ? top : left;
    const double cross_end = row ? bottom : right;
    const FlexSize main_sizing = row ? settings.width : settings.height;
    const FlexSize cross_sizing = row ? settings.height : settings.width;

    FlexArrangement out;
    // Filled before the early return below, so there is one entry for each child even when nothing
    // is arranged, and skipped members keep a zero translation.
    out.offsets.assign(children.size(), Point{});
    out.container = container;
    out.spacing = main_gap;
    if (!rect_is_finite(container)) {
        const bool corners_finite = std::isfinite(container.x0) && std::isfinite(container.y0) &&
                                    std::isfinite(container.x1) && std::isfinite(container.y1);
        if (!corners_finite) out.container = Rect{};
        return out;
    }

    auto main_extent = [row](const Rect& r) { return row ? r.width() : r.height(); };
    auto cross_extent = [row](const Rect& r) { return row ? r.height() : r.width(); };
    // Padding larger than the container leaves no room rather than a negative length.
    double available_main = std::max(main_extent(container) - main_start - main_end, 0.0);

    // Lines. Members whose rectangle is not finite take no part.
    std::vector<FlexLine> lines;
    // Length of the last line so far, with the gaps between its members.
    double running = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (!rect_is_finite(children[i])) continue;
        const double s = main_extent(children[i]);
        if (lines.empty()) {
            lines.push_back({{i}});
            running = s;
        } else if (!settings.wrap || main_sizing == FlexSize::Auto) {
            // An automatic main size sets no limit to wrap against, so everything shares one line.
            lines.back().members.push_back(i);
            running = running + main_gap + s;
        } else if ((main_gap + running) + s > available_main + kFlexTolerance) {
            // With 100 available and a gap of 10, members of 50 and 40 need 10 + 50 + 40 = 100 and
            // stay together; a third of 30 would need 140 and opens a new line. The tolerance
            // keeps rounding errors from breaking a line that just fits.
            lines.push_back({{i}});
            running = s;
        } else {
            lines.back().members.push_back(i);
            running = (s + main_gap) + running;
        }
    }

    auto line_length = [&](const FlexLine& line) {
        double sum = 0;
        for (std::size_t i : line.members) sum += main_extent(children[i]);
        return static_cast<double>(line.members.size() - 1) * main_gap + sum;
    };
    if (main_sizing == FlexSize::Auto) {
        // The longest line becomes the available length, so that line has no free space left to
        // justify.
        available_main = 0;
        for (const FlexLine& line : lines) available_main = greater_length(available_main, line_length(line));
    }

    double content_cross = 0;
    for (FlexLine& line : lines) {
        for (std::size_t i : line.members) line.cross = greater_length(line.cross, cross_extent(children[i]));
        content_cross += line.cross;
    }
    // Without the guard, `size() - 1` would wrap around to a huge unsigned number when there are
    // no lines.
    if (!lines.empty()) content_cross += static_cast<double>(lines.size() - 1) * cross_gap;
    const double available_cross = cross_sizing == FlexSize::Fixed
                                       ? std::max(cross_extent(container) - cross_start - cross_end, 0.0)
                                       : content_cross;

    // The container keeps its origin; an extent that overflows stays as it was.
    double width = container.width();
    double height = container.height();
    if (row) {
        if (settings.width == FlexSize::Auto) width = left + available_main + right;
        if (settings.height == FlexSize::Auto) height = top + available_cross + bottom;
    } else {
        if (settings.width == FlexSize::Auto) width = left + content_cross + right;
        if (settings.height == FlexSize::Auto) height = top + available_main + bottom;
    }
    const double new_x1 = container.x0 + width;
    const double new_y1 = container.y0 + height;
    out.container.x1 = std::isfinite(new_x1) ? new_x1 : container.x1;
    out.container.y1 = std::isfinite(new_y1) ? new_y1 : container.y1;

    // Cross position of the current line. It starts by aligning the block of lines as a whole and
    // goes negative if they are too tall: 120 of content centred in 100 starts at -10.
    double c = 0;
    if (settings.align == FlexAlign::Center) c = (available_cross - content_cross) * 0.5;
    else if (settings.align == FlexAlign::End) c = available_cross - content_cross;

    const double origin_x = container.x0 + left;
    const double origin_y = container.y0 + top;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const FlexLine& line = lines[l];
        const auto n = static_cast<double>(line.members.size());
        const double free = available_main - line_length(line);
        double offset = 0;
        double spacing = main_gap;
        // An overfull line has negative free space, and lengths that overflowed can give NaN,
        // which also fails this test. Both are packed from the start with the plain gap.
        if (free > 0) {
            // Three members of 50 with gaps of 10 in a length of 200 leave 30 free. SpaceBetween
            // then gives a spacing of 10 + 30 / 2 = 25, SpaceAround an offset of 5 and a spacing
            // of 20, SpaceEvenly 7.5 and 17.5.
            switch (settings.justify) {
                case FlexJustify::FlexStart: break;
                case FlexJustify::Center: offset = free * 0.5; break;
                case FlexJustify::FlexEnd: offset = free; break;
                case FlexJustify::SpaceBetween:
                    // A lone member has no neighbour to be spread from, and n - 1 would divide by
                    // zero.
                    if (line.members.size() > 1) spacing = main_gap + free / (n - 1);
                    break;
                case FlexJustify::SpaceAround:
                    offset = free / (2 * n);
                    spacing = main_gap + free / n;
                    break;
                case FlexJustify::SpaceEvenly:
                    offset = free / (n + 1);
                    spacing = main_gap + free / (n + 1);
                    break;
            }
        }
        if (l == 0) out.spacing = spacing;

        for (std::size_t i : line.members) {
            const Rect& r = children[i];
            const double s = main_extent(r);
            // Reversing mirrors positions within the available length: in 200, a 50 long member at
            // offset 0 lands at 150. The order of the lines is not reversed.
            const double p = reversed ? available_main - offset - s : offset;
            double q = c;
            // Aligns the member within its line, on top of the line's own shift in `c`. A 20 high
            // member in a 40 high line, centred in 100, lands at 30 + 10 = 40.
            if (settings.align == FlexAlign::Center) q += (line.cross - cross_extent(r)) * 0.5;
            else if (settings.align == FlexAlign::End) q += line.cross - cross_extent(r);
            const double x = origin_x + (row ? p : q);
            const double y = origin_y + (row ? q : p);
            const Point moved{x - r.x0, y - r.y0};
            if (moved.is_finite()) out.offsets[i] = moved;
            // Advances even if the translation was dropped, so later members are placed as though
            // this one had moved.
            offset += s + spacing;
        }
        c += line.cross + cross_gap;
    }
    return out;
}

bool zavedu(item::Item& container) {
    if (!container.flex) return false;
    auto* group = std::get_if<item::Group>(&container.content);
    if (group == nullptr) return false;

    // An outline without bounds is laid out as an empty rectangle.
    const Rect old_rect = container.path.bounds().value_or(Rect{});
    if (!rect_is_finite(old_rect)) return false;
    std::vector<Rect> rects;
    rects.reserve(group->items.size());
    for (const auto& member : group->items) rects.push_back(member->bounds());

    const FlexArrangement laid = arrange(*container.flex, old_rect, rects);
    bool changed = false;

    // A NaN difference is no difference.
    const bool resized = std::fabs(laid.container.width() - old_rect.width()) > kFlexTolerance ||
                         std::fabs(laid.container.height() - old_rect.height()) > kFlexTolerance;
    // Comparing sizes is enough, as `arrange` never moves the container's origin.
    if (resized && container.set_path(velmora_geom::shapes::rectangle(laid.container))) changed = true;

    const std::size_t count = std::min(group->items.size(), laid.offsets.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Point d = laid.offsets[i];
        // Written as a negation so that a NaN length is skipped too.
        if (!(d.hypot() > kFlexTolerance)) continue;
        velmora_geom::Affine xf = group->items[i]->xf;
        // Only the translation part changes, so a rotated or scaled member still moves along the
        // container's axes. The sum can overflow even when both terms are finite.
        xf.c[4] += d.x;
        xf.c[5] += d.y;
        if (!xf.is_finite()) continue;  // checked before the member is copied
        if (group->items[i].make_mut().set_xf(xf)) changed = true;
    }
    return changed;
}

void zavedu_all(std::vector<base::Shared<item::Item>>& items) {
    // Depth-first with a work list: a list of members is finished when its
    // last member is, and then the container that holds it is laid out.
    struct Pending {
        std::vector<base::Shared<item::Item>>* list;
        // Index of the next member to visit.
        std::size_t next;
        item::Item* owner;  // the item whose group `list` is; none at the top
    };
    std::vector<Pending> pending{{&items, 0, nullptr}};
    while (!pending.empty()) {
        Pending& top = pending.back();
        if (top.next == top.list->size()) {
            // Read before `pop_back`, which leaves `top` dangling.
            item::Item* owner = top.owner;
            pending.pop_back();
            // Plain groups on the way get here too; `zavedu` returns at once for them.
            if (owner != nullptr) zavedu(*owner);
            continue;
        }
        // `next` is advanced now because the `push_back` below may reallocate `pending` and
        // invalidate `top`. `handle` refers into the item list, which is not resized, so it stays
        // usable.
        base::Shared<item::Item>& handle = (*top.list)[top.next++];
        // Must come before `make_mut`, or branches without a container would be copied as well.
        if (!contains_flex(*handle)) continue;
        item::Item& entry = handle.make_mut();
        if (auto* group = std::get_if<item::Group>(&entry.content)) {
            pending.push_back({&group->items, 0, &entry});
        } else {
            zavedu(entry);
        }
    }
}

bool contains_flex(const item::Item& item) {
    // Most items are plain shapes and frames: answered without a work list.
    if (item.flex) return true;
    if (!std::holds_alternative<item::Group>(item.content)) return false;
    std::vector<const item::Item*> stack{&item};
    while (!stack.empty()) {
        const item::Item* at = stack.back();
        stack.pop_back();
        if (at->flex) return true;
        if (const auto* group = std::get_if<item::Group>(&at->content)) {
            // Pushed in reverse so that members are popped in group order.
            for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) stack.push_back(&**it);
        }
    }
    return false;
}

}  // namespace velmora_doc::flex
