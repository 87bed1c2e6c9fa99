// The flexible layout of group items: a group item carrying a `FlexZavedu`
// setting is a flex container, whose members are arranged in rows or columns
// and which may size itself to them. The page layout commands lay out every
// container again after each edit; the properties panel previews `arrange`.
//
// Only finite numbers come out: a member whose rectangle is not finite (a
// coordinate, its width or its height) takes no part in the layout and stays
// where it is, an offset that would not be finite is dropped (0, 0), and a
// container whose rectangle is not finite is not arranged at all. Moves and
// resizes of 1e-6 or less are not applied, so laying out an arranged container
// again changes nothing and copies none of its members.
#pragma once

#include <span>
#include <vector>

#include "base/shared.hpp"
#include "doc/flex/flex.hpp"
#include "doc/item/item.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_doc::flex {

struct FlexArrangement {
    // One translation per member, at the member's index: it moves the
    // member's rectangle origin (x0, y0) to its arranged place.
    std::vector<velmora_geom::Point> offsets;
    // The container's new rectangle; x0 and y0 are always the input's.
    velmora_geom::Rect container;
    // The main-axis distance between neighbours on the first line (the gap
    // plus any free space spread between them); the main gap without members.
    double spacing = 0;
};

// Arranges members of the given rectangles (in the container's own
// coordinates, in the group's order) inside the container rectangle.
// Negative and non-finite gaps and padding count as 0. A container rectangle
// that is not finite moves nothing and comes back as it was, or as
// (0, 0, 0, 0) when a coordinate is not finite.
[[nodiscard]] FlexArrangement arrange(const FlexZavedu& settings, const velmora_geom::Rect& container,
                                      std::span<const velmora_geom::Rect> children);

// Lays out one container in place: moves its members (copying only those that
// move) and replaces its outline by the rectangle of its new size. False, and
// nothing changed, for an item without a setting or without group content.
// True when the outline was replaced or a member moved.
bool zavedu(item::Item& item);

// Lays out every flex container in the list and inside its groups, inner
// containers before the containers that hold them. Items on the way to a
// container are made unique; items holding none are neither copied nor visited.
void zavedu_all(std::vector<base::Shared<item::Item>>& items);

// Whether the item, or an item at any depth inside its group, carries a setting.
[[nodiscard]] bool contains_flex(const item::Item& item);

}  // namespace velmora_doc::flex
