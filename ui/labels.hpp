// Small bodies the status bar, the panels and the dialogs hand to the
// toolkit: the page popup's list, variable-font axis texts, the selection
// kind of a JSON value, PDF page-box labels, and a few plain drawing pieces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::labels {

// The page popup of the status bar never grows past this height, in points.
inline constexpr float kPagePopupMostHeight = 300.0F;

// One label per page, in page order: the page's name in `doc`, or its 1-based
// number when there is no valid document.
[[nodiscard]] std::vector<std::string> page_popup_labels(const velmora_doc::Document* doc, std::size_t pages);
// The page popup's body for the active document: its labels in a vertical
// scroll area at most `kPagePopupMostHeight` high.
void page_popup(const VelmoraApp& app);

// A variable-font axis setting as "{tag}:{value}", the value rounded half away from zero.
[[nodiscard]] std::string axis_text(std::string_view tag, double value);

// The "kind" text of an object, or the text itself; "solid" for anything else.
[[nodiscard]] std::string selection_kind(const base::json::Value& value);

// "Art", "Bleed", "Media" and "Trim" for their keys, "Crop" for any other key,
// translated into the interface language.
[[nodiscard]] std::string_view page_box_label(std::string_view language, std::string_view key);

// The hover text of the Swatches panel header, in the toolkit's tooltip style.
void swatch_header_tooltip(std::string_view text);
// An entry of the Pages panel's page menu: a button with the translated
// entry text, laid out right to left when the language needs it; true when clicked.
bool page_menu_entry(std::string_view language, std::string_view entry);

}  // namespace velmora_ui::labels
