// State the interface keeps beside a Dear ImGui context: values stored under
// an id, alive as long as the context, dropped when it is destroyed. The store
// itself is the shared interface library's.
#pragma once

#include "tovel-libs/ui/context.hpp"

struct ImGuiContext;

namespace velmora_ui::kit {

using tovel_ui::context_slot;
using tovel_ui::context_value;
using tovel_ui::find_context_value;

// The current Dear ImGui context.
[[nodiscard]] ImGuiContext* current_context();

}  // namespace velmora_ui::kit
