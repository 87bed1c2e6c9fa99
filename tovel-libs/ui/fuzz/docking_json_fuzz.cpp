// Reads a docking layout and actions from arbitrary JSON text and runs them.
// The input is a layout, an action (run on a fixed layout), or an array of a
// layout followed by actions. Whatever reads must write back to an equal
// value; a valid layout must stay valid through every action that succeeds
// and stay exactly as it was through every one that fails, and the same for
// closing and restoring its panels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"

namespace fuzz_docking {

using namespace tovel_ui::docking::model;

template <class T>
void require_round_trip(const T& x) {
    auto text = base::json::write_compact(x);
    if (!text) std::abort();
    auto value = base::json::parse(*text);
    if (!value) std::abort();
    auto back = base::json::read<T>(*value);
    if (!back || !(*back == x)) std::abort();
}

Zavedu fixed_layout() {
    using tovel_ui::layout::geometry::Ratio;
    Node left(node::Tabs{{"a", "b", "c"}, 1});
    Node right(node::Stack{{StackEntry{"d", true, {}}, StackEntry{"e", false, 2.0F}}});
    Zavedu z;
    z.root = Node(node::Split{SplitAxis::Horizontal, Ratio{0.3F}, std::move(left), std::move(right)});
    z.floating.push_back(Floating{{"f", "g"}, 0, {10, 10, 200, 100}});
    return z;
}

void run(Zavedu z, const std::vector<Action>& actions) {
    require_round_trip(z);
    if (!z.validate()) {
        const Zavedu before = z;
        for (const Action& a : actions) {
            if (z.apply(a)) std::abort();  // an invalid layout refuses every action
        }
        if (!(z == before)) std::abort();
        return;
    }
    for (const Action& a : actions) {
        const Zavedu before = z;
        if (z.apply(a)) {
            if (!z.validate()) std::abort();
            require_round_trip(z);
        } else if (!(z == before)) {
            std::abort();
        }
    }
    std::vector<PanelId> ids;
    for (const PanelId* p : z.panels()) {
        if (ids.size() == 16) break;
        ids.push_back(*p);
    }
    for (const PanelId& id : ids) {
        auto where = z.location(id);
        if (!where) std::abort();
        require_round_trip(*where);
        Zavedu closed = z;
        if (!closed.apply(action::Close{id})) continue;
        const Zavedu before = closed;
        if (closed.restore(id, *where)) {
            if (!closed.validate() || !closed.contains(id)) std::abort();
        } else if (!(closed == before)) {
            std::abort();
        }
    }
}

}  // namespace fuzz_docking

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_docking;
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    if (const auto* items = value->if_array(); items != nullptr && !items->empty()) {
        auto layout = base::json::read<Zavedu>((*items)[0]);
        if (!layout) return 0;
        std::vector<Action> actions;
        for (std::size_t i = 1; i < items->size() && actions.size() < 32; ++i) {
            if (auto a = base::json::read<Action>((*items)[i])) {
                require_round_trip(*a);
                actions.push_back(std::move(*a));
            }
        }
        run(std::move(*layout), actions);
        return 0;
    }
    if (auto layout = base::json::read<Zavedu>(*value)) {
        run(std::move(*layout), {});
    } else if (auto a = base::json::read<Action>(*value)) {
        require_round_trip(*a);
        run(fixed_layout(), {std::move(*a)});
    }
    return 0;
}
