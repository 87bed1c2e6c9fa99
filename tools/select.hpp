// The selection tool, serving "selection" (whole objects: select, move,
// resize by the eight handles, rotate outside the corners, thread text
// frames through their ports) and "directSelection" (the items themselves
// and the anchors and direction handles of their paths). Both drag the
// brackets of type on a path.
//
// Every drag is one interaction: `Begin` with its undo label when it starts,
// one `Preview` per pointer event measured from the press, `Commit` on
// release. Tolerances are screen distances: N pixels are N / zoom canvas units.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "geom/warp.hpp"
#include "tools/snap.hpp"
#include "tools/thread.hpp"
#include "tools/tool.hpp"

namespace velmora_tools::select {

// The gesture in progress.
namespace gesture {
struct Idle {};
// Button down, not yet dragged 3 pixels.
struct Press {
    Point at;
    bool on_item = false;
};
struct Move {
    // The spread of the first selected item.
    SpreadRef spread;
    // The selection's visible box on the canvas at the start.
    std::optional<Rect> start_bounds;
    std::vector<ItemId> ids;
    Point press;
};
struct Resize {
    SpreadRef spread;
    // 0..7 clockwise from the top-left, in the spread's own orientation.
    std::uint8_t handle = 0;
    Point press;
    // The selection box in spread coordinates at the start.
    Rect start;
};
struct Rotate {
    // The first selected item's rotation at the start, degrees.
    std::optional<double> reference;
    Point pivot;
    double start_angle = 0;  // radians
};
struct Marquee {
    Point press;
    Point current;
};
// A press while a port is loaded.
struct LoadedPress {
    Point press;
    Point current;
};
struct Bracket {
    ItemId item = 0;
    bool end = false;
};
enum class HandlePart : std::uint8_t { In, Out };
struct Anchor {
    std::optional<SpreadRef> spread;
    ItemId item = 0;
    std::size_t subpath = 0;
    std::size_t index = 0;
    // The anchor in spread coordinates.
    Point point;
    std::optional<HandlePart> handle;
    Point press;
};
}  // namespace gesture

using SelectDrag = std::variant<gesture::Idle, gesture::Press, gesture::Move, gesture::Resize, gesture::Rotate,
                                gesture::Marquee, gesture::LoadedPress, gesture::Bracket, gesture::Anchor>;

// A type-on-path item as the brackets see it.
struct PathTypeInfo {
    velmora_geom::warp::PathWarp warp;
    // Item coordinates to canvas.
    Affine xf;
    double start = 0;
    double end = 0;
};

struct AnchorHit {
    ItemId item = 0;
    std::size_t subpath = 0;
    std::size_t index = 0;
    // None for the anchor point itself.
    std::optional<gesture::HandlePart> part;

    friend bool operator==(const AnchorHit&, const AnchorHit&) = default;
};

// Which edges a handle moves.
struct EdgeFlags {
    bool left = false, right = false, top = false, bottom = false;
};

// --- hit-testing ------------------------------------------------------------------

// The handle of the selection box within 5 pixels of p on both axes, the
// first in the order 0 to 7.
[[nodiscard]] std::optional<std::uint8_t> handle_at(const ToolContext& cx, Point p);
// The centre of the selection box when p lies outside it, 5 to 18 pixels
// from a corner.
[[nodiscard]] std::optional<Point> rotate_zone(const ToolContext& cx, Point p);
// A selected, unlocked type-on-path item's bracket within 9 pixels of p:
// (item, 0 for the start bracket or 1 for the end bracket); end brackets first.
[[nodiscard]] std::optional<std::pair<ItemId, std::uint8_t>> bracket_at(const ToolContext& cx, Point p);
[[nodiscard]] std::optional<PathTypeInfo> path_type_of(const ToolContext& cx, ItemId id);
// The first anchor or direction handle of the listed items within 5 pixels of p.
[[nodiscard]] std::optional<AnchorHit> anchor_at_in(const ToolContext& cx, const std::vector<ItemId>& ids, Point p);
// An anchor's spread and its point in that spread's coordinates.
[[nodiscard]] std::optional<std::pair<SpreadRef, Point>> anchor_spread_point(const velmora_doc::Document& doc,
                                                                             ItemId id, std::size_t subpath,
                                                                             std::size_t index);

// --- resizing -----------------------------------------------------------------------

[[nodiscard]] EdgeFlags resize_edge_flags(std::uint8_t handle);
// The box a handle dragged to p proposes (Alt: about the centre; Shift:
// proportions kept). It may turn inside out.
[[nodiscard]] Rect resize_rect(const Rect& start, std::uint8_t handle, Mods mods, Point p);
// Whether the x axis drives a proportional resize: the pointer's move from a
// to b, relative to the start box, is larger across than down.
[[nodiscard]] bool drives_x(std::uint8_t handle, const Rect& start, Point a, Point b);
// The stroke and effects beyond the box of a single selected item, per axis.
[[nodiscard]] std::pair<double, double> single_stroke_pad(const velmora_doc::Document& doc,
                                                          const velmora_doc::selection::Selection& selection);
// The proposed box with the snap applied to its moving edges.
[[nodiscard]] Rect finish_snapped_resize(const Rect& start, std::uint8_t handle, const Rect& proposed, Mods mods,
                                         bool x_drives, std::array<bool, 2> x_edges, std::array<bool, 2> y_edges,
                                         const Snap& snapped);
// A spread vector on the canvas: mapped by the slot transform's linear part.
[[nodiscard]] Point spread_delta_to_canvas(const Affine& slot_xf, Point v);

class SelectionTool final : public Tool {
public:
    explicit SelectionTool(bool direct) : direct_(direct) {}

    [[nodiscard]] std::string id() const override { return direct_ ? "directSelection" : "selection"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& cx, ToolKey key, Mods mods) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext& cx) const override;
    [[nodiscard]] Cursor cursor(const ToolContext& cx, Point at, Mods mods) const override;
    [[nodiscard]] bool busy() const override { return !std::holds_alternative<gesture::Idle>(drag_); }

    [[nodiscard]] const std::optional<thread::Loaded>& loaded() const { return loaded_; }

private:
    std::vector<Action> loaded_pointer(const ToolContext& cx, const PointerEvent& event);
    std::vector<Action> press(const ToolContext& cx, const PointerEvent& event);
    std::vector<Action> dragged(const ToolContext& cx, const PointerEvent& event);
    std::vector<Action> released(const ToolContext& cx, const PointerEvent& event);
    std::vector<Action> move_step(const ToolContext& cx, const PointerEvent& event, const gesture::Move& move);
    std::vector<Action> resize_step(const ToolContext& cx, const PointerEvent& event, const gesture::Resize& resize);
    std::vector<Action> rotate_step(const ToolContext& cx, const PointerEvent& event, const gesture::Rotate& rotate);
    std::vector<Action> anchor_step(const ToolContext& cx, const PointerEvent& event, const gesture::Anchor& anchor);

    std::optional<ItemId> pending_toggle_;
    std::optional<thread::Loaded> loaded_;
    SelectDrag drag_;
    std::vector<Overlay> overlays_;
    bool direct_ = false;
};

}  // namespace velmora_tools::select
