// The Import Options dialog shown before a Word or RTF file is placed: the
// paragraph styles that clash with the document's, how clashes resolve, and
// which document style each imported paragraph style maps onto.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// "{n} conflict(s): a, b, c" over the text elements of "conflicts", else "No conflicts" translated.
[[nodiscard]] std::string import_conflicts_text(std::string_view language, const Dialog& dialog);
// The document style `name` maps onto; nothing when "map" holds no non-empty text for it.
[[nodiscard]] std::optional<std::string> import_mapping(const Dialog& dialog, std::string_view name);
// Maps `name` onto `style`, or removes its mapping; only while "map" is an object.
void set_import_mapping(Dialog& dialog, std::string_view name, const std::optional<std::string>& style);

// The entries of every mapping list: "(import)" translated, then the active
// document's paragraph styles in document order.
[[nodiscard]] std::vector<std::string> import_mapping_labels(std::string_view language, const DialogsApp& app);

void import_options_dialog(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
