// The application as the panels see it: the parts of it the panels read and
// write, and what they ask of the rest of the interface (the pickers, the
// menus and the exports that run on workers). The application is one; the
// panels never need to know the rest of it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json/value.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui {
class Frame;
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
}  // namespace velmora_ui

namespace velmora_ui::panels {

struct SelMemo;
struct TextAttrsMemo;

// The parts of the application the panels read and write.
struct PanelsParts {
    velmora_engine::Session& session;
    UiState& ui;
    Services& services;
    // The open modal dialog.
    std::optional<dialogs::Dialog>& dialog;
    // The view of every document in every pane (set up afresh after a parent switch).
    std::unordered_map<std::uint64_t, View>& views;
    // The frame being drawn, while the window draws one (panels upload textures through it).
    Frame*& drawing_frame;
    // What the panels worked out over the selected items, and the text selection's attributes, for one
    // snapshot and selection.
    std::shared_ptr<SelMemo>& sel_memo;
    std::shared_ptr<TextAttrsMemo>& text_attrs_memo;
    // The milliseconds of the last partial canvas update.
    double& render_ms;
    // The same application as the canvas and the dialogs see it.
    canvas::CanvasApp& canvas_app;
    dialogs::DialogsApp& dialogs_app;
};

class PanelsApp : public PanelsParts {
public:
    using Outcome = std::expected<base::json::Value, std::string>;
    // The work a chosen path starts, on the UI thread.
    using Chosen = std::function<Outcome(PanelsApp& app, const std::string& path)>;

    PanelsApp(const PanelsApp&) = delete;
    PanelsApp& operator=(const PanelsApp&) = delete;

    // A UI action or an engine command, as the application runs them.
    virtual Outcome run(std::string_view name, base::json::Value params) = 0;
    // A menu item as the menus carry it out.
    virtual void activate_menu_item(std::string_view key) = 0;
    // The pickers: whether there is one, and a file of `kind` to open or a path to save, then `chosen`
    // with the path (its outcome when the picker answered at once, else null now).
    [[nodiscard]] virtual bool can_pick(bool save) const = 0;
    virtual Outcome pick_to_open(std::string_view kind, Chosen chosen) = 0;
    virtual Outcome pick_to_save(std::string_view suggested, Chosen chosen) = 0;
    // An export command run on a worker, as the menus run it; none when the command has no such road.
    virtual std::optional<Outcome> export_in_background(std::string_view command, const base::json::Value& params) = 0;

protected:
    explicit PanelsApp(const PanelsParts& parts) : PanelsParts(parts) {}
    ~PanelsApp() = default;
};

}  // namespace velmora_ui::panels
