// The toolkit's named keys as the interface reads them. Dear ImGui of this
// generation keeps the keyboard as the window's own key numbers (SDL scan
// codes here), with a map from its named keys into them; a named key is
// always read through that map, never by its name's number, which is some
// other key's number on the window's side (Enter's is the J key's).
#pragma once

#include <imgui.h>

namespace velmora_ui::kit {

// The window's key number of a named key; negative when the window maps none.
[[nodiscard]] inline int key_index(ImGuiKey key) {
    return key >= 0 && key < ImGuiKey_COUNT ? ImGui::GetIO().KeyMap[key] : -1;
}

// Whether the named key went down in this frame (or repeated, with `repeat`).
[[nodiscard]] inline bool key_pressed(ImGuiKey key, bool repeat = true) {
    const int index = key_index(key);
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}

// Whether the named key is held.
[[nodiscard]] inline bool key_down(ImGuiKey key) {
    const int index = key_index(key);
    return index >= 0 && ImGui::IsKeyDown(index);
}

}  // namespace velmora_ui::kit
