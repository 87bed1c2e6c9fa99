#include <imgui.h>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/kit/probe.hpp"
#include "ui/panels/properties/properties.hpp"

namespace velmora_ui::panels::properties {

std::optional<std::string> swatch_menu(VelmoraApp& app, std::string_view current) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    std::optional<std::string> picked;
    for (const auto& swatch : *state->doc->swatches) {
        const bool selected = swatch.name == current;
        if (ImGui::Selectable(swatch.name.c_str(), selected)) picked = swatch.name;
        velmora_ui::kit::probe::item(swatch.name, {}, selected);
    }
    return picked;
}

}  // namespace velmora_ui::panels::properties
