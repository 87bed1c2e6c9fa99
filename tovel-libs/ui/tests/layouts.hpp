// Short builders of docking layouts and random docking actions, shared by the
// tests and the benchmarks.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tovel-libs/ui/docking/model.hpp"

namespace tovel_ui_test {

using namespace tovel_ui::docking::model;
using tovel_ui::layout::geometry::FixedFirst;
using tovel_ui::layout::geometry::FixedSecond;
using tovel_ui::layout::geometry::Ratio;

// None of these builders checks anything, so a test can also build an invalid layout, such as one
// with the same panel on two sides.
inline Node tabs(std::vector<PanelId> panels, std::size_t active = 0) {
    return Node(node::Tabs{std::move(panels), active});
}

inline Node stack(std::vector<StackEntry> entries) { return Node(node::Stack{std::move(entries)}); }

// The first node is the left side, so FixedFirst{240} pins the left and leaves the rest to the
// right.
inline Node hsplit(Node first, Node second, SplitSize size = Ratio{0.5F}) {
    return Node(node::Split{SplitAxis::Horizontal, size, std::move(first), std::move(second)});
}

inline Node vsplit(Node first, Node second, SplitSize size = Ratio{0.5F}) {
    return Node(node::Split{SplitAxis::Vertical, size, std::move(first), std::move(second)});
}

inline Floating window(std::vector<PanelId> panels, std::size_t active = 0, FloatRect rect = {10, 20, 300, 200}) {
    return Floating{std::move(panels), active, rect};
}

inline Zavedu docked(Node root, std::vector<Floating> floating = {}) { return Zavedu{std::move(root), std::move(floating)}; }

// Without a panel the tab goes to the end of the group.
inline Placement tab_before(std::optional<PanelId> before = std::nullopt) { return placement::Tab{std::move(before)}; }
inline Placement at_zone(Zone zone) { return placement::Split{zone}; }

// 39 panels "panel0" … "panel38" as an application arranges them: six docked
// groups (one a stack) and three floating windows.
inline Zavedu application_like_layout() {
    const auto ids = [](int from, int count) {
        std::vector<PanelId> out;
        for (int i = from; i < from + count; ++i) out.push_back("panel" + std::to_string(i));
        return out;
    };
    std::vector<StackEntry> entries;
    // Only panel27 starts closed, so both states of an entry occur.
    for (const PanelId& id : ids(25, 5)) entries.push_back({id, id != "panel27", {}});
    // The active index counts within the group: 2 in panel5 to panel9 is panel7.
    Node left = vsplit(tabs(ids(0, 5)), tabs(ids(5, 5), 2), Ratio{0.4F});
    Node middle = vsplit(tabs(ids(10, 5), 4), hsplit(tabs(ids(15, 5)), tabs(ids(20, 5)), FixedFirst{180}));
    Node right = stack(std::move(entries));
    // The left column keeps 240 and the right one 260, so the middle takes what is left.
    Node root = hsplit(std::move(left), hsplit(std::move(middle), std::move(right), FixedSecond{260}), FixedFirst{240});
    return docked(std::move(root), {window(ids(30, 3), 1, {100, 100, 320, 240}), window(ids(33, 3), 0, {500, 80, 280, 400}),
                                    window(ids(36, 3), 2, {40, 500, 300, 200})});
}

// Random actions over the ids "panel0" … "panel38", now and then with numbers
// that no layout may take (negative, too large, infinite).
class RandomActions {
public:
    explicit RandomActions(std::uint32_t seed) : rng_(seed) {
        // These have to match the panel names of application_like_layout, or actions would name
        // panels it does not hold.
        for (int i = 0; i < 39; ++i) ids_.push_back("panel" + std::to_string(i));
    }

    Action next() {
        // Ten kinds, equally likely, with 9 falling to default. The braces matter: they fix the
        // draws from left to right, where arguments in parentheses could be drawn in another order
        // and one seed would give other actions.
        switch (pick(10)) {
            case 0: return action::Move{any_id(), any_id(), any_placement()};
            case 1: return action::Float{any_id(), any_rect()};
            case 2: return action::Close{any_id()};
            case 3: return action::Activate{any_id()};
            case 4: return action::Open{any_id(), maybe_id()};
            case 5: return action::OpenAt{any_id(), any_id(), any_placement()};
            case 6: return action::MoveFloating{any_id(), any_rect()};
            case 7: {
                // Gives 0 to 3 steps, each choosing a side; the parentheses make the number a
                // length rather than a single element.
                std::vector<bool> path(pick(4));
                for (std::size_t i = 0; i < path.size(); ++i) path[i] = pick(2) == 1;
                return action::ResizeSplit{std::move(path), any_size()};
            }
            case 8: return action::SetStackOpen{any_id(), pick(2) == 1};
            default: return action::ResizeStack{any_id(), pick(3) == 0 ? std::nullopt : std::optional(any_number())};
        }
    }

private:
    // n must be at least 1: the range includes both ends, and 0 - 1 would wrap to the largest
    // size.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    PanelId any_id() { return ids_[pick(ids_.size())]; }
    std::optional<PanelId> maybe_id() { return pick(3) == 0 ? std::nullopt : std::optional(any_id()); }
    float any_number() {
        static constexpr float kOdd[] = {0, -0.0F, -1, 1.5F, 1e7F, std::numeric_limits<float>::infinity()};
        // One draw in eight is an odd value; the rest lie from 0 up to 600.
        if (pick(8) == 0) return kOdd[pick(std::size(kOdd))];
        return std::uniform_real_distribution<float>(0, 600)(rng_);
    }
    Placement any_placement() {
        if (pick(2) == 0) return tab_before(maybe_id());
        // The draw of 0 to 4 is cast unchecked, so the count has to follow the values of Zone.
        return at_zone(static_cast<Zone>(pick(5)));
    }
    SplitSize any_size() {
        switch (pick(3)) {
            // Five in six ratios lie between 0 and 1; the sixth comes from any_number and is
            // mostly far above 1.
            case 0: return Ratio{pick(6) == 0 ? any_number() : std::uniform_real_distribution<float>(0, 1)(rng_)};
            case 1: return FixedFirst{any_number()};
            default: return FixedSecond{any_number()};
        }
    }
    FloatRect any_rect() { return {any_number(), any_number(), any_number(), any_number()}; }

    // All draws share this generator, so one more draw anywhere shifts the actions that follow it.
    std::mt19937 rng_;
    std::vector<PanelId> ids_;
};

}  // namespace tovel_ui_test
