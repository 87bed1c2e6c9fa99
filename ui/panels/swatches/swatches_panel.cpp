// The Swatches panel: the target row, the swatches and colour groups, and the
// bottom row with Delete, New Swatch, New Color Group and the panel menu.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/style/delete_swatch.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/draw.hpp"
#include "ui/panels/swatches/swatch_index.hpp"
#include "ui/panels/swatches/swatches.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::swatches {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using kit::Color32;

// The folder glyph: a rounded box with a line under its top edge.
void swatches_paint_folder(ImDrawList& painter, const kit::Rect& box, float line_y, float line_inset, Color32 colour) {
    painter.AddRect(ImVec2(box.min_x, box.min_y), ImVec2(box.max_x, box.max_y), kit::to_imgui(colour), 2.0F, 0, 1.2F);
    // line_y is an absolute position, while line_inset is measured inwards from both sides of the
    // box.
    painter.AddLine(ImVec2(box.min_x + line_inset, line_y), ImVec2(box.max_x - line_inset, line_y),
                    kit::to_imgui(colour), 1.0F);
}

void swatches_outline(ImDrawList& painter, const kit::Rect& r, Color32 colour) {
    painter.AddRect(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(colour), 0.0F, 0, 1.0F);
}

// Whether each colour group's folder is open, by group name (missing: open).
std::map<std::string, bool, std::less<>>& swatches_group_open() {
    // Kept in the ImGui context so that it lasts from frame to frame. The key is the name, so a
    // group under a new name starts out open.
    return kit::context_value<std::map<std::string, bool, std::less<>>>(ImGui::GetCurrentContext(),
                                                                        "color_group_open");
}

void swatches_paint_group_header(const std::string& name, const kit::Response& row, bool open,
                                 const theme::Tokens& tokens) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const kit::Rect& r = row.rect;
    if (row.hovered) draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.hover));
    icons::paint(draw, {r.min_x + 2, r.min_y + 3, r.min_x + 18, r.min_y + 19}, open ? "chevron-down" : "chevron-right",
                 tokens.text_muted);
    swatches_paint_folder(draw, {r.min_x + 20, r.min_y + 5, r.min_x + 36, r.min_y + 17}, r.min_y + 8, 1,
                          tokens.text_muted);
    draw::text_at(name, 12.5F, tokens.text, r.min_x + 42, (r.min_y + r.max_y) / 2);
}

// Draws the header as one wide button with its own context menu, then the member rows if the
// folder was open when the frame began.
void swatches_group(PanelsApp& app, const velmora_doc::Document& doc, const velmora_doc::ColorGroup& group,
                    std::optional<std::string_view> current, const theme::Tokens& tokens) {
    const std::string_view language = app.ui.language;
    auto& open_flags = swatches_group_open();
    const auto flag = open_flags.find(group.name);
    // Looked up without inserting, so a group that was never clicked has no entry and counts as
    // open. Its first click stores false.
    const bool open = flag == open_flags.end() || flag->second;

    ImGui::PushID("group");
    ImGui::PushID(group.name.data(), group.name.data() + group.name.size());
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    const bool clicked = ImGui::InvisibleButton("##header", ImVec2(width, 22));
    const kit::Response row = kit::last_item_response(clicked);
    kit::probe::item("group:" + group.name, group.name);
    if (ImGui::IsItemVisible()) swatches_paint_group_header(group.name, row, open, tokens);
    // The new state shows from the next frame on; the chevron and the members below still follow
    // the value read above.
    if (clicked) open_flags.insert_or_assign(group.name, !open);
    // Must follow the header button while its ID scope is still pushed: the popup belongs to the
    // last item, and its ID is hashed under the group's name.
    if (ImGui::BeginPopupContextItem("##group_menu")) {
        if (draw::menu_entry(i18n::tr(language, "Ungroup Color Group"))) {
            (void)app.run("swatch.ungroupColorGroup", Object{{"name", group.name}});
            draw::close_menus();
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::PopID();
    if (!open) return;
    const SwatchIndex& index = swatch_index(doc);
    for (const std::string& member : group.swatches) {
        // Groups hold names, not swatches, so a name without a swatch in the document is passed
        // over without a row.
        const auto* swatch = index.find(member);
        if (swatch != nullptr) swatch_row(app, doc, *swatch, current, 16);
    }
}

// The Ink Manager submenu, asked of the session while it is open.
void swatches_ink_manager(PanelsApp& app) {
    const std::string_view language = app.ui.language;
    // A failed query leaves the submenu empty.
    const auto listed = app.session.execute("ink.list", Object{});
    if (!listed) return;
    // These defaults stand when the answer lacks a field or holds another type there: the switch
    // reads as off and the list as absent.
    bool all_to_process = false;
    const Array* inks = nullptr;
    if (listed->is_object()) {
        if (const Value* all = listed->find("allToProcess"); all != nullptr && all->is_bool()) all_to_process = all->as_bool();
        // Points into the answer held by listed, so it is good only until this function returns.
        if (const Value* list = listed->find("inks"); list != nullptr && list->is_array()) inks = &list->as_array();
    }
    // The checkbox edits this copy, which leaves all_to_process as the session reported it for the
    // rows below.
    bool all = all_to_process;
    if (widgets::checkbox(all, i18n::tr(language, "All Spots to Process")).changed) {
        (void)app.run("ink.options", Object{{"allToProcess", all}});
        draw::close_menus();
        // Stops here because the answer was fetched before the command ran and may no longer match
        // the session.
        return;
    }
    ImGui::Separator();
    if (inks == nullptr || inks->empty()) {
        ImGui::TextUnformatted(std::string(i18n::tr(language, "No spot inks")).c_str());
        kit::probe::item(i18n::tr(language, "No spot inks"));
        return;
    }
    for (std::size_t i = 0; i < inks->size(); ++i) {
        const Value& ink = (*inks)[i];
        const Value* name_value = ink.find("name");
        const std::string name = name_value != nullptr && name_value->is_string() ? name_value->as_string() : "";
        const Value* process = ink.find("process");
        // A missing or non-boolean field reads as unchecked.
        bool to_process = process != nullptr && process->is_bool() && process->as_bool();
        // The position serves as the ID, so inks with equal or empty names still get separate
        // checkboxes.
        ImGui::PushID(static_cast<int>(i));
        // With all spots going to process, the single switches are shown but cannot be clicked.
        // The test after the checkbox holds to the same rule, so no command for one ink is sent in
        // that state.
        ImGui::BeginDisabled(all_to_process);
        const bool changed = widgets::checkbox(to_process, fmt::format("{} \u2192 process", name)).changed;
        ImGui::EndDisabled();
        ImGui::PopID();
        if (changed && !all_to_process) {
            (void)app.run("ink.options", Object{{"ink", name}, {"toProcess", to_process}});
            draw::close_menus();
            // The disabled state and the ID were both popped before this point, so leaving the
            // loop early keeps ImGui's stacks balanced.
            return;
        }
    }
}

// The entries act through commands; only the Ink Manager submenu first asks the session for data.
void swatches_panel_menu(PanelsApp& app) {
    const std::string_view language = app.ui.language;
    menus::menu_button(
        menus::kPanelMenuSign,
        [&] {
            menus::menu_button(i18n::tr(language, "Ink Manager"), [&] { swatches_ink_manager(app); }, "Ink Manager");
            if (draw::menu_entry(i18n::tr(language, "New Color Group"))) {
                (void)app.run("swatch.newColorGroup", Object{});
                draw::close_menus();
            }
            if (draw::menu_entry(i18n::tr(language, "Load Swatches\u2026"))) {
                // Unlike the entry above, loading and saving close the menu before their command
                // starts.
                draw::close_menus();
                (void)app.run("app.loadSwatches", Object{});
            }
            if (draw::menu_entry(i18n::tr(language, "Save Swatches for Exchange\u2026"))) {
                draw::close_menus();
                (void)app.run("app.saveSwatches", Object{});
            }
        },
        "swatches_menu");
}

}  // namespace

// Holds a name rather than a pointer, so it survives the document being replaced. The name may
// therefore be out of date, and show() checks it against the document in each frame before using
// it.
std::optional<std::string>& picked_swatch() {
    return kit::context_value<std::optional<std::string>>(ImGui::GetCurrentContext(), "swatches_picked");
}

kit::Response folder_button(std::string_view label) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    // Every folder button uses the same "##folder" ID, so the label is what tells two of them
    // apart. Two buttons with one label in the same scope would clash.
    ImGui::PushID(label.data(), label.data() + label.size());
    const bool clicked = ImGui::InvisibleButton("##folder", ImVec2(20, 20));
    ImGui::PopID();
    kit::probe::item(label);
    const kit::Response response = kit::last_item_response(clicked);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const kit::Rect& r = response.rect;
    if (response.hovered)
        draw.AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), kit::to_imgui(tokens.hover), 3.0F);
    const float cx = (r.min_x + r.max_x) / 2;
    const float cy = (r.min_y + r.max_y) / 2;
    swatches_paint_folder(draw, {cx - 7, cy - 5, cx + 7, cy + 5}, cy - 2, 1, tokens.icon);
    if (response.hovered && !label.empty()) {
        kit::probe::tooltip(label);
        // The "%s" keeps a percent sign in a label from being read as a format, and the copy
        // supplies the terminating null that a string_view need not have.
        ImGui::SetTooltip("%s", std::string(label).c_str());
    }
    return response;
}

// Reads the target and the active side once at the top and draws everything from those values. A
// command sent from here therefore shows in this row only from the next frame.
void header(PanelsApp& app, const velmora_doc::Document& doc) {
    const std::string_view language = app.ui.language;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::optional<ColorTarget> target = color_target(app);
    const bool stroke_active = app.ui.stroke_in_front;
    const bool affects_text = colors_affect_text(app);
    // Decides the state of the two formatting buttons only. The tint command further down goes by
    // affects_text alone.
    const bool text_mode = affects_text || app.ui.formatting_affects_text;

    // The fill/stroke proxy.
    const std::string side_name(i18n::tr(language, stroke_active ? "Stroke" : "Fill"));
    const bool toggled = ImGui::InvisibleButton("##swatches_proxy", ImVec2(27, 27));
    kit::probe::item("swatches_proxy", side_name);
    const kit::Response proxy = kit::last_item_response(toggled);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // Both chips are 16 points square inside the 27 point button and overlap from 10 to 17 across
    // and from 10 to 18 down, so the order of painting decides which looks to be in front.
    const kit::Rect fill_chip{proxy.rect.min_x + 1, proxy.rect.min_y + 2, proxy.rect.min_x + 17, proxy.rect.min_y + 18};
    const kit::Rect stroke_chip{proxy.rect.min_x + 10, proxy.rect.min_y + 10, proxy.rect.min_x + 26,
                                proxy.rect.min_y + 26};
    // Without a target the proxy falls back to no fill and a black stroke.
    const std::string fill_name = target ? target->fill : "[None]";
    const std::string stroke_name = target ? target->stroke : "[Black]";
    const auto paint_side = [&](bool stroke) {
        if (!stroke) {
            widgets::paint_chip(draw, fill_chip, widgets::swatch_colors(doc, fill_name, 1));
            swatches_outline(draw, fill_chip, tokens.text_muted);
            return;
        }
        widgets::paint_chip(draw, stroke_chip, widgets::swatch_colors(doc, stroke_name, 1));
        // Covering the middle with the panel colour turns the stroke chip into a frame: a 4 point
        // inset on each side of 16 leaves a hole of 8 by 8.
        const kit::Rect hole{stroke_chip.min_x + 4, stroke_chip.min_y + 4, stroke_chip.max_x - 4, stroke_chip.max_y - 4};
        draw.AddRectFilled(ImVec2(hole.min_x, hole.min_y), ImVec2(hole.max_x, hole.max_y), kit::to_imgui(tokens.panel));
        swatches_outline(draw, hole, tokens.text_muted);
        swatches_outline(draw, stroke_chip, tokens.text_muted);
    };
    // The inactive side is painted first so that the active one covers it. With the stroke in
    // front, this call paints the fill and the next one the stroke.
    paint_side(!stroke_active);
    paint_side(stroke_active);
    if (proxy.hovered) {
        kit::probe::tooltip(side_name);
        ImGui::SetTooltip("%s", side_name.c_str());
    }
    if (toggled) (void)app.run("color.toggleFillStroke", Object{});
    ImGui::SameLine(0, 4);

    if (icons::button("format-container", 20, !text_mode, i18n::tr(language, "Formatting affects container (J)")).clicked)
        (void)app.run("app.formattingAffectsText", Object{{"on", false}});
    ImGui::SameLine();
    if (icons::button("format-text", 20, text_mode, i18n::tr(language, "Formatting affects text (J)")).clicked)
        (void)app.run("app.formattingAffectsText", Object{{"on", true}});
    ImGui::SameLine(0, 6);

    draw::caption(i18n::tr(language, "Tint:"), 11, tokens.text);
    widgets::NumField tint;
    tint.salt = "swatches_tint";
    tint.width = 44;
    // Tints are stored as fractions and edited as percentages, so 0.25 shows as 25. Without a
    // target the field is given no value.
    if (target) tint.value = static_cast<double>(stroke_active ? target->stroke_tint : target->fill_tint) * 100;
    const widgets::NumOutcome edited = tint.show_or_clear();
    ImGui::SameLine();
    draw::caption("%", 11, tokens.text);
    ImGui::NewLine();
    // NaN has to be turned away before the clamp, which would let it through since every
    // comparison with it is false. An entry of 150 is clamped to 100 and sent as 1, and 25 is sent
    // as 0.25.
    if (edited.set() && !std::isnan(edited.value)) {
        const double t = std::clamp(edited.value, 0.0, 100.0) / 100;
        // Text takes its tint as a character attribute named after the side; objects have a
        // separate command for each side with a plain tint field.
        if (affects_text) {
            (void)app.run("type.char", Object{{"attrs", Object{{stroke_active ? "strokeTint" : "fillTint", t}}}});
        } else {
            (void)app.run(stroke_active ? "object.stroke" : "object.fill", Object{{"tint", t}});
        }
    }
}

// Draws from top to bottom: the target row, the ungrouped swatches, the colour groups, then the
// button row. The pick is checked after the lists, so a click on a row already counts for the
// Delete button in the same frame.
void show(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // The frame's own hold on the snapshot: commands replace the active one.
    const base::Shared<velmora_doc::Document> snapshot = state->doc;
    const velmora_doc::Document& doc = *snapshot;
    const std::string_view language = app.ui.language;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());

    ImGui::Dummy(ImVec2(0, 3));
    header(app, doc);

    // Asked again rather than taken over from header(), whose commands may just have changed the
    // target or the side in front.
    const std::optional<ColorTarget> target = color_target(app);
    std::optional<std::string> current;
    if (target) current = app.ui.stroke_in_front ? target->stroke : target->fill;
    // A view into current, which has to stay alive and unchanged until the last row is drawn.
    const std::optional<std::string_view> current_view = current ? std::optional<std::string_view>(*current)
                                                                 : std::nullopt;

    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    // Without vertical spacing the 22 point rows touch, leaving no gaps between them that belong
    // to no row. The horizontal spacing stays, and the style is restored before the button row.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0));
    // This reference stays good through the loop because the rows ask for the index with the same
    // doc and so get the same one back. A call with other lists would replace the index and
    // destroy this one.
    const SwatchIndex& index = swatch_index(doc);
    // A swatch that belongs to a group is left out here even while its folder is closed; it
    // appears only under its group.
    for (const auto& swatch : *doc.swatches)
        if (!swatch.hidden && !index.in_group(swatch.name)) swatch_row(app, doc, swatch, current_view, 0);
    for (const auto& group : *doc.color_groups) swatches_group(app, doc, group, current_view, tokens);
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 6));

    std::optional<std::string>& picked = picked_swatch();
    // A pick is forgotten once its swatch is gone or hidden. The check reads this frame's
    // snapshot, so a swatch deleted from its row's menu is noticed in the next frame.
    if (const auto* shown = picked ? doc.swatch(*picked) : nullptr; picked && (shown == nullptr || shown->hidden)) {
        picked.reset();
    }
    // A locked swatch stays picked but leaves this empty, which disables the Delete button.
    std::optional<std::string> deletable;
    if (picked) {
        if (const auto* swatch = doc.swatch(*picked); swatch != nullptr && !swatch->locked) deletable = *picked;
    }
    // EndChild must be called whatever BeginChild returns, so the result is not tested.
    ImGui::BeginChild("swatches_bottom", ImVec2(0, 24), false, ImGuiWindowFlags_NoScrollbar);
    ImGui::BeginDisabled(!deletable);
    const bool delete_clicked = icons::button("trash", 20, false, i18n::tr(language, "Delete Swatch")).clicked;
    ImGui::EndDisabled();
    if (delete_clicked && deletable) {
        // A swatch in use asks which swatch takes over; the pick stays until it is gone.
        if (dialogs::delete_swatch_asking(app.dialogs_app, *deletable)) picked.reset();
    }
    ImGui::SameLine();
    // A new swatch starts from a fixed CMYK mix, not from the colour of the current target.
    if (icons::button("plus", 20, false, i18n::tr(language, "New Swatch")).clicked)
        (void)app.run("swatch.create", Object{{"color", Object{{"c", 0}, {"m", 50}, {"y", 100}, {"k", 0}}}});
    ImGui::SameLine();
    // Sends no swatches, unlike the entry in a row's menu, which passes the swatch it was opened
    // on.
    if (folder_button(i18n::tr(language, "New Color Group")).clicked) (void)app.run("swatch.newColorGroup", Object{});
    ImGui::SameLine();
    swatches_panel_menu(app);
    ImGui::EndChild();
}

}  // namespace velmora_ui::panels::swatches
