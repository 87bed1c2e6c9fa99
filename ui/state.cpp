/*
 * Converts the interface state between its typed record and the JSON text of the preferences.
 * Reading runs in stages: the bytes are parsed, damaged docking keys are removed from the raw
 * value, and then the typed read runs. Both directions return the error's text instead of
 * throwing.
 */
#include "ui/state.hpp"

#include "base/json/parse.hpp"

namespace velmora_ui {

BASE_JSON_DEFINE_CODEC(SavedWorkspace);
BASE_JSON_DEFINE_CODEC(PdfExportSettings);
BASE_JSON_DEFINE_CODEC(UiState);

std::vector<std::pair<std::string, std::string>> default_scripts() {
    return {
        {"Number the pages",
         "# A page-number frame at the bottom of the current page.\n"
         "frame.create {\"rect\": [288, 740, 324, 760], \"content\": \"text\", \"text\": \"\"}\n"
         "text.select {\"story\": \"$0.story\", \"anchor\": 0, \"focus\": 0}\n"
         "text.insert {\"text\": \"\\uE000\", \"raw\": true}"},
        {"Two-column grid",
         "# Four text frames in a 2 \u00d7 2 grid.\n"
         "frame.grid {\"rect\": [36, 36, 576, 756], \"cols\": 2, \"rows\": 2, \"gutter\": 12}"},
    };
}

std::expected<UiState, std::string> UiState::from_preferences_json(std::string_view bytes) {
    auto value = base::json::parse(bytes);
    if (!value) return std::unexpected(value.error().text());
    // Must come before the typed read, which fails as a whole on one wrong value.
    prefs::recover_docking(*value);
    base::json::Value* workspaces = value->is_object() ? value->as_object().find("customWorkspaces") : nullptr;
    if (workspaces != nullptr && workspaces->is_array()) {
        for (base::json::Value& workspace : workspaces->as_array()) prefs::recover_docking(workspace);
    }
    auto state = base::json::read<UiState>(*value);
    if (!state) return std::unexpected(state.error().text());
    return std::move(*state);
}

std::expected<std::string, std::string> ui_state_text(const UiState& state) {
    auto text = base::json::write_pretty(state);
    if (!text) return std::unexpected(text.error().text());
    return std::move(*text);
}

}  // namespace velmora_ui
