// The Text Frame Options dialog: filling it from the frame it is about, its
// body, and its OK, which sends only what the user changed.
#pragma once

#include <expected>
#include <string>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Fills the fields once from the first selected item (or the text cursor's
// frame) when it is a text frame, else from the defaults; records what was
// shown in "_shown". Does nothing once "_shown" is there.
void seed_text_frame_options(DialogsApp& app, Dialog& dialog);

// Draws the body of a "textFrameOptions" dialog.
void text_frame_options_dialog(DialogsApp& app, Dialog& dialog);

// The parameters of the edited fields, null when nothing was edited, or the
// error of the first field that does not read.
[[nodiscard]] std::expected<base::json::Value, std::string> text_frame_options_params(const Dialog& dialog);

// OK: seeds, builds the parameters and runs "object.textFrameOptions" with
// them (the text cursor's frame named when nothing is selected); null when
// nothing was edited.
std::expected<base::json::Value, std::string> confirm_text_frame_options(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
