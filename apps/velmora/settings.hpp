// "prefs.json" and "ui.json" in the profile folder: read once at start,
// written once at exit.
//
// A file that is present but cannot be read as its record is not lost: it is
// kept beside as "prefs.json.bad" / "ui.json.bad" (replacing an older one) and
// a warning names it, so the defaults written at exit never destroy the
// user's workspaces, shortcuts or scripts without a trace. Both files are
// replaced with the atomic write.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs.hpp"
#include "ui/state.hpp"

namespace velmora::settings {

// The preferences in a text of "prefs.json": an object of the 23 keys (in any
// order, unknown keys skipped, a repeated key refused) or an array of the
// values in key order, with nothing but white space after it.
std::expected<velmora_engine::Prefs, std::string> read_prefs(std::string_view text);


// The file in `folder`: nothing when it is missing or unreadable; a file that
// does not read is moved to "{name}.bad" with a warning.
std::optional<velmora_engine::Prefs> load_prefs(const std::filesystem::path& folder);
std::optional<velmora_ui::UiState> load_ui_state(const std::filesystem::path& folder);

// Creates the folder when missing, then replaces "ui.json" and then
// "prefs.json"; a failure with one never stops the other (and is not reported).
void save(const std::filesystem::path& folder, const velmora_ui::UiState& ui, const velmora_engine::Prefs& prefs);

}  // namespace velmora::settings
