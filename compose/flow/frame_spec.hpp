// Frame specs: every frame of a story's thread as the composer sees
// it — its text-frame options, the rectangle that holds text, its columns,
// the wrap rectangles of other items, its page with the page's and margins'
// rectangles, its baseline grid and whether it sets vertical text — and the
// search for the horizontal room of one line among wrap rectangles.
//
// Spread coordinates are those of the spread holding the frame (pages side by
// side, top edge at y = 0); frame coordinates are the frame item's own before
// its transform; y grows downwards; lengths are points.
//
// A vertical story is composed in a rotated space: a frame point (x, y) of a
// text area (x0, y0, x1, y1) maps to (y − y0, x1 − x) and back to
// (x1 − v, y0 + u); the area becomes [0, 0, height, width].
#pragma once

#include <limits>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "doc/item/fill.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/ids.hpp"
#include "geom/rect.hpp"

namespace velmora_doc {
struct Document;
}

namespace velmora_compose {

// A rectangle that text must avoid. `contour` behaves exactly like `boundingBox`.
struct Exclusion {
    velmora_geom::Rect rect;  // the item's bounds grown by its wrap offsets, in frame coordinates
    velmora_doc::item::WrapMode mode = velmora_doc::item::WrapMode::BoundingBox;
    // Lines whose baseline lies no lower pass by: the line an inline object stands in.
    double below = -std::numeric_limits<double>::infinity();

    friend bool operator==(const Exclusion&, const Exclusion&) = default;
};

// The most columns a frame is composed with.
inline constexpr std::uint32_t kMaxFrameColumns = 216;

// One usable frame of a thread, in thread order.
struct FrameSpec {
    // The frame's options; `path` always absent; type on a path has one
    // column and the first baseline at the ascent.
    velmora_doc::item::TextFrameOptions options;
    std::optional<std::size_t> page_index;  // among all document pages; absent on a parent spread
    std::optional<std::pair<double, double>> baseline_grid;  // (start, increment) in frame coordinates
    std::optional<std::pair<velmora_geom::Rect, velmora_geom::Rect>> page_area;  // page and its margins
    std::vector<Exclusion> exclusions;
    std::optional<std::string> page_name;
    std::optional<std::string> section_marker;
    velmora_doc::ids::ItemId item = 0;
    velmora_geom::Rect area;  // the content area
    bool vertical = false;
    bool left_page = false;

    // The column rectangles from left to right.
    [[nodiscard]] std::vector<velmora_geom::Rect> columns() const;

    friend bool operator==(const FrameSpec&, const FrameSpec&) = default;
};

// The frame specs of a story's thread; empty when the story does not exist
// or none of its frames is usable.
[[nodiscard]] std::vector<FrameSpec> frame_specs(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story);

// The room a line gets in a column.
struct Slot {
    double baseline = 0.0;
    double x0 = 0.0;
    double x1 = 0.0;

    friend bool operator==(const Slot&, const Slot&) = default;
};

// The most passes the slot search makes.
inline constexpr int kMaxWrapPasses = 4000;

// The first baseline at or below `y` where a line of the given extent above
// and below its baseline fits in `column` among the exclusions, with the
// horizontal interval it gets. `top_gap` is the distance from the top of the
// line's slot to its baseline (used when the line jumps an object); `step` the
// spacing of the baselines a jumped line snaps back to (0: none); pieces
// narrower than 1.5 × `min_unit` are not used. None when the column has no
// room left.
[[nodiscard]] std::optional<Slot> wrap_slot(std::span<const Exclusion> exclusions, const velmora_geom::Rect& column,
                                            double y, double ascent, double descent, double top_gap, double step,
                                            double min_unit);

}  // namespace velmora_compose
