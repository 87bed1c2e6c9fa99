/*
 * Implements the queries and edits on the docked tree and the floating windows, plus the number
 * checks for rectangles, split sizes and entry heights. Tree functions recurse through splits,
 * first child before second, and do their work at the tab groups and stacks. Taking a panel out
 * dissolves groups and splits left empty and yields an entry that insert can place elsewhere.
 * Inserting finds the group by an anchor panel, then either joins it or splits it. Pointers handed
 * out by the queries point into the layout and hold only until it is changed.
 */
#include "tovel-libs/ui/docking/model.hpp"

#include <algorithm>
#include <cmath>

namespace tovel_ui::docking::model {

std::string DockError::text() const {
    switch (kind) {
        case TooLarge: return "docking layout exceeds its size or depth limit";
        case DuplicatePanel: return "panel occurs in more than one docking location";
        case MissingPanel: return "source panel is not present in the docking layout";
        case MissingDestination: return "docking destination is no longer present";
        case ActiveOutOfBounds: return "active docking tab is out of bounds";
        case InvalidGeometry: return "docking geometry is not finite and bounded";
        case UnsupportedPlacement: return "docking destination does not support this placement";
        case NotPermitted: return "this panel does not allow the requested docking operation";
    }
    // Reached only if kind holds a value outside the enumeration.
    return "docking error";
}

// Center is stored as a split placement but joins the group, so callers must ask here and not test
// the variant alone.
bool splits_group(const Placement& placement) {
    const auto* split = std::get_if<placement::Split>(&placement);
    return split != nullptr && split->zone != Zone::Center;
}

namespace {

bool holds_panel(const std::vector<PanelId>& panels, std::string_view panel) {
    return std::find(panels.begin(), panels.end(), panel) != panels.end();
}

bool stack_holds_panel(const node::Stack& stack, std::string_view panel) {
    return std::any_of(stack.entries.begin(), stack.entries.end(),
                       [&](const StackEntry& e) { return e.panel == panel; });
}

// The insertion index inside a group for a non-splitting placement.
std::size_t model_insert_index(const std::vector<std::string_view>& ids, std::string_view anchor,
                               const Placement& placement) {
    // Callers handle side zones before, so a split here means Center: the slot right after the
    // anchor. With ids a, b, c and anchor a the index is 1.
    if (std::holds_alternative<placement::Split>(placement)) {
        const auto at = std::find(ids.begin(), ids.end(), anchor);
        return at == ids.end() ? ids.size() : static_cast<std::size_t>(at - ids.begin()) + 1;
    }
    const auto& tab = std::get<placement::Tab>(placement);
    if (!tab.before) return ids.size();
    const auto at = std::find(ids.begin(), ids.end(), *tab.before);
    // If before is no longer in the group, find returns the end and the index equals the size, so
    // the panel is appended.
    return static_cast<std::size_t>(at - ids.begin());
}

// The views point into the group's own strings, so the index must be computed from them before the
// group is modified.
std::vector<std::string_view> model_ids_of(const std::vector<PanelId>& panels) {
    return {panels.begin(), panels.end()};
}

std::vector<std::string_view> model_ids_of(const node::Stack& stack) {
    std::vector<std::string_view> ids;
    ids.reserve(stack.entries.size());
    for (const StackEntry& e : stack.entries) ids.emplace_back(e.panel);
    return ids;
}

// The group holding `panel` in the subtree, first child before second.
const Node* model_group_of(const Node& node, std::string_view panel) {
    if (const auto* split = std::get_if<node::Split>(&node)) {
        if (const Node* found = model_group_of(*split->first, panel)) return found;
        return model_group_of(*split->second, panel);
    }
    if (const auto* tabs = std::get_if<node::Tabs>(&node)) return holds_panel(tabs->panels, panel) ? &node : nullptr;
    return stack_holds_panel(std::get<node::Stack>(node), panel) ? &node : nullptr;
}

bool model_group_holds(const Node& group, std::string_view panel) {
    if (const auto* tabs = std::get_if<node::Tabs>(&group)) return holds_panel(tabs->panels, panel);
    if (const auto* stack = std::get_if<node::Stack>(&group)) return stack_holds_panel(*stack, panel);
    // A split is not a group, so the answer is false even if the panel sits somewhere below it.
    return false;
}

}  // namespace

// Walks the tree with its own list of pending nodes instead of recursion, so a very deep tree
// cannot exhaust the call stack, and the panel and node limits end the walk on oversized layouts.
// Docked panels come first, then the windows in order.
std::vector<const PanelId*> Zavedu::panels() const {
    std::vector<const PanelId*> out;
    if (root) {
        std::vector<const Node*> pending{&*root};
        std::size_t visited = 0;
        while (!pending.empty() && out.size() < kMaxPanels && visited < kMaxNodes) {
            const Node* n = pending.back();
            pending.pop_back();
            ++visited;
            if (const auto* split = std::get_if<node::Split>(n)) {
                // The second child is pushed first because the last one pushed is visited next;
                // this gives left to right and top to bottom order.
                pending.push_back(&*split->second);
                pending.push_back(&*split->first);
            } else if (const auto* tabs = std::get_if<node::Tabs>(n)) {
                for (const PanelId& p : tabs->panels) {
                    if (out.size() == kMaxPanels) break;
                    out.push_back(&p);
                }
            } else {
                for (const StackEntry& e : std::get<node::Stack>(*n).entries) {
                    if (out.size() == kMaxPanels) break;
                    out.push_back(&e.panel);
                }
            }
        }
    }
    const std::size_t windows = std::min(floating.size(), kMaxFloating);
    for (std::size_t w = 0; w < windows && out.size() < kMaxPanels; ++w) {
        for (const PanelId& p : floating[w].panels) {
            if (out.size() == kMaxPanels) break;
            out.push_back(&p);
        }
    }
    return out;
}

// Searches the bounded list from panels, so an id beyond those limits is not found.
bool Zavedu::contains(std::string_view panel) const {
    const auto ids = panels();
    return std::any_of(ids.begin(), ids.end(), [&](const PanelId* p) { return *p == panel; });
}

// The first group found to hold a decides. A panel shares a group with itself if it is present,
// and an absent a gives false.
bool Zavedu::same_group(std::string_view a, std::string_view b) const {
    if (root) {
        if (const Node* group = model_group_of(*root, a)) return model_group_holds(*group, b);
    }
    for (const Floating& w : floating) {
        if (holds_panel(w.panels, a)) return holds_panel(w.panels, b);
    }
    return false;
}

std::optional<PanelId> first_panel(const Node& node) {
    if (const auto* split = std::get_if<node::Split>(&node)) {
        // The second child is asked only when the first subtree has no panels at all.
        if (auto first = first_panel(*split->first)) return first;
        return first_panel(*split->second);
    }
    if (const auto* tabs = std::get_if<node::Tabs>(&node)) {
        if (tabs->panels.empty()) return std::nullopt;
        return tabs->panels.front();
    }
    const auto& stack = std::get<node::Stack>(node);
    if (stack.entries.empty()) return std::nullopt;
    return stack.entries.front().panel;
}

// Appends without clearing, so the caller must pass an empty list to get just this subtree.
void node_members(const Node& node, std::vector<PanelId>& out) {
    if (const auto* split = std::get_if<node::Split>(&node)) {
        node_members(*split->first, out);
        node_members(*split->second, out);
    } else if (const auto* tabs = std::get_if<node::Tabs>(&node)) {
        out.insert(out.end(), tabs->panels.begin(), tabs->panels.end());
    } else {
        for (const StackEntry& e : std::get<node::Stack>(node).entries) out.push_back(e.panel);
    }
}

// Finds stack entries only; a panel in a tab group gives null. The pointer stays usable until the
// entries are inserted into, erased from or moved.
StackEntry* stack_entry_mut(Node& node, std::string_view panel) {
    if (auto* split = std::get_if<node::Split>(&node)) {
        if (StackEntry* e = stack_entry_mut(*split->first, panel)) return e;
        return stack_entry_mut(*split->second, panel);
    }
    if (auto* stack = std::get_if<node::Stack>(&node)) {
        for (StackEntry& e : stack->entries) {
            if (e.panel == panel) return &e;
        }
    }
    return nullptr;
}

// Brings a panel to view: in a tab group it becomes the active tab, in a stack its entry is opened
// while the others keep their state. False means the subtree does not hold it.
bool activate(Node& node, std::string_view panel) {
    if (auto* split = std::get_if<node::Split>(&node)) {
        return activate(*split->first, panel) || activate(*split->second, panel);
    }
    if (auto* tabs = std::get_if<node::Tabs>(&node)) {
        const auto at = std::find(tabs->panels.begin(), tabs->panels.end(), panel);
        if (at == tabs->panels.end()) return false;
        tabs->active = static_cast<std::size_t>(at - tabs->panels.begin());
        return true;
    }
    for (StackEntry& e : std::get<node::Stack>(node).entries) {
        if (e.panel == panel) {
            e.open = true;
            return true;
        }
    }
    return false;
}

// Removes a panel and keeps the same tab active where possible. In a, b, c with c active, removing
// a moves active from 2 to 1, still c. Removing an active b leaves index 1, now c; removing an
// active c falls back to 1, now b.
std::optional<PanelId> remove_tab(std::vector<PanelId>& panels, std::size_t& active, std::string_view panel) {
    const auto at = std::find(panels.begin(), panels.end(), panel);
    if (at == panels.end()) return std::nullopt;
    std::optional<PanelId> active_id;
    // The active id is copied before the erase because indices shift afterwards. An index out of
    // range leaves it empty, and the fallback applies.
    if (active < panels.size()) active_id = panels[active];
    const auto i = static_cast<std::size_t>(at - panels.begin());
    PanelId removed = std::move(*at);
    panels.erase(at);
    const std::size_t n = panels.size();
    // The guard for an empty list keeps n - 1 from wrapping around.
    const std::size_t fallback = n == 0 ? 0 : std::min(i, n - 1);
    active = fallback;
    if (active_id && *active_id != removed) {
        const auto still = std::find(panels.begin(), panels.end(), *active_id);
        if (still != panels.end()) active = static_cast<std::size_t>(still - panels.begin());
    }
    return removed;
}

// Consumes the subtree and returns what is left of it, or nothing when no panel remains. The
// removed entry is left untouched if the panel is not found.
std::optional<Node> remove_node(Node node, std::string_view panel, std::optional<StackEntry>& removed) {
    if (auto* split = std::get_if<node::Split>(&node)) {
        std::optional<Node> first = remove_node(std::move(*split->first), panel, removed);
        std::optional<Node> second = remove_node(std::move(*split->second), panel, removed);
        if (first && second) {
            return Node(node::Split{split->axis, split->size, std::move(*first), std::move(*second)});
        }
        // A split with one surviving child is replaced by that child, so its axis and size vanish.
        // Removing b from a split of a and (b, c) leaves a split of a and c.
        if (first) return first;
        return second;
    }
    if (auto* tabs = std::get_if<node::Tabs>(&node)) {
        // A tab has no stack state, so its entry is made up as open with no height; a stack entry
        // further down is moved out whole and keeps both.
        if (auto id = remove_tab(tabs->panels, tabs->active, panel)) removed = StackEntry{std::move(*id), true, {}};
        if (tabs->panels.empty()) return std::nullopt;
        return node;
    }
    auto& stack = std::get<node::Stack>(node);
    const auto at = std::find_if(stack.entries.begin(), stack.entries.end(),
                                 [&](const StackEntry& e) { return e.panel == panel; });
    if (at != stack.entries.end()) {
        removed = std::move(*at);
        stack.entries.erase(at);
    }
    if (stack.entries.empty()) return std::nullopt;
    return node;
}

std::optional<StackEntry> Zavedu::take(std::string_view panel) {
    std::optional<StackEntry> removed;
    if (root) {
        Node whole = std::move(*root);
        // The result is none when the last docked panel was taken, so root never holds an emptied
        // group after this step.
        root = remove_node(std::move(whole), panel, removed);
    }
    // Windows are searched only if the tree did not hold the panel, and a window that lost its
    // last panel is dropped.
    if (!removed) {
        for (Floating& w : floating) {
            if (auto id = remove_tab(w.panels, w.active, panel)) {
                removed = StackEntry{std::move(*id), true, {}};
                break;
            }
        }
        std::erase_if(floating, [](const Floating& w) { return w.panels.empty(); });
    }
    return removed;
}

// Places the entry at the group holding the anchor and returns false, with nothing changed, when
// the subtree lacks it. The entry is copied, not moved, so the caller's one stays intact.
bool insert_node(Node& node, StackEntry& entry, std::string_view anchor, const Placement& placement) {
    if (auto* split = std::get_if<node::Split>(&node)) {
        return insert_node(*split->first, entry, anchor, placement) ||
               insert_node(*split->second, entry, anchor, placement);
    }
    if (!model_group_holds(node, anchor)) return false;
    // A side zone splits the whole group, not just the anchor's tab. Right of a group a, b makes a
    // horizontal split in equal halves with a, b first and the new panel second. The new panel
    // gets a tab group, so an entry's open state and height are lost here.
    if (splits_group(placement)) {
        const Zone zone = std::get<placement::Split>(placement).zone;
        Node fresh(node::Tabs{{entry.panel}, 0});
        const bool fresh_first = zone == Zone::Left || zone == Zone::Top;
        const SplitAxis axis = zone == Zone::Left || zone == Zone::Right ? SplitAxis::Horizontal : SplitAxis::Vertical;
        Node group = std::move(node);
        node = fresh_first ? Node(node::Split{axis, layout::geometry::Ratio{0.5F}, std::move(fresh), std::move(group)})
                           : Node(node::Split{axis, layout::geometry::Ratio{0.5F}, std::move(group), std::move(fresh)});
        return true;
    }
    if (auto* tabs = std::get_if<node::Tabs>(&node)) {
        const std::size_t at = model_insert_index(model_ids_of(tabs->panels), anchor, placement);
        tabs->panels.insert(tabs->panels.begin() + static_cast<std::ptrdiff_t>(at), entry.panel);
        // The newly joined panel becomes the active tab.
        tabs->active = at;
        return true;
    }
    auto& stack = std::get<node::Stack>(node);
    const std::size_t at = model_insert_index(model_ids_of(stack), anchor, placement);
    stack.entries.insert(stack.entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
    return true;
}

DockResult<> Zavedu::insert(StackEntry entry, std::string_view anchor, const Placement& placement) {
    for (Floating& w : floating) {
        if (!holds_panel(w.panels, anchor)) continue;
        // A window holds a single tab group with no tree inside, so side zones are refused before
        // anything is changed.
        if (splits_group(placement)) return std::unexpected(DockError::UnsupportedPlacement);
        const std::size_t at = model_insert_index(model_ids_of(w.panels), anchor, placement);
        w.panels.insert(w.panels.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry.panel));
        w.active = at;
        return {};
    }
    // The tree is tried only after no window holds the anchor.
    if (root && insert_node(*root, entry, anchor, placement)) return {};
    return std::unexpected(DockError::MissingDestination);
}

bool valid_rect(const FloatRect& rect) {
    for (float v : rect) {
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return false;
    }
    // The position may be negative, but width and height must be above zero: -200, 0, 300, 200
    // passes, while a width of 0 fails.
    return rect[2] > 0 && rect[3] > 0;
}

bool valid_split_size(const SplitSize& size) {
    const float v = size.value();
    if (!std::isfinite(v) || v < 0) return false;
    // A ratio may reach 1, any other kind of size the coordinate limit. Zero passes for both.
    const float limit = std::holds_alternative<layout::geometry::Ratio>(size) ? 1.0F : kMaxCoordinate;
    return v <= limit;
}

// Zero is allowed here, unlike a window's width and height.
bool valid_entry_height(float height) { return std::isfinite(height) && height >= 0 && height <= kMaxCoordinate; }

}  // namespace tovel_ui::docking::model
