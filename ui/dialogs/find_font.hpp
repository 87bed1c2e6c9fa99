// The Find/Replace Font dialog: the fonts of the document (listed once per
// opening), the missing ones marked, and the replacement chosen.
#pragma once

#include <string>
#include <vector>

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// One font of the document as the list shows it.
struct FontListEntry {
    std::string family;
    std::string style;
    bool missing = false;
};

// The fonts kept in "_fonts"; none when it is not a list.
[[nodiscard]] std::vector<FontListEntry> find_font_entries(const Dialog& dialog);
// "Fonts in Document: n    Missing: m", translated.
[[nodiscard]] std::string find_font_summary(std::string_view language, const std::vector<FontListEntry>& entries);
// The caption of an entry: a missing font carries a warning sign.
[[nodiscard]] std::string find_font_caption(const FontListEntry& entry);
// Lists the document's fonts into "_fonts" when the dialog has none yet.
void find_font_fill(DialogsApp& app, Dialog& dialog);

// Draws the body.
void find_font(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
