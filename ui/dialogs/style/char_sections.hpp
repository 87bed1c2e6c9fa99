// The character sections of the style dialogs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// Font family and style, size, leading, kerning, tracking, case, position and
// the underline, ligature, strikethrough and no-break switches.
void basic_character_formats(DialogsApp& app, Dialog& dialog, const CharFields& group);

// Horizontal and vertical scale, baseline shift, skew and language.
void advanced_character_formats(std::string_view language, Dialog& dialog, const CharFields& group);
// Fill or stroke swatch, tint, stroke weight and stroke behind fill.
void character_color(DialogsApp& app, Dialog& dialog, const CharFields& group);
// What a click on a row of the swatch list stores: a second click on the
// shown swatch unsets it where unset is allowed.
[[nodiscard]] base::json::Value clicked_swatch(std::string_view clicked, const base::json::Value& shown, bool sparse);
// The underline or strikethrough line: `line` is "underline" or "strikethrough".
void line_options(DialogsApp& app, Dialog& dialog, const CharFields& group, std::string_view line);

// The feature switches, figure style and stylistic sets, stored as the whole
// "otfFeatures" list on any change.
void open_type_features(std::string_view language, Dialog& dialog, const CharFields& group);
// The feature list the group shows: its text elements; empty for anything but a list.
[[nodiscard]] std::vector<std::string> shown_features(const Dialog& dialog, const CharFields& group);

}  // namespace velmora_ui::dialogs
