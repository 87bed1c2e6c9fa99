// The text appearance rows (fill, stroke and stroke weight of the selected
// text), the Text Frame section and the text Quick Actions.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <variant>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Object;
using base::json::Value;
using i18n::tr;

// Wraps a single character attribute in the "attrs" object of one "type.char" command; the chips,
// the weight, the checkbox and the case menu all send their edits through here.
void run_text_char(PanelsApp& app, std::string_view key, Value value) {
    (void)app.run("type.char", Object{{"attrs", Object{{std::string(key), std::move(value)}}}});
}

// One chip row of the text appearance: the chip, its popup, its label or link.
void text_chip_row(PanelsApp& app, const Value& chars, bool stroke) {
    const std::string_view lang = detail::language(app);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view key = stroke ? "stroke" : "fill";
    // A missing member, or one that is not a text, is treated as the swatch "[None]".
    const std::string name = detail::member_text(&chars, key).value_or("[None]");
    // Kept as the row's origin: every part below is placed by offset from it, and the cursor
    // returns to it at the end.
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float row_width = detail::available();
    const velmora_engine::DocState* state = app.session.active_doc();
    const widgets::ChipColors colours =
        state != nullptr ? widgets::swatch_colors(*state->doc, name, 1.0F) : widgets::ChipColors{};

    // Both rows use the ids "##chip" and "tchip_menu"; the pushed 0 or 1 gives each row its own
    // button and its own popup.
    ImGui::PushID("tchip");
    ImGui::PushID(stroke ? 1 : 0);
    ImGui::SetCursorScreenPos(ImVec2(row.x + 4, row.y + 2));
    // The button takes the clicks and draws nothing, so the chip is painted over the same 17 by 17
    // square afterwards.
    const bool clicked = ImGui::InvisibleButton("##chip", ImVec2(17, 17));
    const std::string chip_id = stroke ? "tchip:1" : "tchip:0";
    kit::probe::item(chip_id, name);
    widgets::panel_focus::item(chip_id);
    const kit::Rect chip{row.x + 4, row.y + 2, row.x + 21, row.y + 19};
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    if (stroke) {
        widgets::paint_stroke_chip(draw, chip, colours.solid, kit::Color32::rgb(0x141414));
    } else {
        widgets::paint_chip(draw, chip, colours);
    }
    draw.AddRect(ImVec2(chip.min_x, chip.min_y), ImVec2(chip.max_x, chip.max_y), kit::to_imgui(tokens.control_border));
    if (!stroke) {
        // A "T" that stays readable on the fill: white on dark colours, black on light ones.
        const bool dark = !colours.solid || static_cast<int>(colours.solid->r) + colours.solid->g + colours.solid->b < 381;
        // The three channels are added and compared with 381: 200 + 100 + 80 is 380 and gets a
        // white letter, one step more gets a black one. A swatch without a solid colour counts as
        // dark.
        const kit::GalleyPtr t = rtl::plain(ImGui::GetCurrentContext(), "T", theme::semibold(12),
                                            dark ? kit::Color32::rgb(0xFFFFFF) : kit::Color32::rgb(0x000000));
        if (t) kit::paint(ImGui::GetCurrentContext(), draw, *t, (chip.min_x + chip.max_x - t->width()) / 2,
                          (chip.min_y + chip.max_y - t->height()) / 2);
    }
    // Painting into the draw list submits no item, so this still asks about the invisible button.
    if (ImGui::IsItemHovered()) {
        const std::string hover = std::string(tr(app.ui.language, stroke ? "Stroke:" : "Fill:")) + " " + std::string(i18n::builtin_name(app.ui.language, name));
        kit::probe::tooltip(hover);
        // The text goes through "%s" so that a percent sign in a swatch name is not read as a
        // format.
        ImGui::SetTooltip("%s", hover.c_str());
    }
    // The popup must be closed with EndPopup whether or not a swatch was picked, so the pick is
    // handled inside.
    if (detail::toggled_popup("tchip_menu", clicked, 140)) {
        if (const auto picked = swatch_menu(app, name)) {
            run_text_char(app, key, *picked);
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::PopID();

    // The fill row has a label that is just painted. The stroke row has a link that opens the
    // Stroke panel, and the weight field beside it.
    if (!stroke) {
        const kit::GalleyPtr label =
            rtl::plain(ImGui::GetCurrentContext(), tr(lang, "Fill"), {11.5F, kit::Family::proportional()}, tokens.text);
        if (label) kit::paint(ImGui::GetCurrentContext(), draw, *label, row.x + 34, row.y + 10.5F - label->height() / 2);
    } else {
        ImGui::SetCursorScreenPos(ImVec2(row.x + 34, row.y));
        if (widgets::link_label(tr(lang, "Stroke"), 56).clicked) show_panel(app, "stroke");
        ImGui::SetCursorScreenPos(ImVec2(row.x + 130, row.y));
        widgets::NumField weight;
        // Stays without a value when the attributes hold no number for the weight, so the field
        // does not claim a weight of 0.
        weight.value = detail::member_number(&chars, "strokeWeight");
        weight.salt = "tsw";
        weight.presets = {0, 0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 10};
        weight.kind = widgets::NumKind::plain(" pt", 3);
        weight.min = 0;
        weight.max = 100;
        weight.width = 69;
        weight.spin = true;
        if (const auto outcome = weight.show_or_clear(); outcome.set())
            run_text_char(app, "strokeWeight", detail::number(outcome.value));
    }
    // The parts were placed by hand, so the cursor goes back to the origin and one Dummy claims
    // the full row. Layout then sees a single item 21 high, and the next row starts below it after
    // the item spacing and 4 more.
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y));
    ImGui::Dummy(ImVec2(row_width, 21));
    detail::advance(4);
}

}  // namespace

// Draws the fill row, the stroke row and the checkbox from one set of character attributes;
// without text attributes it draws nothing.
void text_appearance_section(PanelsApp& app) {
    const auto attrs = text_attrs(app);
    if (!attrs) return;
    // Static, so that the reference taken below is valid when "chars" is missing or not an object.
    // The rows then see no members and fall back to their defaults.
    static const Value kNoChars = Object{};
    const Value* found = attrs->find("chars");
    const Value& chars = found != nullptr && found->is_object() ? *found : kNoChars;
    text_chip_row(app, chars, false);
    text_chip_row(app, chars, true);
    const Value* behind = chars.find("strokeBehindFill");
    // A missing member or one that is not a boolean shows as unchecked. The checkbox writes the
    // new state into this variable, which is what gets sent.
    bool checked = behind != nullptr && behind->is_bool() && behind->as_bool();
    if (widgets::checkbox(checked, tr(detail::language(app), "Stroke Behind Fill")).changed)
        run_text_char(app, "strokeBehindFill", checked);
}

std::uint64_t frame_columns(double value) {
    if (std::isnan(value) || value < 1) return 1;
    // As a double this literal rounds up to 2 to the power 64, the first value that no longer
    // fits, so everything past this line can be cast.
    if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Edits the column count and gutter of the first selected item, and draws nothing unless that item
// is a text frame. The parts sit at fixed offsets in one row: columns from 0 to 76, gutter from 83
// to 159, and the Options button from 164 on.
void text_frame_section(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || state->selection.items.empty()) return;
    const velmora_doc::item::Item* item = state->doc->item(state->selection.items.front());
    const auto* frame = item != nullptr ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
    if (frame == nullptr) return;
    const std::string_view lang = detail::language(app);
    const kit::Color32 icon = theme::Tokens::get(ImGui::GetCurrentContext()).icon;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float row_width = detail::available();
    ImDrawList& draw = *ImGui::GetWindowDrawList();

    icons::paint(draw, {row.x, row.y + 1, row.x + 19, row.y + 20}, "text-columns", icon);
    ImGui::SetCursorScreenPos(ImVec2(row.x + 22, row.y));
    widgets::NumField columns;
    columns.value = static_cast<double>(frame->options.columns);
    columns.salt = "tfcols";
    columns.kind = widgets::NumKind::plain("", 0);
    columns.min = 1;
    columns.max = 40;
    columns.width = 54;
    columns.spin = true;
    // The count is sent as a whole number through frame_columns, whereas the gutter below keeps
    // its fraction and goes through number().
    if (const auto outcome = columns.show_or_clear(); outcome.set())
        (void)app.run("object.textFrameOptions", Object{{"columns", frame_columns(outcome.value)}});

    icons::paint(draw, {row.x + 83, row.y + 1, row.x + 102, row.y + 20}, "text-gutter", icon);
    ImGui::SetCursorScreenPos(ImVec2(row.x + 105, row.y));
    widgets::NumField gutter;
    gutter.value = frame->options.gutter;
    gutter.salt = "tfgut";
    // Shown in the document's horizontal unit, unlike the column count, which has none.
    gutter.kind = widgets::NumKind::measure(state->doc->settings->horizontal_units);
    gutter.min = 0;
    gutter.max = 1440;
    gutter.width = 54;
    gutter.spin = true;
    if (const auto outcome = gutter.show_or_clear(); outcome.set())
        (void)app.run("object.textFrameOptions", Object{{"gutter", detail::number(outcome.value)}});

    // The button takes what is left of the row less a margin of 8: a row of 280 gives 108. The
    // floor of 1 keeps the width positive in a very narrow panel.
    ImGui::SetCursorScreenPos(ImVec2(row.x + 164, row.y + 0.5F));
    // Opening the dialog gives the open one its Cancel first, so a live
    // preview it showed does not stay in the document.
    if (widgets::outline_button(tr(lang, "Options"), std::max(row_width - 164 - 8, 1.0F)).clicked)
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("textFrameOptions", Object{}));
    // Claims the whole row as one item, because the absolute positions above leave the cursor
    // wherever the last widget ended.
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y));
    ImGui::Dummy(ImVec2(row_width, 21));
}

// Lays out two half-width buttons with 10 between them and one full-width button below: a width of
// 210 makes the halves 100 each.
void quick_actions_text(PanelsApp& app, float width) {
    const std::string_view lang = detail::language(app);
    const float half = (width - 10) / 2;
    const bool change_case = widgets::outline_button(tr(lang, "Change Case"), half).clicked;
    // Must follow the Change Case button directly, since the popup opens under the last item. Its
    // contents are finished before SameLine, which then puts Story Editor beside Change Case.
    if (detail::toggled_popup("change_case", change_case)) {
        struct CaseEntry {
            std::string_view label;
            std::string_view value;
        };
        constexpr std::array<CaseEntry, 3> kCases{
            {{"UPPERCASE", "allCaps"}, {"Small Caps", "smallCaps"}, {"Normal", "normal"}}};
        for (const CaseEntry& entry : kCases) {
            const bool chosen = ImGui::Button(std::string(tr(lang, entry.label)).c_str());
            kit::probe::item(entry.label);
            widgets::panel_focus::item(entry.label);
            if (chosen) {
                run_text_char(app, "capitalization", std::string(entry.value));
                // Needed because an ImGui Button, unlike a Selectable, does not close the popup it
                // stands in.
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
    }
    ImGui::SameLine(0, 10);
    if (widgets::outline_button(tr(lang, "Story Editor"), half).clicked) (void)app.run("app.storyEditor", Object{});
    detail::advance(4);
    if (widgets::outline_button(tr(lang, "Fill with Placeholder Text"), width).clicked)
        (void)app.run("type.fillWithPlaceholder", Object{});
}

}  // namespace velmora_ui::panels::properties
