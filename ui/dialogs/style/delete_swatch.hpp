// Delete Swatch: asked when a swatch in use is deleted from the Swatches
// panel; names the swatch that takes over its uses, or keeps its colour as an
// unnamed colour.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog.hpp"
#include "ui/dialogs/style/style_confirm.hpp"

namespace velmora_doc {
struct Document;
}

namespace velmora_ui::dialogs {

class DialogsApp;

// The swatches offered to take over: the listed swatches other than `name`.
[[nodiscard]] std::vector<std::string> replacement_swatches(const velmora_doc::Document& doc, std::string_view name);
// The delete command of the dialog: no `replaceWith` while the unnamed colour is chosen.
[[nodiscard]] StyleRequest delete_swatch_request(const Dialog& dialog);
// Deletes the swatch at once when nothing uses it (answers whether that
// succeeded); else opens Delete Swatch and answers false.
bool delete_swatch_asking(DialogsApp& app, const std::string& name);

void delete_swatch(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
