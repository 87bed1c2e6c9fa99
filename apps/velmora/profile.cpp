#include "apps/velmora/profile.hpp"

#include <cstdlib>

#include "base/log.hpp"

namespace velmora::profile {
namespace {

RunDirClaim& installed_claim() {
    static RunDirClaim claim;
    return claim;
}

std::optional<std::filesystem::path> default_config_dir() {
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

std::optional<std::filesystem::path> default_recovery_root() {
    auto folder = default_config_dir();
    if (!folder) return std::nullopt;
    return *folder / "Recovery";
}

void set_run_dir_claim(RunDirClaim claim) { installed_claim() = std::move(claim); }

std::optional<std::filesystem::path> recovery_dir() {
    std::optional<std::filesystem::path> root;
    if (const char* named = std::getenv("VELMORA_CONFIG_DIR"); named != nullptr) {
        if (named[0] == '\0') return std::nullopt;
        root = std::filesystem::path(named) / "Recovery";
    } else {
        root = default_recovery_root();
    }
    if (!root || !installed_claim()) return std::nullopt;
    auto claimed = installed_claim()(*root);
    if (!claimed) {
        base::log::warn("velmora::profile", "recovery is unavailable because this run cannot be isolated: {}",
                        claimed.error());
        return std::nullopt;
    }
    return std::move(*claimed);
}

}  // namespace velmora::profile
