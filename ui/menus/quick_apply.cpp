// The Quick Apply palette: a modal search over the active document's styles,
// the registry's commands and the UI actions, chosen from the keyboard.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui-kit/keys.hpp"
#include "ui/menus/menus_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::menus {

namespace {

using base::json::Object;
using base::json::Value;

constexpr std::size_t kQuickApplyLimit = 14;
constexpr float kQuickApplyWidth = 480;
constexpr float kQuickApplyRowWidth = 460;
constexpr float kQuickApplyRowHeight = 22;
constexpr float kQuickApplyListHeight = 340;

// Full Unicode lower-casing; plain ASCII takes the short way.
std::string quick_apply_lower(std::string_view text) {
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    if (text.size() > 1U << 20) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    int32_t wide_length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &wide_length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
    std::u16string wide(static_cast<std::size_t>(wide_length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), wide_length, nullptr, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                         nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);
    // Lower-casing can lengthen a text (İ becomes i and a combining dot).
    std::u16string lowered(wide.size() * 3 + 1, u'\0');
    status = U_ZERO_ERROR;
    const int32_t lowered_length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), wide.data(),
                                                wide_length, "", &status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out(static_cast<std::size_t>(lowered_length) * 3 + 1, '\0');
    int32_t out_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, lowered.data(), lowered_length, &status);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

// Whether `text` contains the lower-cased query, regardless of case.
bool quick_apply_matches(std::string_view text, std::string_view lowered_query) {
    if (lowered_query.empty()) return true;
    return quick_apply_lower(text).find(lowered_query) != std::string::npos;
}

template <typename StyleList>
void quick_apply_styles(std::vector<QuickItem>& out, const StyleList& styles, std::string_view lowered_query,
                        std::string_view key, std::string_view kind) {
    for (const auto& style : styles) {
        if (out.size() >= kQuickApplyLimit) return;
        if (style.name.starts_with('[') || !quick_apply_matches(style.name, lowered_query)) continue;
        out.push_back(QuickItem{style.name, std::string(key), Value(Object{{"name", style.name}}), std::nullopt, kind});
    }
}

// The field's editing from the frame it takes the keyboard in: the caret goes after all of the text, which
// then holds what the palette took in before.
int quick_apply_caret_after_all(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways && *static_cast<const bool*>(data->UserData)) {
        data->CursorPos = data->BufTextLen;
        data->SelectionStart = data->BufTextLen;
        data->SelectionEnd = data->BufTextLen;
    }
    return 0;
}

}  // namespace

std::vector<QuickItem> quick_apply_items(const MenusApp& app, std::string_view query) {
    const std::string lowered = quick_apply_lower(query);
    std::vector<QuickItem> out;
    // Styles only once something has been typed.
    const velmora_engine::DocState* state = app.session.active_doc();
    if (!lowered.empty() && state != nullptr) {
        const auto& styles = *state->doc->styles;
        quick_apply_styles(out, styles.paragraph, lowered, "style.paragraph.apply", "Paragraph Style");
        quick_apply_styles(out, styles.character, lowered, "style.character.apply", "Character Style");
        quick_apply_styles(out, styles.object, lowered, "style.object.apply", "Object Style");
    }
    for (const auto& spec : app.session.registry()) {
        if (out.size() >= kQuickApplyLimit) return out;
        if (!spec.shortcut && spec.menu.empty()) continue;
        if (!quick_apply_matches(spec.label, lowered) && !quick_apply_matches(spec.name, lowered)) continue;
        std::optional<std::string> shortcut;
        if (spec.shortcut) shortcut = std::string(*spec.shortcut);
        out.push_back(QuickItem{std::string(spec.label), std::string(spec.name), Value(Object{}), std::move(shortcut),
                                std::string_view()});
    }
    for (const UiAction& row : ui_actions()) {
        if (out.size() >= kQuickApplyLimit) return out;
        if (!quick_apply_matches(row.label, lowered) && !quick_apply_matches(row.key, lowered)) continue;
        std::optional<std::string> shortcut;
        if (row.shortcut) shortcut = std::string(*row.shortcut);
        out.push_back(QuickItem{std::string(row.label), std::string(row.key), Value(Object{}), std::move(shortcut),
                                std::string_view()});
    }
    return out;
}

void palette(MenusApp& app, ImGuiContext* context) {
    if (!app.ui.quick_apply || context == nullptr) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);

    std::string query = *app.ui.quick_apply;
    std::vector<QuickItem> items;
    ImGuiIO& io = ImGui::GetIO();
    // The Cmd+Return that opened the palette chooses nothing.
    const bool enter =
        kit::key_pressed(ImGuiKey_Enter, false) && !io.KeyCtrl && !io.KeySuper;
    const bool escape = kit::key_pressed(ImGuiKey_Escape, false);
    std::optional<std::size_t> chosen;

    if (!ImGui::IsPopupOpen("palette")) ImGui::OpenPopup("palette");
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 100));
    if (ImGui::BeginPopupModal("palette", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::SetNextItemWidth(kQuickApplyWidth);
        ImGui::SetKeyboardFocusHere();
        const std::string hint(i18n::tr(app.ui.language, "Search styles and commands…"));
        // The field edits the typing itself only once it has held the keyboard since an earlier frame. It takes
        // the keyboard a frame or more after the palette opens, and in that frame the toolkit drops what was
        // typed and selects all of the text (or keeps the caret where an earlier query left it). Until then
        // the palette adds the typing to the query, and takes back a character for Backspace; the caret goes
        // after it all when the field takes over.
        const bool field_had_keyboard = ImGui::GetActiveID() == ImGui::GetID("##quick-apply");
        if (!field_had_keyboard) {
            for (const ImWchar c : io.InputQueueCharacters)
                if (c >= 0x20 && c != 0x7F) base::utf8::append(query, static_cast<char32_t>(c));
            io.InputQueueCharacters.resize(0);
            // After the typing of the frame, as the field orders them.
            if (!query.empty() && kit::key_pressed(ImGuiKey_Backspace, false))
                query.resize(base::utf8::prev_boundary(query, query.size()));
        }
        bool caret_after_all = !field_had_keyboard;
        ImGui::InputTextWithHint("##quick-apply", hint.c_str(), &query, ImGuiInputTextFlags_CallbackAlways,
                                 quick_apply_caret_after_all, &caret_after_all);
        // Listed from the query as typed, so Enter in the same frame as the
        // typing chooses among what was asked for.
        items = quick_apply_items(app, query);
        const float content = static_cast<float>(items.size()) * (kQuickApplyRowHeight + ImGui::GetStyle().ItemSpacing.y);
        if (ImGui::BeginChild("##quick-apply-list", ImVec2(kQuickApplyWidth, std::min(kQuickApplyListHeight, content)))) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                const QuickItem& item = items[i];
                ImGui::PushID(static_cast<int>(i));
                const ImVec2 at = ImGui::GetCursorScreenPos();
                if (ImGui::Button(item.label.c_str(), ImVec2(kQuickApplyRowWidth, kQuickApplyRowHeight))) chosen = i;
                std::string secondary;
                if (item.shortcut) {
                    secondary = shortcut_text(*item.shortcut);
                } else {
                    secondary = std::string(item.kind);
                }
                if (!secondary.empty()) {
                    const ImVec2 size = ImGui::CalcTextSize(secondary.c_str());
                    const ImVec2 place(at.x + kQuickApplyRowWidth - size.x - ImGui::GetStyle().FramePadding.x,
                                       at.y + (kQuickApplyRowHeight - size.y) / 2);
                    ImGui::GetWindowDrawList()->AddText(place, ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                                        secondary.c_str());
                }
                ImGui::PopID();
            }
        }
        ImGui::EndChild();
        if (!chosen && enter && !items.empty()) chosen = 0;
        if (chosen || escape) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleColor();

    if (chosen || escape) {
        app.ui.quick_apply.reset();
    } else {
        app.ui.quick_apply = std::move(query);
    }
    if (chosen) {
        const QuickItem& item = items[*chosen];
        // A command or action is activated as its menu item is, so one that asks for its parameters opens its
        // form; a style is applied by its command. Outcomes are reported by the gateway itself.
        if (item.kind.empty()) {
            activate(app, item.key, Value());
        } else {
            (void)app.run(item.key, item.params);
        }
    }
    ImGui::SetCurrentContext(previous);
}

}  // namespace velmora_ui::menus
