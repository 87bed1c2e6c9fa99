// The application object: the editing session, the UI state and the platform
// services, driven by the window's frame loop (`logic`, then `ui`, every frame).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/control/control.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/frame.hpp"
#include "ui/input.hpp"
#include "ui/services.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_render {
class Renderer;
}

namespace velmora_ui {

// A rectangle in window points.
struct WindowRect {
    float min_x = 0;
    float min_y = 0;
    float max_x = 0;
    float max_y = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// A window screenshot whose capture has not been asked for yet.
struct PendingCapture {
    std::uint64_t number = 0;
    double due_ms = 0;  // not before this wall-clock time
    std::uint32_t frames = 0;
};

// A window screenshot waiting for its captured frame.
struct PendingScreenshot {
    std::uint64_t number = 0;
    std::optional<std::string> path;
    control::ReplySender reply;
    double deadline_ms = 0;
};

class VelmoraApp {
public:
    VelmoraApp(velmora_engine::Session session, Services services,
               std::shared_ptr<ServiceLink> link = std::make_shared<ServiceLink>());
    ~VelmoraApp();
    VelmoraApp(const VelmoraApp&) = delete;
    VelmoraApp& operator=(const VelmoraApp&) = delete;

    velmora_engine::Session session;
    UiState ui;
    Services services;
    // Shared with the services: the control flags and their notices.
    std::shared_ptr<ServiceLink> link;

    // The canvas area of the last drawn frame.
    std::optional<WindowRect> canvas_rect;
    // The next close request closes the window without asking about unsaved documents.
    bool quit_without_asking = false;
    // Set once a native menu bar is installed; the in-window menu bar is then not drawn.
    bool native_menu = false;
    std::set<std::string> native_shortcut_keys;
    // The system clipboard's text just after the last copy or cut here: a
    // paste passes the system's text on only when it has changed since.
    std::optional<std::optional<std::string>> clipboard_after_copy;

    // Milliseconds of the last drawing pass and the smoothed frame rate.
    double frame_ms = 0;
    double fps = 0;
    // Partial canvas updates since start, and the milliseconds of the last one.
    std::uint64_t patches = 0;
    double render_ms = 0;

    // The views of the open documents, by the document's serial number.
    std::map<std::uint64_t, View> views;
    // The open modal dialog.
    std::optional<dialogs::Dialog> dialog;
    // The PDF file picked for the Place PDF dialog, until it is confirmed or cancelled.
    std::optional<dialogs::PendingPdfImport> pending_pdf_import;
    // Whether the Quick Apply palette is open.
    bool palette_open = false;
    // The theme is applied again in the next frame.
    bool theme_request = false;
    // The interface language the fonts were last installed for; whether they
    // were installed at all, and whether that installation had every face.
    std::string font_language;
    bool fonts_installed = false;
    bool fonts_complete = false;
    // The page renderer of page images.
    std::unique_ptr<velmora_render::Renderer> renderer;
    // The spread in view as the window shows it.
    canvas::PageImage page_image;

    // The control port: the requests of the control server, the synthetic
    // input waiting for delivery, and the window screenshots under way.
    std::optional<base::Receiver<control::ControlRequest>> control_requests;
    InputQueue control_input;
    std::uint64_t screenshot_seq = 0;
    std::vector<PendingCapture> pending_captures;
    std::vector<PendingScreenshot> pending_screenshots;
    // Milliseconds since the Unix epoch (the wall clock; tests set their own).
    std::function<double()> clock;

    // The view of the active document; null when there is none yet.
    [[nodiscard]] const View* view() const;
    // The view of the active document, made when missing; null without an active document.
    View* view_mut();
    // The active view as the tools see it: its zoom (1 without a view) and the snapping settings.
    [[nodiscard]] velmora_engine::tooling::ViewInfo view_info() const;

    // Runs a UI action or an engine command; an engine error's text also
    // becomes the status message.
    std::expected<base::json::Value, std::string> run(std::string_view name, const base::json::Value& params);
    // Opens a file through its command as the interface's own open does.
    std::expected<base::json::Value, std::string> open_file(std::string_view name, const base::json::Value& params);
    // Carries out what the engine queued for the interface.
    void after_engine();

    // Per-frame work that draws nothing.
    void logic(Frame& frame);
    // Before the toolkit reads the frame's input: moves the next batch of
    // synthetic input into it.
    void raw_input_hook(RawInput& input);
    // Once: copies to the system clipboard are dropped while control input is delivered.
    void install_clipboard_guard(Frame& frame);
    // Draws the window.
    void ui_frame(Frame& frame);

    // Closes the documents approved during a confirmed quit; the error of a
    // close that failed. Nothing when no quit was confirmed.
    std::optional<std::string> finish_confirmed_quit();

    [[nodiscard]] bool has_unsaved_documents() const;

private:
    // The control requests waiting in the channel, one after another.
    void serve_control(Frame& frame);
    // Answers captured screenshots, expires old ones, asks for new captures.
    void screenshot_steps(Frame& frame);
    void draw_canvas(Frame& frame, const WindowRect& area);
    // The open dialog as a movable modal window.
    void draw_dialog();
    // Asks the current tool for its cursor while the pointer is over the canvas, and shows it.
    void canvas_cursor(const canvas::Xf& xf, const WindowRect& area);
    // Installs the interface fonts when due and applies the theme when asked.
    void fonts_and_theme(Frame& frame);

    double last_frame_time_ = 0;
    bool guard_installed_ = false;
};

}  // namespace velmora_ui
