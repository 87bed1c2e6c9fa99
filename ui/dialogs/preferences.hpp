// The Preferences dialog: the section list and the settings of each section,
// and what OK makes of the fields (the engine preferences, the interface
// settings, the view and window actions and the document's preferences).
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui {
struct UiState;
}  // namespace velmora_ui
namespace velmora_ui::dialogs {

class DialogsApp;

// Runs a UI action or an engine command by name: the result or the error text.
using CommandRunner = std::function<std::expected<base::json::Value, std::string>(std::string_view, base::json::Value)>;

// One entry of the section list: its id, its English label, and whether it
// is listed only while the dialog holds a document's settings.
struct PreferenceSection {
    std::string_view id;
    std::string_view label;
    bool document = false;
};

// The ids of the sections the list shows: 17 with a document's settings
// (the field "horizontalUnits" present), else 11.
[[nodiscard]] std::vector<std::string_view> listed_preference_sections(const Dialog& dialog);
// The section whose settings are drawn: "section" when it names one, else "general".
[[nodiscard]] std::string_view shown_preference_section(const Dialog& dialog);

// Draws the body of a "preferences" dialog; `max_height` bounds the row.
void preferences(DialogsApp& app, Dialog& dialog, float max_height);

// The texts of a multi-line field, split at line feeds: a carriage return
// before a line feed is dropped, a final line feed adds no empty line.
[[nodiscard]] std::vector<std::string> field_lines(std::string_view text);
// The autocorrect pairs [word, correction] read from the lines of a text.
[[nodiscard]] base::json::Value autocorrect_pairs(std::string_view text);
// The parameters of "prefs.set" made from the fields.
[[nodiscard]] base::json::Value engine_preference_params(const Dialog& dialog);
// The parameters of "document.preferences" made from the fields.
[[nodiscard]] base::json::Value document_preference_params(const Dialog& dialog);

// OK of a Preferences dialog: the commands in order, the interface settings
// stored into `ui`; the first failing command ends it with its error, what
// ran before it stays applied. Null without a document's settings, else the
// result of "document.preferences".
std::expected<base::json::Value, std::string> apply_preferences(const Dialog& dialog, UiState& ui,
                                                                const CommandRunner& run);

}  // namespace velmora_ui::dialogs
