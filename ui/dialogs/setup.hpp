// The Document Setup dialog: its body, its opener and the parameters its OK
// sends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of a "documentSetup" dialog.
void document_setup(DialogsApp& app, Dialog& dialog);

// Opens Document Setup with the active document's setup; nothing when the
// setup cannot be read (no document).
void open_document_setup(DialogsApp& app);

// The parameters of "zavedu.documentSetup" made from the fields.
[[nodiscard]] base::json::Value document_setup_params(const Dialog& dialog);

// The page size the fields show, in points: 612 × 792 for a side that does not read.
[[nodiscard]] std::pair<double, double> setup_page_size(const Dialog& dialog);
// The index of the first page-size preset within half a point of the size
// the fields show (orientation kept).
[[nodiscard]] std::optional<std::size_t> setup_preset_match(const Dialog& dialog);
// The preset's name, or "Custom".
[[nodiscard]] std::string setup_size_name(const Dialog& dialog);
// Writes a preset's width and height, in the preset's own unit.
void pick_setup_preset(Dialog& dialog, std::size_t preset);
// Turns the page to portrait (or landscape) by exchanging the width and
// height texts; nothing when it already is.
void set_setup_orientation(Dialog& dialog, bool landscape);

}  // namespace velmora_ui::dialogs
