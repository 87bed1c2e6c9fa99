// The tool catalogue: the fixed list of the tools the interface offers, with
// the id "tool.select" takes, the English label, the single-key shortcut
// and the icon, and the groups in which the tools panel shows them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora_tools::catalog {

// One row (the table is built once; its texts never change).
struct ToolInfo {
    std::string id;
    std::string label;
    std::optional<std::string> shortcut;
    std::string icon;
};

// The 37 rows, in panel order.
[[nodiscard]] std::span<const ToolInfo> tools();

// The 22 groups of the tools panel, each a run of consecutive rows; an empty
// group marks a section break.
[[nodiscard]] const std::vector<std::span<const ToolInfo>>& groups();

// The first row whose id is exactly `id`, or null.
[[nodiscard]] const ToolInfo* tool_info(std::string_view id);

// The id of the first row whose shortcut is exactly `shortcut`.
[[nodiscard]] std::optional<std::string_view> tool_for_shortcut(std::string_view shortcut);

// The groups as "tool.list" answers them: 22 arrays of rows, empty ones included.
[[nodiscard]] base::json::Value groups_json();

constexpr auto json_form(base::json::Tag<ToolInfo>) {
    using namespace base::json;
    return record<ToolInfo>("ToolInfo", field("id", &ToolInfo::id), field("label", &ToolInfo::label),
                            field("shortcut", &ToolInfo::shortcut), field("icon", &ToolInfo::icon));
}

}  // namespace velmora_tools::catalog
