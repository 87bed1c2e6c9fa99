/*
 * Draws the controls of a layer or item row at coordinates the caller gives and turns clicks into
 * return values or commands. The eye and lock cells and the selection square share one helper that
 * lays an invisible button over a rectangle; they report the click and leave acting on it to the
 * caller. The context menu instead runs its commands on the app as soon as an entry is chosen. The
 * two list functions read the document and do no drawing.
 */
#include "ui/panels/layers/rows.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::panels::layers {

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// "eye:layer:3": the probe name of a row control.
std::string layer_row_control_id(std::string_view control, RowKey key) {
    return std::string(control) + ":" + std::string(key.first) + ":" + std::to_string(key.second);
}

// A clickable cell over `rect` under the toolkit id (control, key), clipped
// to the visible region; whether the primary button clicked it.
bool layer_row_cell(std::string_view control, RowKey key, const kit::Rect& rect, std::string_view tooltip,
                    bool on) {
    const std::string id = layer_row_control_id(control, key);
    // The cell is placed by coordinates, so the layout cursor is saved here and put back at the
    // end; otherwise the widgets drawn after it would shift.
    const ImVec2 keep = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(rect.min_x, rect.min_y));
    ImGui::PushID(id.c_str());
    // ImGui asserts on an invisible button of zero width or height, so `rect` must not be empty.
    // The label is the same for each cell; the pushed id tells them apart.
    const bool clicked = ImGui::InvisibleButton("##cell", ImVec2(rect.max_x - rect.min_x, rect.max_y - rect.min_y));
    ImGui::PopID();
    kit::probe::item(id, tooltip, on);
    if (ImGui::IsItemHovered() && !tooltip.empty()) chrome::paint::tooltip(tooltip);
    ImGui::SetCursorScreenPos(keep);
    return clicked;
}

// A menu entry that runs one command and closes the menu.
void layer_menu_entry(PanelsApp& app, std::string_view label, std::string_view command, Value params) {
    if (!menus::menu_item(label, std::string(i18n::tr(app.ui.language, label)))) return;
    (void)app.run(command, std::move(params));
    ImGui::CloseCurrentPopup();
}

}  // namespace

// The text names what a click will do, not the present state, and doubles as the translation key.
std::string_view eye_tooltip(bool visible) { return visible ? "Hide" : "Show"; }
std::string_view lock_tooltip(bool locked) { return locked ? "Unlock" : "Lock"; }

EyeLockClicks eye_lock(std::string_view language, bool visible, bool locked, bool dimmed, float x, float y,
                       RowKey key) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    chrome::paint::vline(x + 22, y, y + 24, tokens.divider);
    chrome::paint::vline(x + 44, y, y + 24, tokens.divider);
    const kit::Color32 colour = dimmed ? tokens.text_disabled : tokens.icon;
    // Icons are centred in cells 22 wide and 24 high. With x = 100 the eye spans 103.5 to 118.5
    // and the lock 126.5 to 139.5.
    if (visible) icons::paint(draw, {x + 11 - 7.5F, y + 12 - 7.5F, x + 11 + 7.5F, y + 12 + 7.5F}, "eye", colour);
    if (locked) icons::paint(draw, {x + 33 - 6.5F, y + 12 - 6.5F, x + 33 + 6.5F, y + 12 + 6.5F}, "lock", colour);
    EyeLockClicks clicks;
    // Both cells take clicks even when their icon is not painted, which is how a hidden or
    // unlocked row can be switched back.
    clicks.eye =
        layer_row_cell("eye", key, {x, y, x + 22, y + 24}, i18n::tr(language, eye_tooltip(visible)), visible);
    clicks.lock =
        layer_row_cell("lock", key, {x + 22, y, x + 44, y + 24}, i18n::tr(language, lock_tooltip(locked)), locked);
    return clicks;
}

bool selection_square(std::string_view language, const kit::Rect& row, kit::Color32 colour, bool filled,
                      bool item_row, RowKey key) {
    const float half = item_row ? 3.5F : 4.0F;
    // For a layer row ending at x = 200 and running from y = 0 to 24, the square covers 184 to 192
    // by 8 to 16, and the clickable area 180 to 196 by 4 to 20.
    const float cx = row.max_x - 12;
    const float cy = (row.min_y + row.max_y) / 2;
    const kit::Rect square{cx - half, cy - half, cx + half, cy + half};
    const kit::Rect area{square.min_x - 4, square.min_y - 4, square.max_x + 4, square.max_y + 4};
    // Hover is tested on the bare rectangle because the square is painted before its button
    // exists.
    const bool hovered = ImGui::IsMouseHoveringRect(ImVec2(area.min_x, area.min_y), ImVec2(area.max_x, area.max_y));
    if (filled) {
        chrome::paint::fill(square, colour);
    } else if (hovered) {
        chrome::paint::outline(square, colour);
    }
    return layer_row_cell("selsq", key, area, i18n::tr(language, kSelectTooltip), filled);
}

void layer_menu(PanelsApp& app, const velmora_doc::Layer& layer) {
    const Value id(static_cast<std::uint64_t>(layer.id));
    layer_menu_entry(app, "Delete Layer", "layer.delete", Object{{"id", id}});
    layer_menu_entry(app, "Move Selection Here", "object.setLayer", Object{{"layer", id}});
    ImGui::Separator();
    // Merging needs a second layer, so the entry is left out for the active layer itself and when
    // no document is active.
    if (const velmora_engine::DocState* state = app.session.active_doc();
        state != nullptr && state->active_layer != layer.id) {
        const Value active(static_cast<std::uint64_t>(state->active_layer));
        // With layer 2 active and the menu on layer 5, this sends ids [2, 5] and into 2.
        layer_menu_entry(app, "Merge into Active Layer", "layer.merge",
                         Object{{"ids", Array{active, id}}, {"into", active}});
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOthers = {{
        {"Hide Others", "hide"},
        {"Lock Others", "lock"},
        {"Show All Layers", "show"},
        {"Unlock All Layers", "unlock"},
    }};
    // One command serves all four entries; the name of the flag set to true picks the effect, as
    // in {"id": 3, "hide": true}.
    for (const auto& [label, flag] : kOthers)
        layer_menu_entry(app, label, "layer.others", Object{{"id", id}, {std::string(flag), true}});
    layer_menu_entry(app, "Delete Unused Layers", "layer.deleteUnused", Object{});
}

std::vector<velmora_doc::ids::LayerId> selection_layers(std::span<const velmora_doc::ids::ItemId> ids,
                                                        const velmora_doc::Document& doc) {
    std::vector<velmora_doc::ids::LayerId> out;
    // Ids the document does not find are skipped, so the result can be shorter than `ids` and must
    // not be indexed in step with it.
    for (const velmora_doc::ids::ItemId id : ids)
        if (const velmora_doc::item::Item* found = doc.item(id)) out.push_back(found->layer);
    return out;
}

std::vector<velmora_doc::ids::ItemId> top_level_selection(std::span<const velmora_doc::ids::ItemId> ids,
                                                          const velmora_doc::Document& doc) {
    std::vector<velmora_doc::ids::ItemId> out;
    out.reserve(ids.size());
    // The result matches `ids` in length and order; two selected members of one group give that
    // group's id twice.
    for (const velmora_doc::ids::ItemId id : ids) out.push_back(doc.top_level_of(id).value_or(id));
    return out;
}

}  // namespace velmora_ui::panels::layers
