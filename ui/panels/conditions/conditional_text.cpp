/*
 * Draws the active document's conditions as rows, each with a visibility eye, an applied tick, a
 * name and a colour swatch, followed by a field for creating conditions and a button for removing
 * them from the selected text. Each frame, show reads the conditions, the text selection and the
 * names applied to it once, then passes them to the rows. Clicks change nothing directly: they run
 * commands on the app, and the panel picks up the outcome when it next reads the document. Only
 * the half-typed name of a new condition is kept between frames, in the toolkit context.
 */
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/conditions/conditions.hpp"
#include "ui/panels/conditions/pieces.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::panels::conditions {
namespace {

using base::json::Object;
using base::json::Value;

// The fixed offsets in conditions_row are laid out for this height, so changing it alone recentres
// the name but not the eye, box or swatch.
constexpr float kConditionRowHeight = 22;
constexpr float kConditionNameSize = 12.5F;

// The names of the conditions the selected text carries; none when the query fails.
std::vector<std::string> conditions_applied(PanelsApp& app) {
    // The names sit in an array at chars.conditions; a missing or wrongly typed level gives an
    // empty list, and entries that are not strings are skipped. With an empty list no row is
    // ticked and the removal button is not drawn.
    std::vector<std::string> names;
    const std::shared_ptr<const Value> attrs = text_attrs(app);
    if (!attrs || !attrs->is_object()) return names;
    const Value* chars = attrs->find("chars");
    const Value* listed = chars != nullptr && chars->is_object() ? chars->find("conditions") : nullptr;
    if (listed == nullptr || !listed->is_array()) return names;
    for (const Value& name : listed->as_array())
        if (name.is_string()) names.emplace_back(name.as_string());
    return names;
}

// Turns offsets from the row's top-left corner into a screen rectangle; the eye's 2, 3, 18, 19 is
// a 16 by 16 square.
kit::Rect conditions_rect(ImVec2 at, float x0, float y0, float x1, float y1) {
    return {at.x + x0, at.y + y0, at.x + x1, at.y + y1};
}

// One condition's row: eye, applied box, name and colour swatch.
void conditions_row(PanelsApp& app, const velmora_doc::Condition& condition, bool applied, bool text_selected,
                    const theme::Tokens& tokens) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A floor of 80 keeps room for the name between the box and the swatch in a very narrow panel.
    const float right = std::max(ImGui::GetContentRegionAvail().x, 80.0F);
    // Every row reuses the ids "eye", "name" and "cond_menu", so the condition's name has to scope
    // them. Passing both ends of the string hashes its full length.
    ImGui::PushID(condition.name.c_str(), condition.name.c_str() + condition.name.size());

    // The eye: drawn only for a visible condition, though it always takes clicks.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 2, at.y + 3));
    // The click is only remembered here; its command runs after the whole row is drawn.
    const bool eye_clicked = ImGui::InvisibleButton("eye", ImVec2(16, 16));
    kit::probe::item("cond_eye:" + condition.name, condition.visible ? "eye" : "", condition.visible);
    tip(app, tips::kConditionEye);
    if (condition.visible) icons::paint(draw, conditions_rect(at, 2, 3, 18, 19), "eye", tokens.text_muted);

    // The applied box and its tick.
    draw.AddRect(ImVec2(at.x + 24, at.y + 5), ImVec2(at.x + 36, at.y + 17), kit::to_imgui(tokens.text_muted), 2, 0, 1);
    if (applied) {
        const ImU32 tick = kit::to_imgui(tokens.text_strong);
        draw.AddLine(ImVec2(at.x + 26, at.y + 11), ImVec2(at.x + 30, at.y + 14), tick, 1.5F);
        draw.AddLine(ImVec2(at.x + 30, at.y + 14), ImVec2(at.x + 34, at.y + 8), tick, 1.5F);
    }

    // The name, a hover-lit area that applies the condition; its context menu deletes it.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 42, at.y));
    // Leaves 42 on the left for the eye and box and 24 on the right for the swatch: a row 200 wide
    // gives a name area of 134, from 42 to 176, with the swatch from 180 to 194.
    const float name_width = std::max(right - 24 - 42, 1.0F);
    const bool name_clicked = ImGui::InvisibleButton("name", ImVec2(name_width, kConditionRowHeight));
    kit::probe::item("cond_name:" + condition.name, condition.name, applied);
    // Filled before the text is painted, so the highlight lies beneath the name.
    if (ImGui::IsItemHovered())
        draw.AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kit::to_imgui(tokens.hover));
    const kit::GalleyPtr laid = rtl::plain(ImGui::GetCurrentContext(), condition.name,
                                           kit::FontId{kConditionNameSize, kit::Family::proportional()}, tokens.text);
    if (laid) {
        // Cuts a long name off at the edge of its button, before it reaches the swatch.
        ImGui::PushClipRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), true);
        kit::paint(ImGui::GetCurrentContext(), draw, *laid, at.x + 46,
                   at.y + (kConditionRowHeight - laid->height()) / 2);
        ImGui::PopClipRect();
    }
    // Attaches to the last submitted item, which must still be the name button; an item added in
    // between would take over the menu.
    if (ImGui::BeginPopupContextItem("cond_menu")) {
        condition_menu(app, condition.name);
        ImGui::EndPopup();
    }

    // The colour swatch.
    const auto& rgb = condition.color;
    draw.AddRectFilled(ImVec2(at.x + right - 20, at.y + 5), ImVec2(at.x + right - 6, at.y + 17),
                       IM_COL32(rgb[0], rgb[1], rgb[2], 255), 2);

    ImGui::PopID();
    // The parts above were placed at absolute positions, so the cursor goes back to the row's
    // corner and one Dummy claims the full row. The next row then starts correctly whatever was
    // drawn last.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(right, kConditionRowHeight));

    // Commands wait until the id stack and layout are settled. The eye sends the opposite of the
    // visibility just drawn.
    if (eye_clicked)
        (void)app.run("condition.options", Object{{"name", condition.name}, {"visible", !condition.visible}});
    // A click toggles: a ticked condition is sent with on false, an unticked one with on true.
    // Without selected text only the status message changes.
    if (name_clicked) {
        if (!text_selected)
            app.ui.status = "Select text to apply a condition";
        else
            (void)bits::run_or_report(app, "Conditional Text", "condition.apply",
                                      Object{{"name", condition.name}, {"on", !applied}});
    }
}

}  // namespace

// Draws nothing without an active document. Everything needed from state is read before the rows,
// and state is not used again once they may have run commands.
void show(PanelsApp& app) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // Held so the list outlives the commands its rows run.
    const auto held = state->doc->conditions;
    const std::vector<velmora_doc::Condition>& listed = *held;
    const bool text_selected = state->selection.text.has_value();
    const std::vector<std::string> applied = conditions_applied(app);
    const std::string& language = app.ui.language;

    if (listed.empty()) {
        bits::wrapped(i18n::tr(language, "No conditions. Create one, then select text and click it to apply."), 11,
                    tokens.text_muted, "cond_none");
    } else {
        for (const velmora_doc::Condition& condition : listed) {
            // Rows are matched to the selection by exact name.
            const bool on = std::ranges::find(applied, condition.name) != applied.end();
            conditions_row(app, condition, on, text_selected, tokens);
        }
    }
    ImGui::Dummy(ImVec2(0, 6));

    // A working copy of the text kept in the context; edits last only because it is written back
    // below under the same key.
    std::string typed = kit::context_value<std::string>(ImGui::GetCurrentContext(), "new_condition_name");
    bits::text_field("new_condition_name", typed, 150, i18n::tr(language, "New condition name"));
    ImGui::SameLine();
    if (bits::button("New", i18n::tr(language, "New"))) {
        // A name of nothing but white space runs no command, and " Draft " is sent as "Draft". The
        // field is cleared only when the command succeeds, so a refused name stays there to be
        // corrected.
        const std::string trimmed(base::utf8::trim_white_space(typed));
        if (!trimmed.empty() &&
            bits::run_or_report(app, "Conditional Text", "condition.new", Object{{"name", trimmed}}))
            typed.clear();
    }
    // Must follow the button, so that a cleared field is stored as well as an edited one.
    kit::context_value<std::string>(ImGui::GetCurrentContext(), "new_condition_name") = typed;

    // Offered only when the selection carried at least one condition at the start of this frame.
    // The command names no condition and sets only, unlike the per-row toggle.
    if (text_selected && !applied.empty() &&
        bits::button("Remove Conditions from Selection", i18n::tr(language, "Remove Conditions from Selection")))
        (void)app.run("condition.apply", Object{{"name", Value()}, {"only", true}});
}

}  // namespace velmora_ui::panels::conditions
