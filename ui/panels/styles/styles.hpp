// The Paragraph Styles and Character Styles panels: one body listing the
// document's styles of a kind, grouped by their "group/" prefixes, marking the
// style at the text selection, applying a style on a click and offering
// options, grouping and deletion in a context menu.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/theme.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::styles {

// The group of a style name: everything before its last "/", or nothing.
[[nodiscard]] std::optional<std::string_view> group_of(std::string_view name);
// What a row shows of a name: the part after its last "/".
[[nodiscard]] std::string_view short_name(std::string_view name);
// The distinct groups of the names, in byte order.
[[nodiscard]] std::vector<std::string> group_list(std::span<const std::string_view> names);

// The whole panel body; nothing without an active document.
void list(PanelsApp& app, bool paragraph);

// One style row with its clicks and its context menu.
void style_row(PanelsApp& app, bool paragraph, std::string_view name, const std::optional<std::string>& applied,
               std::span<const std::string> groups, const theme::Tokens& tokens);

}  // namespace velmora_ui::panels::styles
