// Docking actions, their permissions and the validation of a layout.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_set>

#include "tovel-libs/ui/docking/model.hpp"

namespace tovel_ui::docking::model {
namespace {

// The two checks every panel of a layout passes: within the count limit and
// seen only once. An application's layout holds a few dozen panels, which a
// plain list checks faster than a hash set; larger layouts move to the set.
class PanelTally {
public:
    // Fails at the first panel that breaks a rule. The count is tested first, so a repeated panel
    // past the limit reports TooLarge, not DuplicatePanel.
    DockResult<> see(const PanelId& panel) {
        if (count_ >= kMaxPanels) return std::unexpected(DockError::TooLarge);
        if (count_ < kListed) {
            const auto listed = listed_.begin() + static_cast<std::ptrdiff_t>(count_);
            if (std::find(listed_.begin(), listed, panel) != listed) return std::unexpected(DockError::DuplicatePanel);
            listed_[count_++] = panel;
            return {};
        }
        // The 65th panel finds the set empty and loads the 64 listed ones into it; from then on
        // the set alone decides.
        if (hashed_.empty()) hashed_.insert(listed_.begin(), listed_.end());
        if (!hashed_.insert(panel).second) return std::unexpected(DockError::DuplicatePanel);
        ++count_;
        return {};
    }

private:
    static constexpr std::size_t kListed = 64;

    std::size_t count_ = 0;
    // Views into the layout's own strings, so the layout must not change while a tally is in use.
    std::array<std::string_view, kListed> listed_{};
    std::unordered_set<std::string_view> hashed_;
};

// Asks only about the panels an action names, before anything is changed. It does not look at the
// layout, so whether those panels exist is left to apply_inner().
DockResult<> check_action_permissions(const Action& action, const PermissionFn& permissions) {
    // Takes whether the action is allowed: true gives success, false gives NotPermitted.
    const auto refuse = [](bool allowed) -> DockResult<> {
        if (allowed) return {};
        return std::unexpected(DockError::NotPermitted);
    };
    return std::visit(
        [&](const auto& a) -> DockResult<> {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::Move> || std::is_same_v<A, action::OpenAt>) {
                if (!permissions(a.panel).movable) return refuse(false);
                // A placement that does not split joins the anchor's group, so the anchor has a
                // say; splitting beside it needs only a movable panel.
                if (!splits_group(a.placement)) return refuse(permissions(a.anchor).accepts_tabs);
                return {};
            } else if constexpr (std::is_same_v<A, action::Float>) {
                const Permissions p = permissions(a.panel);
                return refuse(p.floatable && p.movable);
            } else if constexpr (std::is_same_v<A, action::Close>) {
                return refuse(permissions(a.panel).closable);
            } else if constexpr (std::is_same_v<A, action::Open>) {
                // Without an anchor no group is joined, so there is nobody to ask.
                if (!a.anchor) return {};
                return refuse(permissions(*a.anchor).accepts_tabs);
            } else if constexpr (std::is_same_v<A, action::MoveFloating>) {
                return refuse(permissions(a.panel).movable);
            } else {
                // Activating, resizing and opening or folding a stack entry need no permission. A
                // new kind of action lands here too unless it gets its own branch.
                return {};
            }
        },
        static_cast<const Action::variant&>(action));
}

}  // namespace

// Walks the docked tree, then the floating windows, and returns the first error met. It changes
// nothing.
DockResult<> Zavedu::validate() const {
    if (floating.size() > kMaxFloating) return std::unexpected(DockError::TooLarge);
    // One tally for tree and windows together, so a panel may be docked or floating but not both.
    PanelTally tally;
    if (root) {
        // An explicit list instead of recursion, so a deep tree cannot exhaust the call stack
        // before the depth check stops it. The root has depth 1.
        std::vector<std::pair<const Node*, std::size_t>> pending{{&*root, 1}};
        std::size_t visited = 0;
        while (!pending.empty()) {
            const auto [n, depth] = pending.back();
            pending.pop_back();
            if (depth > kMaxDepth) return std::unexpected(DockError::TooLarge);
            if (++visited > kMaxNodes) return std::unexpected(DockError::TooLarge);
            if (const auto* split = std::get_if<node::Split>(n)) {
                if (!valid_split_size(split->size)) return std::unexpected(DockError::InvalidGeometry);
                // The second child goes in first because the list is taken from the back: the
                // first child's side is then checked completely before the second's.
                pending.emplace_back(&*split->second, depth + 1);
                pending.emplace_back(&*split->first, depth + 1);
            } else if (const auto* tabs = std::get_if<node::Tabs>(n)) {
                if (tabs->panels.size() > kMaxGroupPanels) return std::unexpected(DockError::TooLarge);
                // A docked tab group may be empty, but only with active at 0. With two panels,
                // active may be 0 or 1, and 2 is refused.
                const bool empty_at_zero = tabs->panels.empty() && tabs->active == 0;
                if (tabs->active >= tabs->panels.size() && !empty_at_zero) {
                    return std::unexpected(DockError::ActiveOutOfBounds);
                }
                for (const PanelId& p : tabs->panels) {
                    if (auto seen = tally.see(p); !seen) return seen;
                }
            } else {
                const auto& stack = std::get<node::Stack>(*n);
                if (stack.entries.size() > kMaxGroupPanels) return std::unexpected(DockError::TooLarge);
                for (const StackEntry& e : stack.entries) {
                    if (e.height && !valid_entry_height(*e.height)) return std::unexpected(DockError::InvalidGeometry);
                    if (auto seen = tally.see(e.panel); !seen) return seen;
                }
            }
        }
    }
    for (const Floating& w : floating) {
        // Unlike a docked group, a floating window must hold at least one panel, so the test of
        // active below needs no exception for zero.
        if (!valid_rect(w.rect) || w.panels.empty()) return std::unexpected(DockError::InvalidGeometry);
        if (w.panels.size() > kMaxGroupPanels) return std::unexpected(DockError::TooLarge);
        if (w.active >= w.panels.size()) return std::unexpected(DockError::ActiveOutOfBounds);
        for (const PanelId& p : w.panels) {
            if (auto seen = tally.see(p); !seen) return seen;
        }
    }
    return {};
}

// Every panel gets a default Permissions, whatever its id.
DockResult<> Zavedu::apply(Action action) {
    static const PermissionFn everything = [](const PanelId&) { return Permissions{}; };
    return apply_with_permissions(std::move(action), everything);
}

// All or nothing: the action runs on a copy, which replaces this layout only when the result is
// valid too. A layout that is already invalid refuses every action, and a refused permission is
// reported before a missing panel.
DockResult<> Zavedu::apply_with_permissions(Action action, const PermissionFn& permissions) {
    if (auto valid = validate(); !valid) return valid;
    if (auto allowed = check_action_permissions(action, permissions); !allowed) return allowed;
    Zavedu copy = *this;
    if (auto done = copy.apply_inner(std::move(action)); !done) return done;
    // Catches limits that apply_inner() does not test itself. Floating a panel when kMaxFloating
    // windows exist adds one more to the copy, which then fails with TooLarge and is dropped.
    if (auto valid = copy.validate(); !valid) return valid;
    *this = std::move(copy);
    return {};
}

// Changes the layout in place and does not undo a partial change on failure, for instance when a
// panel was taken out and its insertion fails. Call it on a copy, as apply_with_permissions()
// does.
DockResult<> Zavedu::apply_inner(Action action) {
    using R = DockResult<>;
    const auto fail = [](DockError::Kind kind) -> R { return std::unexpected(DockError(kind)); };
    // Tries the docked tree first, then the windows, where the panel's position becomes the active
    // index.
    const auto activate_panel = [&](const PanelId& panel) -> R {
        if (root && activate(*root, panel)) return {};
        for (Floating& w : floating) {
            const auto at = std::find(w.panels.begin(), w.panels.end(), panel);
            if (at != w.panels.end()) {
                w.active = static_cast<std::size_t>(at - w.panels.begin());
                return {};
            }
        }
        return fail(DockError::MissingPanel);
    };
    // Tests the destination while the panel is still in place, and only then takes it out and
    // inserts it.
    const auto move_panel = [&](const PanelId& panel, const PanelId& anchor, const Placement& placement) -> R {
        if (panel == anchor) return fail(DockError::UnsupportedPlacement);
        if (!contains(anchor)) return fail(DockError::MissingDestination);
        if (const auto* tab = std::get_if<placement::Tab>(&placement); tab && tab->before) {
            // Putting a panel before itself changes nothing within its own group: in tabs a, b, c,
            // moving b to anchor a before b succeeds and leaves the order alone. With an anchor in
            // another group there is no such position.
            if (*tab->before == panel) {
                if (same_group(panel, anchor)) return {};
                return fail(DockError::UnsupportedPlacement);
            }
            if (!same_group(*tab->before, anchor)) return fail(DockError::MissingDestination);
        }
        // The whole entry is carried over, so insert() receives its open state and height along
        // with the id.
        std::optional<StackEntry> taken = take(panel);
        if (!taken) return fail(DockError::MissingPanel);
        return insert(std::move(*taken), anchor, placement);
    };

    return std::visit(
        [&](auto& a) -> R {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::Move>) {
                return move_panel(a.panel, a.anchor, a.placement);
            } else if constexpr (std::is_same_v<A, action::Float>) {
                if (!valid_rect(a.rect)) return fail(DockError::InvalidGeometry);
                std::optional<StackEntry> taken = take(a.panel);
                if (!taken) return fail(DockError::MissingPanel);
                // The new window holds this one panel, active at 0. A Floating has no place for
                // the entry's open state and height, so they end here.
                floating.push_back(Floating{{std::move(taken->panel)}, 0, a.rect});
                return {};
            } else if constexpr (std::is_same_v<A, action::Close>) {
                if (!take(a.panel)) return fail(DockError::MissingPanel);
                return {};
            } else if constexpr (std::is_same_v<A, action::Activate>) {
                return activate_panel(a.panel);
            } else if constexpr (std::is_same_v<A, action::Open>) {
                // A panel that is already in the layout is only brought to the front where it is;
                // the anchor plays no part.
                if (contains(a.panel)) return activate_panel(a.panel);
                if (!a.anchor) {
                    // Without an anchor a panel can only start an empty tree, as its single tab.
                    // Floating windows do not count as a tree.
                    if (root) return fail(DockError::MissingDestination);
                    root = Node(node::Tabs{{a.panel}, 0});
                    return {};
                }
                return insert(StackEntry{a.panel, true, {}}, *a.anchor, Placement(placement::Tab{}));
            } else if constexpr (std::is_same_v<A, action::OpenAt>) {
                // Unlike Open, this moves a panel that is already there to the requested place.
                if (contains(a.panel)) return move_panel(a.panel, a.anchor, a.placement);
                if (const auto* tab = std::get_if<placement::Tab>(&a.placement); tab && tab->before) {
                    if (!same_group(*tab->before, a.anchor)) return fail(DockError::MissingDestination);
                }
                return insert(StackEntry{a.panel, true, {}}, a.anchor, a.placement);
            } else if constexpr (std::is_same_v<A, action::MoveFloating>) {
                if (!valid_rect(a.rect)) return fail(DockError::InvalidGeometry);
                for (Floating& w : floating) {
                    if (std::find(w.panels.begin(), w.panels.end(), a.panel) != w.panels.end()) {
                        // The rectangle belongs to the window, so all panels sharing it move
                        // along.
                        w.rect = a.rect;
                        return {};
                    }
                }
                return fail(DockError::MissingPanel);
            } else if constexpr (std::is_same_v<A, action::ResizeSplit>) {
                if (a.path.size() > kMaxSplitPath) return fail(DockError::TooLarge);
                if (!valid_split_size(a.size)) return fail(DockError::InvalidGeometry);
                if (!root) return fail(DockError::MissingDestination);
                // Each step of the path picks a child: true the second, false the first. The path
                // true, false leads to the root's second child and then to that one's first; an
                // empty path means the root itself.
                Node* at = &*root;
                for (bool second : a.path) {
                    auto* split = std::get_if<node::Split>(at);
                    if (split == nullptr) return fail(DockError::MissingDestination);
                    at = second ? &*split->second : &*split->first;
                }
                // The node at the end must be a split as well, since only a split has a size to
                // set.
                auto* split = std::get_if<node::Split>(at);
                if (split == nullptr) return fail(DockError::MissingDestination);
                split->size = a.size;
                return {};
            } else if constexpr (std::is_same_v<A, action::SetStackOpen>) {
                // Only the docked tree is searched, so a panel in a floating window gives
                // MissingPanel.
                StackEntry* entry = root ? stack_entry_mut(*root, a.panel) : nullptr;
                if (entry == nullptr) return fail(DockError::MissingPanel);
                entry->open = a.open;
                return {};
            } else {
                // Stops compilation when a new action kind has no branch above.
                static_assert(std::is_same_v<A, action::ResizeStack>);
                if (a.height && !valid_entry_height(*a.height)) return fail(DockError::InvalidGeometry);
                StackEntry* entry = root ? stack_entry_mut(*root, a.panel) : nullptr;
                if (entry == nullptr) return fail(DockError::MissingPanel);
                // An absent height passes the check and clears the stored one.
                entry->height = a.height;
                return {};
            }
        },
        static_cast<Action::variant&>(action));
}

}  // namespace tovel_ui::docking::model
