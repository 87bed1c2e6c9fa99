// The Text Style, Paragraph and Bullets and Numbering sections of the text
// context, and the Paragraph panel's indents grid.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/rtl.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/panels/style_picker.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Object;
using base::json::Value;
using i18n::tr;

// Counts just a value stored as an unsigned whole number; a missing member or any other kind of
// JSON value reads as 0.
std::uint64_t override_count(const Value& attrs, std::string_view key) {
    const Value* found = attrs.find(key);
    return found != nullptr && found->kind() == base::json::Kind::U64 ? found->as_u64() : 0;
}

// Pairs each button's icon and tooltip with the value that "align" takes in the paragraph
// attributes.
struct AlignEntry {
    std::string_view icon;
    std::string_view tooltip;
    std::string_view name;
};

// The order is the order of the buttons. The first entry also serves as the fallback for an
// unknown alignment, so "left" has to stay in front.
constexpr std::array<AlignEntry, 9> kParagraphAligns{{
    {"palign-left", "Align left", "left"},
    {"palign-center", "Align center", "center"},
    {"palign-right", "Align right", "right"},
    {"palign-justify-left", "Justify with last line aligned left", "leftJustified"},
    {"palign-justify-center", "Justify with last line aligned center", "centerJustified"},
    {"palign-justify-right", "Justify with last line aligned right", "rightJustified"},
    {"palign-justify-all", "Justify all lines", "fullyJustified"},
    {"palign-spine-towards", "Align towards spine", "towardsSpine"},
    {"palign-spine-away", "Align away from spine", "awayFromSpine"},
}};

// The style dropdown: a swatch of "Ag" and the current name; the name picked this frame.
std::optional<std::string> style_dropdown(std::string_view lang, std::span<const std::string> names,
                                          std::string_view current, std::string_view label, float width) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushID("style_list");
    const widgets::Response box = widgets::dropdown_h("", width, 34);
    kit::probe::item("style_list", label);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // The sample square is 22 wide and high with a margin of 6, which fills the box's height of 34
    // exactly: 6 + 22 + 6.
    const ImVec2 square(box.rect.min_x + 6, box.rect.min_y + 6);
    draw.AddRectFilled(square, ImVec2(square.x + 22, square.y + 22), IM_COL32(255, 255, 255, 255), 1.0F);
    const kit::GalleyPtr ag =
        rtl::plain(ImGui::GetCurrentContext(), "Ag", {13, kit::Family::proportional()}, kit::Color32::rgb(0x000000));
    if (ag) kit::paint(ImGui::GetCurrentContext(), draw, *ag, square.x + 11 - ag->width() / 2,
                       square.y + 11 - ag->height() / 2);
    // With an empty label the box shows just the sample square.
    if (!label.empty()) {
        const kit::GalleyPtr text =
            rtl::plain(ImGui::GetCurrentContext(), label, {11.5F, kit::Family::proportional()}, tokens.text);
        if (text) kit::paint(ImGui::GetCurrentContext(), draw, *text, square.x + 30,
                             (box.rect.min_y + box.rect.max_y - text->height()) / 2);
    }
    std::optional<std::string> picked;
    // Comes after the painting, which adds no items, and takes its minimum width from the box so
    // that the list is at least as wide.
    if (detail::toggled_popup("style_popup", box.clicked, width)) {
        // Allows 22 for each name plus 8, up to 320: five names give 118, while fifteen would need
        // 338 and scroll within 320. EndChild is due whatever BeginChild returns.
        ImGui::BeginChild("style_scroll", ImVec2(width, std::min(320.0F, 22.0F * static_cast<float>(names.size()) + 8)));
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The index keeps entries apart even when two names are shown as the same text.
            ImGui::PushID(static_cast<int>(i));
            const std::string shown = shown_style_name(lang, names[i]);
            // Compares the stored names, not the translated ones on screen; the stored name is
            // also what is handed back.
            const bool selected = names[i] == current;
            if (ImGui::Selectable(shown.c_str(), selected)) {
                picked = names[i];
                // The entries stand in a child window, where a Selectable does not close the
                // surrounding popup by itself.
                ImGui::CloseCurrentPopup();
            }
            kit::probe::item(names[i], shown, selected);
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return picked;
}

}  // namespace

// Draws the tab switch, the dropdown of style names and the row of buttons below it. The tab
// decides which names are listed, which command a pick runs and which panel the buttons open. The
// heading is drawn first, so it stays even when there are no text attributes to show.
void text_style_section(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    widgets::section(tr(lang, "Text Style"));
    const auto attrs = text_attrs(app);
    if (!attrs) return;
    const float width = quick_width(detail::available());
    // Any stored value other than 1 is taken as the paragraph tab.
    const std::uint8_t tab = app.ui.text_style_tab == 1 ? 1 : 0;
    const std::array<std::string, 2> tabs{std::string(tr(lang, "Paragraph Styles")),
                                          std::string(tr(lang, "Character Styles"))};
    // A click is stored for later, while the local tab keeps its value: the rest of this frame
    // still draws the old tab, and the new one appears in the next.
    if (const auto chosen = widgets::segmented(tabs, tab, width)) app.ui.text_style_tab = static_cast<std::uint8_t>(*chosen);
    detail::advance(5);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    std::vector<std::string> names;
    std::string current;
    std::string label;
    // Read for both tabs because the buttons at the end receive it. It is empty when the
    // attributes hold no style name, and Clear overrides then sends nothing.
    const std::string paragraph_style = detail::member_text(&*attrs, "paragraphStyle").value_or(std::string());
    if (tab == 1) {
        for (const auto& style : state->doc->styles->character) names.push_back(style.name);
        current = detail::member_text(&*attrs, "characterStyle").value_or("[None]");
        label = shown_style_name(lang, current);
    } else {
        // "[No Paragraph Style]" is kept out of the choices, though it can still appear as the
        // current name on the box.
        for (const auto& style : state->doc->styles->paragraph)
            if (style.name != "[No Paragraph Style]") names.push_back(style.name);
        current = paragraph_style;
        label = shown_style_name(lang, current);
        // The plus sign goes on the label alone. The current name stays as stored, so its entry in
        // the list is still marked: "Body" with two overrides reads "Body+" on the box and selects
        // "Body".
        if (override_count(*attrs, "paraOverrides") + override_count(*attrs, "charOverrides") != 0) label += "+";
    }
    // Applying a paragraph style here asks to keep the overrides; the Clear overrides button sends
    // the same command with that flag turned on.
    if (const auto picked = style_dropdown(lang, names, current, label, width)) {
        if (tab == 1) {
            (void)app.run("style.character.apply", Object{{"name", *picked}});
        } else {
            (void)app.run("style.paragraph.apply", Object{{"name", *picked}, {"clearOverrides", false}});
        }
    }
    detail::advance(4);
    if (widgets::icon_toggle_sized("pilcrow-menu", false,
                                   tr(lang, tab == 1 ? "Character Styles panel" : "Paragraph Styles panel"), 21)
            .clicked)
        show_panel(app, tab == 1 ? "characterStyles" : "paragraphStyles");
    ImGui::SameLine(0, 8);
    text_style_actions(app, tab, paragraph_style);
}

// Continues the line its caller began with SameLine, so the buttons stand to the right of the
// panel icon.
void text_style_actions(PanelsApp& app, std::uint8_t tab, std::string_view paragraph_style) {
    const std::string_view lang = detail::language(app);
    // Right-aligned: three buttons of 21 with 12 between them.
    constexpr float kRowWidth = 3 * 21 + 2 * 12;
    const float free = detail::available();
    // The row is 87 wide: with 200 free the cursor moves 113 to the right. With 87 or less it
    // stays put, as a shift to the left would cover the icon before it.
    if (free > kRowWidth) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free - kRowWidth);
    if (widgets::icon_toggle_sized("style-new", false, tr(lang, "Create new style"), 21).clicked)
        (void)app.run(tab == 1 ? "style.character.create" : "style.paragraph.create", Object{});
    ImGui::SameLine(0, 12);
    // The button comes first in the condition so that it is drawn on both tabs. The tests after it
    // limit the effect: on the character tab, or without a style name, a click does nothing.
    // Otherwise the current style is applied again with its overrides cleared.
    if (widgets::icon_toggle_sized("style-clear", false, tr(lang, "Clear overrides"), 21).clicked && tab == 0 &&
        !paragraph_style.empty())
        (void)app.run("style.paragraph.apply",
                      Object{{"name", std::string(paragraph_style)}, {"clearOverrides", true}});
    ImGui::SameLine(0, 12);
    // Opened through the panel command, so the button works whether the
    // panels are docked or shown in the older flyout.
    if (widgets::icon_toggle_sized("style-load", false, tr(lang, "Styles panel"), 21).clicked)
        show_panel(app, tab == 1 ? "characterStyles" : "paragraphStyles");
}

// Draws the nine alignment buttons as one evenly spread row, with the current one lit, and the
// link to the full panel under it.
void paragraph_section(PanelsApp& app) {
    const auto attrs = text_attrs(app);
    if (!attrs) return;
    const std::string_view lang = detail::language(app);
    const std::string align = detail::member_text(attrs->find("para"), "align").value_or("left");
    // An alignment that matches no entry leaves the first button, left, lit.
    std::size_t current = 0;
    for (std::size_t i = 0; i < kParagraphAligns.size(); ++i)
        if (kParagraphAligns[i].name == align) current = i;
    // The 9 is the number of entries in kParagraphAligns and has to change with it. A usable width
    // of 270 gives cells of 30, each holding a button of 23 and a gap of 7; cells narrower than 23
    // shrink the button instead.
    const float cell = quick_width(detail::available()) / 9.0F;
    const float button = std::min(cell, 23.0F);
    // The horizontal spacing is set to 0 so that button and gap alone add up to the cell; the
    // vertical spacing is kept.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < kParagraphAligns.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, 0);
        if (widgets::icon_toggle_sized(kParagraphAligns[i].icon, i == current, tr(lang, kParagraphAligns[i].tooltip),
                                       button)
                .clicked)
            (void)app.run("type.para", Object{{"attrs", Object{{"align", std::string(kParagraphAligns[i].name)}}}});
        // Fills the rest of the cell, rounded to the nearest 1/32: a cell of 31.44 leaves 8.44,
        // which becomes 8.4375. At 23 or below there is nothing to fill.
        if (cell > 23) {
            ImGui::SameLine(0, 0);
            ImGui::Dummy(ImVec2(std::round((cell - 23) * 32) / 32, 1));
        }
    }
    ImGui::PopStyleVar();
    if (widgets::more_options(lang).clicked) show_panel(app, "paragraph");
}

// Shows the two list types as toggles. The caller passes the current type, and a value that
// matches neither leaves both unlit.
void bullets_section(PanelsApp& app, std::string_view list_type) {
    const std::string_view lang = detail::language(app);
    struct ListToggle {
        std::string_view icon;
        std::string_view tooltip;
        std::string_view value;
    };
    constexpr std::array<ListToggle, 2> kLists{
        {{"bullets", "Bulleted List", "bullets"}, {"numbering", "Numbered List", "numbers"}}};
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, 10);
        // A click on the lit toggle sends "none" and so turns the list off; a click on the other
        // one switches straight to its type.
        const bool on = list_type == kLists[i].value;
        if (widgets::icon_toggle_sized(kLists[i].icon, on, tr(lang, kLists[i].tooltip), 21).clicked)
            (void)app.run("type.para",
                          Object{{"attrs", Object{{"listType", std::string(on ? "none" : kLists[i].value)}}}});
    }
    // The Options button at the row's right end.
    ImGui::SameLine(0, 0);
    const float free = detail::available();
    // 74 is what bullets_options_button takes up: its step of 8 plus its width of 66. With 200
    // free the cursor moves 126; in a tighter row the button simply follows the toggles.
    if (free > 74) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free - 74);
    bullets_options_button(app);
}

// Changing the 8 or the 66 here means changing the 74 in bullets_section too, or the button no
// longer ends at the right edge.
void bullets_options_button(PanelsApp& app) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8);
    if (widgets::outline_button(tr(detail::language(app), "Options"), 66).clicked) show_panel(app, "paragraph");
}

void paragraph_panel_menu(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    menus::menu_button(menus::kPanelMenuSign, [&] {
        // The result is kept so that the probe call runs on every pass, also when nothing was
        // chosen, before the early return.
        const bool chosen = ImGui::Selectable(std::string(tr(lang, "Paragraph Rules\u2026")).c_str());
        kit::probe::item("Paragraph Rules\u2026");
        if (!chosen) return;
        (void)app.run("app.paragraphRulesDialog", Object{});
        ImGui::CloseCurrentPopup();
    }, "paragraph_menu");
}

// Drops the fraction and holds the count between 0 and the given maximum: with a maximum of 25,
// 3.7 gives 3, 30 gives 25, and -2 or NaN gives 0. Testing before the cast avoids converting a
// double that the integer type cannot hold. Unlike a column count, 0 is allowed.
std::uint64_t drop_cap_count(double value, std::uint64_t most) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= static_cast<double>(most)) return most;
    return static_cast<std::uint64_t>(value);
}

// Lays out eight caption and field pairs, two to a row, and sends each changed value as its own
// "type.para". The caller supplies the attributes and the unit for the lengths.
void paragraph_indents_grid(PanelsApp& app, const Value& para, velmora_geom::units::Unit unit) {
    const std::string_view lang = detail::language(app);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    struct GridField {
        std::string_view caption;
        std::string_view key;
        std::string_view id;
        std::uint64_t most;  // 0: a length in the document's unit
    };
    // Neighbours form a row: even positions go to the left column, odd ones to the right.
    // Inserting a single entry would therefore move every later field to the other side.
    constexpr std::array<GridField, 8> kGrid{{
        {"Left", "leftIndent", "pp0a", 0},
        {"Right", "rightIndent", "pp0b", 0},
        {"First", "firstLineIndent", "pp1a", 0},
        {"Last", "lastLineIndent", "pp1b", 0},
        {"Before", "spaceBefore", "pp2a", 0},
        {"After", "spaceAfter", "pp2b", 0},
        {"Drop Lines", "dropCapLines", "ppdl", 25},
        {"Drop Chars", "dropCapChars", "ppdc", 150},
    }};
    ImGui::PushID("paragrid");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    // Two columns sharing the width: each column's captions as wide as its widest, its fields the rest.
    std::array<float, 2> caption_width{};
    // Measures the translated captions, since their widths change with the language.
    for (std::size_t i = 0; i < kGrid.size(); ++i)
        caption_width[i % 2] =
            std::max(caption_width[i % 2], ImGui::CalcTextSize(std::string(tr(lang, kGrid[i].caption)).c_str()).x);
    // Placed by screen position: a row's cells follow the item before them at the gap that puts them in
    // their column.
    const float left = ImGui::GetCursorScreenPos().x;
    // Half of the width after a gap of 6: 206 gives columns of 100, with the right one starting
    // 106 from the left edge.
    const float column = std::max((ImGui::GetContentRegionAvail().x - 6) / 2, 0.0F);
    // Converts a target x into the gap from the last item's right edge. The gap is held at 0 or
    // more because SameLine reads a negative spacing as a request for the style's default.
    const auto same_line_at = [](float x) { ImGui::SameLine(0, std::max(x - ImGui::GetItemRectMax().x, 0.0F)); };
    for (std::size_t i = 0; i < kGrid.size(); ++i) {
        const GridField& cell = kGrid[i];
        const float caption = caption_width[i % 2];
        const float cell_left = i % 2 == 1 ? left + column + 6 : left;
        // Even entries skip this and so begin a new line.
        if (i % 2 == 1) same_line_at(cell_left);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(kit::to_imgui(tokens.text)));
        // Lowers the caption to the height of the text inside the field that follows on the same
        // line.
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(std::string(tr(lang, cell.caption)).c_str());
        ImGui::PopStyleColor();
        same_line_at(cell_left + caption + 6);
        widgets::NumField field;
        // A member that is missing or not a number leaves the field without a value.
        field.value = detail::member_number(&para, cell.key);
        field.salt = std::string(cell.id);
        field.kind = cell.most == 0 ? widgets::NumKind::measure(unit) : widgets::NumKind::plain("", 0);
        // Takes what the caption leaves of the column, within 36 to 64: a column of 100 with a
        // caption of 40 gives 54. In a very narrow panel the 36 wins, even past the column's edge.
        field.width = std::clamp(column - caption - 6, 36.0F, 64.0F);
        const auto outcome = field.show_or_clear();
        if (!outcome.set()) continue;
        // Lengths keep their fraction, while the two drop cap entries become whole numbers within
        // their own limit: 30 typed into Drop Lines is sent as 25.
        const Value v = cell.most == 0 ? detail::number(outcome.value) : Value(drop_cap_count(outcome.value, cell.most));
        (void)app.run("type.para", Object{{"attrs", Object{{std::string(cell.key), v}}}});
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

}  // namespace velmora_ui::panels::properties
