/*
 * Draws a combo box that shows the current paragraph style and lists the document's styles, and
 * runs the apply command for the one clicked. The names are gathered afresh in each frame from the
 * active document, and the box, its popup and its painted preview are finished before any command
 * runs. Bracketed built-in names are translated for display alone: comparison and commands use the
 * stored name.
 */
#include "ui/panels/style_picker.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <optional>
#include <vector>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels {

bool builtin_style_name(std::string_view name) {
    static constexpr std::array<std::string_view, 3> kBuiltIn{"[None]", "[Basic Paragraph]", "[No Paragraph Style]"};
    for (const std::string_view known : kBuiltIn)
        if (name == known) return true;
    return false;
}

std::string shown_style_name(std::string_view language, std::string_view name) {
    return std::string(builtin_style_name(name) ? i18n::tr(language, name) : name);
}

namespace {

// The popup's entries: every name but "[No Paragraph Style]"; the last one clicked.
std::optional<std::string> para_style_entries(std::string_view language, const std::vector<std::string>& names,
                                              std::string_view current) {
    std::optional<std::string> picked;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "[No Paragraph Style]") continue;
        // The index keeps ImGui IDs apart even when two entries show the same text.
        ImGui::PushID(static_cast<int>(i));
        const bool selected = names[i] == current;
        const std::string entry = shown_style_name(language, names[i]);
        if (ImGui::Selectable(entry.c_str(), selected)) picked = names[i];
        kit::probe::item("para_style:" + names[i], entry, selected);
        ImGui::PopID();
    }
    return picked;
}

}  // namespace

void para_style_picker(PanelsApp& app, std::string_view current, bool overridden, float width) {
    const std::string_view language = app.ui.language;
    std::vector<std::string> names;
    // Without an active document the list stays empty, but the box is still drawn with the given
    // name.
    if (const velmora_engine::DocState* state = app.session.active_doc())
        for (const auto& style : state->doc->styles->paragraph) names.push_back(style.name);

    std::string shown = shown_style_name(language, current);
    if (overridden) {
        // The translation decides where the plus goes: "Body" in "{}+" becomes "Body+". A pattern
        // without "{}" would be shown as it is, without the name.
        std::string plus(i18n::tr(language, "{}+"));
        if (const auto at = plus.find("{}"); at != std::string::npos) plus.replace(at, 2, shown);
        shown = std::move(plus);
    }
    // Right-to-left text is laid out here and painted into the combo box's preview.
    const kit::GalleyPtr laid_out = rtl::widget(shown);
    ImGui::SetNextItemWidth(width);
    // With a laid-out text the preview string is empty, so ImGui does not draw the name a second
    // time. The custom preview flag is what permits BeginComboPreview below.
    const bool open = ImGui::BeginCombo("##para_style", laid_out ? "" : shown.c_str(),
                                        laid_out ? static_cast<int>(ImGuiComboFlags_CustomPreview) : 0);
    kit::probe::item("para_style", shown);
    widgets::panel_focus::item("para_style");
    std::optional<std::string> picked;
    if (open) {
        picked = para_style_entries(language, names, current);
        ImGui::EndCombo();
    }
    // ImGui expects the preview to follow the combo block directly, after EndCombo when the popup
    // was open.
    if (laid_out && ImGui::BeginComboPreview()) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *laid_out, at.x, at.y);
        ImGui::EndComboPreview();
    }
    if (picked) (void)app.run("style.paragraph.apply", base::json::Object{{"name", *picked}, {"clearOverrides", false}});
}

}  // namespace velmora_ui::panels
