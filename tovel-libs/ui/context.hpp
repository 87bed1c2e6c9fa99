// Values kept beside a Dear ImGui context under an id: alive as long as the
// context, dropped when it is destroyed. Widgets keep no state of their own;
// what must outlive a frame lives here.
#pragma once

#include <memory>
#include <string_view>
#include <typeindex>

struct ImGuiContext;

namespace tovel_ui {

// The slot for (type, id) of the context; empty until first written.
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
    return static_cast<T*>(context_slot(context, typeid(T), id).get());
}

}  // namespace tovel_ui
