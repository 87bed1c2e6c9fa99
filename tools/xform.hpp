// The transform tools (rotate, scale and shear the whole selection with one
// drag about the centre of its bounds, previewed live) and the eyedropper
// (samples a placed image's colour, or copies another item's attributes, onto
// the selection with one click).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/tool.hpp"

namespace velmora_tools::xform {

// The stroke and effects beyond the box of a single selected item, per axis.
[[nodiscard]] std::pair<double, double> scale_stroke_pad(const velmora_doc::Document& doc,
                                                         const velmora_doc::selection::Selection& selection);

// The spread of the selection and the union of its boxes there: none unless
// every selected item is a top-level item of one spread with a finite box.
[[nodiscard]] std::optional<std::pair<SpreadRef, Rect>> selection_spread_bounds(const velmora_doc::Document& doc,
                                                                               const std::vector<ItemId>& ids);

// "rotate", "scale" or "shear".
class XformTool final : public Tool {
public:
    explicit XformTool(std::string id) : id_(std::move(id)) {}

    [[nodiscard]] std::string id() const override { return id_; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext&) const override { return overlays_; }
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override {
        return id_ == "rotate" ? Cursor::Rotate : Cursor::Crosshair;
    }
    [[nodiscard]] bool busy() const override { return dragging_; }

private:
    [[nodiscard]] base::json::Value scale_params(const ToolContext& cx, const PointerEvent& event, Point r, Point c);
    [[nodiscard]] base::json::Value rotate_params(const ToolContext& cx, const PointerEvent& event, Point r, Point c);

    bool dragging_ = false;
    Point centre_;
    Point press_;
    std::optional<double> start_angle_;
    std::vector<Overlay> overlays_;
    std::string id_;
};

// What a placed raster image looks like at a point, seen from one item.
namespace image_under {
enum class Shown : std::uint8_t { Miss, Image, Covered };
// The answer for an item (and its shown members) at a point in spread
// coordinates; `enclosing` maps the item's parent space to the spread.
[[nodiscard]] Shown shows(const velmora_doc::Document& doc, const velmora_doc::item::Item& item,
                          const Affine& enclosing, unsigned depth, Point p);
}  // namespace image_under

class EyedropperTool final : public Tool {
public:
    [[nodiscard]] std::string id() const override { return "eyedropper"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Eyedropper; }
};

}  // namespace velmora_tools::xform
