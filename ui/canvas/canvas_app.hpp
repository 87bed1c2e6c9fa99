// The application as the canvas sees it: the parts of it the canvas reads and
// writes, and what the canvas asks of the rest of the interface. The
// application is one; the canvas never needs to know the rest of it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/fwd.hpp"
#include "ui/region.hpp"

struct ImGuiContext;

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
struct UiState;
struct View;
struct PowerZoom;
}  // namespace velmora_ui

namespace velmora_ui::canvas {

struct CanvasCache;
struct MarksMemo;

// The parts of the application the canvas reads and writes.
struct CanvasParts {
    velmora_engine::Session& session;
    UiState& ui;
    // The active pane's render state and canvas area; the other pane's, once there has been a pane switch.
    CanvasCache& canvas;
    std::optional<WindowRect>& canvas_rect;
    std::optional<std::pair<CanvasCache, std::optional<WindowRect>>>& other_pane;
    std::uint8_t& active_pane;
    std::uint8_t& wanted_pane;
    // The document snapshot a long task made beside the window, drawn on the render worker.
    std::uintptr_t& made_beside;
    PowerZoom& power_zoom;
    std::shared_ptr<MarksMemo>& marks_memo;
    // The page renderer of page images, and the document it drew last.
    std::unique_ptr<velmora_render::Renderer>& renderer;
    std::optional<std::uint64_t>& renderer_drew;
    // Window textures to let go of at the start of the next frame.
    std::vector<std::uint64_t>& dropped_textures;
    // Partial canvas updates since start, and the milliseconds of the last one.
    std::uint64_t& patches;
    double& render_ms;
    // A native menu bar is installed: the canvas leaves the menus' shortcuts to it.
    bool& native_menu;
};

class CanvasApp : public CanvasParts {
public:
    CanvasApp(const CanvasApp&) = delete;
    CanvasApp& operator=(const CanvasApp&) = delete;

    [[nodiscard]] virtual const View* view() const = 0;
    virtual View* view_mut() = 0;
    [[nodiscard]] virtual velmora_engine::tooling::ViewInfo view_info() const = 0;
    // A UI action or an engine command, as the application runs them.
    virtual std::expected<base::json::Value, std::string> run(std::string_view name, base::json::Value params) = 0;
    virtual void after_engine() = 0;
    // A modal dialog is open (it has the keyboard).
    [[nodiscard]] virtual bool dialog_open() const = 0;
    // The task bar beside the selection's screen box, over the canvas.
    virtual void show_task_bar(ImGuiContext* context, const WindowRect& selection, const WindowRect& canvas) = 0;
    // Lets go of what the panels keep of documents no longer open (`open` holds the serials of those
    // that are); whether a memo that held a snapshot went.
    virtual bool release_closed_panels(const std::vector<std::uint64_t>& open) = 0;

protected:
    explicit CanvasApp(const CanvasParts& parts) : CanvasParts(parts) {}
    ~CanvasApp() = default;
};

}  // namespace velmora_ui::canvas
