// State the interface keeps beside a Dear ImGui context: values stored under
// an id, alive as long as the context, dropped when it is destroyed.
#pragma once

#include <memory>
#include <string_view>
#include <typeindex>

struct ImGuiContext;

namespace velmora_ui::kit {

// The slot for (type, id) of the context; empty until first written. The
// registry's own lock is held only while the slot is found.
std::shared_ptr<void>& context_slot(ImGuiContext* context, std::type_index type, std::string_view id);

// The value of type T under `id`, made with T's default when missing.
template <class T>
T& context_value(ImGuiContext* context, std::string_view id) {
    std::shared_ptr<void>& slot = context_slot(context, typeid(T), id);
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
}

// The value of type T under `id`, or null when none was stored.
template <class T>
T* find_context_value(ImGuiContext* context, std::string_view id) {
    std::shared_ptr<void>& slot = context_slot(context, typeid(T), id);
    return static_cast<T*>(slot.get());
}

// The current Dear ImGui context.
[[nodiscard]] ImGuiContext* current_context();

}  // namespace velmora_ui::kit
