// The application as the menus see it: the parts of it the menus' actions read
// and write, and what they ask of the rest of the interface (the pickers, the
// workers, the panels, the docking model and the Story Editor). The
// application is one; the menus never need to know the rest of it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "ui/background.hpp"
#include "ui/region.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui {
class InputQueue;
struct Services;
struct UiState;
struct ImportRequest;
namespace canvas {
struct CanvasCache;
class CanvasApp;
}  // namespace canvas
namespace dialogs {
struct Dialog;
class DialogsApp;
}  // namespace dialogs
namespace control {
struct MenuBox;
}
namespace toolbar {
class ToolbarApp;
}
}  // namespace velmora_ui

namespace velmora_ui::menus {

// The parts of the application the menus read and write.
struct MenusParts {
    velmora_engine::Session& session;
    UiState& ui;
    Services& services;
    // The open modal dialog.
    std::optional<dialogs::Dialog>& dialog;
    // Long work on workers: the exports and packages the menus start, and what they write or read.
    background::Runner& tasks;
    // The render state and canvas area of the active pane, and the other pane's, once there has been a
    // pane switch.
    canvas::CanvasCache& canvas;
    std::optional<WindowRect>& canvas_rect;
    std::optional<std::pair<canvas::CanvasCache, std::optional<WindowRect>>>& other_pane;
    // The pane that becomes the active one, the split view and the second window.
    std::uint8_t& wanted_pane;
    bool& split_view;
    bool& second_window;
    // Events the edit actions queue for a focused text field.
    InputQueue& forwarded_input;
    // What the in-window menu bar drew in this frame: its menus and the items of the menus open.
    std::vector<control::MenuBox>& menu_bar_boxes;
    std::vector<control::MenuBox>& menu_item_boxes;
    // The chrome of this frame is mirrored (a right-to-left interface language).
    bool& mirrored_chrome;
    // The shortcuts a native menu bar takes itself.
    std::set<std::string>& native_shortcut_keys;
    // The theme is applied again in the next frame; the window is asked to close at the next frame.
    bool& theme_dirty;
    bool& quit_requested;
    // The same application as the canvas, the dialogs and the Tools panel see it.
    canvas::CanvasApp& canvas_app;
    dialogs::DialogsApp& dialogs_app;
    toolbar::ToolbarApp& toolbar_app;
};

class MenusApp : public MenusParts {
public:
    using Outcome = std::expected<base::json::Value, std::string>;
    // The work a chosen path starts, on the UI thread.
    using Chosen = std::function<Outcome(MenusApp& app, const std::string& path)>;
    // The end of a task on a worker, on the UI thread.
    using Finish = std::function<Outcome(MenusApp& app, Outcome outcome)>;

    MenusApp(const MenusApp&) = delete;
    MenusApp& operator=(const MenusApp&) = delete;

    // A UI action or an engine command, as the application runs them.
    virtual Outcome run(std::string_view name, base::json::Value params) = 0;
    // Makes `pane` the active one.
    virtual void switch_pane(std::uint8_t pane) = 0;
    // Makes a tool current and closes the tool panel's flyout.
    virtual void select_tool(std::string_view tool) = 0;
    // Lets the user pick a file of `kind` ("open", "place", ...) and opens or places it.
    virtual Outcome pick_and_open(std::string_view kind) = 0;

    // The pickers: whether there is one, and a file of `kind` to open or a path to save, then `chosen`
    // with the path (its outcome when the picker answered at once, else null now).
    [[nodiscard]] virtual bool can_pick(bool save) const = 0;
    virtual Outcome pick_to_open(std::string_view kind, Chosen chosen) = 0;
    virtual Outcome pick_to_save(std::string_view suggested, Chosen chosen) = 0;
    // What the platform's own picker is asked for a file of `kind`.
    [[nodiscard]] virtual ImportRequest import_request(std::string_view kind) const = 0;

    // The workers: a task started with `finish` at its end; a command run beside the window on the
    // active document's snapshot (none without an active document); a place beside the window.
    virtual std::uint64_t start_task(background::Spec spec, background::Body body, Finish finish) = 0;
    virtual std::optional<Outcome> run_beside(std::string_view command, const base::json::Value& params,
                                              background::Spec spec, Finish then) = 0;
    virtual std::optional<Outcome> place_beside(const base::json::Value& params, bool alerts) = 0;
    // Asks whether to stop the task that reads the document `serial` before `then` ("close").
    virtual void ask_to_stop(std::string_view then, std::optional<std::uint64_t> serial) = 0;

    // What the panels know and do: the attributes at the text selection, a swatch applied to the fill
    // (or the stroke) of the colour target, and the Links panel's update of the links in `params`.
    [[nodiscard]] virtual std::shared_ptr<const base::json::Value> selected_text_attrs() = 0;
    virtual Outcome apply_swatch(bool stroke, std::string_view name, std::optional<float> tint) = 0;
    virtual void update_links(const base::json::Value& params) = 0;
    // The docking model's answer to its own keys; none for any other key.
    virtual std::optional<Outcome> docking_command(std::string_view key, const base::json::Value& params) = 0;
    // Opens or closes the Story Editor of the story at the selection.
    virtual Outcome toggle_story_editor(const base::json::Value& params) = 0;

protected:
    explicit MenusApp(const MenusParts& parts) : MenusParts(parts) {}
    ~MenusApp() = default;
};

}  // namespace velmora_ui::menus
