/*
 * Draws one clickable row per tool and reports the id of the row clicked in this call, leaving it
 * to the caller to switch tools and to close the list.
 */
#include "ui/toolbar/group_list.hpp"

#include <imgui.h>

#include "ui-kit/probe.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/icons.hpp"

namespace velmora_ui::dock {
namespace {

constexpr float kGroupRowWidth = 210.0F;
constexpr float kGroupRowHeight = 24.0F;

}  // namespace

std::optional<std::string> tool_group_list(std::span<const velmora_tools::catalog::ToolInfo> tools,
                                           std::string_view current, const GroupListColours& colours) {
    std::optional<std::string> picked;
    for (const velmora_tools::catalog::ToolInfo& tool : tools) {
        // The button draws nothing itself but reserves the row, so the rectangle read below is the
        // row's own. Everything painted afterwards is placed from that rectangle.
        const bool clicked = ImGui::InvisibleButton(tool.id.c_str(), ImVec2(kGroupRowWidth, kGroupRowHeight));
        kit::probe::item(tool.label, tool.id, tool.id == current);
        const kit::Rect r = chrome::paint::item_rect();
        if (ImGui::IsItemHovered()) chrome::paint::fill(r, colours.hover, 2);
        // An 18-point icon with 3 points above and below it fills the 24-point row, so a new row
        // height needs these offsets changed too.
        icons::paint(*ImGui::GetWindowDrawList(), {r.min_x + 4, r.min_y + 3, r.min_x + 22, r.min_y + 21}, tool.icon,
                     colours.icon);
        // The dot's centre lies 2 points left of the row, outside the hover fill.
        if (tool.id == current)
            ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(r.min_x - 2, r.min_y + 12), 2, kit::to_imgui(colours.mark));
        chrome::paint::text_left(chrome::paint::line(tool.label, chrome::paint::proportional(12.5F), colours.name),
                                 r.min_x + 28, r.min_y + 12);
        if (tool.shortcut)
            chrome::paint::text_right(
                chrome::paint::line(*tool.shortcut, chrome::paint::proportional(11.5F), colours.shortcut), r.max_x - 6,
                (r.min_y + r.max_y) / 2);
        if (clicked) picked = tool.id;
    }
    return picked;
}

}  // namespace velmora_ui::dock
