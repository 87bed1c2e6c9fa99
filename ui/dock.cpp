/*
 * Draws the panel dock at the side of the window: a resizable dock with tabs, a column of icons or
 * labelled rows, the flyout an icon opens, and panels floating on their own. All of it is redrawn
 * each frame from app.ui, and clicks are written back there, so some changes show from the next
 * frame on. show() takes its space from the region it is given, whereas flyout() and floating()
 * open windows of their own and draw nothing while app.ui.docking is set. A panel moves between
 * these places through icon_clicked, float_panel and dock_panel. With mirrored chrome the dock
 * stands at the left.
 */
#include "ui/dock.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <set>
#include <string>

#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui-kit/text.hpp"
#include "ui/app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panel_docking_area.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dock {
namespace {

// The margin between a flyout's or floating panel's edges and its rows, in points.
constexpr float kPanelMargin = 10.0F;

theme::Tokens older_tokens() { return theme::Tokens::get(ImGui::GetCurrentContext()); }

ImU32 older_col(kit::Color32 c) { return kit::to_imgui(c); }

void older_fill(const WindowRect& r, kit::Color32 c, float rounding = 0) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), older_col(c),
                                              rounding);
}

// A right-to-left text (the Arabic interface's labels) laid out shaped and in visual order; nothing for any
// other text, which the toolkit draws itself.
kit::GalleyPtr older_laid(std::string_view text, float size, kit::Color32 c) {
    if (!rtl::needs_rtl(text)) return nullptr;
    return rtl::plain(ImGui::GetCurrentContext(), text, kit::FontId{size, kit::Family::proportional()}, c);
}

void older_text(float x, float y, std::string_view text, float size, kit::Color32 c) {
    if (const kit::GalleyPtr laid = older_laid(text, size, c)) {
        kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *laid, x, y);
        return;
    }
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, ImVec2(x, y), older_col(c), text.data(),
                                        text.data() + text.size());
}

float older_text_width(std::string_view text, float size) {
    // Measured through the same layout that older_text draws with, so centred and right-aligned
    // texts land where they should in right-to-left languages too. The colour passed here is never
    // painted.
    if (const kit::GalleyPtr laid = older_laid(text, size, {255, 255, 255, 255})) return laid->width();
    return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

std::string older_title(const VelmoraApp& app, std::string_view panel) {
    const auto row = panel_entry(panel);
    // A panel that is not in the table still gets a title, the translated word "Panel".
    return std::string(i18n::tr(app.ui.language, row ? row->label : std::string_view("Panel")));
}

bool older_floats(const VelmoraApp& app, std::string_view panel) {
    return std::ranges::any_of(app.ui.floating, [&](const auto& pair) { return pair.first == panel; });
}

bool older_selected(const VelmoraApp& app, std::string_view panel) {
    // An icon is lit both while its flyout is open and while its panel floats.
    return app.ui.open_panel == panel || older_floats(app, panel);
}

// The presence of icon groups decides the layout: with them the column holds labelled rows and is
// given its other width.
float older_column_width(const VelmoraApp& app) { return app.ui.icon_groups ? kIconGroupsWidth : kIconColumnWidth; }

// ImGui hashes a window name from "###" on, so the translated title put before this id in
// floating() can change with the language without making a new window. It also lets icon_clicked
// focus the window by this id alone.
std::string older_window_id(std::string_view panel) { return fmt::format("###floating_panel/{}", panel); }

// A small square button drawn by `paint`; clicked or not.
bool older_button(const char* id, float x, float y, const char* tip, auto paint) {
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    // InvisibleButton takes the clicks but draws nothing, so `paint` supplies the whole look,
    // starting from the top-left corner of the 18-point square.
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(18, 18));
    if (ImGui::IsItemHovered() && tip != nullptr) ImGui::SetTooltip("%s", tip);
    paint(ImGui::GetItemRectMin());
    return clicked;
}

void older_cross(ImVec2 at, kit::Color32 c) {
    const std::string_view cross = "\xc3\x97";
    // Centred in the square of older_button: the text size of 15 leaves 1.5 points above it, and
    // the width is measured because it depends on the font.
    const float w = older_text_width(cross, 15);
    older_text(at.x + (18 - w) / 2, at.y + (18 - 15) / 2.0F, cross, 15, c);
}

void older_tab_row(VelmoraApp& app, const WindowRect& column) {
    const theme::Tokens t = older_tokens();
    // The 11 points are the strip dock_header paints and the 27 are the tabs' height. older_dock
    // adds the same two numbers to find where the body starts, so they have to change together.
    const WindowRect row{column.min_x, column.min_y + 11, column.max_x, column.min_y + 11 + 27};
    older_fill(row, t.chrome);
    // Mirrored, the tabs run from the right end and the menu stands at the left.
    const bool mirrored = app.mirrored_chrome;
    // The running edge from which the next tab is laid: its left edge, or its right edge when
    // mirrored. In a mirrored row from 0 to 300, a first tab 80 wide covers 220 to 300 and leaves
    // 220 for the next.
    float x = mirrored ? row.max_x : row.min_x;
    // The first three entries of the panel table are the tabs, and the icon column starts at the
    // fourth, so the table's order decides where a panel appears.
    for (std::size_t i = 0; i < 3; ++i) {
        const panel_docking::PanelRow& entry = panel_docking::PANELS[i];
        const std::string label(i18n::tr(app.ui.language, entry.label));
        const float width = older_text_width(label, 11.5F) + 26;
        const WindowRect tab = mirrored ? WindowRect{x - width, row.min_y, x, row.max_y}
                                        : WindowRect{x, row.min_y, x + width, row.max_y};
        const bool active = app.ui.dock_tab == entry.id;
        if (active) older_fill(tab, t.panel);
        older_text(tab.min_x + 13, row.min_y + (27 - 11.5F) / 2, label, 11.5F, active ? t.text_strong : t.text_muted);
        const float rule_x = mirrored ? tab.min_x + 0.5F : tab.max_x - 0.5F;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(rule_x, tab.min_y), ImVec2(rule_x, tab.max_y),
                                            older_col(t.chrome_border));
        ImGui::SetCursorScreenPos(ImVec2(tab.min_x, tab.min_y));
        ImGui::PushID("docktab");
        // The buttons share the label "tab", so the panel's id tells them apart. It is passed with
        // its end because a string_view need not be null-terminated.
        ImGui::PushID(entry.id.data(), entry.id.data() + entry.id.size());
        if (ImGui::InvisibleButton("tab", ImVec2(width, 27))) app.ui.dock_tab = std::string(entry.id);
        // Called while the tab's button is still ImGui's last item and its ids are still pushed.
        panel_docking::legacy_tab(app, column, entry.id);
        ImGui::PopID();
        ImGui::PopID();
        x += mirrored ? -width : width;
    }
    const float mx = mirrored ? row.min_x + 6 : row.max_x - 24;
    const float my = row.min_y + 4;
    ImGui::SetCursorScreenPos(ImVec2(mx, my));
    if (ImGui::InvisibleButton("dock-menu", ImVec2(18, 18))) ImGui::OpenPopup("dock-menu-popup");
    // The hover fill is painted before the icon, or it would cover it.
    if (ImGui::IsItemHovered()) older_fill({mx, my, mx + 18, my + 18}, t.hover, 3);
    icons::paint(*ImGui::GetWindowDrawList(), kit::Rect{mx, my, mx + 18, my + 18}, "menu", t.icon);
    // The popup must be begun under the same id stack as the OpenPopup call above, so no id may be
    // pushed between the two without being popped again.
    if (ImGui::BeginPopup("dock-menu-popup")) {
        tab_menu(app, app.ui.dock_tab);
        ImGui::EndPopup();
    }
}

void older_dock(VelmoraApp& app, const WindowRect& column) {
    older_fill(column, older_tokens().panel);
    ImGui::SetCursorScreenPos(ImVec2(column.min_x, column.min_y));
    dock_header("\xc2\xbb");
    older_tab_row(app, column);
    const float top = column.min_y + 11 + 27;
    ImGui::SetCursorScreenPos(ImVec2(column.min_x + 10, top + 4));
    // The body is inset by 10 points at the sides, and its bottom ends 6 points above the
    // column's. The height is held at 1 or more because ImGui reads a zero or negative child size
    // as an amount of the remaining space.
    ImGui::BeginChild("dock-body", ImVec2(column.width() - 20, std::max(1.0F, column.max_y - top - 10)));
    // Any stored tab other than these two shows the properties body, so the dock is not left empty
    // by an unknown name.
    const std::string_view tab = app.ui.dock_tab == "layers" || app.ui.dock_tab == "pages"
                                     ? std::string_view(app.ui.dock_tab)
                                     : std::string_view("properties");
    panel_body(app, tab);
    ImGui::EndChild();
}

void older_icon_rows(VelmoraApp& app, const WindowRect& column);

void older_icon_column(VelmoraApp& app, const WindowRect& column) {
    const theme::Tokens t = older_tokens();
    older_fill(column, t.panel);
    ImGui::SetCursorScreenPos(ImVec2(column.min_x, column.min_y));
    // The two style overrides are meant for BeginChild alone and are popped before the rows are
    // drawn, so nothing inside inherits them. The clear background lets the fill above show
    // through.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("icon_column", ImVec2(column.width(), column.height()), false, ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    older_icon_rows(app, column);
    ImGui::EndChild();
}

void older_icon_rows(VelmoraApp& app, const WindowRect& column) {
    const theme::Tokens t = older_tokens();
    dock_header("\xc2\xab");
    const float scrolled = ImGui::GetScrollY();
    // The rows are placed in screen coordinates taken from the column, which do not move with the
    // child's content, so the scroll is subtracted by hand. Scrolled by 40, the first row starts
    // 25 points above the column's top: 11 + 4 - 40.
    float y = column.min_y + 11 + 4 - scrolled;
    if (!app.ui.icon_groups) {
        for (std::size_t i = 3; i < panel_docking::PANELS.size(); ++i) {
            const panel_docking::PanelRow& row = panel_docking::PANELS[i];
            // Each icon is 28 points wide and centred in the column; the next one follows 29
            // points lower.
            ImGui::SetCursorScreenPos(ImVec2(column.min_x + (column.width() - 28) / 2, y));
            ImGui::PushID(row.id.data(), row.id.data() + row.id.size());
            const std::string tip(i18n::tr(app.ui.language, row.label));
            const bool clicked = icons::button(row.icon, 28, older_selected(app, row.id), tip).clicked;
            icon_clicked(app, column, row.id, clicked);
            ImGui::PopID();
            y += 28 + 1;
        }
        return;
    }
    bool first = true;
    for (const std::vector<std::string>& group : *app.ui.icon_groups) {
        if (!first) {
            // The rule lies in the middle of a gap of 7 points, and none is drawn above the first
            // group.
            ImGui::GetWindowDrawList()->AddLine(ImVec2(column.min_x, y + 3.5F), ImVec2(column.max_x, y + 3.5F),
                                                older_col(t.chrome_border));
            y += 7;
        }
        first = false;
        for (const std::string& id : group) {
            const auto row = panel_entry(id);
            // An id with no entry in the panel table is passed over and leaves no gap, since `y`
            // moves on only after a drawn row.
            if (!row) continue;
            const WindowRect line{column.min_x, y, column.max_x, y + 26};
            ImGui::SetCursorScreenPos(ImVec2(line.min_x, line.min_y));
            ImGui::PushID(id.c_str());
            const bool clicked = ImGui::InvisibleButton("row", ImVec2(line.width(), 26));
            const WindowRect inset{line.min_x + 3, line.min_y + 1, line.max_x - 3, line.max_y - 1};
            // Selection wins over hovering, so a selected row does not change under the pointer.
            if (older_selected(app, id)) older_fill(inset, t.selected, 3);
            else if (ImGui::IsItemHovered()) older_fill(inset, t.hover, 3);
            // The icon leads the row: at its right end, and the label right-aligned beside it, when mirrored.
            const std::string_view label = i18n::tr(app.ui.language, row->label);
            // The two layouts are mirror images: the 18-point icon keeps 8 points from its end of
            // the row, and the label starts, or ends when mirrored, 32 points from that end.
            const float icon_x = app.mirrored_chrome ? line.max_x - 26 : line.min_x + 8;
            const float label_x =
                app.mirrored_chrome ? line.max_x - 32 - older_text_width(label, 11.5F) : line.min_x + 32;
            icons::paint(*ImGui::GetWindowDrawList(), kit::Rect{icon_x, line.min_y + 4, icon_x + 18, line.min_y + 22},
                         row->icon, t.icon);
            older_text(label_x, line.min_y + (26 - 11.5F) / 2, label, 11.5F, t.text);
            icon_clicked(app, column, id, clicked);
            ImGui::PopID();
            y += 26;
        }
    }
}

}  // namespace

void dock_header(std::string_view glyph) {
    const theme::Tokens t = older_tokens();
    // The strip is only painted and submits no item, so the cursor stays where it was and callers
    // move what follows down by 11 points themselves.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const WindowRect strip{at.x, at.y, at.x + width, at.y + 11};
    older_fill(strip, t.chrome);
    older_text(strip.max_x - 8 - older_text_width(glyph, 9), strip.min_y + 1, glyph, 9, t.text_muted);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(strip.min_x, strip.max_y - 0.5F), ImVec2(strip.max_x, strip.max_y - 0.5F),
                                        older_col(t.chrome_border));
}

std::optional<panel_docking::PanelRow> panel_entry(std::string_view panel) {
    const auto found = std::ranges::find(panel_docking::PANELS, panel, &panel_docking::PanelRow::id);
    if (found == panel_docking::PANELS.end()) return std::nullopt;
    return *found;
}

void icon_clicked(VelmoraApp& app, const WindowRect& drag_area, std::string_view panel, bool clicked) {
    if (clicked) {
        // Floating is tested first, so a click on the icon of a floating panel brings its window
        // forward and does not open a flyout of the same panel. Otherwise a click toggles: it
        // closes the panel's own flyout, or opens it in place of another one.
        if (older_floats(app, panel)) {
            ImGui::SetWindowFocus(older_window_id(panel).c_str());
        } else if (app.ui.open_panel == panel) {
            app.ui.open_panel.reset();
        } else {
            app.ui.open_panel = std::string(panel);
        }
    }
    // Runs whether or not there was a click, with `drag_area` as the column the icon belongs to.
    panel_docking::legacy_tab(app, drag_area, panel);
}

void dock_panel(VelmoraApp& app, std::string_view panel) {
    if (!app.ui.docking) {
        // Without the docking area, a panel is docked by no longer being in the floating list. All
        // entries for it are erased, so a list naming it twice leaves none behind.
        std::erase_if(app.ui.floating, [&](const auto& pair) { return pair.first == panel; });
        return;
    }
    auto outcome = panel_docking::command(app, "window.panel.dock", base::json::Object{{"panel", std::string(panel)}});
    // The result has two layers: there may be no outcome at all, and an outcome may hold an error.
    // Just the error reaches the status text.
    if (outcome && !*outcome) app.ui.status = outcome->error();
}

void float_panel(VelmoraApp& app, std::string_view panel, float x, float y) {
    // JSON has no way to write NaN or infinity, so such a coordinate is sent as null.
    const auto coordinate = [](float v) { return std::isfinite(v) ? base::json::Value(v) : base::json::Value(); };
    auto outcome = panel_docking::command(
        app, "window.panel.float",
        base::json::Object{{"panel", std::string(panel)}, {"x", coordinate(x)}, {"y", coordinate(y)}});
    if (outcome && !*outcome) app.ui.status = outcome->error();
}

std::pair<float, float> flyout_position(const VelmoraApp& app, const WindowRect& content) {
    const float dock_width = app.ui.dock_expanded ? kOlderDockWidth : 0;
    // Beside the icon column, on the canvas's side of it.
    if (app.mirrored_chrome) return {content.min_x + older_column_width(app) + dock_width + kFlyoutOffset - kFlyoutWidth, 120};
    return {content.max_x - older_column_width(app) - dock_width - kFlyoutOffset, 120};
}

namespace {

// A side panel's width and whether its edge is being dragged.
struct SideWidth {
    float width = 0;
    bool dragging = false;
};

SideWidth& side_memory(std::string_view id, const SideLimits& limits) {
    SideWidth& side = kit::context_value<SideWidth>(ImGui::GetCurrentContext(), id);
    // A new entry has width 0 and takes the fallback; the negated test catches NaN as well. The
    // clamp below runs on each call, so a remembered width also obeys limits that have changed
    // since, and it needs `least` to be no greater than `most`.
    if (!(side.width > 0)) side.width = limits.fallback;
    side.width = std::clamp(side.width, limits.least, limits.most);
    return side;
}

}  // namespace

float side_width(std::string_view id, const SideLimits& limits) { return side_memory(id, limits).width; }

void record_dock(const WindowRect& before, const WindowRect& after) {
    // The space taken is the difference between the two rectangles, and the side is read from
    // which edge moved. From 0 to 1000 shrunk to 0 to 700, the dock is 700 to 1000; shrunk to 300
    // to 1000, it is 0 to 300.
    const bool at_left = after.min_x > before.min_x;
    kit::probe::item_rect("dock", {at_left ? before.min_x : after.max_x, before.min_y,
                                   at_left ? after.min_x : before.max_x, before.max_y});
}

WindowRect take_resizable_end(UiRegion& region, std::string_view id, const SideLimits& limits, bool blocked) {
    constexpr float kGrip = 4.0F;
    SideWidth& side = side_memory(id, limits);
    const ImGuiIO& io = ImGui::GetIO();
    const WindowRect& left = region.available;
    // The inner edge: the panel's left one, or its right one when it stands at the left.
    const float edge = region.mirrored ? std::min(left.max_x, left.min_x + side.width) - kGrip
                                       : std::max(left.min_x, left.max_x - side.width);
    const bool over = io.MousePos.x >= edge && io.MousePos.x < edge + kGrip && io.MousePos.y >= left.min_y &&
                      io.MousePos.y < left.max_y;
    // The drag flag outlives the frame, so a release is looked at first. `blocked` stops a new
    // drag from starting under a dialog or popup, but does not end one already under way.
    if (!io.MouseDown[0]) side.dragging = false;
    if (over && io.MouseClicked[0] && !blocked) side.dragging = true;
    if (side.dragging) {
        // The width is the distance from the pointer to the panel's outer edge. With the region
        // ending at 1000 and the pointer at 720, 280 is wanted, then clamped to the limits.
        const float wanted = region.mirrored ? io.MousePos.x - left.min_x : left.max_x - io.MousePos.x;
        side.width = std::clamp(wanted, limits.least, limits.most);
        // The drag is the active item, so the panel's and the canvas's own
        // controls under the pointer take no part in it.
        const ImGuiID grip = ImGui::GetID(id.data(), id.data() + id.size());
        ImGui::SetActiveID(grip, ImGui::GetCurrentWindow());
        // No item is submitted under this id, so it has to be kept alive by hand in each frame of
        // the drag, or ImGui would drop it as the active one.
        ImGui::KeepAliveID(grip);
    }
    if ((over && !blocked) || side.dragging) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // Taken after the drag has been handled, so the panel already has its new width in this frame.
    return region.take_end(side.width);
}

void show(VelmoraApp& app, UiRegion& region) {
    const bool blocked = app.dialog || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    const WindowRect before = region.available;
    // The dock takes the outer end first, and the icon column then takes the end of what remains,
    // which puts it between the dock and the canvas. The reverse order would swap them.
    if (app.ui.dock_expanded) older_dock(app, take_resizable_end(region, "dock", kOlderDockLimits, blocked));
    older_icon_column(app, region.take_end(older_column_width(app)));
    record_dock(before, region.available);
}

void flyout(VelmoraApp& app) {
    if (app.ui.docking || !app.ui.open_panel) return;
    // A copy, because the calls below can change the open panel while its name is still needed.
    const std::string panel = *app.ui.open_panel;
    const theme::Tokens t = older_tokens();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const WindowRect content{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkPos.x + viewport->WorkSize.x,
                             viewport->WorkPos.y + viewport->WorkSize.y};
    const auto [x, y] = flyout_position(app, content);
    ImGui::SetNextWindowPos(ImVec2(x, y));
    // The width is fixed, and the height follows the content between 80 points and 12 points short
    // of the window's bottom.
    ImGui::SetNextWindowSizeConstraints(ImVec2(kFlyoutWidth, 80),
                                        ImVec2(kFlyoutWidth, std::max(80.0F, content.max_y - 12 - y)));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, older_col(t.panel));
    // The side margins are the window's, so the panel's rows end 10 points inside its right edge.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPanelMargin, 0));
    ImGui::Begin("##panel_flyout", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    // The header spans the whole width, margins included.
    ImGui::PushClipRect(ImVec2(x, y), ImVec2(x + kFlyoutWidth, y + 26), false);
    const WindowRect header{x, y, x + kFlyoutWidth, y + 26};
    older_fill(header, t.chrome);
    const std::string title = older_title(app, panel);
    older_text(x + 10, y + (26 - 12) / 2.0F, title, 12, t.text_strong);
    bool closed = older_button("flyclose", header.max_x - 22, y + 4, nullptr, [&](ImVec2 at) { older_cross(at, t.text_muted); });
    const std::string float_tip(i18n::tr(app.ui.language, "Float panel"));
    const bool floated = older_button("flyfloat", header.max_x - 44, y + 4, float_tip.c_str(), [&](ImVec2 at) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRect(ImVec2(at.x + 3.5F, at.y + 6.5F), ImVec2(at.x + 12.5F, at.y + 14.5F), older_col(t.text_muted));
        list->AddRect(ImVec2(at.x + 6.5F, at.y + 3.5F), ImVec2(at.x + 15.5F, at.y + 11.5F), older_col(t.text_muted));
    });
    if (floated) float_panel(app, panel, x - 30, y + 30);
    // The drag strip stops 46 points before the right edge, 2 short of the float button that
    // starts at 44, so pressing a button does not also start a drag.
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    (void)ImGui::InvisibleButton("flyhead", ImVec2(std::max(1.0F, kFlyoutWidth - 44 - 2), 26));
    bool torn = false;
    if (!floated && ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, kTearOffDistance)) {
        const ImVec2 pointer = ImGui::GetIO().MousePos;
        // The window is placed with its header under the pointer, so it appears where the user is
        // dragging. Without a valid pointer position it takes the flyout's corner.
        if (ImGui::IsMousePosValid(&pointer)) float_panel(app, panel, pointer.x - 20, pointer.y - 10);
        else float_panel(app, panel, x, y);
        // Ends the hold on the strip, so the same drag does not tear the panel off again in the
        // next frame.
        ImGui::ClearActiveID();
        torn = true;
    }
    ImGui::PopClipRect();
    // Once the panel has been floated or torn off, its body is left out here, so it cannot be
    // drawn both in the flyout and in its floating window.
    if (!floated && !torn) {
        ImGui::SetCursorScreenPos(ImVec2(x + kPanelMargin, y + 26 + 10));
        ImGui::BeginGroup();
        panel_body(app, panel);
        // Holds the group at full width even when the body is narrow, and gives the bottom margin,
        // since the window's own vertical padding is 0.
        ImGui::Dummy(ImVec2(kFlyoutWidth - 2 * kPanelMargin, 10));
        ImGui::EndGroup();
    }
    ImGui::End();
    if (closed) app.ui.open_panel.reset();
}

void floating(VelmoraApp& app) {
    if (app.ui.docking) return;
    const theme::Tokens t = older_tokens();
    // A list that names a panel twice draws it once: two copies of one body
    // would share their controls' ids, so an edit in one would be taken twice.
    std::set<std::string, std::less<>> drawn;
    std::vector<std::string> put_back;
    // The loop works on a copy, because a panel's body may change the floating list while it is
    // being drawn.
    const auto pairs = app.ui.floating;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string& panel = pairs[i].first;
        if (!drawn.insert(panel).second) continue;
        const std::string title = older_title(app, panel);
        // The stored position and the width are applied just when the window appears. After that
        // the window can be moved freely, and its position is written back to the list at the end
        // of the loop.
        ImGui::SetNextWindowPos(ImVec2(pairs[i].second[0], pairs[i].second[1]), ImGuiCond_Appearing);
        const WindowRect& area = app.floating_area;
        const bool kept = area.width() > 0 && area.height() > 0;
        if (kept) ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(area.width(), area.height()));
        ImGui::SetNextWindowSize(ImVec2(256, 0), ImGuiCond_Appearing);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPanelMargin, 0));
        ImGui::Begin((title + older_window_id(panel)).c_str(), nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoFocusOnAppearing);
        ImGui::PopStyleVar();
        // Kept inside what the bars leave, wherever it was put or dragged, at the size it has in this frame.
        if (kept) {
            const ImVec2 pos = ImGui::GetWindowPos();
            const ImVec2 size = ImGui::GetWindowSize();
            // The near edge has the last word: a panel 256 wide at 900 in an area from 0 to 1000
            // moves to 744, while one larger than the area lines up with its left or top edge,
            // where the header starts.
            const ImVec2 inside(std::max(area.min_x, std::min(pos.x, area.max_x - size.x)),
                                std::max(area.min_y, std::min(pos.y, area.max_y - size.y)));
            if (inside.x != pos.x || inside.y != pos.y) ImGui::SetWindowPos(inside);
        }
        const ImVec2 at = ImGui::GetWindowPos();
        const float width = std::max(200.0F, ImGui::GetWindowWidth());
        ImGui::PushClipRect(at, ImVec2(at.x + width, at.y + 24), false);
        older_fill({at.x, at.y, at.x + width, at.y + 24}, t.chrome);
        older_text(at.x + 10, at.y + (24 - 12) / 2.0F, title, 12, t.text_strong);
        const std::string close_tip(i18n::tr(app.ui.language, "Close"));
        const bool closed = older_button("fclose", at.x + width - 22, at.y + 3, close_tip.c_str(),
                                         [&](ImVec2 b) { older_cross(b, t.text_muted); });
        const std::string dock_tip(i18n::tr(app.ui.language, "Dock panel"));
        const bool docked = older_button("fdock", at.x + width - 44, at.y + 3, dock_tip.c_str(), [&](ImVec2 b) {
            ImDrawList* list = ImGui::GetWindowDrawList();
            list->AddRect(ImVec2(b.x + 3.5F, b.y + 4.5F), ImVec2(b.x + 14.5F, b.y + 13.5F), older_col(t.text_muted));
            list->AddRectFilled(ImVec2(b.x + 11, b.y + 4.5F), ImVec2(b.x + 14.5F, b.y + 13.5F), older_col(t.text_muted));
        });
        ImGui::PopClipRect();
        ImGui::SetCursorScreenPos(ImVec2(at.x + kPanelMargin, at.y + 24 + 10));
        ImGui::BeginGroup();
        ImGui::PushItemWidth(256 - 2 * kPanelMargin);
        // An id with no entry in the panel table shows the info body.
        panel_body(app, panel_entry(panel) ? std::string_view(panel) : std::string_view("info"));
        ImGui::PopItemWidth();
        ImGui::Dummy(ImVec2(256 - 2 * kPanelMargin, 10));
        ImGui::EndGroup();
        // Read before End, while this window is still the current one, so it includes a drag or
        // the correction made above.
        const ImVec2 now = ImGui::GetWindowPos();
        ImGui::End();
        // The index comes from the copy, so the live entry is checked to be the same panel before
        // its position is overwritten.
        if (i < app.ui.floating.size() && app.ui.floating[i].first == panel) app.ui.floating[i].second = {now.x, now.y};
        if (closed || docked) put_back.push_back(panel);
    }
    // Docking waits until all windows are drawn, because it can erase entries, which would shift
    // the positions the loop compares by.
    for (const std::string& panel : put_back) dock_panel(app, panel);
}

void tab_menu(VelmoraApp& app, std::string_view panel) {
    // The pages panel puts its own entries above the ones shared by all panels, with a separator
    // between them.
    if (panel == "pages") {
        panels::pages::panel_menu(app);
        ImGui::Separator();
    }
    panel_docking::panel_menu(app, panel);
}

}  // namespace velmora_ui::dock
