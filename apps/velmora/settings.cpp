/*
 * Loads two JSON records from the profile folder and writes them back. Both loads share one
 * template, which takes the record's type and a reader function, so the handling of bad content
 * exists once. An empty result leaves the caller with its defaults. Because saving later replaces
 * the file under its usual name, a file that fails to parse has to be moved away during the load.
 */
#include "apps/velmora/settings.hpp"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/log.hpp"

namespace velmora::settings {
namespace {

constexpr std::string_view kSettingsTarget = "velmora::settings";

std::optional<std::string> read_settings_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// The record in the file, or nothing; a file that does not read is kept aside.
template <class T, class Read>
std::optional<T> load_settings_file(const std::filesystem::path& path, Read read) {
    auto text = read_settings_file(path);
    // A file that cannot be opened, as on a first start, ends here without a warning or a rename.
    if (!text) return std::nullopt;
    auto record = read(*text);
    if (record) return std::move(*record);
    std::filesystem::path kept = path;
    // Appending keeps the whole name, so "prefs.json" becomes "prefs.json.bad"; replacing the
    // extension would lose the ".json".
    kept += ".bad";
    std::error_code error;
    // The overload with an error code does not throw on a failed rename, so the start goes on with
    // a different warning.
    std::filesystem::rename(path, kept, error);
    if (error) {
        base::log::warn(kSettingsTarget, "{} could not be read ({}) and could not be kept aside: {}; the defaults are "
                        "in force", path.string(), record.error(), error.message());
    } else {
        base::log::warn(kSettingsTarget, "{} could not be read ({}); it was kept as {} and the defaults are in force",
                        path.string(), record.error(), kept.string());
    }
    return std::nullopt;
}

}  // namespace

std::expected<velmora_engine::Prefs, std::string> read_prefs(std::string_view text) {
    // The engine's reader also refuses a known key given twice.
    auto prefs = velmora_engine::read_prefs_text(text);
    // Reduces the engine's error to its text, which the template can put in its warning.
    if (!prefs) return std::unexpected(prefs.error().text());
    return std::move(*prefs);
}

std::optional<velmora_engine::Prefs> load_prefs(const std::filesystem::path& folder) {
    return load_settings_file<velmora_engine::Prefs>(folder / "prefs.json", read_prefs);
}

std::optional<velmora_ui::UiState> load_ui_state(const std::filesystem::path& folder) {
    return load_settings_file<velmora_ui::UiState>(folder / "ui.json", velmora_ui::UiState::from_preferences_json);
}

void save(const std::filesystem::path& folder, const velmora_ui::UiState& ui, const velmora_engine::Prefs& prefs) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto write = [&](const char* name, std::string_view text) {
        const std::filesystem::path path = folder / name;
        if (auto written = base::atomic::write_atomic(path, text); !written)
            base::log::warn("velmora", "{} could not be written: {}", path.string(), written.error().text());
    };
    // When no text comes back for the UI state, "ui.json" stays as it is and the preferences are
    // still written.
    if (auto text = velmora_ui::ui_state_text(ui)) write("ui.json", *text);
    write("prefs.json", velmora_engine::prefs_text(prefs));
}

}  // namespace velmora::settings
