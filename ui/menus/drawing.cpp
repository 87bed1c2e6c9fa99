#include "ui/menus/drawing.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cfloat>

#include "ui-kit/context.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/probe.hpp"
#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/control/control_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/menus/menus.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui::menus {
namespace {

// The room the menus keep free of the window's edge, in points.
constexpr float kMenuEdgeRoom = 8.0F;
constexpr float kMenuLeastWidth = 240.0F;
constexpr float kMenuMostWidthRtl = 320.0F;

kit::Rect menu_rect_of(const ImRect& r) { return {r.Min.x, r.Min.y, r.Max.x, r.Max.y}; }

// The window's content as menus see it: the whole main viewport.
kit::Rect menu_content_rect() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return {viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkPos.x + viewport->WorkSize.x,
            viewport->WorkPos.y + viewport->WorkSize.y};
}

// What a popup's frame takes of its height: the inner margins and the border.
float menu_frame_height() {
    const ImGuiStyle& style = ImGui::GetStyle();
    return style.WindowPadding.y * 2 + style.PopupBorderSize * 2;
}

// The last frame a menu of the bar was drawn open in.
struct MenuKeyboard {
    int shown_frame = -2;
};

MenuKeyboard& menu_keyboard() { return kit::context_value<MenuKeyboard>(ImGui::GetCurrentContext(), "menu_keyboard"); }

// Return on the entry the keyboard is on chooses it, as a click does.
bool menu_entry_returned() {
    const ImGuiContext& g = *GImGui;
    return (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0 && g.NavId != 0 &&
           ImGui::GetItemID() == g.NavId && (kit::key_pressed(ImGuiKey_Enter, false) ||
                                             kit::key_pressed(ImGuiKey_KeyPadEnter, false));
}

bool menu_inside_popup() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    return (window->Flags & ImGuiWindowFlags_Popup) != 0 && (window->Flags & ImGuiWindowFlags_MenuBar) == 0;
}

// Closes the popup `id` (and any above it) when it is open.
void menu_close_popup(ImGuiID id) {
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
        if (g.OpenPopupStack[i].PopupId == id) {
            ImGui::ClosePopupToLevel(i, true);
            return;
        }
    }
}

// A menu entry: the text (through the bidirectional layout when it needs
// it), the shortcut dimmed at the right end, greyed out when disabled.
bool menu_entry(std::string_view id, const std::string& text, const std::string& shortcut, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    bool clicked = false;
    if (kit::GalleyPtr laid = rtl::widget(text)) {
        const float gap = shortcut.empty() ? 0.0F : ImGui::CalcTextSize(shortcut.c_str()).x + 20.0F;
        const std::string hidden_label = "##" + std::string(id);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        clicked = ImGui::Selectable(hidden_label.c_str(), false, 0, ImVec2(laid->width() + gap, laid->height()));
        clicked = clicked || (enabled && menu_entry_returned());
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        kit::paint(ImGui::GetCurrentContext(), draw, *laid, at.x, at.y, std::nullopt, enabled ? 1.0F : 0.5F);
        if (!shortcut.empty()) {
            const float right = ImGui::GetItemRectMax().x;
            draw.AddText(ImVec2(right - ImGui::CalcTextSize(shortcut.c_str()).x, at.y),
                         ImGui::GetColorU32(ImGuiCol_TextDisabled), shortcut.c_str());
        }
    } else {
        // Characters the atlas lacks come with its next build.
        kit::note_text(ImGui::GetCurrentContext(), text);
        if (!shortcut.empty()) kit::note_text(ImGui::GetCurrentContext(), shortcut);
        const std::string label = text + "##" + std::string(id);
        clicked = ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), false, enabled);
        clicked = clicked || (enabled && menu_entry_returned());
    }
    kit::probe::item(id, text);
    ImGui::EndDisabled();
    return clicked;
}

}  // namespace

bool menu_open() {
    return ImGui::GetCurrentContext() != nullptr && menu_keyboard().shown_frame >= ImGui::GetFrameCount() - 1;
}

void menus_frame_end() {
    ImGuiIO& io = ImGui::GetIO();
    // (The toolkit's navigation needs Space mapped, as every window maps it; and its Escape reads the window
    // of the innermost popup, which a popup asked to open but not yet drawn does not have.)
    const ImGuiContext& g = *GImGui;
    bool popups_drawn = true;
    for (const ImGuiPopupData& popup : g.OpenPopupStack) popups_drawn = popups_drawn && popup.Window != nullptr;
    if (menu_keyboard().shown_frame == ImGui::GetFrameCount() && io.KeyMap[ImGuiKey_Space] >= 0 && popups_drawn) {
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    } else {
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    }
}

bool menu_item(std::string_view id, const std::string& text, bool enabled) {
    return menu_entry(id, text, std::string(), enabled);
}

float usable_popup_height(std::optional<kit::Rect> previous, const kit::Rect& content, bool in_menu, float frame) {
    float room = content.height();
    if (previous) {
        room = in_menu ? std::max(content.max_y - previous->min_y, previous->max_y - content.min_y)
                       : std::max(content.max_y - previous->max_y, previous->min_y - content.min_y);
    }
    const float usable = std::min(room, content.height()) - frame - kMenuEdgeRoom;
    return std::isfinite(usable) ? std::max(usable, 1.0F) : 1.0F;
}

bool menu_button(std::string_view label, const std::function<void()>& contents, std::string_view id,
                 PopupWidth width, kit::Rect* drawn) {
    if (menu_inside_popup()) return clipped_submenu(label, contents, id);
    const std::string key(id.empty() ? label : id);
    ImGui::PushID(key.c_str());
    bool clicked = false;
    if (label == kPanelMenuSign) {
        // The panel-menu sign is drawn as three lines: the interface faces have no glyph for it.
        const float side = ImGui::GetFrameHeight();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        clicked = ImGui::Button("##menu", ImVec2(side, side));
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
        for (int row = -1; row <= 1; ++row) {
            const float y = std::round(at.y + side / 2 + static_cast<float>(row) * 4.0F) + 0.5F;
            draw.AddLine(ImVec2(at.x + side / 2 - 5, y), ImVec2(at.x + side / 2 + 5, y), colour, 1.0F);
        }
    } else if (kit::GalleyPtr laid = rtl::widget(label)) {
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        clicked = ImGui::Button("##menu", ImVec2(laid->width() + padding.x * 2, laid->height() + padding.y * 2));
        kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *laid, at.x + padding.x, at.y + padding.y);
    } else {
        kit::note_text(ImGui::GetCurrentContext(), label);
        const std::string shown = std::string(label) + "##menu";
        clicked = ImGui::Button(shown.c_str());
    }
    kit::probe::item(key, label == kPanelMenuSign ? std::string_view() : label);  // an icon shows no text
    const kit::Rect button{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                           ImGui::GetItemRectMax().y};
    if (drawn != nullptr) *drawn = button;
    const ImGuiID popup = ImGui::GetID("##menu_popup");
    if (clicked) {
        if (ImGui::IsPopupOpen(popup, 0)) {
            menu_close_popup(popup);
        } else {
            ImGui::OpenPopupEx(popup);
        }
    }
    bool shown = false;
    if (ImGui::IsPopupOpen(popup, 0)) {
        const kit::Rect content = menu_content_rect();
        const float usable = usable_popup_height(button, content, false, menu_frame_height());
        const float most_width = width.most > 0 ? width.most : FLT_MAX;
        // Below the button, or above it when there is more room there; from its left edge, or its right one.
        const bool below = content.max_y - button.max_y >= button.min_y - content.min_y;
        const float pivot_x = width.from_right ? 1.0F : 0.0F;
        ImGui::SetNextWindowPos(ImVec2(width.from_right ? button.max_x : button.min_x, below ? button.max_y : button.min_y),
                                ImGuiCond_Always, ImVec2(pivot_x, below ? 0.0F : 1.0F));
        ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(width.least, most_width), 0),
                                            ImVec2(most_width, usable + menu_frame_height()));
        if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
            shown = true;
            menu_keyboard().shown_frame = ImGui::GetFrameCount();
            contents();
            ImGui::EndPopup();
        }
    }
    ImGui::PopID();
    return shown;
}

bool clipped_submenu(std::string_view label, const std::function<void()>& contents, std::string_view id) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const std::string key(id.empty() ? label : id);
    // A right-to-left label is laid out here and drawn over an unlabelled entry that leaves it room.
    const kit::GalleyPtr laid = rtl::widget(label);
    const std::string imgui_label = (laid ? std::string() : std::string(label)) + "###" + key + "submenu";
    const ImGuiID popup = window->GetID(imgui_label.c_str());
    // Where the button will stand: a submenu never opens beside a button scrolled out of sight.
    const ImVec2 at = window->DC.CursorPos;
    const float row = ImGui::GetTextLineHeight();
    const ImRect button(at, ImVec2(at.x + std::max(window->WorkRect.GetWidth(), 1.0F), at.y + row));
    // (A menu measuring itself in its first frame has no visible part yet.)
    const bool measuring = window->Appearing || window->HiddenFramesCannotSkipItems > 0;
    if (!measuring && !button.Overlaps(window->ClipRect)) {
        menu_close_popup(popup);
        ImGui::Dummy(ImVec2(0, row));
        return false;
    }
    const float usable = usable_popup_height(menu_rect_of(button), menu_content_rect(), true, menu_frame_height());
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, usable + menu_frame_height()));
    if (laid) {
        window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, at.x + laid->width() + row * 2);
    } else {
        kit::note_text(ImGui::GetCurrentContext(), label);
    }
    const bool open = ImGui::BeginMenu(imgui_label.c_str());
    // Into this menu's drawing, centred on the entry's row (an open submenu is the current window now).
    if (laid) kit::paint(ImGui::GetCurrentContext(), *window->DrawList, *laid, at.x, at.y + (row - laid->height()) / 2);
    kit::probe::item(key, label);
    if (!open) return false;
    contents();
    ImGui::EndMenu();
    return true;
}

std::string item_text(const MenusApp& app, const Item::Command& command) {
    const std::string_view language = app.ui.language;
    std::string text;
    if (command.key == "window.resetWorkspace") {
        text = std::string(i18n::tr(language, "Reset")) + " " +
               std::string(i18n::workspace_name(language, app.ui.workspace));
    } else if (command.key == "window.workspace") {
        text = "[" + std::string(i18n::workspace_name(language, command.label)) + "]";
    } else {
        text = std::string(i18n::tr(language, command.label));
    }
    // Undo and Redo name the change they take back or make again ("Undo Move").
    if (command.key == "edit.undo" || command.key == "edit.redo") {
        if (const velmora_engine::DocState* state = app.session.active_doc(); state != nullptr) {
            const velmora_engine::EntryList& entries =
                command.key == "edit.undo" ? state->history->undo : state->history->redo;
            if (!entries.empty() && !entries.back().label.empty()) {
                // The change, not the dialog that made it: "Undo New Paragraph Style", without its "…".
                std::string change(i18n::tr(language, entries.back().label));
                for (std::string_view dots : {std::string_view("\u2026"), std::string_view("...")})
                    if (change.ends_with(dots)) change.resize(change.size() - dots.size());
                text += " " + change;
            }
        }
    }
    if (const std::optional<bool> on = checked(app, command.key, command.params)) text.insert(0, *on ? "\u2713 " : "   ");
    return text;
}

std::size_t menu_items(MenusApp& app, std::span<const Item> items, const std::string& path) {
    std::size_t hidden = 0;
    const std::string_view language = app.ui.language;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.separator()) {
            ImGui::Separator();
            continue;
        }
        ImGui::PushID(static_cast<int>(i));
        if (const Item::Submenu* sub = item.submenu()) {
            const std::string sub_path = path + "/" + sub->name;
            menu_button(i18n::tr(language, sub->name),
                        [&] { hidden += menu_items(app, sub->children, sub_path); }, sub->name);
        } else if (const Item::Command* command = item.command()) {
            const std::string item_path = path + "/" + command->label;
            if (!app.ui.show_full_menus && std::find(app.ui.hidden_menu_items.begin(), app.ui.hidden_menu_items.end(),
                                                     item_path) != app.ui.hidden_menu_items.end()) {
                ++hidden;
            } else {
                const std::optional<std::string> shortcut = shortcut_of(app.ui, command->key);
                const bool enabled = menu_enabled(app, command->key);
                const std::string text = item_text(app, *command);
                const bool chosen =
                    menu_entry(command->label, text, shortcut ? shortcut_text(*shortcut) : "", enabled);
                const ImVec2 min = ImGui::GetItemRectMin();
                const ImVec2 max = ImGui::GetItemRectMax();
                app.menu_item_boxes.push_back(
                    {item_path, text, command->key, {min.x, min.y, max.x - min.x, max.y - min.y}, enabled});
                if (chosen) {
                    activate(app, command->key, command->params);
                    ImGui::CloseCurrentPopup();
                }
            }
        }
        ImGui::PopID();
    }
    return hidden;
}

namespace {

// The menus as the bar shows them: parsed once (the tree comes from the fixed menu and command tables alone),
// Help first and File last in Arabic.
const std::vector<std::pair<std::string, std::vector<Item>>>& bar_menus(bool arabic) {
    static const std::vector<std::pair<std::string, std::vector<Item>>> parsed = menu_tree();
    static const std::vector<std::pair<std::string, std::vector<Item>>> reversed(parsed.rbegin(), parsed.rend());
    return arabic ? reversed : parsed;
}

}  // namespace

float menu_button_width(std::string_view label) {
    const float padding = ImGui::GetStyle().FramePadding.x * 2;
    if (kit::GalleyPtr laid = rtl::widget(label)) return laid->width() + padding;
    const std::string text(label);
    return ImGui::CalcTextSize(text.c_str(), nullptr, true).x + padding;
}

float menu_bar_width(const MenusApp& app) {
    float width = 0;
    for (const auto& menu : bar_menus(app.ui.language == "ar"))
        width += menu_button_width(i18n::tr(app.ui.language, menu.first));
    return width;
}

void menu_bar(MenusApp& app) {
    const bool arabic = app.ui.language == "ar";
    const auto& tree = bar_menus(arabic);
    const PopupWidth width{kMenuLeastWidth, arabic ? kMenuMostWidthRtl : 0.0F, app.mirrored_chrome};
    app.menu_bar_boxes.clear();
    app.menu_item_boxes.clear();
    bool first = true;
    for (const auto& [name, items] : tree) {
        if (!first) ImGui::SameLine(0, 0);
        first = false;
        const std::string& menu_name = name;
        const std::vector<Item>& menu_list = items;
        const std::string shown(i18n::tr(app.ui.language, menu_name));
        kit::Rect drawn{};
        menu_button(shown, [&] {
            const std::size_t hidden = menu_items(app, menu_list, menu_name);
            if (hidden > 0 && !app.ui.show_full_menus) {
                ImGui::Separator();
                if (menu_entry("Show All Menu Items", std::string(i18n::tr(app.ui.language, "Show All Menu Items")),
                               "", true))
                    app.ui.show_full_menus = true;
            }
        }, menu_name, width, &drawn);
        app.menu_bar_boxes.push_back(
            {menu_name, shown, std::string(), {drawn.min_x, drawn.min_y, drawn.width(), drawn.height()}});
    }
}

}  // namespace velmora_ui::menus
