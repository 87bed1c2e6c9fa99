/*
 * Draws the states of a multi-state object as selectable rows, or, when the session lists none, a
 * hint and a button that makes one from the selection. The list is asked for again on each call,
 * so nothing is kept here between frames. A helper places a row's trailing buttons against its
 * right edge.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/interactive/interactive.hpp"
#include "ui/panels/table/panel_bits.hpp"

namespace velmora_ui::panels::interactive {

// Sums the buttons' widths and the gaps between them: texts 30 and 40 wide with padding 4 and
// spacing 8 need 38 + 48 + 8 = 94.
void from_right_edge(std::initializer_list<std::string_view> texts) {
    float total = 0;
    for (std::string_view text : texts)
        total += ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 2 * ImGui::GetStyle().FramePadding.x;
    // An empty list has no gaps; without the test, 0 - 1 would wrap in the unsigned size.
    total += ImGui::GetStyle().ItemSpacing.x * static_cast<float>(texts.size() > 0 ? texts.size() - 1 : 0);
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // In a narrow row the buttons start after the previous item instead of moving back over it.
    ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, bits::row_right_edge() - total), at.y));
}

void states(PanelsApp& app) {
    const std::string& language = app.ui.language;
    const velmora_engine::DocState* state = app.session.active_doc();
    const bool has_items = state != nullptr && !state->selection.items.empty();
    const auto listed = app.session.execute("states.list", base::json::Object{});
    const base::json::Value* names = listed ? bits::member(*listed, "states") : nullptr;
    if (names != nullptr && names->is_array() && !names->as_array().empty()) {
        const std::optional<std::uint64_t> active = bits::unsigned_of(bits::member(*listed, "active"));
        const base::json::Array& list = names->as_array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string name = bits::string_of(&list[i]);
            // Without an active index the comparison is false, so no row is highlighted.
            if (bits::selectable(kit::probe::indexed("state", i), name, active == i))
                (void)app.run("states.show", base::json::Object{{"index", static_cast<std::uint64_t>(i)}});
        }
        ImGui::Separator();
        if (bits::button("Release to Objects", i18n::tr(language, "Release to Objects"), true, true))
            (void)app.run("states.release", base::json::Object{});
        return;
    }
    bits::wrapped(i18n::tr(language, "Select two or more objects (or a group) to make a multi-state object."), 11,
                  bits::ink(bits::Ink::Muted), "states_hint");
    if (bits::button("Convert Selection to Multi-State Object",
                     i18n::tr(language, "Convert Selection to Multi-State Object"), has_items))
        (void)bits::run_or_report(app, "Object States", "states.create", base::json::Object{});
}

}  // namespace velmora_ui::panels::interactive
