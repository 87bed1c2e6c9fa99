// The freehand tools: the pencil draws a new path fitted through the
// pointer's track; the smooth and erase tools send the track to the engine,
// which re-fits or removes the stretch of the target path the drag ran along.
// Each sends one immediate command on release; none previews or snaps.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/tool.hpp"

namespace velmora_tools::pencil {

class PencilTool final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "pencil"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext& cx) const override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Pen; }
    [[nodiscard]] bool busy() const override { return spread_.has_value(); }

    // The track so far, in canvas coordinates.
    [[nodiscard]] const std::vector<Point>& samples() const { return samples_; }

private:
    std::optional<SpreadRef> spread_;
    Affine xf_;
    std::vector<Point> samples_;
};

// The smooth tool ("smooth") and the erase tool ("erase").
class PathDragTool final : public Tool {
public:
    explicit PathDragTool(bool erase) : erase_(erase) {}

    [[nodiscard]] std::string id() const override { return erase_ ? "erase" : "smooth"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext& cx) const override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Pen; }
    [[nodiscard]] bool busy() const override { return samples_.has_value(); }

private:
    Affine xf_;
    ItemId item_ = 0;
    // The track in spread coordinates; none when idle.
    std::optional<std::vector<Point>> samples_;
    bool erase_;
};

}  // namespace velmora_tools::pencil
