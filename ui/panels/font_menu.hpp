// The one font menu every typeface choice uses (the Character panel, the
// control bar, the task bar, the Properties panel, the Glyphs panel, the
// style dialogs): the family list in menu order, the menu's body with its
// search field, "Favorites" filter, stars and rendered previews, the combo
// box and popup that open it, and the pickers that apply a family or a style
// to the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/group.hpp"
#include "ui/font_names.hpp"

namespace velmora_fonts::fontdb {
struct StyleTraits;
}

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels {

// The state every font menu shares, kept in UI memory under "font_menu_state".
struct FontMenuState {
    // The row of the filtered list marked for the keyboard.
    std::optional<std::size_t> highlight;
    // The frame in which a font menu was last shown.
    std::optional<std::uint64_t> last_frame;
    std::string search;
    bool favorites_only = false;
};


// The families offered, in menu order: the active document's font view (the
// process-wide fonts without a document), hidden "." families left out,
// grouped and sorted for the menu. Built once and returned again until the
// fonts, the document's font scope or the English-names preference change.
[[nodiscard]] FontMenuModel font_menu(PanelsApp& app);

// What a font control shows for `family`: "—" when empty, else the listed
// family's display name, else the name itself.
[[nodiscard]] std::string font_shown_name(std::span<const velmora_fonts::group::FamilyInfo> families,
                                          std::string_view family, bool english);

// The menu's contents, drawn inside the open popup or combo box: the family
// picked in this frame, if any. Closes the enclosing popup on a pick or Escape.
std::optional<std::string> font_menu_body(PanelsApp& app, std::span<const velmora_fonts::group::FamilyInfo> families,
                                          std::string_view current, float min_width);

// A combo box showing the current family that opens the font menu; the
// family picked in this frame, which the caller applies.
std::optional<std::string> font_combo(PanelsApp& app, std::string_view id, std::string_view current, float width);

// The font menu hanging from a button of the caller's drawing: its
// accessibility description, and the body to run inside the caller's popup.
[[nodiscard]] std::string font_popup_description(PanelsApp& app, std::string_view current);
std::optional<std::string> font_popup_body(PanelsApp& app, std::string_view current, float button_width);

// The style a family is applied with: the first "Regular", else the first
// style, else the empty text.
[[nodiscard]] std::string default_font_style(std::span<const velmora_fonts::fontdb::StyleTraits> styles);
// Applies the family to the text with its default style.
void apply_font_family(PanelsApp& app, std::string_view family);
// A combo box of the family's styles; a pick is applied to the text.
void font_style_picker(PanelsApp& app, std::string_view family, std::string_view current, float width);

// How many previews the font menus have rendered since start.
[[nodiscard]] std::uint64_t font_preview_renders();
// How many times the menu's families have been built since start.
[[nodiscard]] std::uint64_t font_menu_builds();

}  // namespace velmora_ui::panels
