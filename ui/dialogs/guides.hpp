// The Create Guides dialog: its body and its opener.
#pragma once

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of a "createGuides" dialog and keeps its live preview.
void create_guides_dialog(DialogsApp& app, Dialog& dialog);

// Opens Create Guides on the spread and page in view; nothing when the
// canvas shows none.
void open_create_guides(DialogsApp& app);

}  // namespace velmora_ui::dialogs
