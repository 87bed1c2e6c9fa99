// The object the window's frame loop drives: the application object, the GPU
// start-up guard and the frame counter, with the creation step, the
// per-frame hooks and the exit of the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/velmora/control_server.hpp"
#include "apps/velmora/gpu.hpp"
#include "apps/velmora/native_menu.hpp"
#include "apps/velmora/window.hpp"
#include "engine/session.hpp"
#include "tarq-splash/with_splash.hpp"
#include "ui/app.hpp"

namespace velmora {

// What the process's start hands to the creation step.
struct LaunchValues {
    std::vector<std::string> documents;
    std::optional<gpu::Startup> guard;
    std::optional<std::uint16_t> control_port;
    bool sample = false;
};

class App final : public window::Hooks {
public:
    // The creation step, on the UI thread: the session (its recovery folder
    // set here), recovered documents, the application object with the shell
    // services, the settings files, the documents of the command line.
    static std::unique_ptr<App> create(const window::CreationContext& context, LaunchValues values,
                                       velmora_engine::Session session, velmora_ui::Services services,
                                       std::shared_ptr<velmora_ui::ServiceLink> link);

    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void raw_input_hook(velmora_ui::RawInput& input) override;
    void logic(velmora_ui::Frame& frame) override;
    void ui(velmora_ui::Frame& frame) override;
    void on_exit() override;

    velmora_ui::VelmoraApp& app() { return *app_; }
    std::optional<gpu::Startup>& guard() { return guard_; }
    [[nodiscard]] std::uint32_t frames() const { return frames_; }
    [[nodiscard]] bool reduced_motion() const { return reduced_motion_; }
    [[nodiscard]] std::optional<std::uint16_t> control_port() const { return control_port_; }
    [[nodiscard]] const std::optional<native_menu::NativeMenu>& native_menu() const { return native_menu_; }

private:
    App(std::unique_ptr<velmora_ui::VelmoraApp> app, std::optional<gpu::Startup> guard)
        : app_(std::move(app)), guard_(std::move(guard)) {}

    std::unique_ptr<velmora_ui::VelmoraApp> app_;
    std::optional<gpu::Startup> guard_;
    std::uint32_t frames_ = 0;
    bool reduced_motion_ = false;
    std::optional<std::uint16_t> control_port_;
    std::optional<native_menu::NativeMenu> native_menu_;
    std::unique_ptr<control_server::Server> control_server_;
};

// The shell's object as the frame loop drives it: inside the start-up splash.
using SplashShell = tarq_splash::WithSplash<window::Hooks, App>;

// The product's texts on the splash.
tarq_splash::ProductTexts splash_texts();

// Wraps the application in the splash (hidden when `TARQ_NO_SPLASH` asks),
// its art the product mark, reduced as the application says.
std::unique_ptr<SplashShell> with_splash(std::unique_ptr<App> app);

// The GPU layer's description as logged at creation: "{renderer} on Gl ({device}; driver {vendor} {version})".
std::string graphics_description(const window::GpuInfo& info);

// Whether `VELMORA_NO_PREFS` switches the settings files off (present with any value).
bool settings_files_off();

}  // namespace velmora
