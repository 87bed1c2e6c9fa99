// Opening the dialogs that menu items open in place of running their command:
// each gathers what its dialog shows first and opens it over whatever dialog
// was open (which gives way as on Cancel).
#pragma once

#include <string_view>

// Document Setup, Margins and Columns and Create Guides open with their own dialogs.
#include "ui/dialogs/guides.hpp"
#include "ui/dialogs/margins.hpp"
#include "ui/dialogs/setup.hpp"

namespace velmora_ui::dialogs {
class DialogsApp;
}

namespace velmora_ui::dialogs {

// Print, with the spooler's printers and its default destination chosen.
void open_print(DialogsApp& app);
// Export PDF with the settings last used.
void open_pdf_export(DialogsApp& app);
// Table of Contents for the active document; nothing without one.
void open_toc(DialogsApp& app);
// New Paragraph Style (or New Character Style) with the next free default
// name; nothing without an active document.
void open_new_style(DialogsApp& app, bool paragraph);
// The options of the named style; nothing for "[No Paragraph Style]" as a
// paragraph style or "[None]" as a character style.
void open_style_options(DialogsApp& app, bool paragraph, std::string_view name);

}  // namespace velmora_ui::dialogs
