// The numeric field: the one widget through which panels, bars and dialogs
// show and edit a number. The caller builds a `NumField` every frame from the
// document and calls `show_or_clear`; the field reports whether the user set,
// cleared or left the value and never touches the document. The only state
// kept between frames is the text being typed.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geom/units.hpp"

namespace velmora_ui::widgets {

// How a field shows and reads its number.
struct NumKind {
    // A length in points shown in `unit`; typed text is a measurement expression.
    struct Measure {
        velmora_geom::units::Unit unit = velmora_geom::units::Unit::points;
    };
    // A number with `decimals` decimals (trimmed) and a suffix.
    struct Plain {
        std::string suffix;
        std::uint16_t decimals = 0;
    };
    std::variant<Measure, Plain> kind = Plain{};

    static NumKind measure(velmora_geom::units::Unit unit) { return {Measure{unit}}; }
    static NumKind plain(std::string suffix, std::uint16_t decimals) { return {Plain{std::move(suffix), decimals}}; }

    // The number a typed text stands for; nothing when it does not read.
    [[nodiscard]] std::optional<double> parse(std::string_view text) const;
    [[nodiscard]] std::string format(double value) const;
    // The step of the spin buttons and arrow keys when the field names none.
    [[nodiscard]] double default_step() const;
};

struct NumOutcome {
    enum class Kind : std::uint8_t { Unchanged, Cleared, Set };
    Kind kind = Kind::Unchanged;
    double value = 0;  // for Set

    [[nodiscard]] bool set() const { return kind == Kind::Set; }
    [[nodiscard]] bool cleared() const { return kind == Kind::Cleared; }
    friend bool operator==(const NumOutcome&, const NumOutcome&) = default;
};

struct NumField {
    // Absent when the selection holds different values or none.
    std::optional<double> value;
    std::optional<double> step;
    // Names the field within its region: every id of the field derives from it.
    std::string salt;
    std::vector<double> presets;
    NumKind kind;
    double min = std::numeric_limits<double>::lowest();
    double max = std::numeric_limits<double>::max();
    float width = 60;
    bool spin = false;
    bool enabled = true;
    // The value is shown in parentheses (automatic or inherited).
    bool parenthesized = false;
    // Its editor takes the keyboard in this frame (the keyboard reached it, as Tab does in a dialog).
    bool take_keyboard = false;

    // Draws the field at the layout cursor of the current window and reports what the user did.
    NumOutcome show_or_clear() const;

    // `value` limited to the bounds. Bounds are the caller's to order; a NaN
    // bound counts as absent and reversed bounds are swapped.
    [[nodiscard]] double clamp(double value) const;
};

// The field's height in points.
inline constexpr float kNumFieldHeight = 21;

// A numeric field as the last whole frame drew it: its name (`salt`), its box in window points, its text and
// whether its editor held the keyboard.
struct DrawnNumField {
    std::string id;
    float x = 0, y = 0, width = 0, height = 0;
    std::string text;
    bool editing = false;
};
[[nodiscard]] std::vector<DrawnNumField> drawn_num_fields();

// For the editor `editor` (a toolkit id) of a numeric field that holds the keyboard: whether it holds typing
// not yet committed (else its committed value); nothing when `editor` is no numeric field's.
[[nodiscard]] std::optional<bool> typed_in_field(unsigned editor);
// Asks that numeric field's editor to put its committed value back in the next frame.
void restore_committed(unsigned editor);

// Drops what the numeric fields being edited hold, so each shows its value again (after the document
// changed under them, by an undo).
void forget_typed_numbers();

}  // namespace velmora_ui::widgets
