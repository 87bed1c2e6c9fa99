// The controls of the character settings in the style dialogs. Each shows one
// setting through `CharFields` (the dialog's "c." field, else the inherited
// value) and writes it back only when the user acts. Where the group is
// sparse a setting may be unset again: null is stored for it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/widgets/num_field.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui::dialogs {

// One entry of a character setting's choice list: the stored value and its English label.
struct CharChoice {
    base::json::Value value;
    std::string_view label;
};

// What a click on a switch showing `shown` stores: sparse groups cycle
// unset → on → off → unset; others store the toggled state.
[[nodiscard]] base::json::Value char_check_next(const base::json::Value& shown, bool sparse);
// What a numeric entry's outcome stores (the typed value divided by `scale`):
// nothing when nothing was committed, or when a dense group's entry was cleared.
[[nodiscard]] std::optional<base::json::Value> char_number_stored(widgets::NumOutcome outcome, double scale,
                                                                 bool sparse);
// The English label of the first choice equal to `shown`; empty when none is.
[[nodiscard]] std::string_view char_choice_label(const base::json::Value& shown, std::span<const CharChoice> choices);

void char_check(Dialog& dialog, const CharFields& group, std::string_view key, std::string_view label);
void char_choice(std::string_view language, Dialog& dialog, const CharFields& group, std::string_view key,
                 std::span<const CharChoice> choices);
// `minimum` and `maximum` are in shown units (a scale of 100 shows fractions as percentages).
void char_number(Dialog& dialog, const CharFields& group, std::string_view key, std::string_view suffix, double scale,
                 double minimum, double maximum);
// A choice of the active document's swatches (hidden ones too), after an
// optional leading entry whose value is the empty text.
void char_swatch(std::string_view language, Dialog& dialog, const CharFields& group, std::string_view key,
                 const velmora_engine::Session& session, std::optional<std::string_view> first_label);

}  // namespace velmora_ui::dialogs
