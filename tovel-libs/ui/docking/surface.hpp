// The docking surface's interaction rules: tab and tab-group drags kept in
// the per-context memory of the toolkit and ended by release or Escape, the
// drawing order of floating windows, keyboard resizing of a floating window,
// the per-frame list of the surface's interactive widgets, and the height of
// its menus. The surface's drawing calls these each frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovel-libs/ui/docking/model.hpp"

struct ImGuiContext;

namespace tovel_ui::docking::surface {

using Point = std::array<float, 2>;

// The interactive widgets one surface registers in a frame, at most.
inline constexpr std::size_t kMostInteractions = 32'768;
// The context menu of a tab scrolls past this height, in points.
inline constexpr float kTabMenuMostHeight = 360.0F;
// One press of an arrow key on a focused resize grip, in points.
inline constexpr float kKeyboardResizeStep = 8.0F;

// The keys the surface reacts to.
enum class Key : std::uint8_t { Escape, Left, Right, Up, Down };

struct KeyPress {
    Key key = Key::Escape;
    // Whether any modifier (Shift, Ctrl, Alt, Super) was held.
    bool modified = false;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// What the surface reads of a frame's input; presses it handles are taken out.
struct FrameInput {
    std::optional<Point> pointer;
    Point pointer_delta{0, 0};
    bool primary_down = false;
    bool primary_released = false;
    std::vector<KeyPress> presses;

    // Takes one press of `key` without modifiers out of the input; false when there is none.
    bool consume(Key key);
    // The current frame's input of the toolkit.
    static FrameInput of(ImGuiContext* context);
};

// A tab drag: the dragged panel, where the drag began and where it is now,
// and the grab offset inside the tab.
struct Drag {
    model::PanelId panel;
    Point start{0, 0};
    Point current{0, 0};
    Point grab{0, 0};
    friend bool operator==(const Drag&, const Drag&) = default;
};

// A tab-group drag: the group's id text and its rectangle's corner and size.
struct GroupDrag {
    std::string group;
    Point min{0, 0};
    Point size{0, 0};
    friend bool operator==(const GroupDrag&, const GroupDrag&) = default;
};

// The per-context values of the surface `surface`, under their id salts.
[[nodiscard]] std::string drag_id(std::string_view surface);
[[nodiscard]] std::string group_drag_id(std::string_view surface);
[[nodiscard]] std::string interactions_id(std::string_view surface);

void begin_drag(ImGuiContext* context, std::string_view surface, Drag drag);
[[nodiscard]] std::optional<Drag> current_drag(ImGuiContext* context, std::string_view surface);
// Ends a drag without dropping it; whether one was in progress.
bool cancel_drag(ImGuiContext* context, std::string_view surface);

// How the frame leaves a tab drag.
struct DragStep {
    enum class Kind : std::uint8_t { None, Moving, Cancelled, Dropped };
    Kind kind = Kind::None;
    // The drag as it stands (Moving), or as it ended (Dropped, Cancelled).
    std::optional<Drag> drag;
};
// The end-of-drag step: Escape without modifiers (taken out of the input)
// cancels the drag, leaving the panel where it was; a released primary
// button drops it at the latest pointer position; otherwise it follows the pointer.
DragStep finish_drag(ImGuiContext* context, std::string_view surface, FrameInput& input);

void begin_group_drag(ImGuiContext* context, std::string_view surface, GroupDrag drag);
[[nodiscard]] std::optional<GroupDrag> current_group_drag(ImGuiContext* context, std::string_view surface);
// A frame of a group drag: the group follows the pointer while the button is
// held; a release stops it at the last pointer position, Escape without
// modifiers stops it at once. The group's rectangle after this frame; the
// drag's value is removed when it ends.
std::optional<GroupDrag> group_drag_step(ImGuiContext* context, std::string_view surface, FrameInput& input);

// The toolkit layer that shows a floating window: "floating" and its first panel's id.
[[nodiscard]] std::string layer_name(const model::Floating& window);
// The floating windows in the order to draw them: stably by the index of
// their layer in `layer_index` (back to front); a window without panels or
// with an unknown layer comes last.
[[nodiscard]] std::vector<std::size_t> drawing_order(
    const std::vector<model::Floating>& windows,
    const std::function<std::optional<std::size_t>(std::string_view layer)>& layer_index);
// The index of the named layer in the toolkit's current back-to-front order.
[[nodiscard]] std::optional<std::size_t> toolkit_layer_index(ImGuiContext* context, std::string_view layer);
// The tab widget's id text of a panel (id salt "tab" with the panel id).
[[nodiscard]] std::string tab_id(std::string_view panel);
// Showing a panel of a floating window: its layer comes to the top and the
// keyboard focus goes to the panel's tab (that of the window's first panel
// when it does not hold `panel`). The tab id focus was asked for.
std::optional<std::string> show_floating_panel(ImGuiContext* context, const model::Floating& window,
                                               std::string_view panel);

// While a floating window's resize grip has the keyboard: Left and Right
// without modifiers change the width by −8 and +8 points, Up and Down the
// height by −8 and +8; the presses are taken out of the input.
void keyboard_resize(model::FloatRect& rect, FrameInput& input);

// The frame's list of the surface's interactive widgets starts empty.
void begin_frame(ImGuiContext* context, std::string_view surface);
// Adds a widget's id unless it is listed or the list is full.
void register_interaction(ImGuiContext* context, std::string_view surface, std::uint32_t id);
[[nodiscard]] const std::vector<std::uint32_t>& interactions(ImGuiContext* context, std::string_view surface);

// The height of a tab's context menu area for its content's height.
[[nodiscard]] float tab_menu_height(float content_height);

}  // namespace tovel_ui::docking::surface
