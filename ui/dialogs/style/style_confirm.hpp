// What OK does in the style dialogs: the style option dialogs gather their
// "p." and "c." fields into the style commands' parameter objects; the
// delete dialogs name the style that takes over; Paragraph Rules sends the
// rule members the user set.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// One command and its parameters.
struct StyleRequest {
    std::string command;
    base::json::Value params;
};

// The paragraph ("p.", split once at a point into a group and its member)
// and character ("c.", taken whole) settings held by the dialog's fields.
struct StyleSettings {
    base::json::Object para;
    base::json::Object chars;
};
[[nodiscard]] StyleSettings gather_style_settings(const Dialog& dialog, bool paragraph);

// The "ruleAbove." and "ruleBelow." fields nested under "ruleAbove" and
// "ruleBelow"; an empty object when the dialog holds none.
[[nodiscard]] base::json::Object rule_edits(const Dialog& dialog);

// The create or edit command of a Paragraph or Character Style Options dialog.
[[nodiscard]] StyleRequest paragraph_style_request(const Dialog& dialog);
[[nodiscard]] StyleRequest character_style_request(const Dialog& dialog);
// The export tagging of a paragraph style named `style`; nothing when the
// dialog holds no "x.tag".
[[nodiscard]] std::optional<StyleRequest> export_tag_request(const Dialog& dialog, std::string_view style);
// The delete command of a Delete Paragraph (or Character) Style dialog.
[[nodiscard]] StyleRequest delete_style_request(const Dialog& dialog, bool paragraph);

// OK of a style dialog already taken out of the open-dialog slot; nothing for
// any other kind. A failed character style puts its dialog back on its
// General section with the error.
[[nodiscard]] std::optional<std::expected<base::json::Value, std::string>> confirm_style_dialog(DialogsApp& app,
                                                                                               Dialog& dialog);

}  // namespace velmora_ui::dialogs
