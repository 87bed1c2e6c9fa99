// The character sections of the style dialogs.
#pragma once

#include "ui/dialogs/dialog.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::dialogs {

// Font family and style, size, leading, kerning, tracking, case, position and
// the underline, ligature, strikethrough and no-break switches.
void basic_character_formats(VelmoraApp& app, Dialog& dialog, const CharFields& group);

}  // namespace velmora_ui::dialogs
