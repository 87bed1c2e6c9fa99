#include "apps/velmora/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "apps/velmora/background_print.hpp"
#include "apps/velmora/control_server.hpp"
#include "apps/velmora/profile.hpp"
#include "apps/velmora/settings.hpp"
#include "apps/velmora/startup.hpp"
#include "apps/velmora/termination.hpp"
#include "base/log.hpp"
#include "engine/recovery.hpp"
#include "epub/command.hpp"
#include "images/svg_process.hpp"
#include "pptx/command.hpp"
#include "pdf/command.hpp"
#include "tarq-art/header.hpp"
#include "textimport/src/story_export.hpp"
#include "textimport/src/tagged.hpp"

namespace velmora {
namespace {

constexpr std::string_view kShellTarget = "velmora";

bool software_renderer(const std::string& renderer) {
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("SwiftShader") != std::string::npos;
}

}  // namespace

bool settings_files_off() { return std::getenv("VELMORA_NO_PREFS") != nullptr; }

std::string graphics_description(const window::GpuInfo& info) {
    return fmt::format("{} on {} ({}; driver {} {})", info.renderer, gpu::debug_name(gpu::Backend::Gl),
                       software_renderer(info.renderer) ? "Cpu" : "Other", info.vendor, info.version);
}

std::unique_ptr<App> App::create(const window::CreationContext& context, LaunchValues values,
                                 velmora_engine::Session session, velmora_ui::Services services,
                                 std::shared_ptr<velmora_ui::ServiceLink> link) {
    // 1. The backend really in use: the window draws with OpenGL.
    if (context.gpu) {
        base::log::info(kShellTarget, "graphics: {}", graphics_description(*context.gpu));
        if (values.guard && values.guard->record().trying != gpu::Backend::Gl) {
            values.guard->set_chosen(gpu::Backend::Gl);
            values.guard->record().trying = gpu::Backend::Gl;
            values.guard->save();
        }
    }
    // 2-3. The session, this run's recovery folder and the documents earlier runs left.
    session.recovery_dir = profile::recovery_dir();
    velmora_pdf::command::install(session);
    background_print::install(session, link, context.repainter);
    session.hooks.story_writers = {&velmora_textimport::export_::plain_text, &velmora_textimport::export_::rtf,
                                   &velmora_textimport::tagged::tagged_text};
    velmora_epub::command::install(session);
    velmora_pptx::command::install(session);
    auto recovered = session.execute("file.recovery.open", base::json::Value(base::json::Object{}));

    // 4-6. The application object and its first status message.
    auto app = std::make_unique<velmora_ui::VelmoraApp>(std::move(session), std::move(services), std::move(link));
    if (values.guard && values.guard->previous())
        app->ui.status = backend_switch_notice(*values.guard->previous(), values.guard->chosen());
    if (recovered) {
        if (auto notice = recovery_notice(*recovered)) app->ui.status = std::move(*notice);
    }

    // 7. The settings of the last run.
    if (!settings_files_off()) {
        if (auto folder = profile::config_dir()) {
            if (auto ui_state = settings::load_ui_state(*folder)) {
                std::string status = std::move(app->ui.status);
                app->ui = std::move(*ui_state);
                app->ui.status = std::move(status);
            }
            if (auto prefs = settings::load_prefs(*folder)) app->session.prefs = std::move(*prefs);
        }
    }

    // 8. The control port.
    std::unique_ptr<control_server::Server> server;
    if (values.control_port) {
        auto started = control_server::start(*values.control_port, context.repainter);
        app->control_requests = std::move(started.requests);
        server = std::move(started.server);
    }

    // 9-10. The sample document and the documents of the command line, opened here (a failure is told on
    // stderr too).
    if (values.sample) (void)app->run("file.newSample", base::json::Value(base::json::Object{}));
    for (const std::string& document : values.documents) {
        auto opened = app->open_file("file.open", base::json::Value(base::json::Object{{"path", document}}), false);
        if (!opened) std::fputs(open_failure_line(document, opened.error()).c_str(), stderr);
    }

    // 11-12. What the SVG helpers of runs that were killed left in the temporary folder goes.
    {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        if (!error) (void)velmora_images::remove_stale_svg_folders(temp);
    }
    std::unique_ptr<App> shell(new App(std::move(app), std::move(values.guard)));
    termination::watch(shell->app_->session);
    shell->reduced_motion_ = reduce_motion(shell->app_->ui.ambrel_reduce_motion, std::getenv("TARQ_REDUCE_MOTION"));
    shell->control_port_ = values.control_port;
    shell->control_server_ = std::move(server);
    return shell;
}

App::~App() { termination::unwatch(); }

void App::raw_input_hook(velmora_ui::RawInput& input) { app_->raw_input_hook(input); }

void App::logic(velmora_ui::Frame& frame) {
    // The third frame: the graphics have shown frames.
    if (frames_ >= 2 && guard_) {
        guard_->record_success();
        guard_.reset();
    }
    if (frames_ != UINT32_MAX) ++frames_;
    // The native menu bar, once the platform offers one and the environment
    // does not turn it off; without it the window draws its own bar.
    if (!native_menu_ && std::getenv("VELMORA_NO_NATIVE_MENU") == nullptr) {
        if (auto backend = native_menu::platform_backend())
            native_menu_ = native_menu::NativeMenu::install(*app_, app_->context, std::move(backend),
                                                            native_menu::default_model(), frame.repainter());
    }
    if (native_menu_) native_menu_->poll(*app_, app_->context);
    app_->logic(frame);
}

void App::ui(velmora_ui::Frame& frame) {
    app_->ui_frame(frame);
    if (frames_ == 1) base::log::debug(kShellTarget, "first frame drawn");
}

void App::on_exit() {
    termination::leaving();
    if (guard_) guard_->record_success();  // a run that reaches its exit showed its frames

    std::optional<std::string> error = app_->finish_confirmed_quit();
    // The timer's checkpoints still being written go first; the exit's own checkpoint supersedes them.
    (void)velmora_engine::recovery::wait_for_background();
    if (!error && !app_->session.docs.empty()) {
        if (!app_->session.recovery_dir) {
            if (app_->has_unsaved_documents())
                error = "Recovery is unavailable; unsaved documents could not be preserved on exit";
        } else if (auto saved = app_->run("file.recovery.save", base::json::Value(base::json::Object{})); !saved) {
            error = saved.error();
        }
    }
    if (error) {
        base::log::error(kShellTarget, "Couldn't preserve documents on exit: {}", *error);
        std::fprintf(stderr, "velmora: couldn't preserve documents on exit: %s\n", error->c_str());
    }

    if (!settings_files_off()) {
        if (auto folder = profile::config_dir()) settings::save(*folder, app_->ui, app_->session.prefs);
    }
    // Replies the UI has sent (the one to "app.quit" among them) reach their clients.
    control_server::wait_for_replies(std::chrono::seconds(1));
    // Then every connection is closed and its thread joined: none outlives the state it serves.
    if (control_server_) control_server_->stop();
}

tarq_splash::ProductTexts splash_texts() {
    return {std::string(kProductName), std::string(kVersion), "Alpha", "Page layout for print and screen", ""};
}

std::unique_ptr<SplashShell> with_splash(std::unique_ptr<App> app) {
    const bool reduced = app->reduced_motion();
    auto shell = std::make_unique<SplashShell>(std::move(app), tarq_splash::Splash(splash_texts()));
    auto art = std::make_shared<const tarq_art::SplashArt>(tarq_art::marks::saldine());
    shell->with_art([art](ImDrawList& draw, const tarq_splash::ArtPaint& paint) { return art->paint(draw, paint); },
                    reduced);
    return shell;
}

}  // namespace velmora
