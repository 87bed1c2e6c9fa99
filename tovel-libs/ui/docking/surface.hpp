// The docking surface: draws a docking layout into an area of the window once
// per frame and turns what the user does with its tabs, dividers, stack
// toggles, menus, panel drags and floating windows into docking actions. It
// never changes the layout; the caller applies the actions it returns.
//
// Drags live in the per-context memory of the toolkit under "<surface>/drag",
// "<surface>/group-drag" and "<surface>/owned-interactions"; everything else
// is passed in every frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tovel-libs/ui/docking/model.hpp"
#include "tovel-libs/ui/layout/geometry.hpp"
#include "tovel-libs/ui/widget.hpp"

struct ImGuiContext;
struct ImDrawList;

namespace tovel_ui::docking::surface {

using Point = std::array<float, 2>;
using Rect = layout::geometry::Rect;
using model::PanelId;

// The interactive widgets one surface registers in a frame, at most.
inline constexpr std::size_t kMostInteractions = 32'768;
// Menus of the surface scroll past this height, in points.
inline constexpr float kMenuMostHeight = 360.0F;
inline constexpr float kMenuLeastSide = 64.0F;
// One press of an arrow key on a focused resize grip, in points.
inline constexpr float kKeyboardResizeStep = 8.0F;
// A pointer must move this far, in points, before a tab or grip drag starts.
inline constexpr float kDragThreshold = 2.0F;
// A target with more tabs than this is never a drop place.
inline constexpr std::size_t kMostTargetTabs = 4096;
// Sizes of the surface's parts, in points.
inline constexpr float kTabPadding = 24.0F;
inline constexpr float kTabLeastWidth = 40.0F;
inline constexpr float kOverflowWidth = 22.0F;
inline constexpr float kGripSide = 12.0F;
inline constexpr float kToggleWidth = 18.0F;
inline constexpr float kDividerMargin = 3.0F;
inline constexpr float kDividerStep = 8.0F;
inline constexpr float kFloatOffset = 24.0F;
inline constexpr float kWindowLeastWidth = 40.0F;
inline constexpr float kWindowExtraHeight = 20.0F;
inline constexpr float kMaxSide = 1'000'000.0F;

// Whether a rectangle can be drawn into: finite, wider and taller than 0 and
// at most 1,000,000 points on a side.
[[nodiscard]] bool usable(const Rect& rect);
// The empty rectangle of tabs that are not shown (+inf minimum, -inf maximum).
[[nodiscard]] Rect nowhere();
[[nodiscard]] Rect to_rect(const model::FloatRect& rect);
[[nodiscard]] model::FloatRect to_float_rect(const Rect& rect);
// Whether `p` lies in `rect`, edges included.
[[nodiscard]] bool contains(const Rect& rect, Point p);

// ---------------------------------------------------------------- input ---

enum class Key : std::uint8_t { Escape, Left, Right, Up, Down };

struct KeyPress {
    Key key = Key::Escape;
    bool modified = false;  // Shift, Ctrl, Alt or Super held
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// What the surface reads of a frame's input; presses it handles are taken out.
struct FrameInput {
    std::optional<Point> pointer;
    Point pointer_delta{0, 0};
    bool primary_down = false;
    bool primary_released = false;
    bool window_focused = true;
    std::vector<KeyPress> presses;

    // Takes one press of `key` without modifiers out of the input; false when there is none.
    bool consume(Key key);
    [[nodiscard]] bool has(Key key) const;
    // The current frame's input of the toolkit.
    static FrameInput of(ImGuiContext* context);
};

// The host tells whether its window has the keyboard; assumed until told otherwise.
void set_window_focused(ImGuiContext* context, bool focused);
[[nodiscard]] bool window_focused(ImGuiContext* context);

// ---------------------------------------------------------------- drags ---

// A panel drag: the panel, the pointer where the drag began, the rectangle
// of the group or stack entry it came from and the pointer's offset in it.
struct Drag {
    PanelId panel;
    Point origin{0, 0};
    Rect source;
    Point grab{0, 0};
    friend bool operator==(const Drag&, const Drag&) = default;
};

// A floating window's drag by its header grip: its first panel and where it stood.
struct GroupDrag {
    PanelId anchor;
    model::FloatRect start_rect{};
    friend bool operator==(const GroupDrag&, const GroupDrag&) = default;
};

[[nodiscard]] std::string drag_id(std::string_view surface);
[[nodiscard]] std::string group_drag_id(std::string_view surface);
[[nodiscard]] std::string interactions_id(std::string_view surface);

// Starts a drag of `panel` from `source` at the current pointer; false when
// the pointer is unknown or the source cannot be drawn into.
bool begin_drag(ImGuiContext* context, std::string_view surface, const PanelId& panel, const Rect& source);
[[nodiscard]] std::optional<Drag> current_drag(ImGuiContext* context, std::string_view surface);
void begin_group_drag(ImGuiContext* context, std::string_view surface, GroupDrag drag);
[[nodiscard]] std::optional<GroupDrag> current_group_drag(ImGuiContext* context, std::string_view surface);
// Forgets the drag, the window drag and the list of own widgets; when the
// toolkit is dragging one of those widgets, it stops.
void cancel_drag(ImGuiContext* context, std::string_view surface);
// The surface's own widgets as stored at the end of the last frame.
[[nodiscard]] std::vector<std::uint32_t> owned_interactions(ImGuiContext* context, std::string_view surface);

// ----------------------------------------------------- widget identifiers ---

// The toolkit id of the surface, and ids derived from it (or from another id) by texts.
[[nodiscard]] std::uint32_t surface_hash(std::string_view surface);
[[nodiscard]] std::uint32_t derive_id(std::uint32_t seed, std::string_view text);
[[nodiscard]] std::uint32_t derive_id(std::uint32_t seed, std::string_view text, std::string_view more);
// A docking tab's id: "tab" and the panel id.
[[nodiscard]] std::uint32_t tab_id(std::string_view surface, std::string_view panel);

// -------------------------------------------------------- floating order ---

// The toolkit area that shows a floating window: "floating" and its first panel's id.
[[nodiscard]] std::string layer_name(std::string_view surface, const model::Floating& window);
// The floating windows in the order to draw them: stably by the index of
// their layer in `layer_index` (back to front); a window without panels or
// with an unknown layer comes last.
[[nodiscard]] std::vector<std::size_t> drawing_order(
    const std::vector<model::Floating>& windows,
    const std::function<std::optional<std::size_t>(std::string_view layer)>& layer_index, std::string_view surface);
// The index of the named area in the toolkit's current back-to-front order.
[[nodiscard]] std::optional<std::size_t> toolkit_layer_index(ImGuiContext* context, std::string_view layer);

// A window rectangle moved and limited into `area`; the whole area for one
// that cannot be drawn into.
[[nodiscard]] model::FloatRect clamp_float(const model::FloatRect& rect, const Rect& area);
// Where the tab menu's Float puts a panel: its source moved 24 right and 24
// down, kept inside the window's content area when that is usable.
[[nodiscard]] model::FloatRect menu_float_rect(const Rect& source, const Rect& window_area);
// The panels "Move to group" offers: every panel of the layout but `panel`
// and those that take no tabs, in the layout's order.
[[nodiscard]] std::vector<PanelId> move_candidates(const model::Zavedu& layout, std::string_view panel,
                                                   const model::PermissionFn& permissions);

// While a floating window's resize grip has the keyboard: Left and Right
// without modifiers change the width by −8 and +8 points, Up and Down the
// height; the presses are taken out of the input.
void keyboard_resize(model::FloatRect& rect, FrameInput& input);

// -------------------------------------------------------- drop targets ---

struct DropTarget {
    PanelId anchor;
    std::vector<std::pair<PanelId, Rect>> tabs;  // strip order; hidden tabs: nowhere()
    Rect rect;
    std::optional<Rect> strip;
    bool zones = false;         // its edges may split it
    bool accepts_tabs = false;  // panels may join it
    bool right_to_left = false;  // the strip's first tab is at its right end
};

struct DropProposal {
    PanelId anchor;
    model::Placement placement;
    Rect preview;
    std::optional<Rect> marker;
    friend bool operator==(const DropProposal&, const DropProposal&) = default;
};

}  // namespace tovel_ui::docking::surface

namespace tovel_ui::docking::targets {

using surface::DropProposal;
using surface::DropTarget;
using surface::Point;
using surface::Rect;

// The zone of `rect` under `pos`; the top `header` points are its middle.
[[nodiscard]] std::optional<model::Zone> drop_zone(const Rect& rect, float header, Point pos);
// The part of `rect` that previews a zone.
[[nodiscard]] std::optional<Rect> zone_rect(const Rect& rect, model::Zone zone);
// The drop under the pointer: the last recorded target holding it decides.
[[nodiscard]] std::optional<DropProposal> resolve_drop(const std::vector<DropTarget>& targets,
                                                       std::string_view panel, Point pos);

}  // namespace tovel_ui::docking::targets

namespace tovel_ui::docking::surface {

// --------------------------------------------------------------- surface ---

struct DockStyle {
    float tab_font = 12;  // size of tab labels and of the glyphs, in the UI's proportional face
    std::string float_label = "Float panel";
    std::string close_label = "Close panel";
    std::string move_label = "Move to group";
    std::string panels_label = "Panels";
    std::string resize_label = "Resize panels";
    std::string resize_window_label = "Resize panel window";
    // Tab strips run from the right: the first tab rightmost, the overflow button left of the last shown.
    bool right_to_left = false;
    Stroke border;
    float header_height = 26;
    float split_gap = 4;
    float min_extent = 40;
    Color32 body_fill;
    Color32 header_fill;
    Color32 tab_fill;
    Color32 active_text;
    Color32 inactive_text;
    Color32 accent;

    static DockStyle from_ui(ImGuiContext* ui);
};

// A panel's size limits, in points.
struct PanelLimits {
    float min_width = 0;
    float min_height = 0;
    float max_width = kMaxSide;
    float max_height = kMaxSide;
    friend bool operator==(const PanelLimits&, const PanelLimits&) = default;
};

// A text with its size and colour, as the content wants it shown.
struct WidgetText {
    std::string text;
    float size = 12;
    Color32 color;
    // Text the application laid out itself (shaped, in visual order): its size, and what draws it with its
    // top-left corner at a point. `text` then only names it.
    float laid_width = 0;
    float laid_height = 0;
    std::function<void(ImDrawList* draw, float x, float y)> paint;
};

using TitleFn = std::function<std::string(const PanelId&)>;
using LimitsFn = std::function<PanelLimits(const PanelId&)>;

// What the application puts into the surface.
class DockContent {
public:
    virtual ~DockContent() = default;
    // Draws the panel into the current window, clipped to its body.
    virtual void body(ImGuiContext* ui, const PanelId& panel) = 0;
    virtual WidgetText label(ImGuiContext* ui, const PanelId& panel, std::string_view title, float font,
                             Color32 color);
    virtual WidgetText action_label(ImGuiContext* ui, std::string_view text, float font, Color32 color);
    // The application's own entries of a tab's context menu, first in it.
    virtual void panel_menu(ImGuiContext* ui, const PanelId& panel);
    // The width to reserve at the right end of a group's header (0: none).
    virtual float group_header_width(const std::vector<PanelId>& panels, const PanelId& active, bool floating);
    virtual void group_header(ImGuiContext* ui, const std::vector<PanelId>& panels, const PanelId& active,
                              bool floating);
};

struct DockOutput {
    std::vector<model::Action> actions;
    std::optional<PanelId> focused;
    std::optional<PanelId> group_dragging;
    std::optional<std::pair<PanelId, Point>> group_dropped;
    std::optional<model::DockError> error;
};

struct DockArea {
    std::string id;              // every widget id of the surface derives from it
    std::vector<Rect> excluded;  // no drops proposed or made here
    std::optional<PanelId> focus;
    // Where floating windows are kept: the part of the window the application's bars leave free. The window's
    // whole work area when none is given or the one given is not usable.
    std::optional<Rect> floating_area;

    // Draws `layout` into the current window's available rectangle for this frame.
    DockOutput show_customized(ImGuiContext* ui, const model::Zavedu& layout, const DockStyle& style,
                               const TitleFn& title, const model::PermissionFn& permissions,
                               const LimitsFn& limits, DockContent& content) const;
};

// The drawing of one frame.
class Renderer {
public:
    Renderer(ImGuiContext* ui, const DockArea& area, const model::Zavedu& layout, const DockStyle& style,
             const TitleFn& title, const model::PermissionFn& permissions, const LimitsFn& limits,
             DockContent& content, const Rect& window_area, FrameInput& input);

    void node(const model::Node& node, const Rect& rect, std::vector<bool>& path);
    void group(const std::vector<PanelId>& panels, std::size_t active, const Rect& rect, bool floating);
    Response tab(const PanelId& panel, const Rect& rect, bool selected, const Rect& source);
    void contents(const PanelId& panel, const Rect& rect);
    [[nodiscard]] PanelLimits node_limits(const model::Node& node) const;
    bool menu_label(const PanelId& panel);
    void floating();
    void finish_drag();
    void finish_group_drag();
    void dock_dropped_window(const PanelId& anchor, Point p);
    void register_interaction(std::uint32_t id);
    // The end of the frame: this frame's own widgets replace the stored list.
    void store_interactions();

    [[nodiscard]] const std::vector<DropTarget>& targets() const { return targets_; }
    [[nodiscard]] const std::vector<std::uint32_t>& interactions() const { return own_; }
    [[nodiscard]] DockOutput& output() { return output_; }

private:
    void split(const model::node::Split& split, const Rect& rect, std::vector<bool>& path);
    void stack(const model::node::Stack& stack, const Rect& rect);
    void tab_menu(const PanelId& panel, const Rect& source);
    void header_grip(const std::vector<PanelId>& panels, const Rect& header, const Rect& rect);
    void window_resize_grip(const model::Floating& window, const Rect& rect, const PanelLimits& limits);
    void paint_preview(const std::optional<DropProposal>& proposal, const Drag& drag);
    [[nodiscard]] std::optional<model::FloatRect> float_window(const Drag& drag, Point pointer) const;
    [[nodiscard]] bool excluded(Point p) const;
    [[nodiscard]] bool all_movable(const std::vector<PanelId>& panels) const;
    void focus(const PanelId& panel) { output_.focused = panel; }

    ImGuiContext* ui_;
    const DockArea& area_;
    const model::Zavedu& layout_;
    const DockStyle& style_;
    const TitleFn& title_;
    const model::PermissionFn& permissions_;
    const LimitsFn& limits_;
    DockContent& content_;
    Rect window_area_;
    FrameInput& input_;
    std::uint32_t hash_;
    std::vector<DropTarget> targets_;
    std::vector<std::uint32_t> own_;
    std::unordered_set<std::uint32_t> own_seen_;
    DockOutput output_;
};

}  // namespace tovel_ui::docking::surface
