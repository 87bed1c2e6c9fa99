/*
 * Forwards to Dear ImGui; the result is null while no context is current.
 */
#include "ui/kit/context.hpp"

#include <imgui.h>

namespace velmora_ui::kit {

ImGuiContext* current_context() { return ImGui::GetCurrentContext(); }

}  // namespace velmora_ui::kit
