// The bodies of Paragraph Style Options and Character Style Options: the
// section list on the leading side, the chosen section beside it. The bodies
// keep nothing between frames: every edit lives in the dialog's fields ("p."
// and "c." plus the attribute's JSON key) until OK or Cancel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/dialogs/widgets.hpp"

namespace velmora_doc::styles {
struct Styles;
}

namespace velmora_ui::dialogs {

class DialogsApp;

// Draws the body of a style options dialog; false for any other kind.
bool style_dialog_body(DialogsApp& app, Dialog& dialog);

void paragraph_style_options(DialogsApp& app, Dialog& dialog);
// The sections of the paragraph (or character) style options dialog, in list order.
[[nodiscard]] std::span<const Section> style_sections(bool paragraph);
void character_style_options(DialogsApp& app, Dialog& dialog);

// The section a "section" field shows: the id itself when the kind has it
// (exact bytes), else "general".
[[nodiscard]] std::string_view shown_section(const Dialog& dialog, bool paragraph);

// The label of an alignment's JSON name; "Align left" for anything else.
[[nodiscard]] std::string_view alignment_label(const base::json::Value& align);

// A hyphenation count typed by the user: no fraction, at least 0.
[[nodiscard]] std::uint64_t hyphenation_count(double typed);

// The character styles an edited (or new) character style may be based on:
// neither itself nor any style whose chain reaches it.
[[nodiscard]] std::vector<std::string> character_based_on_choices(const velmora_doc::styles::Styles& styles,
                                                                  const Dialog& dialog);
// The character style's current parent: the chosen one, else the stored one, else "[None]".
[[nodiscard]] std::string character_based_on(const velmora_doc::styles::Styles& styles, const Dialog& dialog);
// What a character style dialog shows for its settings: the style's own
// attributes over those of its current parent, as JSON.
[[nodiscard]] base::json::Value character_effective(const velmora_doc::styles::Styles& styles, const Dialog& dialog);
// "[None] + Size: 12 + Underline: on": the parent, then each setting the
// style makes (its own with the dialog's edits over them).
[[nodiscard]] std::string character_summary(std::string_view language, const velmora_doc::styles::Styles& styles,
                                            const Dialog& dialog);

}  // namespace velmora_ui::dialogs
