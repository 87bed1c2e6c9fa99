/*
 * Holds one process-wide map from context, type and id to a shared value, behind a lock. The first
 * lookup for a context installs a shutdown hook, which removes that context's values when it is
 * destroyed. A lookup that finds nothing leaves an empty slot behind.
 */
#include "tovel-libs/ui/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace tovel_ui {
namespace {

using StoreKey = std::tuple<ImGuiContext*, std::type_index, std::string>;

struct Store {
    std::mutex lock;
    std::map<StoreKey, std::shared_ptr<void>, std::less<>> slots;
    std::map<ImGuiContext*, bool> hooked;
};

Store& the_store() {
    static Store store;
    return store;
}

void drop_store_values(ImGuiContext* context, ImGuiContextHook*) {
    Store& store = the_store();
    std::map<StoreKey, std::shared_ptr<void>, std::less<>> dropped;  // destroyed after the lock is released
    std::lock_guard guard(store.lock);
    for (auto it = store.slots.begin(); it != store.slots.end();) {
        // The iterator steps on before extract() invalidates the old position.
        if (std::get<0>(it->first) == context) dropped.insert(store.slots.extract(it++));
        else ++it;
    }
    // Forgotten as well, so a later context at the same address gets its own hook.
    store.hooked.erase(context);
}

}  // namespace

std::shared_ptr<void>& context_slot(ImGuiContext* context, std::type_index type, std::string_view id) {
    Store& store = the_store();
    std::lock_guard guard(store.lock);
    if (context != nullptr && !store.hooked[context]) {
        store.hooked[context] = true;
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = drop_store_values;
        ImGui::AddContextHook(context, &hook);
    }
    auto found = store.slots.find(std::tuple<ImGuiContext*, std::type_index, std::string_view>{context, type, id});
    // Map nodes stay put while others are added, so the reference outlives the lock.
    if (found != store.slots.end()) return found->second;
    return store.slots[StoreKey{context, type, std::string(id)}];
}

}  // namespace tovel_ui
