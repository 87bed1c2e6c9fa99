// The application object: the editing session, the UI state and the platform
// services, driven by the window's frame loop (`logic`, then `ui`, every frame).
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui/frame.hpp"
#include "ui/services.hpp"
#include "ui/state.hpp"

namespace velmora_ui {

// A rectangle in window points.
struct WindowRect {
    float min_x = 0;
    float min_y = 0;
    float max_x = 0;
    float max_y = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

class VelmoraApp {
public:
    VelmoraApp(velmora_engine::Session session, Services services,
               std::shared_ptr<ServiceLink> link = std::make_shared<ServiceLink>());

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

    // Milliseconds of the last drawing pass and the smoothed frame rate.
    double frame_ms = 0;
    double fps = 0;

    // Runs a UI action or an engine command; an engine error's text also
    // becomes the status message.
    std::expected<base::json::Value, std::string> run(std::string_view name, const base::json::Value& params);
    // Opens a file through its command as the interface's own open does.
    std::expected<base::json::Value, std::string> open_file(std::string_view name, const base::json::Value& params);
    // Carries out what the engine queued for the interface.
    void after_engine();

    // Per-frame work that draws nothing.
    void logic(Frame& frame);
    // Draws the window.
    void ui_frame(Frame& frame);

    // Closes the documents approved during a confirmed quit; the error of a
    // close that failed. Nothing when no quit was confirmed.
    std::optional<std::string> finish_confirmed_quit();

    [[nodiscard]] bool has_unsaved_documents() const;

private:
    double last_frame_time_ = 0;
};

}  // namespace velmora_ui
