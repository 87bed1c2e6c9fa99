// The application bar: Home and the menus at the left, the window title in
// the middle, and the language toggle, Share, the workspace menu and the
// search field at the right; mirrored in a right-to-left interface.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::chrome {
namespace {

using base::json::Object;
using base::json::Value;

constexpr float kSearchWidth = 125.0F;
constexpr float kSearchHeight = 18.0F;
constexpr float kShareSide = 22.0F;
constexpr float kHomeSide = 24.0F;
constexpr float kTitleRoom = 12.0F;
// Pushed both when the menus are measured and when they are drawn; the two must agree or the
// layout drifts.
const ImVec2 kMenuPadding{7, 3};
constexpr const char* kLanguageToggle = "EN \u21C4 \u0639";

// The width a button will take, known before it is drawn: the text without any "##" suffix, plus
// the padding on both sides. It reads the style in force, so call it under the same frame padding
// the button will have.
float bar_button_width(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

// Puts the cursor so that an item of this height is centred on `cy`.
void bar_place(float x, float cy, float height) { ImGui::SetCursorScreenPos(ImVec2(x, cy - height / 2)); }

void bar_search_field(const theme::Tokens& tokens, std::string_view language) {
    // The invisible button claims the space, and the box, icon and label are then painted over its
    // rectangle.
    ImGui::InvisibleButton("search", ImVec2(kSearchWidth, kSearchHeight));
    kit::probe::item("search");
    const kit::Rect r = paint::item_rect();
    paint::fill(r, tokens.field, 1);
    paint::outline(r, tokens.control_border, 1);
    icons::paint(*ImGui::GetWindowDrawList(), {r.min_x + 3, r.min_y + 2, r.min_x + 17, r.min_y + 16}, "search",
                 tokens.icon);
    paint::text_left(paint::line(i18n::tr(language, "Search"), paint::proportional(11), tokens.text_muted),
                     r.min_x + 20, r.min_y + 9);
}

void bar_workspace_menu(ChromeApp& app) {
    const std::string_view language = app.ui.language;
    // Copies of the names, built-in ones first, so a command run inside the loop can change the
    // saved workspaces without disturbing it.
    std::vector<std::string> names;
    for (std::string_view name : menus::builtin_workspaces()) names.emplace_back(name);
    for (const SavedWorkspace& saved : app.ui.custom_workspaces) names.push_back(saved.name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool current = name == app.ui.workspace;
        const std::string shown(i18n::workspace_name(language, name));
        // Only the label is translated. The command, the probe and the comparison with the current
        // workspace use the stored name, so they work alike in every language.
        ImGui::PushID(static_cast<int>(i));
        kit::note_text(ImGui::GetCurrentContext(), shown);
        // The text after "##" counts for the item's ID but is not displayed; with the pushed index
        // it keeps entries with equal labels apart.
        const bool picked = ImGui::Selectable((shown + "##workspace").c_str(), current);
        kit::probe::item(name, shown, current);
        ImGui::PopID();
        if (picked) (void)app.run("window.workspace", Value(Object{{"name", name}}));
    }
    ImGui::Separator();
    const std::string reset = std::string(i18n::tr(language, "Reset")) + " " +
                              std::string(i18n::workspace_name(language, app.ui.workspace));
    kit::note_text(ImGui::GetCurrentContext(), reset);
    const bool reset_picked = ImGui::Selectable((reset + "##reset").c_str());
    kit::probe::item("Reset", reset);
    if (reset_picked) (void)app.run("window.resetWorkspace", Value(Object{}));
    const std::string made(i18n::tr(language, "New Workspace\u2026"));
    const bool new_picked = ImGui::Selectable((made + "##new").c_str());
    kit::probe::item("New Workspace\u2026", made);
    if (new_picked) (void)app.run("window.newWorkspace", Value(Object{}));
    if (app.ui.custom_workspaces.empty()) return;
    // A copy again, because deleting an entry may change the list while the loop is still walking
    // it.
    const std::vector<SavedWorkspace> saved = app.ui.custom_workspaces;
    menus::menu_button(i18n::tr(language, "Delete Workspace"), [&] {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const bool picked = ImGui::Selectable((saved[i].name + "##delete").c_str());
            kit::probe::item("delete:" + saved[i].name, saved[i].name);
            ImGui::PopID();
            if (picked) {
                (void)app.run("window.deleteWorkspace", Value(Object{{"name", saved[i].name}}));
                ImGui::CloseCurrentPopup();
            }
        }
    }, "Delete Workspace");
}

}  // namespace

// The isolation keeps a title written in the other direction from reordering the text around it.
std::string window_title(const ChromeApp& app) {
    if (const velmora_engine::DocState* state = app.session.active_doc())
        return "Ambrel Zavedu \u2014 " + rtl::isolate(document_title(app.ui.language, *state));
    return "Ambrel Zavedu";
}

// Takes the strip, then lays out its controls in a child window that scrolls sideways when they do
// not fit. Home and the menus form one group and the remaining controls another; the second is
// measured before anything is placed, and the title comes last, once the free space between them
// is known.
void app_bar(ChromeApp& app, UiRegion& region) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    const WindowRect strip = region.take_top(kAppBarHeight);
    paint::fill({strip.min_x, strip.min_y, strip.max_x, strip.max_y}, tokens.chrome);
    // The lowest 7 points are left out because they are painted in the canvas colour at the end,
    // which leaves 36 of the bar's 43 for the controls.
    const kit::Rect inner{strip.min_x + (app.wide_left_inset ? 78.0F : 8.0F), strip.min_y, strip.max_x - 10,
                          strip.max_y - 7};
    // ImGui reads a child size of zero or less as relative to the space left, so an empty strip
    // must not get that far.
    if (inner.width() > 0 && inner.height() > 0) {
        ImGui::SetCursorScreenPos(ImVec2(inner.min_x, inner.min_y));
        ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 2.0F);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        const ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground |
                                       ImGuiWindowFlags_NoScrollWithMouse;
        if (ImGui::BeginChild("app_bar_scroll", ImVec2(inner.width(), inner.height()), false, flags)) {
            // The cursor position includes the child's scrolling, so everything placed from
            // `origin` moves with it.
            const ImVec2 origin = ImGui::GetCursorScreenPos();
            const float cy = origin.y + inner.height() / 2;
            const float inner_right = origin.x + inner.width();
            // Mirrored (a right-to-left interface): Home and the menus from the right edge leftwards, the
            // right-hand group at the left end with its controls in the opposite order.
            const bool mirrored = region.mirrored;
            // The right-hand group is measured before it is placed, so it is laid out once.
            const std::string workspace =
                std::string(i18n::workspace_name(language, app.ui.workspace)) + " \u25BE";
            const float toggle_w = bar_button_width(kLanguageToggle);
            const float workspace_w = bar_button_width(workspace.c_str());
            // Widths and gaps in order, with 4 points spare at the end. A toggle of 60 and a
            // workspace button of 90 give 60 + 8 + 22 + 6 + 90 + 8 + 125 + 4 = 323.
            const float used = toggle_w + 8 + kShareSide + 6 + workspace_w + 8 + kSearchWidth + 4;
            ImGui::GetStateStorage()->SetFloat(ImGui::GetID("tools_width"), used);
            float menus_w = 0;
            // With a native menu the width stays 0 and Home stands alone in its group.
            if (!app.native_menu) {
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, kMenuPadding);
                menus_w = app.menu_bar_width() + 6;
                ImGui::PopStyleVar();
            }
            // Home and the menus: [lead_left, lead_right].
            float lead_left = origin.x;
            float home_x = origin.x;
            float menus_x = origin.x + kHomeSide + 6;
            float group_left = 0;
            if (mirrored) {
                group_left = origin.x;
                // Home ends at the right edge while there is room; otherwise the group is pushed
                // clear of the other one and the bar scrolls. With `origin.x` 0, `used` 323 and
                // `menus_w` 300, a right edge of 1000 gives 676, and one of 500 gives 323 instead
                // of 176.
                lead_left = std::max(inner_right - kHomeSide - menus_w, group_left + used);
                home_x = lead_left + menus_w;
                menus_x = lead_left;
            }
            bar_place(home_x, cy, kHomeSide);
            if (icons::button("home", kHomeSide, app.session.active_doc() == nullptr, i18n::tr(language, "Home"))
                    .clicked)
                app.ui.status = "Home";
            // Reads the rectangle of the last item, so it has to follow the Home button directly.
            float lead_right = ImGui::GetItemRectMax().x + (mirrored ? 0.0F : 6.0F);
            if (!app.native_menu) {
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, kMenuPadding);
                ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
                ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
                bar_place(menus_x, cy, ImGui::GetFrameHeight());
                app.draw_menu_bar();
                // The last item is now the one the menu bar drew last, so the group's right end
                // moves there. Mirrored, Home is the rightmost and its edge stands.
                if (!mirrored) lead_right = ImGui::GetItemRectMax().x;
                ImGui::PopStyleColor();
                ImGui::PopStyleVar(2);
            }
            // The group ends one point inside the right edge, or starts at `lead_right` when space
            // is short. With `used` 323 and `lead_right` 400, an edge of 1000 gives 676, while 600
            // gives 400 and the group runs on past the edge.
            if (!mirrored) group_left = std::max(inner_right - 1, lead_right + used) - used;
            const float group_right = group_left + used;
            // Each control's left edge: toggle, Share, workspace, search from the left, or the reverse.
            float toggle_x = group_left;
            float share_x = toggle_x + toggle_w + 8;
            float workspace_x = share_x + kShareSide + 6;
            float search_x = workspace_x + workspace_w + 8;
            // The same widths and gaps in reverse, with the spare 4 points now at the left, so the
            // toggle ends exactly at `group_right`.
            if (mirrored) {
                search_x = group_left + 4;
                workspace_x = search_x + kSearchWidth + 8;
                share_x = workspace_x + workspace_w + 6;
                toggle_x = share_x + kShareSide + 8;
            }
            bar_place(toggle_x, cy, ImGui::GetFrameHeight());
            kit::note_text(ImGui::GetCurrentContext(), kLanguageToggle);
            // The button switches between Arabic and the empty language setting; from any language
            // other than Arabic it goes to Arabic.
            if (ImGui::Button(kLanguageToggle))
                (void)app.run("app.language", Value(Object{{"lang", language == "ar" ? "" : "ar"}}));
            kit::probe::item("language");
            if (ImGui::IsItemHovered()) paint::tooltip("English / \u0627\u0644\u0639\u0631\u0628\u064A\u0629");
            bar_place(share_x, cy, kShareSide);
            if (icons::button("share", kShareSide, false, i18n::tr(language, "Share")).clicked)
                app.ui.status = "Export a PDF, IDML or package to share \u2014 no cloud account needed.";
            bar_place(workspace_x, cy, ImGui::GetFrameHeight());
            menus::menu_button(workspace, [&] { bar_workspace_menu(app); }, "workspace");
            bar_place(search_x, cy, kSearchHeight);
            bar_search_field(tokens, language);
            // What the title must clear on either side.
            const float left_end = mirrored ? group_right : lead_right;
            const float right_start = mirrored ? lead_left : group_left;
            // The title, centred over the bar when it clears both groups.
            const kit::GalleyPtr title = paint::line(window_title(app), paint::proportional(11.5F), tokens.text);
            // Centred on the visible bar rather than on the scrolled content, so the title stays
            // put while the groups move.
            const float centre = (inner.min_x + inner.max_x) / 2;
            const float half = paint::width_of(title) / 2;
            // A title that does not fit is left out, not shortened. With the centre at 500 and a
            // half width of 100, the left group must end before 388 and the right one start after
            // 612.
            if (title && centre - half > left_end + kTitleRoom && right_start - kTitleRoom > centre + half) {
                const float title_cy = inner.min_y + 18;
                paint::text_left(title, centre - half, title_cy);
                kit::probe::item_rect("title", {centre - half, title_cy - title->height() / 2, centre + half,
                                                title_cy + title->height() / 2},
                                      title->job.text);
            }
        }
        // ImGui requires this call even when `BeginChild` returned false, so it stands outside the
        // condition.
        ImGui::EndChild();
        ImGui::PopStyleVar(2);
    }
    paint::fill({strip.min_x, strip.max_y - 7, strip.max_x, strip.max_y}, tokens.canvas);
    // The half point puts the line in the middle of the strip's last row.
    paint::hline(strip.min_x, strip.max_x, strip.max_y - 0.5F, tokens.chrome_border);
}

}  // namespace velmora_ui::chrome
