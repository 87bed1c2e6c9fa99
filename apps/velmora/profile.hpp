// The profile folder: where the log files, "gpu.json", "ui.json",
// "prefs.json" and the crash-recovery folders live.
//
// `VELMORA_CONFIG_DIR` names it when set (set but empty: no profile folder at
// all); otherwise it is "Ambrel Zavedu" in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora::profile {

inline constexpr std::string_view kFolderName = "Ambrel Zavedu";

std::optional<std::filesystem::path> config_dir();

// The recovery root the session uses when no profile folder is named:
// "Recovery" in the default profile folder.
std::optional<std::filesystem::path> default_recovery_root();

// Claims a folder of its own for this run inside a recovery root (created
// and locked for the run) or fails with the reason.
using RunDirClaim = std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path& root)>;

// Installed by the crash-recovery service when it is linked in; until then
// a run has no recovery folder.
void set_run_dir_claim(RunDirClaim claim);

// This run's recovery folder, or nothing (a failure to claim one is logged).
std::optional<std::filesystem::path> recovery_dir();

}  // namespace velmora::profile
