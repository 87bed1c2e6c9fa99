// What a dialog's kind decides beyond its fields: the title, the preferred
// width, the OK caption and which other buttons the host draws.
#pragma once

#include <string>
#include <string_view>

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

// The English title of a kind: the table's, an alert's own "title" field, a
// command's label without its trailing "…", else "Dialog". Not translated.
[[nodiscard]] std::string title_source(const Dialog& dialog);
// The title translated into `language`.
[[nodiscard]] std::string title(const Dialog& dialog, std::string_view language);
// The preferred content width in points.
[[nodiscard]] float width(std::string_view kind, std::string_view language);
// The English caption of the OK button.
[[nodiscard]] std::string_view ok_caption(std::string_view kind);
// Every kind but "alert" has a Cancel button.
[[nodiscard]] bool has_cancel(std::string_view kind);
// "closeDocument" has a "Don't Save" button.
[[nodiscard]] bool has_dont_save(std::string_view kind);

}  // namespace velmora_ui::dialogs
