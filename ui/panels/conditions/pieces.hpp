// Pieces the Conditional Text panel and the interactive panels share: the
// parameters of a page transition, the context menu of a condition, the
// tooltips of their controls, the lines listing structure problems, and the
// splitting of a form field's choices.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "doc/document/page.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::conditions {

// The transition of one spread as the Page Transitions panel holds it.
struct TransitionSettings {
    // None: no transition.
    std::optional<velmora_doc::page::TransitionKind> kind;
    // Seconds.
    double duration = 1.0;
    bool horizontal = false;
    // The spread's index in the document, from 0.
    std::size_t spread = 0;
};

// The name a transition kind is written under ("blinds", "zoomIn", ...).
[[nodiscard]] std::string_view transition_kind_name(velmora_doc::page::TransitionKind kind);

// The parameters of "page.transition": "all": true when `all_spreads` is set,
// else "spread"; then "kind" ("none" without a kind), "duration" (null when
// not finite) and "horizontal".
[[nodiscard]] base::json::Value transition_params(const TransitionSettings& settings, bool all_spreads);

// The context menu of a condition's row, drawn into the open popup: "Delete
// Condition" runs "condition.delete" and closes the menu.
void condition_menu(PanelsApp& app, std::string_view name);

// The English texts of the controls' tooltips; shown translated through `tip`.
namespace tips {
inline constexpr std::string_view kConditionEye = "Show / hide text with this condition";
inline constexpr std::string_view kChangeRow = "Show in the text";
inline constexpr std::string_view kArticleExport = "Include when exporting";
inline constexpr std::string_view kArticleAdd = "Add the selection";
inline constexpr std::string_view kHyperlinkNew = "Hyperlink from the selected text or frames";
inline constexpr std::string_view kTagButton = "Tag the selection";
inline constexpr std::string_view kFormChoices = "Separated by commas";
}  // namespace tips

// Shows `english` translated into the interface language as the tooltip of
// the item drawn last, while the pointer rests on it.
void tip(const PanelsApp& app, std::string_view english);

}  // namespace velmora_ui::panels::conditions

namespace velmora_ui::panels::interactive {

// One "path: message" line per element of the "problems" array of a
// structure validation (a missing or non-text part reads as empty); no array
// gives no lines.
[[nodiscard]] std::vector<std::string> problem_lines(const base::json::Value* problems);

// A form field's choices: the pieces between commas, trimmed, empty ones left out.
[[nodiscard]] std::vector<std::string> split_choices(std::string_view text);

}  // namespace velmora_ui::panels::interactive
