// The tools' side of the tool interface: the context a tool reads (the
// session's context with the canvas layout and its queries), the interface
// every canvas tool implements, the tool that does nothing, and `create`,
// which turns a tool id into a tool.
//
// The session holds its current tool through the engine's interface; the
// tools component installs `create` behind it (`install`), wrapping each tool
// so that it receives this richer context.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/tooling.hpp"
#include "tools/layout.hpp"

namespace velmora_tools {

namespace tooling = velmora_engine::tooling;
namespace overlay = velmora_engine::tooling::overlay;
using tooling::Action;
using tooling::Begin;
using tooling::Cancel;
using tooling::Commit;
using tooling::Cursor;
using tooling::Dialog;
using tooling::Execute;
using tooling::Mods;
using tooling::Overlay;
using tooling::Phase;
using tooling::PointerEvent;
using tooling::Preview;
using tooling::rect_json;
using tooling::SetTool;
using tooling::spread_json;
using tooling::ToolKey;
using tooling::View;
using velmora_doc::edit::SpreadRef;
using velmora_doc::ids::ItemId;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

// What a tool may read during one call: the session's context and the canvas
// layout of the document's spreads (or of its parent spreads in the parent view).
struct ToolContext : tooling::ToolContext {
    layout::CanvasZavedu zavedu;

    // The session's context with the layout built from its document.
    [[nodiscard]] static ToolContext of(const tooling::ToolContext& base);

    // The topmost item under a canvas point, with its spread.
    [[nodiscard]] std::optional<std::pair<SpreadRef, ItemId>> hit(Point p) const;
    // The parent-spread item shown on the document page under a canvas
    // point: (absolute page index, item id).
    [[nodiscard]] std::optional<std::pair<std::size_t, ItemId>> hit_parent_on_page(Point p) const;
    // The map from an item's parent coordinates to the canvas.
    [[nodiscard]] std::optional<Affine> item_canvas_xf(ItemId id) const;
    // The canvas union of the selected items' boxes.
    [[nodiscard]] std::optional<Rect> selection_bounds() const;
    // The same with the boxes that include strokes and effects.
    [[nodiscard]] std::optional<Rect> selection_visible_bounds() const;
};

// A number for command parameters: null when it is not finite.
[[nodiscard]] base::json::Value number_json(double v);
// [x, y] for command parameters; a coordinate that is not finite is written as null.
[[nodiscard]] base::json::Value point_json(Point p);

// A canvas tool. Only `id` and `pointer` are every tool's own.
class Tool {
public:
    virtual ~Tool() = default;
    [[nodiscard]] virtual std::string id() const = 0;
    virtual std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) = 0;
    virtual std::vector<Action> key(const ToolContext& cx, ToolKey key, Mods mods);
    [[nodiscard]] virtual std::vector<Overlay> overlays(const ToolContext& cx) const;
    [[nodiscard]] virtual Cursor cursor(const ToolContext& cx, Point at, Mods mods) const;
    [[nodiscard]] virtual bool busy() const;
    // Whether typed text goes to the tool; `cx` carries no canvas layout here (its `zavedu` is empty).
    [[nodiscard]] virtual bool wants_text(const ToolContext& cx) const;
};

// The tool that does nothing: tools known only by their catalogue row.
class NoopTool final : public Tool {
public:
    explicit NoopTool(std::string id) : id_(std::move(id)) {}
    [[nodiscard]] std::string id() const override { return id_; }
    std::vector<Action> pointer(const ToolContext&, const PointerEvent&) override { return {}; }

private:
    std::string id_;
};

// The tool for an id, in its initial state; never fails. An id neither in
// the catalogue nor "placeGun" gives a tool that does nothing and answers
// "selection".
[[nodiscard]] std::unique_ptr<Tool> create(std::string_view id);

// The session's tool that runs one of ours.
[[nodiscard]] std::unique_ptr<tooling::Tool> session_tool(std::unique_ptr<Tool> tool);

// Installs `create` and the catalogue in the engine (once at start; again is harmless).
void install();

}  // namespace velmora_tools
