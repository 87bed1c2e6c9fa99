// The pen tool: draws Bézier paths anchor by anchor. A click places a corner,
// a drag pulls out symmetric direction lines, Shift holds the new anchor on a
// 45-degree ray from the previous one, and every anchor snaps. The path is
// built in the document step by step with immediate commands: created with
// its second anchor, appended to afterwards, closed by a click on its first
// anchor. Without a path in progress the tool deletes and adds anchors of
// selected paths and continues an open path from either end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/tool.hpp"

namespace velmora_tools::pen {

// An anchor in the drawing spread's coordinates.
struct PenAnchor {
    Point p;
    Point in;
    Point out;
};

// What a press at the pointer would do.
namespace hover {
struct Place {};
struct Close {};
struct DeleteAnchor {
    ItemId item = 0;
    std::size_t subpath = 0;
    std::size_t anchor = 0;
};
struct AddAnchor {
    ItemId item = 0;
};
}  // namespace hover
using PenHover = std::variant<hover::Place, hover::Close, hover::DeleteAnchor, hover::AddAnchor>;

// An open path end near a point: the item, its sub-path, and whether it is
// the end (rather than the start).
struct PathEnd {
    ItemId item = 0;
    std::size_t subpath = 0;
    bool at_end = false;
};

// {"p": [x, y], "in": [x, y], "out": [x, y]}.
[[nodiscard]] base::json::Value anchor_json(const PenAnchor& anchor);

class PenTool final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "pen"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& cx, ToolKey key, Mods mods) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext& cx) const override;
    [[nodiscard]] Cursor cursor(const ToolContext& cx, Point at, Mods mods) const override;
    [[nodiscard]] bool busy() const override { return !anchors_.empty(); }

    [[nodiscard]] PenHover hover_at(const ToolContext& cx, Point p) const;
    [[nodiscard]] std::optional<PathEnd> endpoint_at(const ToolContext& cx, Point p) const;
    // Starts extending a sub-path from one of its ends.
    std::vector<Action> continue_from(const velmora_doc::Document& doc, ItemId item, std::size_t subpath,
                                      bool at_end);
    // The constrained and snapped anchor position in the spread's coordinates.
    Point snap_click(const ToolContext& cx, const SpreadRef& spread, bool shift, Point f);

    [[nodiscard]] const std::vector<PenAnchor>& anchors() const { return anchors_; }
    [[nodiscard]] std::optional<ItemId> target() const { return target_; }

private:
    void reset();

    std::optional<ItemId> target_;
    std::optional<std::size_t> subpath_;
    std::optional<SpreadRef> spread_;
    std::vector<PenAnchor> anchors_;
    std::vector<Overlay> guides_;
    Point hover_;
    bool pressed_ = false;
    bool continuing_ = false;
    bool dragged_ = false;
};

}  // namespace velmora_tools::pen
