// The compact paragraph style combo box of the Paragraph panel and the
// control bar, and the shown names of styles that every style list shares.
#pragma once

#include <string>
#include <string_view>

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels {

// Whether the name is one of the bracketed built-in style names shown
// translated: "[None]", "[Basic Paragraph]", "[No Paragraph Style]".
[[nodiscard]] bool builtin_style_name(std::string_view name);
// The name as a style list shows it: built-in names in the interface
// language, every other name as stored.
[[nodiscard]] std::string shown_style_name(std::string_view language, std::string_view name);

// Shows the current paragraph style (with "+" after it when the text has
// local overrides) and applies the style picked from its list, keeping the
// overrides.
void para_style_picker(PanelsApp& app, std::string_view current, bool overridden, float width);

}  // namespace velmora_ui::panels
