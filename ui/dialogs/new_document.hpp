// The New Document dialog's body: the size presets and the twelve controls
// of page size, pages, columns, margins, bleed and primary text frame.
#pragma once

#include <cstddef>

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Writes the preset's name, its size in its own unit and whether its pages
// face; the other fields stay as they are.
void pick_new_document_preset(Dialog& dialog, std::size_t preset);

// Draws the body; right to left for Arabic.
void new_document_dialog(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
