// The application as the bars around the canvas see it (the application bar,
// the control bar, the status bar, the document tabs and the start screen):
// the parts of it they read and write, and what they ask of the panels and
// the menus. The application is one; the bars never need to know the rest of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/selection_summary.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui {
class Frame;
class ServiceLink;
struct UiState;
struct View;
namespace background {
class Runner;
}
namespace canvas {
struct CanvasCache;
class CanvasApp;
}
}  // namespace velmora_ui

namespace velmora_ui::chrome {

// The parts of the application the bars read and write.
struct ChromeParts {
    velmora_engine::Session& session;
    UiState& ui;
    // Long work on workers, which the status bar shows and cancels.
    background::Runner& tasks;
    // The active pane's render state: the status bar counts preflight errors only of a document it draws.
    velmora_ui::canvas::CanvasCache& canvas;
    // Shared with the services: a scripted session keeps its status message.
    std::shared_ptr<ServiceLink>& link;
    // The frame being drawn, while the window draws one.
    Frame*& drawing_frame;
    // Milliseconds since the Unix epoch.
    std::function<double()>& clock;
    // The application as the canvas sees it, for the page navigation.
    velmora_ui::canvas::CanvasApp& canvas_app;
    // A native menu bar is installed: the application bar draws none of its own.
    bool& native_menu;
    // The application bar's left margin is widened (room for the window's own buttons).
    bool& wide_left_inset;
};

class ChromeApp : public ChromeParts {
public:
    using Outcome = std::expected<base::json::Value, std::string>;

    ChromeApp(const ChromeApp&) = delete;
    ChromeApp& operator=(const ChromeApp&) = delete;

    // A UI action or an engine command, as the application runs them.
    virtual Outcome run(std::string_view name, base::json::Value params) = 0;
    // The active pane's view of the active document; null when there is none yet.
    [[nodiscard]] virtual const View* view() const = 0;
    // A text about to be shown in the window, a command's failure in it in the words of the window.
    [[nodiscard]] virtual std::string shown(std::string_view text) const = 0;
    // Cancels a background task; whether it was under way.
    virtual bool cancel_task(std::uint64_t id) = 0;
    // The in-window menu bar at the layout cursor, and the width it takes this frame.
    virtual void draw_menu_bar() = 0;
    [[nodiscard]] virtual float menu_bar_width() const = 0;
    // Closes a document by its index in the session (none: the active one), asking about unsaved changes.
    virtual void close_document_at(std::optional<std::size_t> index) = 0;
    // What the panels know of the selection: the object selection's summary and the attributes at the
    // text selection; the preflight error count the status bar shows.
    [[nodiscard]] virtual std::optional<panels::SelInfo> sel_info() const = 0;
    [[nodiscard]] virtual std::shared_ptr<const base::json::Value> selected_text_attrs() = 0;
    [[nodiscard]] virtual std::uint64_t settled_preflight_errors() = 0;
    // The panels' pickers, drawn at the layout cursor: a swatch picker whose pick runs `command` on the
    // selected objects, the font family combo (the family picked), the font style and paragraph style combos.
    virtual void object_swatch_picker(std::string_view id, std::optional<std::string_view> current,
                                      std::string_view command) = 0;
    virtual std::optional<std::string> font_family_combo(std::string_view id, std::string_view current,
                                                         float width) = 0;
    virtual void apply_text_font_family(std::string_view family) = 0;
    virtual void font_style_combo(std::string_view family, std::string_view current, float width) = 0;
    virtual void para_style_combo(std::string_view current, bool overridden, float width) = 0;

protected:
    explicit ChromeApp(const ChromeParts& parts) : ChromeParts(parts) {}
    ~ChromeApp() = default;
};

}  // namespace velmora_ui::chrome
