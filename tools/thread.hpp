// Text-frame threading with the selection tool: every selected text frame
// shows an in-port near its top-left corner and an out-port near its
// bottom-right corner. Clicking a port loads the story; clicking another
// frame threads it, clicking or dragging on empty canvas makes a new threaded
// frame, clicking the neighbouring frame of the thread breaks the thread, and
// a double-click on a port breaks the thread there.
//
// This module holds the ports' geometry (the canvas draws the ports from it),
// the loaded state and the "text.thread" and "text.unthread" commands it
// makes. Thread order is the story's list of frames.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tools/tool.hpp"

namespace velmora_tools::thread {

// Port sides.
inline constexpr std::uint8_t kInPort = 0;
inline constexpr std::uint8_t kOutPort = 1;

// What `Loaded::target` finds under the pointer.
enum class TargetKind : std::uint8_t { Empty = 0, Thread = 1, Unthread = 2, NotAllowed = 3 };

// Which frame may take over a loaded port after a thread was made.
struct Follow {
    enum class Expect : std::uint8_t { AnyFrame, OtherThan, Exactly };
    Expect expect = Expect::AnyFrame;
    ItemId item = 0;

    friend bool operator==(const Follow&, const Follow&) = default;
};

// A loaded port: the frame whose port was clicked and the side.
struct Loaded {
    // Set after a thread was made: the frame that joined it is loaded next.
    std::optional<Follow> follow;
    ItemId frame = 0;
    std::uint8_t side = kInPort;

    // The state still valid in the document: none when the frame is gone or
    // holds no text; a pending follow-up is resolved to the frame that now
    // stands next to `frame`, or drops the state when it does not qualify.
    [[nodiscard]] std::optional<Loaded> resolve(const velmora_doc::Document& doc) const;
    // What a click at a canvas point would do, with the frame hit.
    [[nodiscard]] std::pair<TargetKind, std::optional<ItemId>> target(const ToolContext& cx, Point p) const;
    // The command of a press at `press` released at `current` (canvas points)
    // and the state to keep when the tool stays loaded; none when nothing
    // is to be sent.
    [[nodiscard]] std::optional<std::pair<Execute, Loaded>> click(const ToolContext& cx, Mods mods, Point press,
                                                                  Point current) const;

    friend bool operator==(const Loaded&, const Loaded&) = default;
};

// A frame drawn from a loaded port: the spread, the rectangle in its
// coordinates, and the snapping overlays.
struct DraggedFrame {
    SpreadRef spread;
    Rect rect;
    std::vector<Overlay> overlays;
};

// Whether an item exists and is a text frame.
[[nodiscard]] bool holds_text(const velmora_doc::item::Item* item);

// The canvas centre of a frame's port at a zoom; none when the item does not
// exist or lies in no spread.
[[nodiscard]] std::optional<Point> port_center(const velmora_doc::Document& doc, const layout::CanvasZavedu& zavedu,
                                               ItemId id, std::uint8_t side, double zoom);
// The port of a selected text frame under a canvas point (out-ports first).
[[nodiscard]] std::optional<std::pair<ItemId, std::uint8_t>> port_at(const ToolContext& cx, Point p);
// "text.unthread" at a port when the thread continues past it.
[[nodiscard]] std::optional<Execute> unthread_at_port(const velmora_doc::Document& doc, ItemId id,
                                                      std::uint8_t side);
// The frame a click at p (spread coordinates) makes: the width of the column
// nearest to p, from p down to the column's bottom (72 points when that is
// less than 12 points below p).
[[nodiscard]] std::optional<Rect> click_frame_rect(const velmora_doc::Document& doc, const SpreadRef& spread, Point p);
// The frame a drag from `press` to `current` (canvas points) draws.
[[nodiscard]] std::optional<DraggedFrame> drag_frame(const ToolContext& cx, Point press, Point current);

}  // namespace velmora_tools::thread
