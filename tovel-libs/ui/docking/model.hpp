// The docking model: where every panel of the application stands. A tree of
// docked groups (tab groups and stacks, divided by splits) and a list of
// floating windows, with the actions that change it, its validation and the
// remembered places of closed panels. Plain data with pure operations; it
// never draws. Panel ids are texts compared byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tovel-libs/ui/layout/boxed.hpp"
#include "tovel-libs/ui/layout/geometry.hpp"

namespace tovel_ui::docking::model {

using layout::geometry::SplitAxis;
using layout::geometry::SplitSize;

using PanelId = std::string;

// x, y, width, height in points, in the application window's coordinates.
using FloatRect = std::array<float, 4>;

// Limits of a layout.
inline constexpr std::size_t kMaxFloating = 4096;
inline constexpr std::size_t kMaxGroupPanels = 4096;
inline constexpr std::size_t kMaxPanels = 4096;
inline constexpr std::size_t kMaxNodes = 8192;
inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxSplitPath = 63;
inline constexpr float kMaxCoordinate = 1'000'000.0F;

class DockError {
public:
    enum Kind : std::uint8_t {
        TooLarge,
        DuplicatePanel,
        MissingPanel,
        MissingDestination,
        ActiveOutOfBounds,
        InvalidGeometry,
        UnsupportedPlacement,
        NotPermitted,
    };
    constexpr DockError(Kind kind) : kind(kind) {}
    [[nodiscard]] std::string text() const;
    friend constexpr bool operator==(DockError a, DockError b) { return a.kind == b.kind; }
    friend constexpr bool operator==(DockError a, Kind b) { return a.kind == b; }

    Kind kind;
};

template <class T = void>
using DockResult = std::expected<T, DockError>;

struct StackEntry {
    PanelId panel;
    bool open = true;  // the body is shown; a closed entry shows its header only
    std::optional<float> height;  // weight among the open entries; none: the default
    friend bool operator==(const StackEntry&, const StackEntry&) = default;
};

struct Node;

namespace node {
struct Split {
    SplitAxis axis = SplitAxis::Horizontal;
    SplitSize size;
    Boxed<Node> first;   // left (Horizontal) or top (Vertical)
    Boxed<Node> second;
    friend bool operator==(const Split&, const Split&) = default;
};
struct Tabs {
    std::vector<PanelId> panels;
    std::size_t active = 0;
    friend bool operator==(const Tabs&, const Tabs&) = default;
};
struct Stack {
    std::vector<StackEntry> entries;  // top to bottom
    friend bool operator==(const Stack&, const Stack&) = default;
};
}  // namespace node

// A split, or a group: a tab group or a stack.
struct Node : std::variant<node::Split, node::Tabs, node::Stack> {
    using variant::variant;
    Node() : variant(node::Tabs{}) {}
    friend bool operator==(const Node&, const Node&) = default;
};

struct Floating {
    std::vector<PanelId> panels;
    std::size_t active = 0;
    FloatRect rect{};
    friend bool operator==(const Floating&, const Floating&) = default;
};

enum class Zone : std::uint8_t { Center, Left, Right, Top, Bottom };

namespace placement {
// Joins the anchor's group, in front of `before` (at the end when absent).
struct Tab {
    std::optional<PanelId> before;
    friend bool operator==(const Tab&, const Tab&) = default;
};
// Center joins the anchor's group; a side splits it and takes that side.
struct Split {
    Zone zone = Zone::Center;
    friend bool operator==(const Split&, const Split&) = default;
};
}  // namespace placement

struct Placement : std::variant<placement::Tab, placement::Split> {
    using variant::variant;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Whether a placement splits the anchor's group (a side zone).
[[nodiscard]] bool splits_group(const Placement& placement);

// The remembered place of a closed or floated panel, relative to other panels.
struct Location {
    std::optional<FloatRect> floating;
    std::optional<PanelId> anchor;
    Placement placement;
    std::optional<SplitSize> size;
    std::optional<std::pair<bool, std::optional<float>>> stack;  // open, height
    std::vector<PanelId> sibling;
    friend bool operator==(const Location&, const Location&) = default;
};

namespace action {
struct Move {
    PanelId panel;
    PanelId anchor;
    Placement placement;
    friend bool operator==(const Move&, const Move&) = default;
};
struct Float {
    PanelId panel;
    FloatRect rect{};
    friend bool operator==(const Float&, const Float&) = default;
};
struct Close {
    PanelId panel;
    friend bool operator==(const Close&, const Close&) = default;
};
struct Activate {
    PanelId panel;
    friend bool operator==(const Activate&, const Activate&) = default;
};
struct Open {
    PanelId panel;
    std::optional<PanelId> anchor;
    friend bool operator==(const Open&, const Open&) = default;
};
struct OpenAt {
    PanelId panel;
    PanelId anchor;
    Placement placement;
    friend bool operator==(const OpenAt&, const OpenAt&) = default;
};
struct MoveFloating {
    PanelId panel;
    FloatRect rect{};
    friend bool operator==(const MoveFloating&, const MoveFloating&) = default;
};
struct ResizeSplit {
    std::vector<bool> path;  // false: first child, true: second
    SplitSize size;
    friend bool operator==(const ResizeSplit&, const ResizeSplit&) = default;
};
struct SetStackOpen {
    PanelId panel;
    bool open = true;
    friend bool operator==(const SetStackOpen&, const SetStackOpen&) = default;
};
struct ResizeStack {
    PanelId panel;
    std::optional<float> height;
    friend bool operator==(const ResizeStack&, const ResizeStack&) = default;
};
}  // namespace action

struct Action : std::variant<action::Move, action::Float, action::Close, action::Activate, action::Open,
                             action::OpenAt, action::MoveFloating, action::ResizeSplit, action::SetStackOpen,
                             action::ResizeStack> {
    using variant::variant;
    friend bool operator==(const Action&, const Action&) = default;
};

// What a panel allows.
struct Permissions {
    bool movable = true;       // moved or floated, its floating window moved
    bool floatable = true;     // put into a floating window
    bool closable = true;
    bool accepts_tabs = true;  // other panels may join its group
    friend bool operator==(const Permissions&, const Permissions&) = default;
};

using PermissionFn = std::function<Permissions(const PanelId&)>;

// The whole arrangement.
struct Zavedu {
    std::optional<Node> root;        // the docked tree; none when no panel is docked
    std::vector<Floating> floating;  // new windows are appended

    friend bool operator==(const Zavedu&, const Zavedu&) = default;

    // Queries. `panels` is bounded (4096 ids, 8192 nodes, 4096 windows) and
    // safe on a layout that was not validated.
    [[nodiscard]] std::vector<const PanelId*> panels() const;
    [[nodiscard]] bool contains(std::string_view panel) const;
    [[nodiscard]] bool same_group(std::string_view a, std::string_view b) const;

    // Edits from which the actions are built; the layout must be valid.
    std::optional<StackEntry> take(std::string_view panel);
    DockResult<> insert(StackEntry entry, std::string_view anchor, const Placement& placement);

    // Actions: all or nothing, the layout validated before and after.
    DockResult<> apply(Action action);
    DockResult<> apply_with_permissions(Action action, const PermissionFn& permissions);
    [[nodiscard]] DockResult<> validate() const;
    // Carries out an action in place, without permissions or validation; on
    // error the layout may be partly changed, so only ever run it on a copy.
    DockResult<> apply_inner(Action action);

    // Remembered places.
    [[nodiscard]] DockResult<Location> location(std::string_view panel) const;
    DockResult<> restore(std::string_view panel, const Location& location);
};

// Tree queries and edits (recursive; for validated trees).
[[nodiscard]] std::optional<PanelId> first_panel(const Node& node);
void node_members(const Node& node, std::vector<PanelId>& out);
[[nodiscard]] StackEntry* stack_entry_mut(Node& node, std::string_view panel);
bool activate(Node& node, std::string_view panel);
std::optional<PanelId> remove_tab(std::vector<PanelId>& panels, std::size_t& active, std::string_view panel);
[[nodiscard]] std::optional<Node> remove_node(Node node, std::string_view panel, std::optional<StackEntry>& removed);
bool insert_node(Node& node, StackEntry& entry, std::string_view anchor, const Placement& placement);

// Remembered places inside one group or subtree.
[[nodiscard]] std::optional<Location> group_location(const std::vector<PanelId>& group, std::string_view panel);
[[nodiscard]] std::optional<Location> node_location(const Node& node, std::string_view panel);
bool restore_around_subtree(Node& node, std::string_view panel, const std::set<PanelId, std::less<>>& sibling,
                            Zone zone, const SplitSize& size);
bool restore_parent_size(Node& node, std::string_view panel, const SplitSize& size);
void restore_stack_kind(Node& node, std::string_view panel);

// The number rules of layouts.
[[nodiscard]] bool valid_rect(const FloatRect& rect);
[[nodiscard]] bool valid_split_size(const SplitSize& size);
[[nodiscard]] bool valid_entry_height(float height);

}  // namespace tovel_ui::docking::model
