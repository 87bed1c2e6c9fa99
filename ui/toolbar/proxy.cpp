// The fill and stroke proxy at the foot of the Tools panel, and the view
// controls under it: the View Options menu and the screen mode buttons.
#include <imgui.h>
#include <imgui_internal.h>

#include <array>

#include <fmt/format.h>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/menu_tables/tables.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/toolbar/toolbar_app.hpp"
#include "ui/toolbar/tools_panel.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::toolbar {
namespace {

using base::json::Object;
using base::json::Value;

// The position in the table is the paint kind that front_paint_kind returns: 0 for a colour, 1 for
// a gradient, 2 for none. The cells, the chips and the menu all index it that way, so the entries
// can't be reordered alone.
struct ApplyEntry {
    const char* tooltip;
    const char* action;
};
constexpr ApplyEntry kApplyEntries[] = {{"Apply Color (,)", "color.applyColor"},
                                        {"Apply Gradient (.)", "color.applyGradient"},
                                        {"Apply None (/)", "color.applyNone"}};

// A separator has a null label as well, so view_controls must test the key before it translates
// the label or looks up the action.
struct ViewRow {
    const char* key;  // null: a separator
    const char* label;
};
constexpr ViewRow kViewRows[] = {{"view.frameEdges", "Frame Edges"},    {"view.rulers", "Rulers"},
                                 {nullptr, nullptr},                    {"view.guides", "Guides"},
                                 {"view.smartGuides", "Smart Guides"},  {"view.baselineGrid", "Baseline Grid"},
                                 {nullptr, nullptr},                    {"view.hiddenCharacters", "Hidden Characters"}};

struct ScreenModeEntry {
    const char* label;
    const char* mode;
};
// The order matters: the cells run entries 0 and 1 by index, and the two-column menu leaves out
// entry 0 by adding 1 to its own index.
constexpr ScreenModeEntry kScreenModes[] = {
    {"Normal", "normal"}, {"Preview", "preview"}, {"Bleed", "bleed"}, {"Slug", "slug"}, {"Presentation", "presentation"}};

constexpr kit::Color32 kViewSeparator = kit::Color32::rgb(0x4C4B4B);

// The row heights and the steps between them.
constexpr float kProxyRow1 = 11, kProxyRow2 = 31, kProxyRow3 = 13, kProxyRow4 = 21, kScreenRow = 22;
// Added below each row, on top of that row's own gap. The height function sums the same terms that
// the drawing code adds to y.
constexpr float kProxySpacing = 1;

kit::Rect proxy_square(float x, float y, float side) { return {x, y, x + side, y + side}; }

// The right and bottom edges are outside, so two squares that touch never both contain the
// pointer.
bool proxy_contains(const kit::Rect& r, ImVec2 p) { return p.x >= r.min_x && p.x < r.max_x && p.y >= r.min_y && p.y < r.max_y; }

// A 1-point outline outside the rectangle.
void proxy_outline_outside(const kit::Rect& r, kit::Color32 colour, float thickness = 1) {
    // Growing by the thickness on each side keeps the chip's own area free: a 19.5-point chip with
    // a 1-point outline gets a 21.5-point frame.
    chrome::paint::outline({r.min_x - thickness, r.min_y - thickness, r.max_x + thickness, r.max_y + thickness}, colour, 0,
                           thickness);
}

widgets::ChipColors proxy_chip_colours(const ToolbarApp& app, std::string_view name) {
    const velmora_engine::DocState* state = app.session.active_doc();
    // Swatches belong to a document, so without an active one the chip gets empty colours.
    if (state == nullptr) return {};
    return widgets::swatch_colors(*state->doc, name, 1.0F);
}

// A clickable square under `id`; whether it was clicked, with its tooltip on hover.
bool proxy_hit(std::string_view id, const kit::Rect& r, const std::string& tooltip, std::string_view shown = {},
               bool selected = false) {
    ImGui::SetCursorScreenPos(ImVec2(r.min_x, r.min_y));
    // The overlap flag, and the call after the button, let an item submitted later over the same
    // area take the hover. The fill and stroke squares need this because they share a corner.
    const bool clicked = ImGui::InvisibleButton(std::string(id).c_str(), ImVec2(r.width(), r.height()),
                                                static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_MouseButtonLeft) |
                                                    static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_AllowItemOverlap));
    ImGui::SetItemAllowOverlap();
    kit::probe::item(id, shown.empty() ? std::string_view(tooltip) : shown, selected);
    if (ImGui::IsItemHovered()) chrome::paint::tooltip(tooltip);
    return clicked;
}

void proxy_selected_back(const kit::Rect& r, const theme::Tokens& tokens) {
    chrome::paint::fill(r, tokens.selected, 2);
    chrome::paint::outline(r, tokens.selected_border, 2);
}

// Kind 0 shows the last colour used, or black when there is none or its name gives no solid
// colour. Kind 1 shows a fixed white-to-black ramp, not the gradient in use. Kind 2 leaves the
// colours empty. The chip is 13 points square around the centre.
void proxy_apply_chip(const ToolbarApp& app, int kind, float cx, float cy) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const kit::Rect r{cx - 6.5F, cy - 6.5F, cx + 6.5F, cy + 6.5F};
    widgets::ChipColors colours;
    if (kind == 0) {
        colours.solid = kit::Color32::rgb(0x000000);
        if (app.ui.last_color) {
            if (auto resolved = proxy_chip_colours(app, *app.ui.last_color).solid) colours.solid = resolved;
        }
    } else if (kind == 1) {
        colours.gradient = std::pair(kit::Color32::rgb(0xFFFFFF), kit::Color32::rgb(0x000000));
    }
    widgets::paint_chip(*ImGui::GetWindowDrawList(), r, colours);
    proxy_outline_outside(r, tokens.chrome_border, 0.5F);
}

// A right-click menu of buttons; the index chosen.
template <std::size_t N, class Label>
std::optional<std::size_t> proxy_context_menu(const char* popup, std::size_t count, Label&& label) {
    // The hover test refers to the last item submitted, so the menu has to be called straight
    // after the cell it belongs to. The popup name is hashed with the current ID stack, both here
    // and in BeginPopup, so the two must run in the same scope.
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup(popup);
    std::optional<std::size_t> chosen;
    if (ImGui::BeginPopup(popup)) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string text = label(i);
            // The index keeps the entries' IDs apart even if two labels translate to the same
            // text.
            ImGui::PushID(static_cast<int>(i));
            const bool picked = ImGui::Selectable(text.c_str());
            kit::probe::item(text);
            ImGui::PopID();
            if (picked) chosen = i;
        }
        ImGui::EndPopup();
    }
    // Empty in a frame without a choice, so callers can run the command directly when there is a
    // value.
    return chosen;
}

void view_separator(float left, float width, float y) {
    // The line is inset by 6 points at both ends and its ends are rounded to 1/32 point. In a
    // 40-point panel it runs from 6 to 34.
    chrome::paint::hline(std::round((left + 6) * 32) / 32, std::round((left + width - 6) * 32) / 32, y + 0.5F,
                         kViewSeparator);
}

// A 28 × 21 cell around (cx, cy): its background when selected, its icon and the menu mark when asked.
bool screen_cell(std::string_view id, float cx, float cy, bool selected, const char* icon, bool mark,
                 const std::string& tooltip, const theme::Tokens& tokens) {
    const kit::Rect r{cx - 14, cy - 10.5F, cx + 14, cy + 10.5F};
    // The hit area comes first so that its result is known, but the click is only returned: the
    // cell is still painted in the state it had when the frame began.
    const bool clicked = proxy_hit(id, r, tooltip, {}, selected);
    if (selected) proxy_selected_back(r, tokens);
    icons::paint(*ImGui::GetWindowDrawList(), {cx - 7.5F, cy - 7.5F, cx + 7.5F, cy + 7.5F}, icon,
                 selected ? tokens.text_strong : tokens.icon);
    // The mark is a right-angled triangle with 4-point legs, set 2 points in from the lower right
    // corner.
    if (mark) chrome::paint::triangle(r.max_x - 2, r.max_y - 2, r.max_x - 6, r.max_y - 2, r.max_x - 2, r.max_y - 6, tokens.icon);
    return clicked;
}

// Draws from top downwards and returns the height used: 10 + 5 for the first separator, 29 for the
// button, 5 after the second separator and 23 for the screen modes, 72 in all.
// fill_stroke_proxy_height repeats these terms, so a changed step must be changed there as well.
float view_controls(ToolbarApp& app, int columns, float width, float left, float top) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    float y = top + 10;
    view_separator(left, width, y);
    y += 5;
    // View Options.
    ImGui::PushID("view_options_scope");
    ImGui::SetCursorScreenPos(ImVec2(left + (width - 24) / 2, y));
    const kit::Response button = tool_button("view-options", false, std::string(i18n::tr(language, "View Options")),
                                             "view_options");
    const kit::Rect& r = button.rect;
    chrome::paint::triangle(r.max_x - 4, r.max_y - 4, r.max_x - 8, r.max_y - 4, r.max_x - 4, r.max_y - 8, tokens.icon);
    // The calls below take this ID instead of a name, so it is computed once, inside the scope,
    // and used for the query, the opening and the drawing alike.
    const ImGuiID popup = ImGui::GetID("##view_options_menu");
    if (button.clicked) {
        if (ImGui::IsPopupOpen(popup, 0)) {
            ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
        } else {
            ImGui::OpenPopupEx(popup);
        }
    }
    // Puts the menu's upper left corner at the button's upper right one. This may be set on every
    // frame: when the popup is closed, BeginPopupEx discards the position, so it doesn't reach the
    // next window.
    ImGui::SetNextWindowPos(ImVec2(r.max_x, r.min_y));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        for (const ViewRow& row : kViewRows) {
            if (row.key == nullptr) {
                ImGui::Separator();
                continue;
            }
            // An action that has no check state is shown as unchecked.
            const bool on = app.ui_action_checked(row.key).value_or(false);
            const std::string text = fmt::format("{}  {}", on ? "\u2713" : "   ", i18n::tr(language, row.label));
            const menus::UiAction* action = menus::find_ui_action(row.key);
            const std::string shortcut = action != nullptr && action->shortcut ? std::string(*action->shortcut) : "";
            // ImGui only displays the shortcut and doesn't react to it, so the keys must be
            // handled elsewhere. The key after ## is hidden but part of the ID, which keeps rows
            // with equal translations apart.
            const bool picked = ImGui::MenuItem((text + "##" + row.key).c_str(), shortcut.empty() ? nullptr : shortcut.c_str());
            kit::probe::item(row.label, text + (shortcut.empty() ? "" : "\t" + shortcut), on);
            if (picked) (void)app.run(row.key, Value(Object{}));
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    y += 24 + kProxySpacing + 4;
    view_separator(left, width, y);
    y += 5;
    // The screen modes.
    const float cx = left + width / 2;
    const float cy = y + kScreenRow / 2;
    // Copied before any cell is drawn, so a mode command run by one cell can't change how the next
    // one looks in the same frame.
    const ScreenMode mode = app.ui.screen_mode;
    const auto mode_label = [&](std::size_t i) { return std::string(i18n::tr(language, kScreenModes[i].label)); };
    const auto run_mode = [&](std::size_t i) {
        (void)app.run("view.screenMode", Value(Object{{"mode", kScreenModes[i].mode}}));
    };
    // One column has room for a single cell, which stands for the current mode and is drawn as
    // selected throughout. A click toggles the preview, and the right-click menu offers all five
    // modes. Bleed, Slug and Presentation show the Normal icon here, because only Preview is told
    // apart.
    if (columns == 1) {
        const bool preview = mode == ScreenMode::Preview;
        const std::string tip(i18n::tr(language, preview ? "Preview (W)" : "Normal (W)"));
        if (screen_cell("screen_mode", cx, cy, true, preview ? "screen-preview" : "screen-normal", true, tip, tokens))
            (void)app.run("view.togglePreview", Value(Object{}));
        if (auto chosen = proxy_context_menu<5>("##screen_modes", 5, mode_label)) run_mode(*chosen);
    } else {
        // The second cell is selected for every mode but Normal, so Bleed lights it too. The cells
        // are 28 points wide with centres 30 apart, which leaves 2 points between them.
        const bool normal = mode == ScreenMode::Normal;
        if (screen_cell("screen_normal", cx - 15, cy, normal, "screen-normal", false,
                        std::string(i18n::tr(language, "Normal")), tokens))
            run_mode(0);
        if (screen_cell("screen_mode", cx + 15, cy, !normal, "screen-preview", true,
                        fmt::format("{} (W)", i18n::tr(language, "Preview")), tokens))
            run_mode(1);
        // The menu belongs to the second cell and lists the modes after Normal, hence the shift by
        // one: choosing its entry 1 runs entry 2 of the table, Bleed.
        if (auto chosen = proxy_context_menu<4>("##screen_modes", 4, [&](std::size_t i) { return mode_label(i + 1); }))
            run_mode(*chosen + 1);
    }
    y += kScreenRow + kProxySpacing;
    return y - top;
}

}  // namespace

// Returns an index into kApplyEntries. Without a document the answer is 0 whatever the name, and a
// name that matches no swatch also counts as a colour. The name [None] is compared before the
// lookup, so it needs no swatch.
int front_paint_kind(const ToolbarApp& app, std::string_view front_name) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return 0;
    if (front_name == "[None]") return 2;
    if (const auto* swatch = state->doc->swatch(front_name)) {
        if (std::holds_alternative<velmora_color::swatch::SwatchValue::Gradient>(swatch->value.value)) return 1;
    }
    return 0;
}

// Gives the colour picker its starting value as lower-case hex, for example #ff8000 for the bytes
// 255, 128 and 0. The swatch is resolved at full tint. With no document, or a name that can't be
// resolved, the components stay at zero.
std::string chip_hex(const ToolbarApp& app, std::string_view name) {
    std::array<float, 3> rgb{0, 0, 0};
    if (const velmora_engine::DocState* state = app.session.active_doc()) {
        const velmora_doc::Document& doc = *state->doc;
        auto find = [&](std::string_view wanted) { return doc.swatch(wanted); };
        if (auto colour = velmora_color::swatch::resolve(find, name, 1.0F)) rgb = colour->to_rgb();
    }
    return fmt::format("#{:02x}{:02x}{:02x}", widgets::chip_byte(rgb[0]), widgets::chip_byte(rgb[1]),
                       widgets::chip_byte(rgb[2]));
}

// The height must be known before drawing, because content_height uses it to choose the column
// count. It has to equal what fill_stroke_proxy returns: 14 + 35 + 19 + 22 for its own rows and 72
// for the view controls, 162 in all. It doesn't depend on the number of columns.
float fill_stroke_proxy_height() {
    return (kProxyRow1 + kProxySpacing + 2) + (kProxyRow2 + kProxySpacing + 3) + (kProxyRow3 + kProxySpacing + 5) +
           (kProxyRow4 + kProxySpacing) + 10 + 5 + (24 + kProxySpacing + 4) + 5 + (kScreenRow + kProxySpacing);
}

float fill_stroke_proxy(ToolbarApp& app, int columns, float width, float left, float top) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // Centres a block 30 points wide, the span from the default icon's left edge to the swap
    // icon's right edge. In a 40-point panel it starts 5 points in, in a 68-point one 19.
    const float x0 = left + (width - 30) / 2;
    float y = top;
    ImGui::PushID("proxy");
    // Default colours and swap.
    const kit::Rect defaults = proxy_square(x0, y, 10);
    icons::paint(draw, defaults, "default-colors", tokens.icon);
    if (proxy_hit("proxy_default", defaults, std::string(i18n::tr(language, "Default Fill and Stroke (D)"))))
        (void)app.run("color.defaultFillStroke", Value(Object{}));
    const kit::Rect swap = proxy_square(x0 + 19, y, 11);
    icons::paint(draw, swap, "swap", tokens.icon);
    if (proxy_hit("proxy_swap_btn", swap, std::string(i18n::tr(language, "Swap Fill and Stroke (Shift+X)"))))
        (void)app.run("color.swapFillStroke", Value(Object{}));
    y += kProxyRow1 + kProxySpacing + 2;
    // The chips.
    const std::optional<panels::ColorTarget> target = app.colour_target();
    const std::string fill_name = target ? target->fill : "[None]";
    const std::string stroke_name = target ? target->stroke : "[Black]";
    const kit::Rect fill_rect{x0, y, x0 + 19.5F, y + 19.5F};
    const kit::Rect stroke_rect{x0 + 10, y + 10, x0 + 29.5F, y + 29.5F};
    // Taken once per frame, so painting and hit testing below agree on which chip is in front. A
    // press changes only the stored flag, and the chips are painted in the new order on the next
    // frame.
    const bool stroke_front = app.ui.stroke_in_front;
    const auto paint_fill_chip = [&] {
        widgets::paint_chip(draw, fill_rect, proxy_chip_colours(app, fill_name));
        proxy_outline_outside(fill_rect, tokens.chrome_border);
    };
    const auto paint_stroke_chip = [&] {
        const kit::Rect inner{stroke_rect.min_x + 5.5F, stroke_rect.min_y + 5.5F, stroke_rect.max_x - 5.5F,
                              stroke_rect.max_y - 5.5F};
        const widgets::ChipColors colours = proxy_chip_colours(app, stroke_name);
        if (colours.solid && !colours.gradient) {
            chrome::paint::fill(stroke_rect, *colours.solid);
            // The stroke chip is a ring 5.5 points wide. Its 8.5-point hole is filled with the
            // panel colour, not left open, so a fill chip behind it doesn't show through.
            chrome::paint::fill(inner, tokens.panel);
            proxy_outline_outside(inner, tokens.chrome_border);
        } else {
            widgets::paint_chip(draw, stroke_rect, {});
            chrome::paint::fill(inner, tokens.panel);
        }
        proxy_outline_outside(stroke_rect, tokens.chrome_border);
    };
    // The chip in front must be painted last, since the two share a 9.5-point square.
    if (stroke_front) {
        paint_fill_chip();
        paint_stroke_chip();
    } else {
        paint_stroke_chip();
        paint_fill_chip();
    }
    (void)proxy_hit("proxy_fill", fill_rect, std::string(i18n::tr(language, "Fill (X)")), fill_name);
    const bool fill_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped);
    (void)proxy_hit("proxy_stroke", stroke_rect, std::string(i18n::tr(language, "Stroke (X)")), stroke_name);
    const bool stroke_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped);
    // Which chip a click meets: the fill chip covers the stroke chip's upper-left part.
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    // The button results are dropped above, and the pointer is tested against each rectangle
    // instead, because in the shared square it lies in both. At 15 points right of and below the
    // fill chip's corner both flags can be true; at 25 points only the stroke's can.
    const bool on_fill = fill_hovered && proxy_contains(fill_rect, pointer);
    const bool on_stroke = stroke_hovered && proxy_contains(stroke_rect, pointer);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // A press on the chip already in front changes nothing. In the shared square the fill
        // wins: it comes forward if the stroke was in front, and a press there never brings the
        // stroke forward.
        if (stroke_front && on_fill) app.ui.stroke_in_front = false;
        if (!stroke_front && on_stroke && !on_fill) app.ui.stroke_in_front = true;
    }
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && (on_fill || on_stroke)) {
        // In the shared square this picks the chip that was in front when the frame began;
        // elsewhere it picks the one under the pointer.
        const bool stroke = on_stroke && (!on_fill || stroke_front);
        std::string name = stroke ? stroke_name : fill_name;
        const velmora_engine::DocState* state = app.session.active_doc();
        // With a text selection the picker starts from the characters' own paint, and a missing or
        // non-string value counts as [None]. If no attributes are available, the name from the
        // colour target stays. The shared pointer must outlive chars and value, which point into
        // its tree, so the name is copied out here.
        if (state != nullptr && state->selection.text) {
            if (auto attrs = app.selected_text_attrs()) {
                const Value* chars = attrs->find("chars");
                const Value* value = chars != nullptr ? chars->find(stroke ? "stroke" : "fill") : nullptr;
                name = value != nullptr && value->is_string() ? value->as_string() : "[None]";
            }
        }
        app.dialog = dialogs::Dialog::create(
            "colorPicker", Value(Object{{"target", stroke ? "stroke" : "fill"},
                                        {"hex", chip_hex(app, name)},
                                        {"text", app.colors_go_to_text()}}));
    }
    y += kProxyRow2 + kProxySpacing + 3;
    // Formatting affects the container or the text.
    const bool text_state = app.colors_go_to_text() || app.ui.formatting_affects_text;
    constexpr std::array<std::pair<const char*, const char*>, 2> kFormats = {
        std::pair{"format-container", "Formatting affects container (J)"},
        std::pair{"format-text", "Formatting affects text (J)"}};
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        const kit::Rect square = proxy_square(x0 - 1 + 18 * static_cast<float>(i), y, 13);
        // Exactly one of the two is selected: when text_state is false, entry 0 gives false ==
        // false and entry 1 gives true == false.
        const bool selected = (i == 1) == text_state;
        const std::string id = kit::probe::indexed("proxy_fmt", i);
        const bool clicked = proxy_hit(id, square, std::string(i18n::tr(language, kFormats[i].second)), {}, selected);
        if (selected) {
            chrome::paint::fill(square, tokens.selected, 2);
            chrome::paint::outline(square, tokens.selected_border, 2);
        }
        icons::paint(draw, {square.min_x + 1.5F, square.min_y + 1.5F, square.max_x - 1.5F, square.max_y - 1.5F},
                     kFormats[i].first, selected ? tokens.text_strong : tokens.icon);
        // Sends the state the button stands for, not a toggle, so clicking the selected button
        // asks for the same state again.
        if (clicked) (void)app.run("app.formattingAffectsText", Value(Object{{"on", i == 1}}));
    }
    y += kProxyRow3 + kProxySpacing + 5;
    // Apply colour, gradient or none.
    const float cx = left + width / 2;
    const float cy = y + kProxyRow4 / 2;
    // Reads the stored flag again instead of stroke_front, so a press on a chip earlier in this
    // call already counts here.
    const int kind = front_paint_kind(app, app.ui.stroke_in_front ? stroke_name : fill_name);
    if (columns == 2) {
        // Three 18-point cells lie 19 points apart, with the middle one on the panel's centre
        // line. They span 56 points, which fits the 68-point panel but not the 40-point one.
        for (int i = 0; i < 3; ++i) {
            const float ccx = cx + 19.0F * static_cast<float>(i - 1);
            const kit::Rect cell{ccx - 9, cy - 9, ccx + 9, cy + 9};
            const std::string id = kit::probe::indexed("proxy_apply", static_cast<std::size_t>(i));
            const bool clicked = proxy_hit(id, cell, std::string(i18n::tr(language, kApplyEntries[i].tooltip)), {}, i == kind);
            if (i == kind) proxy_selected_back(cell, tokens);
            proxy_apply_chip(app, i, ccx, cy);
            if (clicked) (void)app.run(kApplyEntries[i].action, Value(Object{}));
        }
    } else {
        // In one column a single cell shows the front paint's kind. A click applies that kind
        // again, and the other kinds are reached through the right-click menu.
        const kit::Rect cell{cx - 14, cy - 10.5F, cx + 14, cy + 10.5F};
        const bool clicked = proxy_hit("proxy_apply", cell, std::string(i18n::tr(language, kApplyEntries[kind].tooltip)));
        const auto apply_label = [&](std::size_t i) { return std::string(i18n::tr(language, kApplyEntries[i].tooltip)); };
        // Must stay right after proxy_hit, because the menu opens on a right click over the last
        // item. The choice is kept and run only after the cell is painted.
        const std::optional<std::size_t> chosen = proxy_context_menu<3>("##apply_entries", 3, apply_label);
        proxy_selected_back(cell, tokens);
        proxy_apply_chip(app, kind, cx, cy);
        chrome::paint::triangle(cell.max_x - 2, cell.max_y - 2, cell.max_x - 6, cell.max_y - 2, cell.max_x - 2,
                                cell.max_y - 6, tokens.icon);
        if (clicked) (void)app.run(kApplyEntries[kind].action, Value(Object{}));
        if (chosen) (void)app.run(kApplyEntries[*chosen].action, Value(Object{}));
    }
    y += kProxyRow4 + kProxySpacing;
    ImGui::PopID();
    // The view controls start below the last row and return their own height, so the total covers
    // both parts and the caller can go on from there.
    y += view_controls(app, columns, width, left, y);
    return y - top;
}

}  // namespace velmora_ui::toolbar
