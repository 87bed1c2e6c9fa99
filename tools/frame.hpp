// The frame and shape tool: one tool behind the line, rectangle, ellipse and
// polygon tools and the rectangle, ellipse and polygon frame tools. A drag
// draws the shape from the press to the pointer as one interaction (Shift
// makes a square or holds a line at 45 degrees, Alt draws from the centre,
// snapping pulls the moving edges); a click asks for the size dialog; the
// arrow keys turn a rectangle drag into a grid of frames.
//
// Positions kept by the tool are canvas coordinates; every command parameter
// is in the coordinates of the spread drawn on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "tools/tool.hpp"

namespace velmora_tools::frame {

// Whether any snapping is on: guides, the document grid or smart guides.
[[nodiscard]] bool snapping_on(const ToolContext& cx);

// The shape and content names a tool id sends ("rectangleFrame" gives
// ("rectangle", "graphic"); an id of no shape tool gives ("line", "unassigned")).
[[nodiscard]] std::pair<std::string_view, std::string_view> kind(std::string_view tool_id);

// The rectangle a drag from `start` to `pointer` draws (both in the spread's
// coordinates), constrained by Shift (a square) and Alt (from the centre),
// with its moving edges snapped; and the snapping overlays.
[[nodiscard]] std::pair<Rect, std::vector<Overlay>> snapped_drag_rect(const ToolContext& cx, const SpreadRef& spread,
                                                                      Mods mods, Point start, Point pointer);
// The end of a line held to a 45-degree direction, slid along it onto a
// snapped coordinate or a matching length; `guides` gets the overlays.
[[nodiscard]] Point snap_shift_line(const ToolContext& cx, const SpreadRef& spread, std::vector<Overlay>& guides,
                                    Point start, Point end);
// The free end of a line, snapped; `guides` gets the overlays.
[[nodiscard]] Point snap_free_line(const ToolContext& cx, const SpreadRef& spread, std::vector<Overlay>& guides,
                                   Point start, Point end);

class FrameTool final : public Tool {
public:
    // For a catalogue id; an id without a catalogue row draws rectangle frames.
    explicit FrameTool(std::string_view tool_id);

    [[nodiscard]] std::string id() const override { return tool_id_; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& cx, ToolKey key, Mods mods) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext& cx) const override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Crosshair; }
    [[nodiscard]] bool busy() const override { return dragging_; }

    // The preview of the shape on a spread: "frame.create", or "frame.grid"
    // while the arrow keys ask for two or more cells.
    [[nodiscard]] Action preview(const base::json::Value& spread, const Rect& rect) const;

private:
    std::vector<Action> press(const ToolContext& cx, Point at);
    std::vector<Action> drag(const ToolContext& cx, const PointerEvent& event);
    std::vector<Action> release(const ToolContext& cx);

    bool pressed_ = false;
    Point start_{};
    std::vector<Overlay> guides_;
    std::optional<base::json::Value> spread_value_;
    Rect rect_{};
    std::string tool_id_;
    Point last_{};
    std::uint32_t cols_ = 1;
    std::uint32_t rows_ = 1;
    bool dragging_ = false;
};

}  // namespace velmora_tools::frame
