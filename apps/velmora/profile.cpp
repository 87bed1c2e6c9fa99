/*
 * Works out from environment variables where this run keeps its profile and recovery data and
 * which folders automation may use. The environment is read again on each call; the only state
 * kept here is the replaceable claim function. Failures to claim or grant a folder are logged and
 * leave the feature off.
 */
#include "apps/velmora/profile.hpp"

#include <cstdlib>

#include "base/log.hpp"
#include "engine/file_access.hpp"
#include "engine/recovery.hpp"

namespace velmora::profile {
namespace {

// An empty function means that the recovery service's own claim is used, so setting an empty one
// restores it.
RunDirClaim& installed_claim() {
    static RunDirClaim claim;
    return claim;
}

std::optional<std::filesystem::path> default_config_dir() {
    // A relative or empty value is ignored and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::filesystem::path(xdg) / kFolderName;
    if (const char* home = std::getenv("HOME"); home != nullptr)
        return std::filesystem::path(home) / ".config" / kFolderName;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> config_dir() {
    if (const char* named = std::getenv("VELMORA_CONFIG_DIR"); named != nullptr) {
        if (named[0] == '\0') return std::nullopt;
        return std::filesystem::path(named);
    }
    return default_config_dir();
}

void set_run_dir_claim(RunDirClaim claim) { installed_claim() = std::move(claim); }

std::optional<std::filesystem::path> recovery_dir() {
    // The raw variable is passed on, null when unset, so the recovery root does not go through
    // config_dir.
    const auto root = velmora_engine::recovery::root_for(std::getenv("VELMORA_CONFIG_DIR"));
    if (!root) return std::nullopt;
    std::expected<std::filesystem::path, std::string> claimed;
    if (installed_claim()) {
        claimed = installed_claim()(*root);
    } else if (auto dir = velmora_engine::recovery::run_dir(*root)) {
        claimed = std::move(*dir);
    } else {
        claimed = std::unexpected(dir.error().text());
    }
    if (!claimed) {
        base::log::warn("velmora::profile", "recovery is unavailable because this run cannot be isolated: {}",
                        claimed.error());
        return std::nullopt;
    }
    return std::move(*claimed);
}

void configure_automation_roots() {
    const auto folder_of = [](const char* name) -> std::optional<std::filesystem::path> {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') return std::nullopt;
        return std::filesystem::path(value);
    };
    const auto read = folder_of("VELMORA_AUTOMATION_READ");
    const auto write = folder_of("VELMORA_AUTOMATION_WRITE");
    // With neither folder named, configure is not called at all.
    if (!read && !write) return;
    auto roots = velmora_engine::file_access::AutomationRoots::from_folders(read, write);
    // An error grants neither folder, even when only one was named wrongly.
    if (!roots) {
        base::log::warn("velmora::profile", "automation file access is not granted: {}", roots.error());
        return;
    }
    velmora_engine::file_access::configure(std::make_shared<const velmora_engine::file_access::AutomationRoots>(
        std::move(*roots)));
}

}  // namespace velmora::profile
