// The text and reference dialogs as the framework meets them: Find/Change,
// New Document, Table of Contents, New Cross-Reference, Footnote Options,
// Find/Replace Font, User Dictionary, Ruby and Create Table: their bodies and
// what their OK does.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of one of these kinds; false for any other kind.
bool text_dialog_body(DialogsApp& app, Dialog& dialog);

// OK of one of these kinds, already taken out of the open-dialog slot;
// nothing for any other kind.
[[nodiscard]] std::optional<std::expected<base::json::Value, std::string>> confirm_text_dialog(DialogsApp& app,
                                                                                              Dialog& dialog);

// Puts a failed dialog back into the slot with the error as its status.
std::unexpected<std::string> text_keep_open(DialogsApp& app, Dialog dialog, std::string error);

// The parameters of "table.insert" from a Create Table dialog.
[[nodiscard]] base::json::Value create_table_params(const Dialog& dialog);

}  // namespace velmora_ui::dialogs
