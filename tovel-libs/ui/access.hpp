// The accessibility exchange of the widgets, one frame at a time. Requests
// (increment, decrement, set value) are queued for the frame and taken by the
// widget they address; unclaimed ones are dropped when the frame ends. Each
// widget describes itself (role, label, value, selected state) into a list
// that is emptied when the next frame begins. No platform bridge reads it yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ImGuiContext;

namespace tovel_ui::access {

enum class Act : std::uint8_t { Increment, Decrement, SetValue };

struct Request {
    std::uint32_t target = 0;  // the widget id
    Act act = Act::Increment;
    std::optional<double> value;  // for SetValue
    friend bool operator==(const Request&, const Request&) = default;
};

// TabGroup, Window and TreeNode are the docking surface's groups, floating
// windows and stack entries; MenuItem an entry of its menus.
enum class Role : std::uint8_t { Slider, Tab, Button, Control, TabGroup, Window, MenuItem, TreeNode };

struct Description {
    std::uint32_t id = 0;
    Role role = Role::Control;
    std::string label;
    std::optional<double> value;
    std::optional<bool> selected;
    std::optional<bool> enabled;  // none: not told
    friend bool operator==(const Description&, const Description&) = default;
};

// Queues a request for the context's current (or next) frame.
void request(ImGuiContext* context, Request request);
// The requests addressed to `target`, taken out of the queue, in order.
[[nodiscard]] std::vector<Request> take_requests(ImGuiContext* context, std::uint32_t target);
void describe(ImGuiContext* context, Description description);
// What the widgets of the current (or just ended) frame described.
[[nodiscard]] std::vector<Description> described(ImGuiContext* context);

}  // namespace tovel_ui::access
