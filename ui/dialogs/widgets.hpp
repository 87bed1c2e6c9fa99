// The widgets dialog bodies bind to fields of the open dialog: each reads its
// field every frame and writes it only on the frame the user changes it. Also
// the layout helpers the bodies share and the choice lists they compute.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/widgets/num_field.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui::dialogs {

class DialogsApp;

// One entry of a combo box: the value stored and the label shown.
struct Choice {
    std::string value;
    std::string label;
    friend bool operator==(const Choice&, const Choice&) = default;
};

// One section of the style dialogs' section list: the key stored, the English label.
struct Section {
    std::string_view key;
    std::string_view label;
};

// Keyboard focus traversal among the bound widgets below, each a stop in the order the body draws them:
// the host moves the focus one stop on (`step` +1 for Tab, -1 for Shift+Tab) before drawing the body,
// starts the drawing's order, and ends it after the body. The stop holding the focus shows a focus mark;
// a text field holding it edits what is typed; Space ticks a check box and Up and Down step a combo box.
void focus_step(Dialog& dialog, int step);
void focus_begin(Dialog& dialog);
void focus_end(Dialog& dialog);
// A widget of a body's own as a stop under `key`: `focus_stop` before drawing it (true when it is to ask
// for the keyboard now), `focus_stop_drawn` right after it (`editor`: a text entry); `focus_keys_reach`
// tells whether keys pressed now are its own (it holds the focus and no text entry has the keyboard).
bool focus_stop(Dialog& dialog, std::string_view key);
void focus_stop_drawn(Dialog& dialog, std::string_view key, bool editor);
[[nodiscard]] bool focus_keys_reach(const Dialog& dialog, std::string_view key);
// The step keys ask of a stop holding the focus: +1 for `more`, -1 for `less`, else 0.
[[nodiscard]] int focus_arrows(const Dialog& dialog, std::string_view key, int less, int more);
// A body's own combo box as a stop: `focus_stop` before its BeginCombo, this right after with whether it
// opened; answers the step Up and Down ask of it while it is closed and holds the focus.
int combo_stop_drawn(Dialog& dialog, std::string_view key, bool open);
// The choice `step` away from `current` (the first when there is none), clamped to `count` choices; nothing
// when that is no other choice.
[[nodiscard]] std::optional<std::size_t> stepped_choice(std::optional<std::size_t> current, std::size_t count,
                                                        int step);
// A body's own button as a stop; Space presses it while it holds the focus.
bool button_stop(Dialog& dialog, std::string_view key, const std::string& caption, float width = 0);
// A body's own selectable as a stop (`width` 0: as wide as its place); Space chooses it while it holds the focus.
bool selectable_stop(Dialog& dialog, std::string_view key, const std::string& caption, bool selected, float width = 0,
                     float height = 0);
// A body's own radio button as a stop; Space chooses it while it holds the focus. True when chosen.
bool radio_stop(Dialog& dialog, std::string_view key, const std::string& caption, bool active);
// A body's own check box as a stop; Space ticks or unticks it while it holds the focus. True when it changed.
bool checkbox_stop(Dialog& dialog, std::string_view key, const std::string& caption, bool& on);
// A body's own single-line text entry as a stop, editing `text`; true when it changed.
bool text_stop(Dialog& dialog, std::string_view key, std::string& text, float width);
// A body's own numeric field as a stop: Tab gives its editor the keyboard.
widgets::NumOutcome num_stop(Dialog& dialog, std::string_view key, widgets::NumField field);

// A check box bound to a boolean field; `label` is already translated. It shows `unset` while the dialog
// has no such field.
void check(Dialog& dialog, std::string_view key, std::string_view label, bool unset = false);
// A combo box bound to a text field.
void combo(Dialog& dialog, std::string_view key, std::span<const Choice> choices);
// What the closed combo box shows: the label of the choice matching the field, else the field's text.
[[nodiscard]] std::string combo_shown(const Dialog& dialog, std::string_view key, std::span<const Choice> choices);
// A single-line text entry bound to a field, showing `hint` while empty; a `numeric` one takes only the
// characters of a number.
void text_field(Dialog& dialog, std::string_view key, float width, std::string_view hint = {}, bool numeric = false);
// A text entry for a measurement, rewritten in the dialog's unit when it loses focus.
void measure_field(Dialog& dialog, std::string_view key, float width);
// The normalised text of a measurement field, nothing when it does not read as a measure.
[[nodiscard]] std::optional<std::string> normalised_measure(const Dialog& dialog, std::string_view key);
// A colour button bound to an [r, g, b] field.
void color_field(Dialog& dialog, std::string_view key);
// The colour of an [r, g, b] field; middle grey for anything else.
[[nodiscard]] std::array<std::uint8_t, 3> field_color(const Dialog& dialog, std::string_view key);
// A combo box of the active document's paragraph or character styles.
void style_combo(DialogsApp& app, Dialog& dialog, std::string_view key, bool character);
[[nodiscard]] std::vector<Choice> style_choices(const velmora_engine::Session& session, std::string_view language,
                                                bool character);
// A titled frame that `body` draws into.
void group_box(std::string_view title, const std::function<void()>& body);
// The left-hand section list of the style option dialogs, bound to "section".
void section_list(std::string_view language, Dialog& dialog, std::span<const Section> sections);
// The "Apply to" row of the page layout dialogs, bound to "target".
void target_row(DialogsApp& app, Dialog& dialog, bool offer_all);
[[nodiscard]] std::vector<Choice> target_choices(std::string_view language, const Dialog& dialog, bool offer_all);
// "page 5" or "parent A-Parent": the page a layout dialog works on.
[[nodiscard]] std::string target_description(const velmora_engine::Session& session, bool parent,
                                             std::size_t spread, std::size_t page);
// The label and the display text of a line of the style settings summary.
[[nodiscard]] std::string setting_label(std::string_view language, std::string_view key);
[[nodiscard]] std::string setting_text(const base::json::Value& value);

// Choice lists of the dialog bodies, from the active document.
// Swatches that are not hidden.
[[nodiscard]] std::vector<std::string> visible_swatch_names(const velmora_engine::Session& session);
// The paragraph (or character) styles other than `except`.
[[nodiscard]] std::vector<std::string> style_names_except(const velmora_engine::Session& session, bool paragraph,
                                                          std::string_view except);

}  // namespace velmora_ui::dialogs
