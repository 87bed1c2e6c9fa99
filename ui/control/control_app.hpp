// The application as the control port sees it: the parts of it the port's
// methods read and write, and what they ask of the rest of the interface. The
// port never needs to know the rest of the application.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "ui/region.hpp"

namespace velmora_engine {
class Session;
}
namespace velmora_engine::tooling {
struct ViewInfo;
}
namespace velmora_render {
class Renderer;
}

namespace velmora_ui {
class InputQueue;
struct Services;
struct UiState;
struct View;
namespace canvas {
class CanvasApp;
}
namespace dialogs {
struct Dialog;
class DialogsApp;
}  // namespace dialogs
namespace picker_window {
struct State;
}
}  // namespace velmora_ui

namespace velmora_ui::control {

// What the in-window menu bar drew in a frame, for the inspection report: a menu (name: the untranslated
// menu name) or an item of a menu open (name: the item's untranslated path, with the command it runs).
// Boxes are left, top, width, height in window points.
struct MenuBox {
    std::string name;
    std::string text;
    std::string command;
    std::array<float, 4> rect{};
    bool enabled = true;
};

// A background task as the inspection report shows it: the status bar's bar and Cancel button while it is
// the one drawn there (boxed as the menu boxes are), what it shows, the file it writes, and whether it shows.
struct TaskSeen {
    std::optional<std::array<float, 4>> bar;
    std::optional<std::array<float, 4>> cancel;
    std::string line;
    std::optional<std::string> path;
    bool shown = false;
};

// The parts of the application the port's methods read and write.
struct ControlParts {
    velmora_engine::Session& session;
    UiState& ui;
    Services& services;
    // The open modal dialog.
    std::optional<dialogs::Dialog>& dialog;
    // The synthetic input waiting for delivery, and the events the menus queued for a focused text field.
    InputQueue& control_input;
    InputQueue& forwarded_input;
    // The next close request closes the window without asking about unsaved documents.
    bool& quit_without_asking;
    // What the last frame drew: the canvas area, the bars and the dock, the floating panels' area, the
    // in-window menu bar (unless a native one is installed) and the menus open.
    std::optional<WindowRect>& canvas_rect;
    std::vector<std::pair<std::string, WindowRect>>& bar_rects;
    WindowRect& floating_area;
    bool& native_menu;
    std::vector<MenuBox>& menu_bar_boxes;
    std::vector<MenuBox>& menu_item_boxes;
    // Milliseconds of the last drawing pass, the smoothed frame rate, the partial canvas updates since
    // start and the milliseconds of the last one.
    double& frame_ms;
    double& fps;
    std::uint64_t& patches;
    double& render_ms;
    // The page renderer of page images, and the document it drew last.
    std::unique_ptr<velmora_render::Renderer>& renderer;
    std::optional<std::uint64_t>& renderer_drew;
    // The same application as the canvas and the dialogs see it.
    canvas::CanvasApp& canvas_app;
    dialogs::DialogsApp& dialogs_app;
};

class ControlApp : public ControlParts {
public:
    using Outcome = std::expected<base::json::Value, std::string>;

    ControlApp(const ControlApp&) = delete;
    ControlApp& operator=(const ControlApp&) = delete;

    [[nodiscard]] virtual const View* view() const = 0;
    [[nodiscard]] virtual velmora_engine::tooling::ViewInfo view_info() const = 0;
    // A UI action or an engine command, as the application runs them.
    virtual Outcome run(std::string_view name, base::json::Value params) = 0;
    virtual void after_engine() = 0;
    // A text about to be shown in the window, in the window's words.
    [[nodiscard]] virtual std::string shown(std::string_view text) const = 0;

    // The long work on workers, oldest first; the window's own file pickers open, the one drawn first.
    [[nodiscard]] virtual std::vector<TaskSeen> tasks_seen() const = 0;
    [[nodiscard]] virtual std::vector<const picker_window::State*> pickers_open() const = 0;

    // What the port asks of the rest of the interface: the commands that run on workers (none when the
    // command has no such road; `alerts`: a failure shows as an alert too), a menu item chosen, and the
    // panel shown in front closed (why it could not be).
    virtual std::optional<Outcome> export_in_background(std::string_view command, const base::json::Value& params) = 0;
    virtual std::optional<Outcome> place_beside(const base::json::Value& params, bool alerts) = 0;
    virtual std::optional<Outcome> open_package_beside(std::string_view name, const base::json::Value& params,
                                                       bool alerts) = 0;
    virtual std::optional<Outcome> print_beside(const base::json::Value& params) = 0;
    virtual Outcome package_in_background(const base::json::Value& params) = 0;
    virtual void activate_menu_item(std::string_view key) = 0;
    virtual std::optional<std::string> close_visible_panel() = 0;

protected:
    explicit ControlApp(const ControlParts& parts) : ControlParts(parts) {}
    ~ControlApp() = default;
};

}  // namespace velmora_ui::control
