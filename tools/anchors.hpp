// The anchor point tools: add anchor point, scissors, delete anchor point and
// convert direction point, one tool behind four catalogue entries. They act
// on the selected items, or on the item under the pointer when nothing is
// selected. The first three act on a click; the convert tool converts on a
// click and pulls out symmetric direction lines, previewed, on a drag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tool.hpp"

namespace velmora_tools::anchors {

// The four kinds, in catalogue order.
enum class AnchorKind : std::uint8_t { Add, Scissors, Delete, Convert };

// The kind of a tool id; none for another id.
[[nodiscard]] std::optional<AnchorKind> anchor_kind(std::string_view id);

// The first listed item whose path passes within 5 screen pixels of a canvas
// point (the tolerance scaled into each item's own space).
[[nodiscard]] std::optional<ItemId> segment_at(const ToolContext& cx, const std::vector<ItemId>& ids, Point p);

// The selection's items, or the item under the point when nothing is selected.
[[nodiscard]] std::vector<ItemId> anchor_targets(const ToolContext& cx, Point p);

class AnchorTool final : public Tool {
public:
    explicit AnchorTool(AnchorKind kind) : kind_(kind) {}

    [[nodiscard]] std::string id() const override;
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolContext& cx, Point at, Mods mods) const override;
    [[nodiscard]] bool busy() const override { return stage_ == 1; }

private:
    Point press_;
    ItemId item_ = 0;
    std::size_t subpath_ = 0;
    std::size_t anchor_ = 0;
    // 0 pressed on an anchor, 1 dragging, 2 idle.
    std::uint8_t stage_ = 2;
    AnchorKind kind_;
};

}  // namespace velmora_tools::anchors
