/*
 * Fills an ImGui menu with three page commands: insert and duplicate go through menus::activate
 * and need an active document, while delete runs its command directly on the current page.
 */
#include "ui/panels/pages.hpp"

#include <imgui.h>

#include <string>

#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::panels::pages {

void panel_menu(VelmoraApp& app) {
    const bool has_document = app.session.active_doc() != nullptr;
    const std::string insert(i18n::tr(app.ui.language, "Insert Pages\u2026"));
    if (ImGui::MenuItem(insert.c_str(), nullptr, false, has_document))
        menus::activate(app, "zavedu.pages.insert", base::json::Value());
    const std::string duplicate(i18n::tr(app.ui.language, "Duplicate Spread"));
    if (ImGui::MenuItem(duplicate.c_str(), nullptr, false, has_document))
        menus::activate(app, "zavedu.pages.duplicateSpread", base::json::Value());
    // Without a document this stays empty, which disables Delete Page. The dereference below is
    // reached only through the enabled item, so a page is present there.
    const std::optional<std::size_t> page = has_document ? canvas::current_page(app) : std::nullopt;
    const std::string remove(i18n::tr(app.ui.language, "Delete Page"));
    if (ImGui::MenuItem(remove.c_str(), nullptr, false, page.has_value())) {
        (void)app.run("zavedu.pages.delete",
                      base::json::Object{{"pages", base::json::Array{static_cast<std::uint64_t>(*page)}}});
    }
}

}  // namespace velmora_ui::panels::pages
