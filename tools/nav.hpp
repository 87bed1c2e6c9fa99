// The navigation and small one-gesture tools: hand and zoom (view requests
// for the canvas), the place gun (the loaded place cursor), the gap tool,
// the content collector and placer, and the type-on-path tool.
#pragma once

#include <cstdint>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "tools/tool.hpp"

namespace velmora_tools::nav {

// Drags the view; Alt at the press zooms out to the whole spread until release.
class HandTool final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "hand"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override {
        return dragging_ ? Cursor::HandGrab : Cursor::Hand;
    }
    [[nodiscard]] bool busy() const override { return dragging_; }

private:
    bool dragging_ = false;
    Point start_;
    bool power_ = false;
};

// The zoom limits of a zoom-tool drag.
inline constexpr double kLeastZoom = 0.05;
inline constexpr double kGreatestZoom = 40.0;

// A click zooms in (out with Alt) about the point; a horizontal drag zooms
// continuously about the press point.
class ZoomTool final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "zoom"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods mods) const override {
        return mods.alt ? Cursor::ZoomOut : Cursor::ZoomIn;
    }
    [[nodiscard]] bool busy() const override { return state_ == 1; }

private:
    Point press_;
    double start_zoom_ = 1;
    // 2 idle, 0 pressed without zooming yet, 1 zooming by drag.
    std::uint8_t state_ = 2;
};

// The loaded place cursor: a click drops the graphic into the frame under it
// or at the point, a drag into the dragged rectangle.
class PlaceGun final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "placeGun"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& cx, ToolKey key, Mods mods) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext& cx) const override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::LoadedGraphic; }

private:
    bool dragging_ = false;
    Point press_;
    Point current_;
};

// Drags the gap between objects, or between an object and the page edge.
class GapTool final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "gap"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Crosshair; }
    [[nodiscard]] bool busy() const override { return dragging_; }

private:
    std::optional<SpreadRef> spread_;
    Affine xf_;
    Point at_;
    bool dragging_ = false;
};

// The content collector and the content placer.
class ConveyorTool final : public Tool {
public:
    explicit ConveyorTool(bool placer) : placer_(placer) {}
    [[nodiscard]] std::string id() const override { return placer_ ? "contentPlacer" : "contentCollector"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Crosshair; }

private:
    bool placer_;
};

// Turns a clicked path into type on the path and hands over to the type tool.
class PathTypeTool final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "typeOnPath"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Text; }
};

// Whether a page (absolute index) follows the object-based liquid rule, itself
// or through the parent page it follows.
[[nodiscard]] bool object_based(const velmora_doc::Document& doc, std::uint64_t page);

// The object whose liquid-layout pins the page tool shows.
struct LiquidTarget {
    ItemId item = 0;
    Rect box;
    velmora_doc::item::ObjectLiquid flags;
    Rect page;
};

enum class LiquidControlKind : std::uint8_t { Pin, Width, Height };

struct LiquidControl {
    ItemId item = 0;
    velmora_doc::item::ObjectLiquid flags;
    LiquidControlKind kind = LiquidControlKind::Pin;
    // For a pin: 0 top, 1 right, 2 bottom, 3 left.
    std::uint8_t side = 0;
};

// Selects pages, resizes the selected page by its eight handles, toggles the
// liquid-layout pins of an object on an object-based page, and opens the
// page size dialog on a double click.
class PageTool final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "page"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext& cx) const override;
    [[nodiscard]] Cursor cursor(const ToolContext& cx, Point at, Mods mods) const override;
    [[nodiscard]] bool busy() const override { return drag_ != 2; }

    [[nodiscard]] std::optional<LiquidTarget> liquid_target(const ToolContext& cx) const;
    [[nodiscard]] std::optional<LiquidControl> control_at(const ToolContext& cx, Point p) const;
    // The selected page's handle under a point: (page, handle 0..8 without 4).
    [[nodiscard]] std::optional<std::pair<std::uint64_t, std::uint8_t>> handle_at(const ToolContext& cx,
                                                                                  Point p) const;

private:
    std::int64_t hover_kind_ = -1;
    std::uint64_t hover_side_ = 0;
    Point hover_point_;
    std::uint64_t page_ = 0;
    std::uint8_t handle_ = 0;
    Point press_;
    Point current_;
    std::pair<double, double> start_size_{};
    // 2 idle; otherwise 1 when Alt has been held during the drag, else 0.
    std::uint8_t drag_ = 2;
};

}  // namespace velmora_tools::nav
