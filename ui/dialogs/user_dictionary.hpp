// The User Dictionary dialog: the document's hyphenation exceptions, added
// and removed at once.
#pragma once

#include <string>
#include <vector>

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// "Add": the typed word, trimmed, becomes an exception and the field is
// cleared; a failure leaves the word and reports it. Spaces alone do nothing.
void user_dictionary_add(DialogsApp& app, Dialog& dialog);
// The exceptions as listed now; none without a document.
[[nodiscard]] std::vector<std::string> user_dictionary_words(DialogsApp& app);

// Draws the body.
void user_dictionary(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
