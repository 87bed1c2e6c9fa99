#include "ui/dialogs/menus_dialog.hpp"

#include <imgui.h>

#include <algorithm>

#include "compose/hyphen/letters.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/menus.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

}  // namespace

std::vector<MenuRow> menu_rows(std::string_view language, std::string_view query,
                               const std::vector<std::pair<std::string, std::string>>& items,
                               const std::vector<std::string>& hidden) {
    const std::string lowered = velmora_compose::hyphen::lowercase(query);
    std::vector<MenuRow> rows;
    for (const auto& [path, label] : items) {
        if (!lowered.empty() && velmora_compose::hyphen::lowercase(path).find(lowered) == std::string::npos &&
            velmora_compose::hyphen::lowercase(label).find(lowered) == std::string::npos)
            continue;
        MenuRow row;
        row.key = path + "/" + label;
        row.caption = std::string(i18n::tr(language, path)) + " \u203a " + std::string(i18n::tr(language, label));
        row.shown = std::ranges::find(hidden, row.key) == hidden.end();
        rows.push_back(std::move(row));
    }
    return rows;
}

Value menu_toggle_params(std::string_view key, bool shown) {
    return Value(Object{{"item", std::string(key)}, {"hidden", Value(!shown)}});
}

void menus_dialog(VelmoraApp& app, Dialog& dialog) {
    text_field(dialog, "query", 260);
    static const std::vector<std::pair<std::string, std::string>> items = menus::all_menu_items();
    const std::vector<MenuRow> rows = menu_rows(app.ui.language, dialog.s("query"), items, app.ui.hidden_menu_items);
    const float height = std::min(320.0F, ImGui::GetFrameHeightWithSpacing() * static_cast<float>(rows.size()) + 8);
    if (ImGui::BeginChild("menu_items", ImVec2(0, std::max(height, 1.0F)))) {
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const MenuRow& row = rows[static_cast<std::size_t>(i)];
                bool shown = row.shown;
                ImGui::PushID(row.key.c_str());
                if (ImGui::Checkbox(row.caption.c_str(), &shown))
                    (void)app.run("window.hideMenuItem", menu_toggle_params(row.key, shown));
                ImGui::PopID();
            }
        }
    }
    ImGui::EndChild();
}

}  // namespace velmora_ui::dialogs
