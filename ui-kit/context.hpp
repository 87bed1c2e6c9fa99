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

// Notes that the item drawn last is a multi-line text field. Its text area is a child window the toolkit
// opens under the field's id, which scrolls its text itself, following the caret.
void note_text_area();
// Whether a child window opened under `id` is the text area of a multi-line text field.
[[nodiscard]] bool is_text_area(ImGuiContext* context, unsigned id);

}  // namespace velmora_ui::kit
