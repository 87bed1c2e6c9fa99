// The Margins and Columns dialog: its body and its opener.
#pragma once

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of a "marginsAndColumns" dialog and keeps its live preview.
void margins_and_columns_dialog(DialogsApp& app, Dialog& dialog);

// Opens Margins and Columns on the page in view (the parent page in view when
// parents are shown); nothing without a document or a page.
void open_margins_and_columns(DialogsApp& app);

// Whether the second margin grid is labelled "Inside:"/"Outside:" (facing
// pages, or no document) rather than "Left:"/"Right:".
[[nodiscard]] bool margins_facing(const DialogsApp& app);

// The unit bare numbers are read in: the active document's horizontal ruler
// unit, picas without a document.
[[nodiscard]] velmora_geom::units::Unit layout_unit(const DialogsApp& app);

}  // namespace velmora_ui::dialogs
