#include "ui/kit/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace velmora_ui::kit {
namespace {

using SlotKey = std::tuple<ImGuiContext*, std::type_index, std::string>;

struct ContextRegistry {
    std::mutex lock;
    std::map<SlotKey, std::shared_ptr<void>, std::less<>> slots;
    std::map<ImGuiContext*, bool> hooked;
};

ContextRegistry& context_registry() {
    static ContextRegistry registry;
    return registry;
}

void drop_context_values(ImGuiContext* context, ImGuiContextHook*) {
    ContextRegistry& registry = context_registry();
    std::map<SlotKey, std::shared_ptr<void>, std::less<>> dropped;  // destroyed after the lock is released
    std::lock_guard guard(registry.lock);
    for (auto it = registry.slots.begin(); it != registry.slots.end();) {
        if (std::get<0>(it->first) == context) {
            auto node = registry.slots.extract(it++);
            dropped.insert(std::move(node));
        } else {
            ++it;
        }
    }
    registry.hooked.erase(context);
}

}  // namespace

std::shared_ptr<void>& context_slot(ImGuiContext* context, std::type_index type, std::string_view id) {
    ContextRegistry& registry = context_registry();
    std::lock_guard guard(registry.lock);
    if (context != nullptr && !registry.hooked[context]) {
        registry.hooked[context] = true;
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = drop_context_values;
        ImGui::AddContextHook(context, &hook);
    }
    // Found without making a key string: this runs for every drawn text.
    auto found = registry.slots.find(std::tuple<ImGuiContext*, std::type_index, std::string_view>{context, type, id});
    if (found != registry.slots.end()) return found->second;
    return registry.slots[SlotKey{context, type, std::string(id)}];
}

ImGuiContext* current_context() { return ImGui::GetCurrentContext(); }

}  // namespace velmora_ui::kit
