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

// Claims a folder of its own for this run inside a recovery root (created
// and locked for the run) or fails with the reason.
using RunDirClaim = std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path& root)>;

// Replaces the crash-recovery service's own claim (tests).
void set_run_dir_claim(RunDirClaim claim);

// This run's recovery folder in the recovery root ("Recovery" in the profile
// folder), or nothing (a failure to claim one is logged).
std::optional<std::filesystem::path> recovery_dir();

// The folders the control port's requests may read and write:
// `VELMORA_AUTOMATION_READ` and `VELMORA_AUTOMATION_WRITE`, each a folder.
// Unset, empty or unusable (logged), that access is not granted.
void configure_automation_roots();

}  // namespace velmora::profile
