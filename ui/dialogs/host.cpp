#include "ui/dialogs/host.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/body.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/kinds.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/modal_drag.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

// Closes the modal's popup when no dialog is open any more.
void close_host_popup(ImGuiContext* context, ImGuiID popup) {
    for (int n = 0; n < context->OpenPopupStack.Size; ++n) {
        if (context->OpenPopupStack[n].PopupId != popup) continue;
        ImGui::ClosePopupToLevel(n, true);
        return;
    }
}

bool host_key_pressed(ImGuiKey key) { return kit::key_pressed(key, false); }

// The buttons of the bottom row, laid out from the right edge: OK first.
struct HostButton {
    std::string caption;
    bool accent = false;
    bool clicked = false;
    std::array<float, 4> box{};
};

// The bottom row's buttons are stops after the body's, in reading order ("button." and the button's key);
// Space presses the one holding the focus.
void button_row(Dialog& dialog, std::vector<HostButton>& buttons, float right, const theme::Tokens& tokens) {
    const ImGuiStyle& style = ImGui::GetStyle();
    std::vector<float> widths;
    float total = 0;
    for (const HostButton& button : buttons) {
        const float w = ImGui::CalcTextSize(button.caption.c_str(), nullptr, true).x + 2 * style.FramePadding.x;
        widths.push_back(w);
        total += w;
    }
    total += style.ItemSpacing.x * static_cast<float>(buttons.empty() ? 0 : buttons.size() - 1);
    const float top = ImGui::GetCursorPosY();
    float x = right - total;
    // Drawn from the left: the last button first, OK at the right edge.
    for (std::size_t k = buttons.size(); k-- > 0;) {
        HostButton& button = buttons[k];
        ImGui::SetCursorPos(ImVec2(x, top));
        if (button.accent) {
            ImGui::PushStyleColor(ImGuiCol_Button, kit::to_imgui(tokens.selection));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kit::to_imgui(tokens.selection));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, kit::to_imgui(tokens.selection));
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
        }
        const std::string key = "button." + button.caption.substr(button.caption.rfind('#') + 1);
        (void)focus_stop(dialog, key);
        button.clicked = ImGui::Button(button.caption.c_str(), ImVec2(widths[k], 0));
        if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) button.clicked = true;
        focus_stop_drawn(dialog, key, false);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 size = ImGui::GetItemRectSize();
        button.box = {min.x, min.y, size.x, size.y};
        if (button.accent) ImGui::PopStyleColor(4);
        x += widths[k] + style.ItemSpacing.x;
    }
}

}  // namespace

HostFrame show(DialogsApp& app, ImGuiContext* context) {
    const ImGuiID popup = ImGui::GetID(kDialogArea);
    if (!app.dialog) {
        close_host_popup(context, popup);
        return {};
    }
    Dialog working = *app.dialog;
    const std::string_view language = app.ui.language;
    const std::string title_text = title(working, language);
    const std::uint32_t placement = modal_drag::placement_id(kDialogArea, working.id);

    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float frame_x = 2 * style.WindowPadding.x + 2 * style.WindowBorderSize;
    const float frame_y = 2 * style.WindowPadding.y + 2 * style.WindowBorderSize;
    const float available_width = std::max(1.0F, viewport->WorkSize.x - frame_x - 16);
    const float available_height = std::max(1.0F, viewport->WorkSize.y - frame_y - 16);
    const float dialog_width = std::min(width(working.id, language), available_width);
    const float least_width = std::min(dialog_width, 380.0F);

    if (!ImGui::IsPopupOpen(popup, 0)) ImGui::OpenPopupEx(popup);
    modal_drag::modal(context, kDialogArea, placement);
    // The window is its content and its margins; the stroke lies on its edge.
    const float margins_x = 2 * style.WindowPadding.x;
    ImGui::SetNextWindowSizeConstraints(ImVec2(least_width + margins_x, 0), ImVec2(dialog_width + margins_x, FLT_MAX));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopupModal(kDialogArea, nullptr, flags)) return {};
    const ImVec2 window_pos = ImGui::GetWindowPos();
    const float window_width = ImGui::GetWindowWidth();
    const float content_left = ImGui::GetCursorPosX();

    // The title, at the right edge in Arabic; its strip drags the modal.
    float title_size = 16;
    ImFont* title_font = kit::find_font(context, theme::semibold(16), &title_size);
    if (title_font != nullptr) ImGui::PushFont(title_font);
    if (language == "ar") {
        const float text_width = ImGui::CalcTextSize(title_text.c_str()).x;
        ImGui::SetCursorPosX(std::max(content_left, content_left + dialog_width - text_width));
    }
    rtl::label(title_text);
    if (title_font != nullptr) ImGui::PopFont();
    const float title_bottom = ImGui::GetItemRectMax().y;
    modal_drag::title_drag(placement, {window_pos.x, window_pos.y, window_pos.x + window_width, title_bottom});
    ImGui::Dummy(ImVec2(0, 10));

    // The body in a scroll area of its own per kind, no taller than what is left.
    const float button_height =
        std::max(ImGui::GetFrameHeight(), ImGui::GetTextLineHeight() + 2 * style.FramePadding.y);
    const float used = title_bottom - window_pos.y - style.WindowPadding.y;
    const float body_max =
        std::max(1.0F, available_height - used - button_height - 12 - 2 * style.ItemSpacing.y);
    const std::string body_id = std::string("dialog_body") + working.id;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID measured_id = ImGui::GetID((body_id + "#height").c_str());
    const float measured = storage->GetFloat(measured_id, 1.0F);
    ImGui::BeginChild(body_id.c_str(), ImVec2(dialog_width, std::clamp(measured, 1.0F, body_max)), false,
                      ImGuiWindowFlags_NoSavedSettings);
    // Tab and Shift+Tab move the keyboard between the body's bound fields in the order they are drawn,
    // unless an editor of the body's own (a numeric field) has it, which the toolkit tabs out of.
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiID active = ImGui::GetActiveID();
    if (!io.KeyCtrl && !io.KeyAlt && !io.KeySuper && kit::key_pressed(ImGuiKey_Tab) &&
        (active == 0 || active == working.focus.editing))
        focus_step(working, io.KeyShift ? -1 : 1);
    focus_begin(working);
    // Tab is the dialog's own, never the toolkit's: a drag or slider field it would otherwise tab into
    // turns into an editor that keeps Tab to itself.
    ImGui::PushAllowKeyboardFocus(false);
    dialog_body(app, working, body_max, ImGui::GetIO().FontGlobalScale);
    ImGui::PopAllowKeyboardFocus();
    const float content_height = ImGui::GetCursorPosY() + style.WindowPadding.y;
    ImGui::EndChild();
    storage->SetFloat(measured_id, std::max(1.0F, content_height));
    ImGui::Dummy(ImVec2(0, 12 - style.ItemSpacing.y));

    // The buttons, OK at the right edge in every language.
    const theme::Tokens tokens = theme::Tokens::get(context);
    std::vector<HostButton> buttons;
    buttons.push_back({std::string(i18n::tr(language, ok_caption(working.id))) + "##ok", true});
    if (has_cancel(working.id)) buttons.push_back({std::string(i18n::tr(language, "Cancel")) + "##cancel"});
    if (has_dont_save(working.id)) buttons.push_back({std::string(i18n::tr(language, "Don't Save")) + "##discard"});
    button_row(working, buttons, content_left + dialog_width, tokens);
    focus_end(working);
    working.focus.buttons.clear();
    for (const HostButton& button : buttons)
        working.focus.buttons.emplace_back(button.caption.substr(button.caption.rfind('#') + 1), button.box);

    // A file picker of the window's own that the dialog asked for lies over it and keeps the keys to itself.
    const bool picker_over = app.draw_picker_over_dialog();
    HostAction action = HostAction::none;
    if (buttons[0].clicked || (!picker_over && (host_key_pressed(ImGuiKey_Enter) || host_key_pressed(ImGuiKey_KeyPadEnter))))
        action = HostAction::ok;
    if (has_cancel(working.id) && buttons[1].clicked) action = HostAction::cancel;
    if (!picker_over && host_key_pressed(ImGuiKey_Escape)) action = HostAction::cancel;
    if (has_dont_save(working.id) && buttons[2].clicked) {
        working.set_field("discard", base::json::Value(true));
        action = HostAction::ok;
    }
    ImGui::EndPopup();

    // The working copy goes back as it is: a plain store, so the preview of
    // the dialog being drawn stays.
    HostFrame done{action, std::nullopt};
    if (action != HostAction::none) done.acted_on = working;
    app.dialog = std::move(working);
    if (action == HostAction::cancel) {
        cancel(app);
    } else if (action == HostAction::ok) {
        (void)confirm(app);
    }
    return done;
}

}  // namespace velmora_ui::dialogs
