// The document and page layout dialogs as the framework meets them: their
// bodies and what their OK does (New Document, Document Setup, Margins and
// Columns, Create Guides, Step and Repeat, Text Frame Options, Go to Page).
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of a layout dialog; false for any other kind.
bool layout_dialog_body(DialogsApp& app, Dialog& dialog);

// OK of a layout dialog already taken out of the open-dialog slot; nothing
// for any other kind. A kind that keeps itself open on failure puts itself
// back into the slot.
[[nodiscard]] std::optional<std::expected<base::json::Value, std::string>> confirm_layout_dialog(DialogsApp& app,
                                                                                                Dialog& dialog);

// A New Document field that cannot be used: its key and the range it takes.
struct NewDocumentProblem {
    std::string key;
    std::string message;
};

// The parameters of "file.new" made from a New Document dialog's fields, or
// the first field (in the dialog's order) that cannot be used.
[[nodiscard]] std::expected<base::json::Value, NewDocumentProblem> new_document_params(const Dialog& dialog);

}  // namespace velmora_ui::dialogs
