// The Frame Fitting Options dialog: auto-fit, the fitting rule, the reference
// point the content is aligned from, and the crop amount of each side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// The label of the "fitting" value; "None" for any value not offered.
[[nodiscard]] std::string fitting_label(std::string_view language, const Dialog& dialog);
// The reference point the picker shows: "align" clamped to 0..255, 4 when it holds no number.
[[nodiscard]] std::uint64_t fitting_align_shown(const Dialog& dialog);
// A click on the picker cell in `row` and `column` (0..2 each, from the top left).
void set_fitting_align(Dialog& dialog, int row, int column);

void fitting_options_dialog(DialogsApp& app, Dialog& dialog);
// The parameters of "object.fittingOptions" at OK.
[[nodiscard]] base::json::Value fitting_options_params(const Dialog& dialog);

}  // namespace velmora_ui::dialogs
