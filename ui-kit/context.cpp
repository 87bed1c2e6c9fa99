/*
 * Remembers, for each Dear ImGui context, the ids of items noted as text areas, so that child
 * windows can be recognised by id; ids are added but not removed here.
 */
#include "ui-kit/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <string_view>

namespace velmora_ui::kit {
namespace {

constexpr std::string_view kTextAreas = "kit.text_areas";

}  // namespace

ImGuiContext* current_context() { return ImGui::GetCurrentContext(); }

void note_text_area() {
    if (ImGuiContext* context = ImGui::GetCurrentContext())
        context_value<std::set<unsigned>>(context, kTextAreas).insert(context->LastItemData.ID);
}

bool is_text_area(ImGuiContext* context, unsigned id) {
    // A null context, or one without a stored set, answers false.
    const std::set<unsigned>* areas = context != nullptr ? find_context_value<std::set<unsigned>>(context, kTextAreas) : nullptr;
    return areas != nullptr && areas->contains(id);
}

}  // namespace velmora_ui::kit
