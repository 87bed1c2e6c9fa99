// The Colour Picker dialog: an unnamed colour for the fill or the stroke of
// the selection, chosen on a picker, as R, G and B values or as hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

// An opaque 8-bit sRGB colour.
using PickerRgb = std::array<std::uint8_t, 3>;

// The colour a text names (as `Color::from_hex` reads it); nothing when it names none.
[[nodiscard]] std::optional<PickerRgb> picker_color_of(std::string_view text);
// The working colour of the dialog: its "hex" field, black when that names no colour.
[[nodiscard]] PickerRgb picker_color(const Dialog& dialog);
// The six lower-case hex digits of a colour, without "#".
[[nodiscard]] std::string picker_digits(const PickerRgb& rgb);
// "C 0%  M 0%  Y 0%  K 100%": the colour's CMYK equivalent.
[[nodiscard]] std::string picker_cmyk_text(const PickerRgb& rgb);
// Stores `now` as "#rrggbb" when it differs from `before`; the field keeps
// its own spelling (a name, upper-case digits) while the colour stays.
void picker_store(Dialog& dialog, const PickerRgb& before, const PickerRgb& now);

// Draws the body; writes "hex" only when the colour changed.
void color_picker(Dialog& dialog);
// The parameters of "object.color" at OK.
[[nodiscard]] base::json::Value color_picker_params(const Dialog& dialog);

}  // namespace velmora_ui::dialogs
