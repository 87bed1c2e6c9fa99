/*
 * Offers the active document's swatches through swatch_list and hands back its answer, or nothing
 * when no document is open.
 */
#include "engine/session.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/properties.hpp"

namespace velmora_ui::panels::properties {

std::optional<std::string> swatch_menu(PanelsApp& app, std::string_view current) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    return swatch_list(*state->doc, current);
}

}  // namespace velmora_ui::panels::properties
