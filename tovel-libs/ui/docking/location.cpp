// Remembered places of closed and floated panels, and putting panels back.
#include <algorithm>

#include "tovel-libs/ui/docking/model.hpp"

namespace tovel_ui::docking::model {

// Describes a place only by neighbours in the same group. In the group a, b, c, panel b yields
// anchor a and before c. The last panel gets no before, which means append at the end, and a panel
// alone in its group gets no anchor, which node_location or restore then deals with.
std::optional<Location> group_location(const std::vector<PanelId>& group, std::string_view panel) {
    const auto at = std::find(group.begin(), group.end(), panel);
    if (at == group.end()) return std::nullopt;
    Location out;
    const auto other = std::find_if(group.begin(), group.end(), [&](const PanelId& p) { return p != panel; });
    if (other != group.end()) out.anchor = *other;
    placement::Tab tab;
    if (at + 1 != group.end()) tab.before = *(at + 1);
    out.placement = tab;
    return out;
}

// Recurses down to the group that holds the panel and completes the result on the way back up. An
// empty result means the panel is not in this subtree.
std::optional<Location> node_location(const Node& node, std::string_view panel) {
    if (const auto* tabs = std::get_if<node::Tabs>(&node)) return group_location(tabs->panels, panel);
    if (const auto* stack = std::get_if<node::Stack>(&node)) {
        std::vector<PanelId> ids;
        const StackEntry* entry = nullptr;
        for (const StackEntry& e : stack->entries) {
            ids.push_back(e.panel);
            // The first matching entry counts, the same one std::find picks in group_location, so
            // the open state and height belong to the described position.
            if (e.panel == panel && entry == nullptr) entry = &e;
        }
        if (entry == nullptr) return std::nullopt;
        auto out = group_location(ids, panel);
        if (out) out->stack = std::pair{entry->open, entry->height};
        return out;
    }
    const auto& split = std::get<node::Split>(node);
    bool in_first = true;
    std::optional<Location> out = node_location(*split.first, panel);
    if (!out) {
        in_first = false;
        out = node_location(*split.second, panel);
    }
    if (!out) return std::nullopt;
    // An anchor found in the group itself or set by a deeper split wins. Only a panel alone in its
    // group reaches the code below, so side, size and sibling come from the nearest enclosing
    // split.
    if (out->anchor) return out;
    const Node& other = in_first ? *split.second : *split.first;
    auto anchor = first_panel(other);
    // A neighbour without panels offers no anchor, so the result goes up unfinished and the next
    // outer split can fill it in.
    if (!anchor) return out;
    const bool horizontal = split.axis == SplitAxis::Horizontal;
    const Zone zone = horizontal ? (in_first ? Zone::Left : Zone::Right) : (in_first ? Zone::Top : Zone::Bottom);
    out->anchor = std::move(anchor);
    out->placement = placement::Split{zone};
    out->size = split.size;
    // The sibling list records every panel of the neighbouring subtree, so restore can wrap that
    // whole subtree again and not just the anchor's group. For a beside a split of b and c, the
    // anchor is b and the sibling list is b, c.
    out->sibling.clear();
    node_members(other, out->sibling);
    return out;
}

DockResult<Location> Zavedu::location(std::string_view panel) const {
    if (auto valid = validate(); !valid) return std::unexpected(valid.error());
    for (const Floating& w : floating) {
        if (auto out = group_location(w.panels, panel)) {
            // The rectangle marks the place as floating. Without an anchor, restore uses it to
            // open a new window.
            out->floating = w.rect;
            return *out;
        }
    }
    if (root) {
        if (auto out = node_location(*root, panel)) return *out;
    }
    return std::unexpected(DockError::MissingPanel);
}

// Finds the subtree whose panels are exactly the sibling set and puts the panel beside it. Equal
// counts plus containment prove the sets equal as long as no panel occurs twice; order and inner
// shape do not matter. With sibling b, c in a split of a and (b, c), the root has three members
// and fails, a has one and fails, and the inner split matches.
bool restore_around_subtree(Node& node, std::string_view panel, const std::set<PanelId, std::less<>>& sibling,
                            Zone zone, const SplitSize& size) {
    std::vector<PanelId> members;
    node_members(node, members);
    const bool matches = members.size() == sibling.size() &&
                         std::all_of(members.begin(), members.end(), [&](const PanelId& p) { return sibling.contains(p); });
    if (matches) {
        Node fresh(node::Tabs{{PanelId(panel)}, 0});
        const bool fresh_first = zone == Zone::Left || zone == Zone::Top;
        const SplitAxis axis = zone == Zone::Left || zone == Zone::Right ? SplitAxis::Horizontal : SplitAxis::Vertical;
        // The old subtree must be moved out before node is overwritten, because it becomes a child
        // of the new split stored in the same spot.
        Node old = std::move(node);
        node = fresh_first ? Node(node::Split{axis, size, std::move(fresh), std::move(old)})
                           : Node(node::Split{axis, size, std::move(old), std::move(fresh)});
        return true;
    }
    if (auto* split = std::get_if<node::Split>(&node)) {
        return restore_around_subtree(*split->first, panel, sibling, zone, size) ||
               restore_around_subtree(*split->second, panel, sibling, zone, size);
    }
    return false;
}

// Gives the size to the split that has a tab group with just this panel as a direct child. If the
// panel joined other panels there is no such split, and false is returned with nothing changed.
bool restore_parent_size(Node& node, std::string_view panel, const SplitSize& size) {
    auto* split = std::get_if<node::Split>(&node);
    if (split == nullptr) return false;
    const auto alone = [&](const Node& child) {
        const auto* tabs = std::get_if<node::Tabs>(&child);
        return tabs != nullptr && tabs->panels.size() == 1 && tabs->panels.front() == panel;
    };
    if (alone(*split->first) || alone(*split->second)) {
        split->size = size;
        return true;
    }
    return restore_parent_size(*split->first, panel, size) || restore_parent_size(*split->second, panel, size);
}

// Turns a tab group holding just this panel into a one-entry stack, so there is an entry to carry
// the open state and height. Groups with further panels keep their kind.
void restore_stack_kind(Node& node, std::string_view panel) {
    if (auto* split = std::get_if<node::Split>(&node)) {
        restore_stack_kind(*split->first, panel);
        restore_stack_kind(*split->second, panel);
        return;
    }
    const auto* tabs = std::get_if<node::Tabs>(&node);
    if (tabs != nullptr && tabs->panels.size() == 1 && tabs->panels.front() == panel) {
        node = Node(node::Stack{{StackEntry{PanelId(panel), true, {}}}});
    }
}

DockResult<> Zavedu::restore(std::string_view panel, const Location& location) {
    const auto fail = [](DockError::Kind kind) -> DockResult<> { return std::unexpected(DockError(kind)); };
    if (auto valid = validate(); !valid) return valid;
    if (contains(panel)) return fail(DockError::DuplicatePanel);
    if (location.size && !valid_split_size(*location.size)) return fail(DockError::InvalidGeometry);
    if (location.stack && location.stack->second && !valid_entry_height(*location.stack->second)) {
        return fail(DockError::InvalidGeometry);
    }

    // Every change goes to the copy, so any error return leaves this layout as it was.
    Zavedu copy = *this;
    const auto open_at = [&]() {
        // Dereferences the anchor, so it may be called only in branches that have checked it is
        // set.
        return copy.apply_inner(action::OpenAt{PanelId(panel), *location.anchor, location.placement});
    };
    if (location.floating) {
        if (!valid_rect(*location.floating)) return fail(DockError::InvalidGeometry);
        if (!location.anchor) {
            copy.floating.push_back(Floating{{PanelId(panel)}, 0, *location.floating});
        } else {
            // A floating place needs its anchor in a window that still floats; an anchor that has
            // since been docked is refused.
            const bool floating_anchor = std::any_of(copy.floating.begin(), copy.floating.end(), [&](const Floating& w) {
                return std::find(w.panels.begin(), w.panels.end(), *location.anchor) != w.panels.end();
            });
            if (!floating_anchor) return fail(DockError::MissingDestination);
            if (auto done = open_at(); !done) return done;
        }
    } else if (!location.anchor) {
        // A place without an anchor describes the only docked panel, so it fits only an empty
        // tree.
        if (copy.root) return fail(DockError::MissingDestination);
        copy.root = Node(node::Tabs{{PanelId(panel)}, 0});
    } else {
        if (!copy.contains(*location.anchor)) return fail(DockError::MissingDestination);
        if (splits_group(location.placement) && !location.sibling.empty()) {
            if (location.sibling.size() > kMaxPanels) return fail(DockError::TooLarge);
            const std::set<PanelId, std::less<>> sibling(location.sibling.begin(), location.sibling.end());
            // A smaller set reveals duplicates in the list, which would break the count comparison
            // in restore_around_subtree.
            if (sibling.size() != location.sibling.size() || !sibling.contains(*location.anchor)) {
                return fail(DockError::UnsupportedPlacement);
            }
            // The anchor check above also counts floating panels, so the tree can still be empty
            // here.
            if (!copy.root) return fail(DockError::MissingDestination);
            const Zone zone = std::get<placement::Split>(location.placement).zone;
            const SplitSize size = location.size.value_or(layout::geometry::Ratio{0.5F});
            if (!restore_around_subtree(*copy.root, panel, sibling, zone, size)) {
                return fail(DockError::MissingDestination);
            }
        } else {
            if (auto done = open_at(); !done) return done;
            // Must run before restore_stack_kind, since the search recognises the lone panel only
            // while it is in a tab group.
            if (location.size && copy.root) restore_parent_size(*copy.root, panel, *location.size);
        }
    }
    if (location.stack && copy.root) {
        restore_stack_kind(*copy.root, panel);
        // Null when the panel ended up in a tab group with others; the remembered open state and
        // height are then dropped.
        if (StackEntry* entry = stack_entry_mut(*copy.root, panel)) {
            entry->open = location.stack->first;
            entry->height = location.stack->second;
        }
    }
    if (auto valid = copy.validate(); !valid) return valid;
    *this = std::move(copy);
    return {};
}

}  // namespace tovel_ui::docking::model
