// Small pieces the Properties panel's sections share: reading JSON members of
// the text attributes, the document's unit, and layout steps.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/value.hpp"
#include "geom/units.hpp"
#include "ui-kit/text.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::properties::detail {

// A number for a command's parameters: null when it is not finite.
[[nodiscard]] inline base::json::Value number(double value) {
    return std::isfinite(value) ? base::json::Value(value) : base::json::Value();
}

// A member that is a JSON number (whole or fractional), or nothing.
[[nodiscard]] inline std::optional<double> member_number(const base::json::Value* object, std::string_view key) {
    const base::json::Value* found = object != nullptr ? object->find(key) : nullptr;
    if (found == nullptr || !found->is_number()) return std::nullopt;
    return found->as_f64();
}

// A member that is a text, or nothing.
[[nodiscard]] inline std::optional<std::string> member_text(const base::json::Value* object, std::string_view key) {
    const base::json::Value* found = object != nullptr ? object->find(key) : nullptr;
    if (found == nullptr || !found->is_string()) return std::nullopt;
    return found->as_string();
}

// A member that is a JSON object, or an empty object (which lives as long as the program).
[[nodiscard]] inline const base::json::Value& member_object(const base::json::Value& object, std::string_view key) {
    static const base::json::Value kNone = base::json::Object{};
    const base::json::Value* found = object.find(key);
    return found != nullptr && found->is_object() ? *found : kNone;
}

// Moves the layout cursor down without an item.
inline void advance(float dy) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + dy));
}

// The free width at the layout cursor, never negative.
[[nodiscard]] inline float available() { return std::max(0.0F, ImGui::GetContentRegionAvail().x); }

// Keeps the next item of a wrapping row on the current line when an item
// `next_width` wide still fits after `spacing`; else it starts a new line.
inline void wrap_after(float next_width, float spacing) {
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + spacing + next_width <= right) ImGui::SameLine(0, spacing);
}

// Runs `draw` with the layout cursor at the top left of `rect` and gives back
// its result; the cursor is where it was afterwards, so the caller places
// the widgets of a fixed row one by one and then reserves the row's room.
template <typename Draw>
decltype(auto) place(const kit::Rect& rect, Draw&& draw) {
    struct PlacedBack {
        ImVec2 at;
        ~PlacedBack() {
            ImGui::EndGroup();
            ImGui::SetCursorScreenPos(at);
        }
    };
    const PlacedBack back{ImGui::GetCursorScreenPos()};
    ImGui::SetCursorScreenPos(ImVec2(rect.min_x, rect.min_y));
    ImGui::BeginGroup();
    return std::forward<Draw>(draw)();
}

// The interface language.
[[nodiscard]] std::string_view language(const PanelsApp& app);
// The active document's horizontal unit (points without a document).
[[nodiscard]] velmora_geom::units::Unit doc_unit(const PanelsApp& app);
// The separator between sections: 8 points of space, then a rule.
void separator();
// A popup menu under the last item, opened and closed by `clicked`; true while it is open (end it with EndPopup).
bool toggled_popup(const char* id, bool clicked, float min_width = 0);

}  // namespace velmora_ui::panels::properties::detail
