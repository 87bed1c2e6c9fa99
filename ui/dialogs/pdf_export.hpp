// The Export PDF dialog: the presets, the options of the export, and what OK
// does with them (keeps them for the next time, asks for the file, exports).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui {
struct PdfExportSettings;
}  // namespace velmora_ui
namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of a "pdfExport" dialog: a chosen preset sets its options,
// any other change makes the preset "Custom".
void pdf_export(DialogsApp& app, Dialog& dialog);

// Sets the options a preset stands for; "Custom" and unknown names set none.
void apply_pdf_preset(Dialog& dialog, std::string_view preset);

// The options of the fields as the settings kept for the next export.
[[nodiscard]] PdfExportSettings pdf_export_settings(const Dialog& dialog);
// The parameters of "file.exportPdf" made from the fields (no path).
[[nodiscard]] base::json::Value pdf_export_params(const Dialog& dialog);
// "{title}.pdf", or "Export.pdf" without a title.
[[nodiscard]] std::string pdf_export_file_name(const Dialog& dialog);

// What the window says of an export to `path` the dialog started that
// failed: a standard's refusal as the standard and each thing it refuses,
// one a line, with what to do; a file that couldn't be written there as the
// system's reason and another place to choose; any other failure as its reason.
[[nodiscard]] std::string pdf_refusal_text(const DialogsApp& app, std::string_view error, std::string_view path);

// OK of an Export PDF dialog: stores the options, asks the save picker and
// exports there; null when nothing was picked. An export that fails once the
// file was chosen opens the dialog again with the same options and the
// refusal shown above them (the status line says it when another dialog is
// open meanwhile or another document is in view).
std::expected<base::json::Value, std::string> confirm_pdf_export(DialogsApp& app, const Dialog& dialog);

}  // namespace velmora_ui::dialogs
