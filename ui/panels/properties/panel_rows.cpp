/*
 * Draws two rows straight into the caller's current ImGui window. The colour row derives its
 * attribute key and widget id from `kind` and leaves edits to the swatch picker, while the button
 * row puts its own spacing around a callback.
 */
#include "ui/panels/properties/panel_rows.hpp"

#include <imgui.h>

#include <optional>
#include <string>

#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/panels.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui::panels::properties {

void line_color_row(PanelsApp& app, const base::json::Value& chars, std::string_view kind) {
    const std::string key = std::string(kind) + "Color";
    const std::string picker = std::string(kind) + "c";
    std::optional<std::string_view> current;
    // For "underline" the key is "underlineColor"; a missing, empty or non-text value leaves
    // `current` unset, so "(Text Color)" is shown.
    if (const base::json::Value* v = chars.is_object() ? chars.find(key) : nullptr;
        v != nullptr && v->is_string() && !v->as_string().empty())
        current = v->as_string();

    chrome::bar_label(i18n::tr(app.ui.language, "Color"));
    ImGui::SameLine();
    if (app.session.active_doc() != nullptr) {
        panels::swatch_picker(app, picker, current, panels::SwatchPick::text(key));
        ImGui::SameLine();
    }
    const std::string_view shown = current ? *current : i18n::tr(app.ui.language, "(Text Color)");
    rtl::label(shown);
    kit::probe::item(picker + ":name", shown);
}

void pathfinder_row(const std::function<void()>& buttons) {
    // A group of its own, so that the spacing after the row is the panel's again.
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 8));
    // Calling an empty std::function throws, so a row without a callback stays an empty group.
    if (buttons) buttons();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

}  // namespace velmora_ui::panels::properties
