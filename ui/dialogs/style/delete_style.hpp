// Delete Paragraph Style and Delete Character Style: the question, whether
// text uses the style, and the style that takes over its uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog.hpp"

namespace velmora_doc {
struct Document;
}

namespace velmora_ui::dialogs {

class DialogsApp;

// Whether any paragraph (or character run) of the document's stories names the style.
[[nodiscard]] bool style_in_use(const velmora_doc::Document& doc, std::string_view name, bool paragraph);
// The styles offered to take over: for characters the fixed "[None]" first;
// then the document's styles other than `name`.
[[nodiscard]] std::vector<std::string> replacement_styles(const velmora_doc::Document& doc, std::string_view name,
                                                          bool paragraph);

void delete_paragraph_style(DialogsApp& app, Dialog& dialog);
void delete_character_style(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
