// The in-window menus: the row of menu buttons, the items of an open menu
// with their check marks, shortcuts and disabled states, the hiding of the
// items chosen in the Menus dialog, and the menu button every popup menu of
// the interface shares.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ui-kit/text.hpp"
#include "ui/menu_tables/menu_tree.hpp"

namespace velmora_ui::menus {
class MenusApp;
}

namespace velmora_ui::menus {

// How a popup of `menu_button` is sized: its least and most width (0: free); and whether it hangs from the
// button's right edge (a mirrored interface's menus open leftwards) instead of its left one.
struct PopupWidth {
    float least = 0;
    float most = 0;
    bool from_right = false;
};

// The height a menu's popup may take: the room beside the button (inside a
// menu) or above or below it (a bar or a panel), within the window's content,
// less the popup's own frame and 8 points, never under 1 point. `previous` is
// the button's rectangle, none on the first frame.
[[nodiscard]] float usable_popup_height(std::optional<kit::Rect> previous, const kit::Rect& content, bool in_menu,
                                        float frame);

// A button that opens a popup (inside another menu: a submenu) holding
// `contents`; true while the popup is shown. `id` names the button to the
// probe record and, when given, in place of the label to the toolkit. `drawn`, when given, receives the
// button's rectangle (left untouched inside a menu).
bool menu_button(std::string_view label, const std::function<void()>& contents, std::string_view id = {},
                 PopupWidth width = {}, kit::Rect* drawn = nullptr);
// The label of a panel's own menu button, drawn as three lines (no interface face has the sign's glyph).
inline constexpr std::string_view kPanelMenuSign = "\u2630";

// The same, with the contents' result when the popup was shown.
template <class Contents>
auto menu_button_with(std::string_view label, Contents&& contents, std::string_view id = {}, PopupWidth width = {})
    -> std::pair<bool, std::optional<decltype(contents())>> {
    std::optional<decltype(contents())> result;
    const bool shown = menu_button(label, [&] { result = contents(); }, id, width);
    return {shown, std::move(result)};
}

// The submenu form of `menu_button`, used inside an open menu: closed and not
// shown while its button is scrolled out of the menu's visible part.
bool clipped_submenu(std::string_view label, const std::function<void()>& contents, std::string_view id = {});

// The keyboard in the menus: while a menu is open, arrows move through it and its submenus,
// Return chooses and Escape closes the innermost menu first. `menu_open` says whether a menu was
// drawn open in the last frame (its keys are the menu's, not the shortcuts'); `menus_frame_end`,
// at the end of each frame, gives the toolkit's keyboard navigation the keys while one is open.
[[nodiscard]] bool menu_open();
void menus_frame_end();

// A plain entry of an open menu or popup: the (translated) text through the
// bidirectional layout when it needs it, reported to the probe under `id`;
// true when chosen.
bool menu_item(std::string_view id, const std::string& text, bool enabled = true);
// The text of a command item as the menus show it: the reset and workspace
// items named after their workspace, and the check mark ("✓ ") or three
// spaces of a checkable item.
[[nodiscard]] std::string item_text(const MenusApp& app, const Item::Command& command);

// Draws `items` inside an open popup; `path` is the untranslated path of the
// list. The result is the number of hidden command items left out, those of
// the submenus open in this frame included.
std::size_t menu_items(MenusApp& app, std::span<const Item> items, const std::string& path);

// The menu buttons of the menu bar, one after another (in Arabic from Help to File, and their popups hang from
// the buttons' right edges).
void menu_bar(MenusApp& app);
// The width the menu bar takes as `menu_bar` draws it this frame.
[[nodiscard]] float menu_bar_width(const MenusApp& app);
// The width of a `menu_button` with this label outside a menu.
[[nodiscard]] float menu_button_width(std::string_view label);

}  // namespace velmora_ui::menus
