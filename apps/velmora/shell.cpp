/*
 * Takes the program from its raw arguments to an exit status, each step using what the earlier
 * ones found. Logging is installed before the port and the arguments are read, since reading them
 * can warn, and its file is attached once the profile folder is known. What the application needs
 * is gathered in one LaunchValues, which the window's callback hands over when it builds the
 * application object. Trouble with the log file or the icon is only logged, while a bad command
 * line or a failed window ends the run.
 */
#include "apps/velmora/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/velmora/app.hpp"
#include "apps/velmora/icon.hpp"
#include "apps/velmora/logging.hpp"
#include "apps/velmora/profile.hpp"
#include "apps/velmora/services.hpp"
#include "apps/velmora/startup.hpp"
#include "base/heap.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "engine/cmd/registry.hpp"

namespace velmora {

int main(int argc, char** argv) {
    base::limit_heaps();
    constexpr std::string_view kTarget = "velmora";
    logging::AppLogger* logger = logging::install();

    std::optional<std::string_view> port_value;
    // A value that is not valid UTF-8 counts as unset and gives no warning, unlike valid text that
    // is not a port.
    if (const char* value = std::getenv("VELMORA_CONTROL_PORT"); value != nullptr && base::utf8::is_valid(value))
        port_value = value;
    const auto port = control_port_from("VELMORA_CONTROL_PORT", port_value);

    // The minimum keeps the range valid when argc is 0; with argc 3 the list holds argv[1] and
    // argv[2].
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    auto command = read_command_line(arguments, port);
    if (!command) {
        std::fprintf(stderr, "%s\n", command.error().c_str());
        return 2;
    }
    // Answered before the profile folder is looked up, so asking for the version attaches no log
    // file and opens no window.
    if (std::holds_alternative<ShowVersion>(*command)) {
        std::fputs(version_text().c_str(), stdout);
        return 0;
    }
    Launch launch = std::get<Launch>(std::move(*command));

    const auto profile_folder = profile::config_dir();
    if (logger != nullptr && profile_folder) {
        auto attached = logger->attach_dir(*profile_folder / "logs");
        if (attached) {
            base::log::info(kTarget, "{} {}, log file {}", kProductName, kGpuRecordVersion, attached->string());
        } else {
            base::log::warn(kTarget, "no log file: {}", attached.error());
        }
    }

    window::Options options;
    options.title = std::string(kProductName);
    options.app_id = std::string(kBundleIdentifier);
    options.width = 1440;
    options.height = 900;
    options.min_width = 900;
    options.min_height = 560;
    if (auto icon = window::decode_png(app_icon_png())) {
        options.icon = std::move(*icon);
    } else {
        base::log::warn(kTarget, "app icon: {}", icon.error());
    }

    profile::configure_automation_roots();

    LaunchValues values;
    // With the settings files off, the guard keeps its default value. With them on but no profile
    // folder, it still begins, with an empty path.
    if (!settings_files_off()) {
        std::optional<std::filesystem::path> record_path;
        if (profile_folder) record_path = *profile_folder / "gpu.json";
        values.guard = gpu::Startup::begin(record_path, kGpuRecordVersion);
    }
    // The window draws with OpenGL, the one backend the guard chooses from
    // here, so there is nothing to restrict.
    values.documents = std::move(launch.documents);
    values.control_port = launch.control_port;
    values.sample = launch.sample;

    auto link = std::make_shared<velmora_ui::ServiceLink>();
    // The callback moves `values` out of this function, so it can build the application only once.
    // The same link goes to the services and to the application, so both work on one shared
    // object.
    auto ran = window::run_native(std::move(options), [&](window::CreationContext& context) {
        return with_splash(
            App::create(context, std::move(values), velmora_engine::new_session(), services(link), link));
    });
    if (!ran) {
        std::fprintf(stderr, "Error: %s\n", ran.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace velmora
