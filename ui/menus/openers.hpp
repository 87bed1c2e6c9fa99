// Opening the dialogs that menu items open in place of running their command:
// each gathers what its dialog shows first and opens it over whatever dialog
// was open (which gives way as on Cancel).
#pragma once

#include <string_view>

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::dialogs {

// Print, with the spooler's printers and its default destination chosen.
void open_print(VelmoraApp& app);
// Document Setup for the active document; nothing without one.
void open_document_setup(VelmoraApp& app);
// Table of Contents for the active document; nothing without one.
void open_toc(VelmoraApp& app);
// Create Guides for the spread in view; nothing without one.
void open_create_guides(VelmoraApp& app);
// Margins and Columns for the page in view; nothing without an active document.
void open_margins_and_columns(VelmoraApp& app);
// New Paragraph Style (or New Character Style) with the next free default
// name; nothing without an active document.
void open_new_style(VelmoraApp& app, bool paragraph);
// The options of the named style; nothing for "[No Paragraph Style]" as a
// paragraph style or "[None]" as a character style.
void open_style_options(VelmoraApp& app, bool paragraph, std::string_view name);

}  // namespace velmora_ui::dialogs
