// Keyboard focus among a panel's controls. The panel hosts open each panel's drawing with `begin` and close it
// with `end`; the shared widgets register each control they draw as a stop of the panel being drawn, in drawing
// (reading) order. A click on a control gives it the focus; while a stop of a panel holds it, Tab and Shift+Tab
// walk that panel's stops, Space presses the button (ticks the check box) holding it, and a numeric field reached
// by Tab takes the keyboard. A click on no control lets go of it. Outside a panel's drawing nothing is registered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora_ui::widgets::panel_focus {

// One stop as drawn: the toolkit's id it goes by, what it shows (or its name), its box (left, top, width,
// height, in window points) and whether it is a text entry.
struct Stop {
    std::uint32_t id = 0;
    std::string label;
    std::array<float, 4> box{};
    bool editor = false;
    // A text entry that types Tab itself while it edits (Tab leaves it only once it has let go).
    bool keeps_tab = false;
};

// A panel's stops as one frame drew them.
struct PanelStops {
    std::string panel;
    std::vector<Stop> stops;
};

// The host, around each panel's body.
void begin(std::string_view panel);
void end();

// A control as a stop under `id` (the toolkit's id of its item): `takes_keyboard` before an editor is drawn
// (true when Tab has just reached it), `drawn` right after the control's item (`box` its whole box when that
// differs from the item's). `drawn` answers whether keys pressed now are the stop's own: it holds the focus and
// no text entry has the keyboard.
[[nodiscard]] bool takes_keyboard(std::uint32_t id);
bool drawn(std::uint32_t id, std::string_view label, bool editor = false,
           std::optional<std::array<float, 4>> box = std::nullopt);

// A control drawn by the toolkit itself (a check box, combo box, button, selectable or text entry) as a stop,
// called right after it: Space (for an editor, Tab reaching it) activates it as the toolkit's keyboard
// navigation would. `label` names it in reports.
void item(std::string_view label, bool editor = false, bool keeps_tab = false);

// Whether a stop of a panel drawn in the last frame holds the focus (Tab is then the panel's, not a shortcut's).
[[nodiscard]] bool held();
// The stops of the panels the last frame drew, and the panel and stop holding the focus (0: none).
[[nodiscard]] std::vector<PanelStops> drawn_stops();
[[nodiscard]] std::pair<std::string, std::uint32_t> holder();
// Gives the focus to the stop `id` of `panel`, as a click on it does.
void hold(std::string_view panel, std::uint32_t id);

}  // namespace velmora_ui::widgets::panel_focus
