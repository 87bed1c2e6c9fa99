/*
 * Lists the application's menu items with a search field and a checkbox each, so that items can be
 * hidden or shown. The entries are built once with lowercase copies, the query picks indices into
 * them, and only visible rows are turned into captions. A click changes nothing here directly: it
 * runs a command, and the next draw reads the hidden items again from the UI state.
 */
#include "ui/dialogs/menus_dialog.hpp"

#include <imgui.h>

#include <algorithm>

#include "compose/hyphen/letters.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

}  // namespace

// The key joins path and label, so "File" and "Open" give "File/Open". It is also the name under
// which an item is hidden.
std::vector<MenuEntry> menu_entries(const std::vector<std::pair<std::string, std::string>>& items) {
    std::vector<MenuEntry> entries;
    entries.reserve(items.size());
    for (const auto& [path, label] : items)
        entries.push_back(MenuEntry{path + "/" + label, path, label, velmora_compose::hyphen::lowercase(path),
                                    velmora_compose::hyphen::lowercase(label)});
    return entries;
}

// Returns indices in menu order, and all of them for an empty query. Path and label are searched
// apart, so "file" lists what is under File, but a query that runs from the path into the label
// finds nothing.
std::vector<std::size_t> menu_matches(std::span<const MenuEntry> entries, std::string_view query) {
    const std::string lowered = velmora_compose::hyphen::lowercase(query);
    std::vector<std::size_t> listed;
    listed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& entry = entries[i];
        if (lowered.empty() || entry.lowered_path.find(lowered) != std::string::npos ||
            entry.lowered_label.find(lowered) != std::string::npos)
            listed.push_back(i);
    }
    return listed;
}

MenuRow menu_row(std::string_view language, const MenuEntry& entry, const std::vector<std::string>& hidden) {
    MenuRow row;
    row.key = entry.key;
    row.caption = std::string(i18n::tr(language, entry.path)) + " \u203a " + std::string(i18n::tr(language, entry.label));
    row.shown = std::ranges::find(hidden, entry.key) == hidden.end();
    return row;
}

// The checkbox speaks of shown and the command of hidden, so the value is turned round.
Value menu_toggle_params(std::string_view key, bool shown) {
    return Value(Object{{"item", std::string(key)}, {"hidden", Value(!shown)}});
}

void menus_dialog(DialogsApp& app, Dialog& dialog) {
    text_field(dialog, "query", 260);
    // The menus are fixed: their entries are made once.
    static const std::vector<MenuEntry> entries = menu_entries(menus::all_menu_items());
    const std::vector<std::size_t> listed = menu_matches(entries, dialog.s("query"));
    // Fits the list up to 320: with rows 24 high, 5 rows give 128, and from 13 rows on the list
    // scrolls.
    const float height = std::min(320.0F, ImGui::GetFrameHeightWithSpacing() * static_cast<float>(listed.size()) + 8);
    if (ImGui::BeginChild("menu_items", ImVec2(0, std::max(height, 1.0F)))) {
        // Only the rows in view are made and drawn.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(listed.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const MenuRow row = menu_row(app.ui.language, entries[listed[static_cast<std::size_t>(i)]],
                                             app.ui.hidden_menu_items);
                // A local copy for the checkbox to change; after a click it holds the new state,
                // which goes to the command.
                bool shown = row.shown;
                ImGui::PushID(row.key.c_str());
                if (checkbox_stop(dialog, "item:" + row.key, row.caption, shown))
                    (void)app.run("window.hideMenuItem", menu_toggle_params(row.key, shown));
                ImGui::PopID();
            }
        }
    }
    // Needed even when BeginChild returned false, unlike the End calls of tables.
    ImGui::EndChild();
}

}  // namespace velmora_ui::dialogs
