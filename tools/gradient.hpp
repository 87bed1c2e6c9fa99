// The gradient swatch and gradient feather tools: a drag across the targets
// sets the direction and extent of their fill gradient or gradient feather,
// previewed live and committed on release (cancelled when too short).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/tool.hpp"

namespace velmora_tools::gradient {

class GradientTool final : public Tool {
public:
    explicit GradientTool(bool feather) : feather_(feather) {}

    [[nodiscard]] std::string id() const override { return feather_ ? "gradientFeather" : "gradientSwatch"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext& cx) const override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Crosshair; }
    [[nodiscard]] bool busy() const override { return ids_.has_value(); }

private:
    bool moved_ = false;
    Point end_;
    Point press_;
    Point from_;
    SpreadRef spread_;
    std::optional<std::vector<ItemId>> ids_;
    bool feather_;
};

// The end of a drag from `from` to `to` turned to the nearest multiple of 45
// degrees about `from`, its length kept.
[[nodiscard]] Point constrain_45(Point from, Point to);

}  // namespace velmora_tools::gradient
