// The Color Settings dialog: the working RGB and CMYK profiles, the rendering
// intent and black point compensation, and loading more ICC profiles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// The names of the "profiles" entries of `kind` ("rgb" or "cmyk"), in order.
[[nodiscard]] std::vector<std::string> color_profile_names(const Dialog& dialog, std::string_view kind);
// The label of the intent "intent" reads as; empty when it reads as none.
[[nodiscard]] std::string color_intent_label(std::string_view language, const Dialog& dialog);
// "Load Profile…": asks for an ICC file, loads it and lists the profiles
// again; a failure becomes the status message, no answer changes nothing.
void load_color_profile(DialogsApp& app, Dialog& dialog);

void color_settings_dialog(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
