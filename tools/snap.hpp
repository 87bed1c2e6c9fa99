// Snapping: while a tool drags something, the dragged box is pulled onto
// nearby document-grid and baseline-grid lines, ruler guides, margins and
// columns, page and item edges and centres, equal gaps, equal sizes, and the
// rotation angles of other items. Pure functions over the context's snapshot:
// a tool describes what moves in a SnapQuery, adds the returned offset and
// shows the returned overlays until the next pointer event.
//
// The two axes snap independently. Coordinates are spread coordinates in
// points; overlays are in canvas coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "doc/item/item.hpp"
#include "tools/tool.hpp"

namespace velmora_tools {

// Move: the box moves whole (equal gaps apply). Resize and Draw: one or two
// edges move (equal sizes apply). Rotate: only angles. Point: one point.
enum class SnapKind : std::uint8_t { Move, Resize, Draw, Rotate, Point };

// The three edges of a box on one axis: min, centre, max.
using SnapEdges = std::array<bool, 3>;

struct SnapQuery {
    // The spread whose guides, pages and items are targets.
    SpreadRef spread;
    // The moving box's own size on x and y (Resize and Draw).
    std::optional<double> own_width;
    std::optional<double> own_height;
    // The current rotation in degrees (Rotate).
    std::optional<double> angle;
    // The items that move (never targets); with `keep_listed_selected`, the
    // selected items that stay targets.
    std::vector<ItemId> items;
    // The moving box; a point is a box of size zero.
    Rect bounds;
    // The pointer's distance from the rotation centre (Rotate).
    double radius = 0;
    // The pointer; labels are placed here.
    Point point;
    SnapEdges x_edges{};
    SnapEdges y_edges{};
    bool keep_listed_selected = false;
    SnapKind kind = SnapKind::Move;
};

struct Snap {
    // The angle snapped to, in (-180, 180] (Rotate).
    std::optional<double> angle;
    // The size changes of equal-size hits on x and y.
    std::optional<double> width;
    std::optional<double> height;
    std::vector<Overlay> overlays;
    // What to add to the moving box or point.
    double dx = 0;
    double dy = 0;
};

namespace snap {

// A measured gap between two boxes.
struct GapMark {
    std::string label;
    Point from;
    Point to;
};

// The chosen candidate on one axis.
struct AxisHit {
    // The page or item box matched (item and page hits only).
    std::optional<Rect> target;
    // An equal-size hit's change of the box's size.
    std::optional<double> size_change;
    // An equal-gap hit's marks.
    std::vector<GapMark> gaps;
    // An equal-size hit's label.
    std::optional<std::string> label;
    // An equal-size hit's dimension line (x0, y0, x1, y1); all zero without one.
    std::array<double, 4> segment{};
    // What to add to the moving coordinate.
    double delta = 0;
    // The coordinate snapped to; 0 for gap and size hits.
    double position = 0;
};

// One item's box seen from an axis.
struct Interval {
    double lo = 0;
    double hi = 0;
    double cross_lo = 0;
    double cross_hi = 0;
};

// The gap from one item to its nearest neighbour after it on an axis.
struct StoredGap {
    double size = 0;
    double from = 0;
    double to = 0;
    double cross_lo = 0;
    double cross_hi = 0;
};

// The best candidate of one axis so far: a nearer one replaces it, an equally
// near one does not.
struct Holder {
    std::optional<AxisHit> hit;
    double distance = 0;

    void offer(AxisHit candidate, double distance);
};

// What is not a target: the moving items, or with `keep_listed_selected`
// the selected items that are not listed.
struct Exclusions {
    const velmora_doc::selection::Selection& selection;
    const SnapQuery& query;

    [[nodiscard]] bool excludes(ItemId id) const;
};

// The target boxes of the query spread's top-level items in stacking order
// (none for an item that offers none): found on first use, then shared by
// every stage and axis of one snap.
class ItemTargets {
public:
    ItemTargets(const ToolContext& cx, const SnapQuery& query) : cx_(cx), query_(query) {}
    [[nodiscard]] const std::vector<std::optional<Rect>>& boxes() const;

private:
    const ToolContext& cx_;
    const SnapQuery& query_;
    mutable std::optional<std::vector<std::optional<Rect>>> boxes_;
};

[[nodiscard]] Snap snap(const ToolContext& cx, const SnapQuery& query);
[[nodiscard]] std::pair<Point, std::vector<Overlay>> snap_point(const ToolContext& cx, const SpreadRef& spread,
                                                                Point p);
[[nodiscard]] std::optional<AxisHit> first_on_axis(const ToolContext& cx, const SnapQuery& query, int axis,
                                                   double zone);
[[nodiscard]] std::optional<AxisHit> first_on_axis(const ToolContext& cx, const SnapQuery& query, int axis,
                                                   double zone, const ItemTargets& targets);
void offer_line(Holder& holder, const Rect& box, SnapEdges edges, int axis, double position, double zone);
void offer_box(Holder& holder, const Rect& box, SnapEdges edges, int axis, const Rect& target, bool align_edges,
               double zone, bool align_centers);
[[nodiscard]] std::optional<Rect> item_target_rect(const velmora_doc::selection::Selection& selection,
                                                   const SnapQuery& query, const velmora_doc::item::Item& item);
[[nodiscard]] std::optional<Rect> group_box(const velmora_doc::item::Item& group, std::set<ItemId>& seen,
                                            unsigned depth, const Exclusions* exclusions);
[[nodiscard]] std::optional<Rect> moving_bounds(const velmora_doc::item::Item& item);
void push_hit_guides(std::vector<Overlay>& overlays, const layout::CanvasZavedu& zavedu, const SnapQuery& query,
                     int axis, const AxisHit& hit, const Rect& moved);

// The parent-spread items shown on the pages of a document spread, each with
// the shift that moves it onto its page; nothing for a parent spread.
void for_each_shown_parent_item(const velmora_doc::Document& doc, const SpreadRef& spread,
                                const std::function<void(const velmora_doc::item::Item&, double shift)>& visit);

// 23.121: equal gaps and sizes.
[[nodiscard]] std::optional<AxisHit> equal_gaps(const ToolContext& cx, const SnapQuery& query, int axis,
                                                double zone);
[[nodiscard]] std::optional<AxisHit> equal_gaps(const ToolContext& cx, const SnapQuery& query, int axis,
                                                double zone, const ItemTargets& targets);
[[nodiscard]] std::optional<AxisHit> equal_sizes(const ToolContext& cx, const SnapQuery& query, int axis,
                                                 double zone);
void push_gap_mark(std::vector<GapMark>& marks, int axis, const std::string& label, double from, double to,
                   double cross_lo, double cross_hi);
void push_moving_gaps(std::vector<GapMark>& marks, const Interval& moved, std::span<const Interval> intervals,
                      int axis, const std::string& label, double size);
void push_own_lengths(std::vector<double>& lengths, const velmora_doc::selection::Selection& selection,
                      const SnapQuery& query, const velmora_doc::item::Item& item, const Affine& parent, bool skip,
                      unsigned depth, std::set<ItemId>& visited);
[[nodiscard]] std::optional<std::pair<Point, Point>> dimension_segment(const Rect& box, int axis, SnapEdges edges,
                                                                       double change);
void lay_dimension_guides(std::vector<Overlay>& overlays, const Affine& to_canvas, const Rect& given,
                          const Rect& shown, SnapEdges x_edges, SnapEdges y_edges, std::optional<double> width,
                          std::optional<double> height);
void lay_line_dimension(std::vector<Overlay>& overlays, const Affine& to_canvas, Point p, Point q, Point start,
                        double length);

// 23.122: angles.
struct RotationCandidate {
    bool found = false;
    double distance = 0;
    double angle = 0;
};

// An item's rotation from its transform, in (-180, 180]: atan2(-b, a) in degrees.
[[nodiscard]] double rotation_of(const Affine& xf);
[[nodiscard]] Snap snap_rotation(const ToolContext& cx, const SnapQuery& query, double zone);
void push_rotation(RotationCandidate& best, const velmora_doc::selection::Selection& selection,
                   const SnapQuery& query, const velmora_doc::item::Item& item, const Affine& parent, bool skip,
                   double current, double zone, unsigned depth, std::set<ItemId>& visited);
void push_parent_rotations(RotationCandidate& best, const velmora_doc::Document& doc,
                           const velmora_doc::selection::Selection& selection, const SnapQuery& query,
                           std::set<ItemId>& visited, double current, double zone);
[[nodiscard]] std::optional<double> reference_rotation(const ToolContext& cx);
[[nodiscard]] std::optional<double> folded_rotation(double angle);
[[nodiscard]] std::optional<double> rotation_command_delta(double start, double current, double reference);

}  // namespace snap
}  // namespace velmora_tools
