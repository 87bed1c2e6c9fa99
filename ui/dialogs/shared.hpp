// Pieces the page layout dialogs share: the margin rows and linked margins,
// the message line under a body, section headings, and the swatch choices of
// the frame options.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui::dialogs {

// One margin field: its key and its labels for facing and for single pages.
struct MarginRow {
    std::string_view key;
    std::string_view facing;
    std::string_view single;
};

// Top, bottom, inside, outside.
inline constexpr std::array<MarginRow, 4> kMarginRows{{
    {"marginTop", "Top:", "Top:"},
    {"marginBottom", "Bottom:", "Bottom:"},
    {"marginInside", "Inside:", "Left:"},
    {"marginOutside", "Outside:", "Right:"},
}};

// The texts of the margin fields, in row order.
[[nodiscard]] std::vector<std::string> margin_texts(const Dialog& dialog);

// While "link" is on, the first margin changed since the last call is copied
// to the other three; the texts are remembered in "_margins" either way.
void link_margins(Dialog& dialog);

// The "status" text, when it is a string, as a muted line.
void status_line(const Dialog& dialog);
// A section heading: semibold at 12 points.
void section_heading(std::string_view text);

// The names of the active document's swatches other than gradients, in
// document order; none without a document.
[[nodiscard]] std::vector<std::string> rule_swatch_names(const velmora_engine::Session& session);

}  // namespace velmora_ui::dialogs
