/*
 * Lays out and runs the Tools panel: a column toggle, the grid of tool buttons and the fill and
 * stroke proxy, in one or two columns. On each call, show settles the column count from the user's
 * preference and the height at hand, takes a strip from the region and walks the list from cells
 * inside a scrolling child. The buttons don't switch tools themselves; they note the choice in a
 * ToolClicks, and show passes it to the application once the child is closed. Which flyout is open
 * is kept in the UI state between frames. The height functions repeat the drawing steps and must
 * change along with them.
 */
#include "ui/toolbar/tools_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/session.hpp"
#include "tools/catalog.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/toolbar/group_list.hpp"
#include "ui/toolbar/toolbar_app.hpp"

namespace velmora_ui::toolbar {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_tools::catalog::ToolInfo;

constexpr float kToolSide = 24.0F;
constexpr float kToolGap = 4.0F;
constexpr float kToolRowStart = 8.0F;
constexpr float kItemSpacing = 1.0F;
constexpr float kSeparatorStep = 5.0F;
constexpr float kToggleSide = 16.0F;
// In seconds, the unit of ImGui's MouseDownDuration.
constexpr double kLongPress = 0.35;

// Rounded to the nearest 1/32 point.
float tools_round_32nd(float value) { return std::round(value * 32.0F) / 32.0F; }

std::string tools_debug_rect(const WindowRect& r) {
    return fmt::format("[[{} {}] - [{} {}]]", tools_round_32nd(r.min_x), tools_round_32nd(r.min_y),
                       tools_round_32nd(r.max_x), tools_round_32nd(r.max_y));
}

// The members a cell stands for.
std::span<const ToolInfo> tools_members(const Cell& cell) {
    // The result is a view into the catalogue. A separator stands for an empty group and so gives
    // an empty span.
    std::span<const ToolInfo> group = velmora_tools::catalog::groups()[cell.entry];
    return cell.kind == Cell::Kind::Member ? group.subspan(cell.member, 1) : group;
}

// The grid of buttons: rows of up to `columns` cells, sections apart.
float tools_grid_height(int columns) {
    float height = 0;
    int in_row = 0;
    for (const Cell& cell : cells(columns)) {
        if (cell.kind == Cell::Kind::Separator) {
            in_row = 0;
            height += kSeparatorStep;
            continue;
        }
        // A row's height is added with its first cell, and a separator ends a part-filled row.
        // With two columns, three cells, a separator and one more cell give 25 + 25 + 5 + 25 = 80.
        // The count must be at least 1 because of the remainder below.
        if (in_row == 0) height += kToolSide + kItemSpacing;
        in_row = (in_row + 1) % columns;
    }
    return height;
}

// The same 22 points that show steps down from the top before it starts the grid.
constexpr float kAboveGrid = 3.0F + kToggleSide + kItemSpacing + 2.0F;
constexpr float kBelowGrid = 8.0F;

// Collects what the buttons and the flyout report during one frame. The flag any_choice means that
// the pointer is over the open flyout, whether or not anything was clicked.
struct ToolClicks {
    std::optional<std::string> chosen;
    bool any_choice = false;
};

// One button of the grid, its flyout mark, clicks and gestures.
void tools_cell_button(ToolbarApp& app, const Cell& cell, const std::string& current, ToolClicks& out,
                       const theme::Tokens& tokens, bool mirrored) {
    const std::span<const ToolInfo> members = tools_members(cell);
    if (members.empty()) return;
    // A group shows its first member unless the current tool belongs to it. The last tool used
    // isn't remembered, so the button returns to the first member once a tool outside the group is
    // current.
    const ToolInfo* shown = &members.front();
    bool active = false;
    for (const ToolInfo& member : members) {
        if (member.id == current) {
            shown = &member;
            active = true;
            break;
        }
    }
    const std::string_view label = i18n::tr(app.ui.language, shown->label);
    const std::string tooltip = shown->shortcut ? fmt::format("{} ({})", label, *shown->shortcut) : std::string(label);
    // A group's ID comes from its index, so it stays the same when the button shows another
    // member. A split-off member uses its tool id.
    const std::string id = cell.kind == Cell::Kind::Member ? shown->id : kit::probe::indexed("group", cell.entry);
    const kit::Response response = tool_button(shown->icon, active, tooltip, id);
    const kit::Rect& r = response.rect;
    if (members.size() > 1)
        chrome::paint::triangle(r.max_x - 3, r.max_y - 3, r.max_x - 7, r.max_y - 3, r.max_x - 3, r.max_y - 7, tokens.icon);
    if (response.clicked) out.chosen = shown->id;
    if (response.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        if (shown->id == "polygonFrame" || shown->id == "polygon") {
            auto fields = app.session.execute("tool.polygonSettings", Value(Object{}));
            // If the settings can't be read, the dialog still opens, with a default Value in place
            // of the fields.
            app.dialog = dialogs::Dialog::create("polygonSettings", fields ? std::move(*fields) : Value());
        } else if (shown->id == "scale" || shown->id == "shear" || shown->id == "rotate") {
            app.activate_menu_item("transform." + shown->id);
        } else if (shown->id == "selection") {
            app.activate_menu_item("transform.move");
        }
    }
    if (members.size() > 1 && cell.kind == Cell::Kind::Group) {
        const bool secondary = response.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
        // The hold counts only while this button is the one pressed, since the duration belongs to
        // the mouse and not to a button.
        const bool held = response.pressed && ImGui::GetIO().MouseDownDuration[0] > kLongPress;
        if (secondary || held) app.ui.tool_flyout = cell.entry;
    }
    // An empty flyout state equals no index, so this also returns when no flyout is open.
    if (cell.kind != Cell::Kind::Group || app.ui.tool_flyout != cell.entry) return;
    // The flyout beside the button, on the canvas's side.
    if (mirrored) {
        // The pivot (1, 0) pins the window's upper right corner, so the list grows to the left,
        // away from a panel on the right.
        ImGui::SetNextWindowPos(ImVec2(r.min_x - 4, r.min_y), ImGuiCond_Always, ImVec2(1, 0));
    } else {
        ImGui::SetNextWindowPos(ImVec2(r.max_x + 4, r.min_y));
    }
    const std::string name = kit::probe::indexed("flyout", cell.entry);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    // The flyout is an ordinary window, so it has to borrow the popup background. The colour is
    // popped after End, and End must run even when Begin returns false.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    if (ImGui::Begin(("##" + name).c_str(), nullptr, flags)) {
        // Repeated on each frame, so a window that comes forward later doesn't stay on top of the
        // list.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        // The colours are matched by position: name, shortcut, hover, icon, mark. A pick here
        // replaces a choice noted by an earlier button.
        if (auto picked = dock::tool_group_list(members, current,
                                                {tokens.text, tokens.text_muted, tokens.hover, tokens.icon, tokens.accent}))
            out.chosen = *picked;
        kit::probe::item_rect(name, {ImGui::GetWindowPos().x, ImGui::GetWindowPos().y,
                                     ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                     ImGui::GetWindowPos().y + ImGui::GetWindowSize().y});
        const ImVec2 at = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        const ImVec2 pointer = ImGui::GetIO().MousePos;
        if (pointer.x >= at.x && pointer.x < at.x + size.x && pointer.y >= at.y && pointer.y < at.y + size.y)
            out.any_choice = true;
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

}  // namespace

std::vector<Cell> cells(int columns) {
    std::vector<Cell> out;
    const auto& groups = velmora_tools::catalog::groups();
    for (std::size_t entry = 0; entry < groups.size(); ++entry) {
        if (groups[entry].empty()) {
            out.push_back({Cell::Kind::Separator, entry, 0});
        } else if (columns == 2 && groups[entry].front().id == "contentCollector") {
            for (std::size_t member = 0; member < groups[entry].size(); ++member)
                out.push_back({Cell::Kind::Member, entry, member});
        } else {
            out.push_back({Cell::Kind::Group, entry, 0});
        }
    }
    return out;
}

// The preference wins outright. Otherwise two columns are forced only when one is known to be too
// tall: a height of 700 with 650 available gives two forced columns, while 700 with 700 stays at
// one. An unknown height also gives one.
Columns columns_for(bool double_column, std::optional<float> single_height, float available) {
    if (double_column) return {2, false};
    if (single_height && *single_height > available) return {2, true};
    return {1, false};
}

// Gives 40 points for one column and 68 for two, which leaves 8 points on either side of the
// buttons that show places.
float panel_width(int columns) {
    const auto n = static_cast<float>(columns);
    return (n - 1) * kToolGap + (kToolSide * n + 8) + 8;
}

float content_height(int columns) {
    return kAboveGrid + tools_grid_height(columns) + kBelowGrid + fill_stroke_proxy_height();
}

kit::Response tool_button(std::string_view icon, bool active, const std::string& tooltip, std::string_view id) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    // Both ends are passed because a string_view need not end in a null character.
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::InvisibleButton("##tool", ImVec2(kToolSide, kToolSide));
    ImGui::PopID();
    kit::probe::item(id, tooltip, active);
    // Reads the last item, so no other item may be submitted between the button and this call.
    const kit::Response response = kit::last_item_response(clicked);
    const float cx = (response.rect.min_x + response.rect.max_x) / 2;
    const float cy = (response.rect.min_y + response.rect.max_y) / 2;
    // The background is 28 by 20 points, 2 points wider than the hit area on each side and 2
    // points lower at top and bottom.
    const kit::Rect back{cx - 14, cy - 10, cx + 14, cy + 10};
    if (active) {
        chrome::paint::fill(back, tokens.selected, 2);
        chrome::paint::outline(back, tokens.selected_border, 2);
    } else if (response.hovered) {
        chrome::paint::fill(back, tokens.hover, 2);
    }
    icons::paint(*ImGui::GetWindowDrawList(), {cx - 8.5F, cy - 8.5F, cx + 8.5F, cy + 8.5F}, icon,
                 active ? tokens.text_strong : tokens.icon);
    if (response.hovered) chrome::paint::tooltip(tooltip);
    return response;
}

void show(ToolbarApp& app, UiRegion& region) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const float available = region.available.height() - 2;
    // The one-column height is known before anything is placed, so the panel is laid out once.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID height_key = ImGui::GetID("tools_single_column_height");
    // The value -1 marks a height not stored yet. The key is read before the child begins, because
    // both the storage and the ID depend on the current window.
    const float remembered = storage->GetFloat(height_key, -1.0F);
    const Columns columns = columns_for(app.ui.tools_double_column,
                                        remembered >= 0 ? std::optional(remembered) : std::nullopt, available);
    if (columns.count == 1) storage->SetFloat(height_key, content_height(1));
    // Checks again with the height just computed, so even the first frame is right. With 800
    // points needed and 700 available, the first pass gives one column and this one two forced
    // columns. Later frames get there from the stored height, and one column returns when 800
    // points are available.
    const Columns settled =
        columns.count == 1 ? columns_for(app.ui.tools_double_column, content_height(1), available) : columns;
    const float width = panel_width(settled.count);
    const WindowRect strip = region.take_start(width);
    chrome::paint::fill({strip.min_x, strip.min_y, strip.max_x, strip.max_y}, tokens.panel);
    chrome::paint::outline({strip.min_x, strip.min_y, strip.max_x, strip.max_y}, tokens.divider);
    ImGui::SetCursorScreenPos(ImVec2(strip.min_x, strip.min_y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 2.0F);
    const std::string current = app.session.tool ? app.session.tool->id() : std::string();
    ToolClicks clicks;
    // ImGui reads a child size of zero as the rest of the window and a negative one as a distance
    // from its edge, so a collapsed strip is held at 1 point. The strip was painted before, and
    // the child has no background that would cover it.
    if (ImGui::BeginChild("tools_scroll", ImVec2(std::max(strip.width(), 1.0F), std::max(strip.height(), 1.0F)), false,
                          ImGuiWindowFlags_NoBackground)) {
        // The cursor position moves with the scrolling, so everything placed from it scrolls
        // along.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float left = origin.x;
        float y = origin.y + 3;
        // The column toggle.
        ImGui::SetCursorScreenPos(ImVec2(left + tools_round_32nd(width / 2 - 8), y));
        // When the height forces two columns, changing the preference would have no visible
        // effect.
        ImGui::BeginDisabled(settled.forced);
        const bool two = settled.count == 2;
        // The chevrons point the way the panel grows or shrinks: towards the canvas, mirrored at the right edge.
        if (icons::button(two != region.mirrored ? "double-chevron-left" : "double-chevron-right", kToggleSide, false,
                          i18n::tr(app.ui.language, "Toggle double column"))
                .clicked)
            app.ui.tools_double_column = !app.ui.tools_double_column;
        ImGui::EndDisabled();
        y += kToggleSide + kItemSpacing + 2;
        // The grid.
        const std::vector<Cell> grid = cells(settled.count);
        // The index advances inside the body: by one for a separator, by the cells placed for a
        // row. The separator test before the row ensures that a row takes at least one cell, so
        // the loop moves on.
        for (std::size_t i = 0; i < grid.size();) {
            if (grid[i].kind == Cell::Kind::Separator) {
                const float line_y = tools_round_32nd(y + 2);
                chrome::paint::hline(tools_round_32nd(left + 6), tools_round_32nd(left + width - 6), line_y + 0.5F,
                                     tokens.divider);
                y += kSeparatorStep;
                ++i;
                continue;
            }
            float x = left + kToolRowStart;
            for (int placed = 0; placed < settled.count && i < grid.size() && grid[i].kind != Cell::Kind::Separator;
                 ++placed, ++i) {
                ImGui::SetCursorScreenPos(ImVec2(x, y));
                tools_cell_button(app, grid[i], current, clicks, tokens, region.mirrored);
                x += kToolSide + kToolGap;
            }
            y += kToolSide + kItemSpacing;
        }
        y += kBelowGrid;
        y += fill_stroke_proxy(app, settled.count, width, left, y);
        ImGui::SetCursorScreenPos(ImVec2(left, origin.y));
        // One item from the top down to y gives the child its full content height, which sets how
        // far it can scroll.
        ImGui::Dummy(ImVec2(1, y - origin.y));
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    // A choice takes precedence over the test for closing. The right press that opens a flyout
    // falls inside the strip, so it can't close the flyout in the same frame.
    if (clicks.chosen) {
        app.select_tool(*clicks.chosen);
    } else if (app.ui.tool_flyout) {
        // A click anywhere but the flyout and the panel closes the flyout.
        const ImGuiIO& io = ImGui::GetIO();
        const bool clicked = io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2];
        if (clicked && !clicks.any_choice && !strip.contains(io.MousePos.x, io.MousePos.y)) app.ui.tool_flyout.reset();
    }
    kit::probe::item_rect("tools", {strip.min_x, strip.min_y, strip.max_x, strip.max_y});
    // The variable only has to exist, even with an empty value. The line is then written on every
    // call.
    if (std::getenv("VELMORA_DEBUG_ZAVEDU") != nullptr)
        std::fputs(fmt::format("tools panel rect {} (wanted width {}); remaining {}\n", tools_debug_rect(strip), width,
                               tools_debug_rect(region.available))
                       .c_str(),
                   stderr);
}

}  // namespace velmora_ui::toolbar
