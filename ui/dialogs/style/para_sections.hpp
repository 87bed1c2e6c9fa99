// The paragraph sections that need more than a grid of fields: the rule
// editor (also the body of the Paragraph Rules dialog) and export tagging.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_ui::dialogs {

class DialogsApp;

// "ruleBelow" when the field "rule" says so, else "ruleAbove".
[[nodiscard]] std::string_view shown_rule(const Dialog& dialog);
// The shown rule: its current object (a member of `current`) with the
// dialog's `prefix` + rule + "." member fields over it.
[[nodiscard]] base::json::Object merged_rule(const Dialog& dialog, std::string_view prefix,
                                             const base::json::Value& current);
// What a typed rule value stores: weight 0…1000, tint typed in percent 0…1,
// others as typed; null when not finite.
[[nodiscard]] base::json::Value rule_member_stored(std::string_view member, double typed);

// The rule editor: `prefix` is "p." in a style dialog and empty in the
// Paragraph Rules dialog; `current` holds the paragraph attributes shown.
void paragraph_rules(DialogsApp& app, Dialog& dialog, std::string_view prefix, const base::json::Value& current);

// A drop cap count typed by the user: no fraction, 0 … `most`.
[[nodiscard]] std::uint64_t drop_cap_count(double typed, std::uint64_t most);
// The elements "New Nested Style", "New Line Style" and "New GREP Style"
// append: their style is the second character style, if any.
[[nodiscard]] base::json::Value new_list_element(std::string_view attribute, const std::vector<std::string>& styles);
// The "until" object of a nested style ending at `kind`.
[[nodiscard]] base::json::Value nested_until(std::string_view kind);

// Drop caps, nested styles and nested line styles.
void drop_caps_and_nested_styles(DialogsApp& app, Dialog& dialog, const base::json::Value& effective);
// The GREP styles: a character style for each match of a pattern.
void grep_styles(DialogsApp& app, Dialog& dialog, const base::json::Value& effective);

// Seeds "x.tag" and "x.class" from the stored tagging the first time it is shown.
void seed_export_tagging(DialogsApp& app, Dialog& dialog);
void export_tagging(DialogsApp& app, Dialog& dialog);

}  // namespace velmora_ui::dialogs
