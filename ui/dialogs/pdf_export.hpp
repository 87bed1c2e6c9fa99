// The Export PDF dialog: the presets, the options of the export, and what OK
// does with them (keeps them for the next time, asks for the file, exports).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui {
class VelmoraApp;
struct PdfExportSettings;
}  // namespace velmora_ui

namespace velmora_ui::dialogs {

// Draws the body of a "pdfExport" dialog: a chosen preset sets its options,
// any other change makes the preset "Custom".
void pdf_export(VelmoraApp& app, Dialog& dialog);

// Sets the options a preset stands for; "Custom" and unknown names set none.
void apply_pdf_preset(Dialog& dialog, std::string_view preset);

// The options of the fields as the settings kept for the next export.
[[nodiscard]] PdfExportSettings pdf_export_settings(const Dialog& dialog);
// The parameters of "file.exportPdf" made from the fields (no path).
[[nodiscard]] base::json::Value pdf_export_params(const Dialog& dialog);
// "{title}.pdf", or "Export.pdf" without a title.
[[nodiscard]] std::string pdf_export_file_name(const Dialog& dialog);

// OK of an Export PDF dialog: stores the options, asks the save picker and
// exports there; null when nothing was picked.
std::expected<base::json::Value, std::string> confirm_pdf_export(VelmoraApp& app, const Dialog& dialog);

}  // namespace velmora_ui::dialogs
