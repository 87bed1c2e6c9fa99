// The list that opens beside a tool-group button of the Tools panel: one row
// per tool of the group, from which the user picks a tool.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/catalog.hpp"
#include "ui-kit/text.hpp"

namespace velmora_ui::dock {

struct GroupListColours {
    kit::Color32 name;
    kit::Color32 shortcut;
    kit::Color32 hover;
    kit::Color32 icon;
    kit::Color32 mark;
};

// Draws the rows at the layout cursor; the id of the tool clicked, if any.
std::optional<std::string> tool_group_list(std::span<const velmora_tools::catalog::ToolInfo> tools,
                                           std::string_view current, const GroupListColours& colours);

}  // namespace velmora_ui::dock
