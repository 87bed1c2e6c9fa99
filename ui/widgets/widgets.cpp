/*
 * Reserves space and takes input with invisible toolkit items, then paints each control's look
 * over the rectangle the item reports. Plain rows, captions and rules start from
 * `widget_hover_rect`; most clickable controls start from `widget_click_rect`, which also joins
 * them to the panel's keyboard stops. The order inside a control matters: the item is submitted,
 * its response is read before another item replaces it, and painting follows with that response.
 * No state is kept here between calls: flags and selections belong to the caller, while the layout
 * cursor and open popups live in the toolkit's current context. Chip colours run from a swatch
 * lookup through `swatch_colors` to `paint_chip`, and images are shrunk by `fit_texture` before
 * `load_texture` uploads them.
 */
#include "ui/widgets/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "doc/document/document.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/probe.hpp"
#include "ui-kit/frame.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::widgets {
namespace {

// The chip colours are fixed instead of read from the theme tokens, so the none chip looks the
// same under each theme.
constexpr Color32 kChipWhite = Color32::rgb(0xFFFFFF);
constexpr Color32 kChipSlash = Color32::rgb(0xE61E1E);
constexpr Color32 kChipInnerEdge = Color32::rgb(0x282828);

kit::FontId widget_font(float size) { return {size, kit::Family::proportional()}; }

theme::Tokens widget_tokens() { return theme::Tokens::get(ImGui::GetCurrentContext()); }

// A text laid out on one line (right-to-left aware).
kit::GalleyPtr widget_text(std::string_view text, const kit::FontId& font, Color32 colour) {
    return rtl::plain(ImGui::GetCurrentContext(), text, font, colour);
}

// A null text paints nothing. Callers that centre or right-align still test it themselves, because
// they read its height or width first.
void widget_paint_text(ImDrawList& draw, const kit::GalleyPtr& text, float x, float y) {
    if (text) kit::paint(ImGui::GetCurrentContext(), draw, *text, x, y);
}

// Moves the layout cursor down without an item.
void widget_advance(float dy) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + dy));
}

// Never negative, so a cursor already past the region's right edge yields 0 instead of a backwards
// rectangle.
float widget_available() { return std::max(0.0F, ImGui::GetContentRegionAvail().x); }

// Takes a rectangle that only notices the pointer.
Response widget_hover_rect(float width, float height) {
    // Dummy has no id, so this item cannot become active or take a press; it advances the layout
    // and gives a rectangle to paint in.
    ImGui::Dummy(ImVec2(std::max(width, 0.0F), std::max(height, 0.0F)));
    return kit::last_item_response(false);
}

// Takes a rectangle that reacts to clicks and keyboard focus, under `id`; in a panel it is one of the panel's
// stops, pressed by Space while it holds the focus.
Response widget_click_rect(std::string_view id, float width, float height) {
    // The two-pointer form hashes exactly the view's characters; a string_view need not end in a
    // null character.
    ImGui::PushID(id.data(), id.data() + id.size());
    // Must be worked out inside the PushID, with the same "##w", so that it equals the id
    // InvisibleButton gives its item.
    const ImGuiID stop = ImGui::GetID("##w");
    // InvisibleButton asserts on a zero size, so each side is at least 1 point even when the
    // caller has no room left.
    bool clicked = ImGui::InvisibleButton("##w", ImVec2(std::max(width, 1.0F), std::max(height, 1.0F)));
    ImGui::PopID();
    // `drawn` stands first so that the stop is registered on each frame. With the key test in
    // front, short-circuiting would register it only on frames where Space is pressed.
    if (panel_focus::drawn(stop, id) && kit::key_pressed(ImGuiKey_Space, false)) clicked = true;
    kit::probe::item(id);
    return kit::last_item_response(clicked);
}

ImVec2 widget_min(const Rect& r) { return {r.min_x, r.min_y}; }
ImVec2 widget_max(const Rect& r) { return {r.max_x, r.max_y}; }

// A 1-point outline inside the rectangle.
void widget_inner_border(ImDrawList& draw, const Rect& r, Color32 colour, float radius = 0) {
    // AddRect draws its path half a point in from the corners, which keeps a 1-point line within
    // `r`.
    draw.AddRect(widget_min(r), widget_max(r), kit::to_imgui(colour), radius, 0, 1.0F);
}

// Called by a control once it knows it is hovered; an empty text opens no tooltip window at all.
void widget_tooltip(std::string_view text) {
    if (text.empty()) return;
    kit::probe::tooltip(text);
    ImGui::BeginTooltip();
    rtl::label(text);
    ImGui::EndTooltip();
}

}  // namespace

// Takes a 16-point row with 7 points added above and 3 below. The text is centred by its own
// height: a row from y 100 to 116 with a text 12 high paints it at (100 + 116 - 12) / 2 = 102.
bool section(std::string_view title) {
    const theme::Tokens tokens = widget_tokens();
    widget_advance(7);
    const Response row = widget_hover_rect(widget_available(), 16);
    kit::probe::item_rect("section", row.rect, title);
    const kit::GalleyPtr text = widget_text(title, widget_font(11.5F), tokens.text_strong);
    if (text) widget_paint_text(*ImGui::GetWindowDrawList(), text, row.rect.min_x,
                                (row.rect.min_y + row.rect.max_y - text->height()) / 2);
    widget_advance(3);
    return true;
}

void section_row(std::string_view label, const std::function<void()>& content) {
    const theme::Tokens tokens = widget_tokens();
    widget_advance(8);
    // Puts the content's ids under the label, so two rows that each hold a dropdown, whose id text
    // is fixed, do not clash. Rows with equal labels in one region still share ids.
    ImGui::PushID(label.data(), label.data() + label.size());
    // The outer group turns label cell and content into one item whose bottom can be read
    // afterwards. The inner group makes further lines of the content start at the right of the
    // cell instead of back under the label.
    ImGui::BeginGroup();
    const Response cell = widget_hover_rect(100, 23);
    ImGui::SameLine(0, 0);
    ImGui::BeginGroup();
    if (content) content();
    ImGui::EndGroup();
    ImGui::EndGroup();
    // The row is at least as tall as its label cell. From a top of 100, content 44 points high
    // ends the row at 144, while empty content ends it at 123.
    const float row_bottom = std::max(ImGui::GetItemRectMax().y, cell.rect.min_y + 23);
    const kit::GalleyPtr text = widget_text(label, widget_font(11.5F), tokens.text_strong);
    // Centred in the 23-point cell, not in the whole row, so beside taller content the label stays
    // level with the first line.
    if (text) widget_paint_text(*ImGui::GetWindowDrawList(), text, cell.rect.min_x,
                                (cell.rect.min_y + cell.rect.max_y - text->height()) / 2);
    ImGui::PopID();
    // Setting the cursor outright discards the item spacing the group added. The gap to a
    // following row is then exactly the 6 points here plus the 8 that row adds at its top.
    ImGui::SetCursorScreenPos(ImVec2(cell.rect.min_x, row_bottom));
    widget_advance(6);
}

void selection_band(std::string_view title) {
    const theme::Tokens tokens = widget_tokens();
    const Response band = widget_hover_rect(widget_available(), 33);
    kit::probe::item_rect("band", band.rect, title);
    const kit::GalleyPtr text = widget_text(title, theme::semibold(11.5F), tokens.text_strong);
    // The title sits 1 point below the band's true centre; the band is closed by a rule beneath
    // it.
    if (text) widget_paint_text(*ImGui::GetWindowDrawList(), text, band.rect.min_x,
                                (band.rect.min_y + band.rect.max_y) / 2 + 1 - text->height() / 2);
    rule();
}

void rule() {
    const theme::Tokens tokens = widget_tokens();
    const Response line = widget_hover_rect(widget_available(), 1.5F);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const ImVec2 clip_min = draw.GetClipRectMin();
    const ImVec2 clip_max = draw.GetClipRectMax();
    // The last argument replaces the current clip instead of intersecting with it. Intersected,
    // the 12 extra points on each side would be cut off again and the line would stop at the inner
    // margins.
    draw.PushClipRect(ImVec2(clip_min.x - 12, clip_min.y), ImVec2(clip_max.x + 12, clip_max.y), false);
    draw.AddRectFilled(ImVec2(line.rect.min_x - 12, line.rect.min_y), ImVec2(line.rect.max_x + 12, line.rect.max_y),
                       kit::to_imgui(tokens.rule));
    draw.PopClipRect();
}

// Right-aligned, ending 2 points before the cell's right edge. A text wider than the cell runs out
// to the left, as nothing here clips or shortens it.
void caption_w(std::string_view text, float width) {
    const theme::Tokens tokens = widget_tokens();
    const Response cell = widget_hover_rect(width, 21);
    const kit::GalleyPtr laid = widget_text(text, widget_font(11.5F), tokens.text);
    if (laid) widget_paint_text(*ImGui::GetWindowDrawList(), laid, cell.rect.max_x - 2 - laid->width(),
                                (cell.rect.min_y + cell.rect.max_y - laid->height()) / 2);
}

// The label is both the text and the id, so a label that changes, as with a translation, makes it
// a different item to the toolkit. The pressed fill takes precedence over the hover fill.
Response outline_button(std::string_view label, float width) {
    const theme::Tokens tokens = widget_tokens();
    const Response response = widget_click_rect(label, width, 20);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const Rect& r = response.rect;
    if (response.pressed) {
        draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(tokens.selected), 2.0F);
    } else if (response.hovered) {
        draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(tokens.hover), 2.0F);
    }
    widget_inner_border(draw, r, tokens.control_border, 2.0F);
    const kit::GalleyPtr text = widget_text(label, widget_font(11), tokens.text);
    if (text) widget_paint_text(draw, text, (r.min_x + r.max_x - text->width()) / 2,
                                (r.min_y + r.max_y - text->height()) / 2);
    return response;
}

// Takes off 8 points of margin and the 10-point gap, then halves the rest: 200 gives (192 - 10) /
// 2 = 91. Below 68 the floor of 60 applies and each button stays 25 wide.
float button_pair_width(float available) { return (std::max(available - 8.0F, 60.0F) - 10.0F) / 2.0F; }

std::pair<bool, bool> button_pair(std::string_view left, std::string_view right) {
    const float w = button_pair_width(widget_available());
    const bool first = outline_button(left, w).clicked;
    // This gap has to match the 10 points subtracted in `button_pair_width`, or the pair no longer
    // fits the width worked out for it.
    ImGui::SameLine(0, 10);
    const bool second = outline_button(right, w).clicked;
    return {first, second};
}

// The whole `width` reacts to the pointer, but the underline is only as long as the text. It lies
// 6.5 points below the centre and brightens on hover.
Response link_label(std::string_view text, float width) {
    const theme::Tokens tokens = widget_tokens();
    const Response response = widget_click_rect(text, width, 21);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const Rect& r = response.rect;
    const float centre = (r.min_y + r.max_y) / 2;
    const kit::GalleyPtr laid = widget_text(text, widget_font(11), tokens.text);
    if (laid) {
        widget_paint_text(draw, laid, r.min_x, centre - laid->height() / 2);
        const float y = centre + 6.5F;
        draw.AddRectFilled(ImVec2(r.min_x, y - 0.5F), ImVec2(r.min_x + laid->width(), y + 0.5F),
                           kit::to_imgui(response.hovered ? tokens.text_strong : tokens.text_muted));
    }
    if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return response;
}

Response more_options(std::string_view language) {
    const theme::Tokens tokens = widget_tokens();
    const Response row = widget_hover_rect(widget_available(), 14);
    // Taken after the row has been reserved and restored once the button is done, so the next
    // widget follows the row and not the button laid over it.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    const float left = row.rect.max_x - 26;
    ImGui::SetCursorScreenPos(ImVec2(left, row.rect.min_y));
    ImGui::PushID("more");
    // The row's top, cut to a whole number, serves as the id, so option buttons at different
    // heights in one window stay apart without the caller pushing ids.
    ImGui::PushID(static_cast<int>(row.rect.min_y));
    const ImGuiID stop = ImGui::GetID("##dots");
    // The button is 22 wide and starts 26 before the row's right edge, which leaves 4 points free.
    // In a row from 0 to 200 it spans 174 to 196 and the dots are centred at 178, 185 and 192.
    bool clicked = ImGui::InvisibleButton("##dots", ImVec2(22, 14));
    ImGui::PopID();
    ImGui::PopID();
    if (panel_focus::drawn(stop, "more") && kit::key_pressed(ImGuiKey_Space, false)) clicked = true;
    kit::probe::item("more");
    const Response button = kit::last_item_response(clicked);
    ImGui::SetCursorScreenPos(after);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const float centre = (row.rect.min_y + row.rect.max_y) / 2;
    for (float dx : {4.0F, 11.0F, 18.0F})
        draw.AddCircleFilled(ImVec2(left + dx, centre), 1.9F,
                             kit::to_imgui(button.hovered ? tokens.text_strong : tokens.icon));
    if (button.hovered) widget_tooltip(i18n::tr(language, "More Options"));
    return button;
}

// Leaves 2 points on each side up to a cap of 17: a toggle of 20 gets an icon of 16, and one of 21
// or more gets 17.
float icon_toggle_icon_side(float size) { return std::min(size - 4.0F, 17.0F); }

// Shows `on` as given and does not flip it; the caller acts on the click. The on state is tested
// before hovering, so an active toggle keeps its selected fill and border under the pointer.
Response icon_toggle_sized(std::string_view icon, bool on, std::string_view tooltip, float size) {
    const theme::Tokens tokens = widget_tokens();
    const Response response = widget_click_rect(icon, size, size);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const Rect& r = response.rect;
    if (on) {
        draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(tokens.selected), 2.0F);
        widget_inner_border(draw, r, tokens.selected_border, 2.0F);
    } else if (response.hovered) {
        draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(tokens.hover), 2.0F);
    }
    const float side = icon_toggle_icon_side(size);
    const float cx = (r.min_x + r.max_x) / 2;
    const float cy = (r.min_y + r.max_y) / 2;
    icons::paint(draw, {cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2}, icon,
                 on ? tokens.text_strong : tokens.icon);
    if (response.hovered) widget_tooltip(tooltip);
    return response;
}

Response checkbox(bool& flag, std::string_view label) {
    const theme::Tokens tokens = widget_tokens();
    // The label is laid out before the item because the clickable area is its width plus 18 points
    // for the box and gap. With no text, the box alone can be clicked.
    const kit::GalleyPtr text = widget_text(label, widget_font(11), tokens.text);
    const float label_width = text ? text->width() : 0.0F;
    Response response = widget_click_rect(label, label_width + 18, 21);
    // The flag is flipped before painting, so the tick already shows the new state in the frame of
    // the click.
    if (response.clicked) {
        flag = !flag;
        response.changed = true;
    }
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const Rect& r = response.rect;
    const float centre = (r.min_y + r.max_y) / 2;
    const Rect box{r.min_x + 0.5F, centre - 6, r.min_x + 12.5F, centre + 6};
    if (flag) {
        draw.AddRectFilled(widget_min(box), widget_max(box), kit::to_imgui(tokens.icon), 2.0F);
        const ImVec2 mark[3] = {ImVec2(box.min_x + 2.5F, box.min_y + 6), ImVec2(box.min_x + 5, box.min_y + 8.5F),
                                ImVec2(box.min_x + 9.5F, box.min_y + 3.5F)};
        draw.AddPolyline(mark, 3, kit::to_imgui(tokens.panel), ImDrawFlags_None, 1.5F);
    } else {
        widget_inner_border(draw, box, tokens.control_border, 2.0F);
    }
    if (text) widget_paint_text(draw, text, r.min_x + 18, centre - text->height() / 2);
    return response;
}

// Only the closed box; opening a list is up to the caller. Its id is a fixed word, not `current`,
// so the item stays the same when the shown choice changes.
Response dropdown_h(std::string_view current, float width, float height) {
    const theme::Tokens tokens = widget_tokens();
    const Response response = widget_click_rect("dropdown", width, height);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const Rect& r = response.rect;
    draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(response.hovered ? tokens.hover : tokens.field));
    widget_inner_border(draw, r, tokens.control_border);
    const float separator = r.max_x - 18;
    draw.AddRectFilled(ImVec2(separator - 0.5F, r.min_y), ImVec2(separator + 0.5F, r.max_y),
                       kit::to_imgui(tokens.control_border));
    const ImVec2 c((separator + r.max_x) / 2, (r.min_y + r.max_y) / 2);
    const ImVec2 chevron[3] = {ImVec2(c.x - 4, c.y - 2), ImVec2(c.x, c.y + 2), ImVec2(c.x + 4, c.y - 2)};
    draw.AddPolyline(chevron, 3, kit::to_imgui(tokens.icon), ImDrawFlags_None, 1.0F);
    const kit::GalleyPtr text = widget_text(current, widget_font(11), tokens.text);
    if (text) {
        // Cuts long text 2 points before the separator, within the clip already in force. The max
        // keeps the right edge from passing left of the box when it is narrower than 20 points.
        draw.PushClipRect(widget_min(r), ImVec2(std::max(r.min_x, r.max_x - 20), r.max_y), true);
        widget_paint_text(draw, text, r.min_x + 7, c.y - text->height() / 2);
        draw.PopClipRect();
    }
    return response;
}

// Returns the index only in the frame an item is chosen and nothing otherwise, so the caller must
// store it and pass it back as `selected`.
std::optional<std::size_t> dropdown_list(std::string_view current, std::span<const std::string> items,
                                         std::optional<std::size_t> selected, float width) {
    const Response box = dropdown_h(current, width, 21);
    // Hashed with the ids pushed by the caller, so two lists in one region need an id of their own
    // around each, or they would share one popup.
    const ImGuiID popup = ImGui::GetID("dropdown-popup");
    if (box.clicked) {
        if (ImGui::IsPopupOpen(popup, 0)) {
            // The stack size is the depth now being drawn. Closing down to it shuts this list and
            // what is open above it, but keeps a popup that the box itself stands in.
            ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
        } else {
            ImGui::OpenPopupEx(popup);
        }
    }
    std::optional<std::size_t> picked;
    // The position and size limits must be set before BeginPopupEx. It consumes them even when the
    // popup is closed, so they do not carry over to the next window.
    ImGui::SetNextWindowPos(ImVec2(box.rect.min_x, box.rect.max_y));
    // The list is at least as wide as its box and may grow with its items; past 320 points of
    // height it scrolls.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, 320));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The index keeps items with equal texts apart.
            ImGui::PushID(static_cast<int>(i));
            // An empty `selected` compares unequal to each index, so nothing is highlighted.
            const bool chosen = ImGui::Selectable(items[i].c_str(), selected == i);
            kit::probe::item(items[i], {}, selected == i);
            if (chosen) {
                picked = i;
                ImGui::CloseCurrentPopup();
            }
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }
    return picked;
}

// Reports the clicked index, even if that segment is already selected, and leaves the change to
// the caller. A `selected` past the end highlights nothing.
std::optional<std::size_t> segmented(std::span<const std::string> items, std::size_t selected, float width) {
    const theme::Tokens tokens = widget_tokens();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    std::optional<std::size_t> clicked;
    // With no items the division is skipped and only an empty outlined box is drawn. Four items in
    // a width of 200 get 50 each.
    const float segment = items.empty() ? 0.0F : width / static_cast<float>(items.size());
    ImGui::PushID("seg");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const float x0 = at.x + segment * static_cast<float>(i);
        const Rect r{x0, at.y, x0 + segment, at.y + 20};
        // Each segment is placed by its own coordinates, so the toolkit's item spacing opens no
        // gap between them.
        ImGui::SetCursorScreenPos(ImVec2(x0, at.y));
        ImGui::PushID(static_cast<int>(i));
        const Response part = widget_click_rect(items[i], segment, 20);
        ImGui::PopID();
        if (part.clicked) clicked = i;
        const bool is_selected = i == selected;
        if (is_selected) {
            draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(tokens.selected));
        } else if (part.hovered) {
            draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(tokens.hover));
        }
        const kit::GalleyPtr text = widget_text(items[i], widget_font(11), is_selected ? tokens.accent : tokens.text);
        if (text) widget_paint_text(draw, text, (r.min_x + r.max_x - text->width()) / 2,
                                    (r.min_y + r.max_y - text->height()) / 2);
        // Drawn after this segment's fill and the one before it, so the divider lies on top of
        // both. The first segment needs none, as the outline forms its left edge.
        if (i > 0)
            draw.AddRectFilled(ImVec2(x0 - 0.5F, r.min_y), ImVec2(x0 + 0.5F, r.max_y),
                               kit::to_imgui(tokens.control_border));
    }
    ImGui::PopID();
    // Comes after the loop so that the segment fills do not cover the outline.
    widget_inner_border(draw, {at.x, at.y, at.x + width, at.y + 20}, tokens.control_border);
    // Goes back to the start and claims the full area as one item, so the group measures the whole
    // control and the layout continues below it, even when there are no items.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(std::max(width, 0.0F), 20));
    ImGui::EndGroup();
    return clicked;
}

std::uint8_t chip_byte(float component) {
    // NaN is replaced first, since clamp would pass it through and converting it to an integer is
    // undefined. Halves round up: 0.5 gives 127.5, which becomes 128.
    const float v = std::round(std::clamp(std::isnan(component) ? 0.0F : component, 0.0F, 1.0F) * 255.0F);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 255.0F));
}

ChipColors swatch_colors(const velmora_doc::Document& doc, std::string_view name, float tint) {
    // The lambda refers to `doc` without copying it; the other overload uses it only during this
    // call.
    return swatch_colors([&](std::string_view wanted) { return doc.swatch(wanted); }, name, tint);
}

ChipColors swatch_colors(const std::function<const velmora_color::swatch::Swatch*(std::string_view)>& find,
                         std::string_view name, float tint) {
    const auto to_chip = [](const velmora_color::Color& colour) {
        const std::array<float, 3> rgb = colour.to_rgb();
        return Color32{chip_byte(rgb[0]), chip_byte(rgb[1]), chip_byte(rgb[2]), 255};
    };
    ChipColors colors;
    if (const auto* swatch = find(name)) {
        if (const auto* gradient = std::get_if<velmora_color::swatch::SwatchValue::Gradient>(&swatch->value.value)) {
            const auto& stops = gradient->gradient.stops;
            if (!stops.empty()) {
                // Only the first and last stops are kept, in stored order, and `tint` is not
                // applied to them. A gradient without stops falls through to the plain colour
                // lookup below.
                colors.gradient = std::pair(to_chip(stops.front().color), to_chip(stops.back().color));
                return colors;
            }
        }
    }
    // If no colour can be resolved, both members stay empty, which `paint_chip` shows as the none
    // chip.
    if (auto colour = velmora_color::swatch::resolve(find, name, tint)) colors.solid = to_chip(*colour);
    return colors;
}

// The gradient is tested first, so it wins if both members are set; with neither, the chip is
// white with a red slash from bottom left to top right.
void paint_chip(ImDrawList& draw, const Rect& r, const ChipColors& colors) {
    if (colors.gradient) {
        const auto [first, last] = *colors.gradient;
        const float w = r.width();
        for (int i = 0; i < 12; ++i) {
            // Dividing by 11 makes the first of the 12 strips exactly the start colour and the
            // last exactly the end colour. Between 0 and 255, strip 5 has t = 5/11 and 115.9 is
            // cut to 115.
            const float t = static_cast<float>(i) / 11.0F;
            const auto mix = [&](std::uint8_t a, std::uint8_t b) {
                const float v = (1 - t) * static_cast<float>(a) + t * static_cast<float>(b);
                return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0F, 255.0F));
            };
            const float x0 = r.min_x + static_cast<float>(i) * w / 12;
            // Each strip is half a point wider than its share so that no seam shows between
            // neighbours; the next strip paints over the excess.
            draw.AddRectFilled(ImVec2(x0, r.min_y), ImVec2(x0 + w / 12 + 0.5F, r.max_y),
                               kit::to_imgui({mix(first.r, last.r), mix(first.g, last.g), mix(first.b, last.b), 255}));
        }
        return;
    }
    if (colors.solid) {
        draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(*colors.solid));
        return;
    }
    draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(kChipWhite));
    const ImVec2 slash[2] = {ImVec2(r.min_x, r.max_y), ImVec2(r.max_x, r.min_y)};
    draw.AddPolyline(slash, 2, kit::to_imgui(kChipSlash), ImDrawFlags_None, 1.5F);
}

Response swatch_chip(const ChipColors& colors, float size) {
    const theme::Tokens tokens = widget_tokens();
    const Response response = widget_click_rect("chip", size, size);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    paint_chip(draw, response.rect, colors);
    // The border goes on last, over the chip's edges.
    widget_inner_border(draw, response.rect, tokens.swatch_border);
    return response;
}

void paint_stroke_chip(ImDrawList& draw, const Rect& r, std::optional<Color32> stroke, Color32 inner) {
    // The frame is 30% of the width on each side, so a chip 20 wide has a 6-point frame around a
    // hole 8 wide. The same inset is used vertically.
    const float inset = 0.3F * r.width();
    const Rect hole{r.min_x + inset, r.min_y + inset, r.max_x - inset, r.max_y - inset};
    if (stroke) {
        draw.AddRectFilled(widget_min(r), widget_max(r), kit::to_imgui(*stroke));
        draw.AddRectFilled(widget_min(hole), widget_max(hole), kit::to_imgui(inner));
        return;
    }
    // No stroke: empty colours paint the none chip, and the hole is only outlined. `inner` is not
    // used in this case.
    paint_chip(draw, r, {});
    const ImVec2 corners[4] = {ImVec2(hole.min_x, hole.min_y), ImVec2(hole.max_x, hole.min_y),
                               ImVec2(hole.max_x, hole.max_y), ImVec2(hole.min_x, hole.max_y)};
    draw.AddPolyline(corners, 4, kit::to_imgui(kChipInnerEdge), ImDrawFlags_Closed, 1.0F);
}

RgbaImage fit_texture(const RgbaImage& image, std::uint32_t max_side) {
    // A limit of 0 counts as 1, so the scale below cannot become 0.
    const std::uint32_t m = std::max<std::uint32_t>(max_side, 1);
    if (image.width <= m && image.height <= m) return image;
    // One factor from the longer side serves both, which keeps the proportions: 4096 × 1024 with a
    // limit of 2048 gives 0.5 and so 2048 × 512.
    const double s = std::min(static_cast<double>(m) / static_cast<double>(std::max(image.width, image.height)), 1.0);
    const auto side = [&](std::uint32_t v) {
        const auto scaled = static_cast<std::uint64_t>(std::floor(static_cast<double>(v) * s));
        // A very thin image keeps at least one pixel: 4096 × 1 at 0.5 would floor to a height of
        // 0, and the clamp makes it 1.
        return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(scaled, 1, m));
    };
    RgbaImage out;
    out.width = side(image.width);
    out.height = side(image.height);
    // Widening to size_t first keeps the product out of 32-bit arithmetic. The zero fill is what
    // pixels skipped below are left with.
    out.rgba.assign(std::size_t{out.width} * out.height * 4, 0);
    // The source column of each output column, worked out once for every row.
    std::vector<std::uint64_t> columns(out.width);
    for (std::uint32_t x = 0; x < out.width; ++x) {
        // Holds byte offsets, not column numbers, hence the 4. Going from 4 columns to 2 picks
        // source columns 0 and 2, stored as 0 and 8. The product is 64-bit so that wide images do
        // not overflow it.
        columns[x] = std::min<std::uint64_t>(std::uint64_t{x} * image.width / out.width, image.width - std::uint64_t{1}) * 4;
    }
    const std::uint8_t* from = image.rgba.data();
    std::uint8_t* to = out.rgba.data();
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint64_t sy =
            std::min<std::uint64_t>(std::uint64_t{y} * image.height / out.height, image.height - std::uint64_t{1});
        const std::uint64_t row = sy * image.width * 4;
        std::uint8_t* line = to + std::size_t{y} * out.width * 4;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint64_t at = row + columns[x];
            // Checked per pixel because `rgba` may be shorter than width × height × 4; nothing
            // ties the three fields together.
            if (at + 4 > image.rgba.size()) continue;  // outside the buffer: transparent
            std::memcpy(line + std::size_t{x} * 4, from + at, 4);
        }
    }
    return out;
}

std::uintptr_t load_texture(Frame& frame, std::uint64_t name, const RgbaImage& image) {
    // `fit_texture` returns a copy even when the image already fits, so each call costs a copy of
    // the pixels.
    const RgbaImage fitted = fit_texture(image, frame.max_texture_side());
    return frame.upload_rgba(name, fitted.width, fitted.height, fitted.rgba);
}

// Points are numbered row by row from 0 at the top left, through 4 in the centre, to 8 at the
// bottom right. The caller stores the answer and passes it back as `current`; until then the old
// point stays filled.
std::optional<std::uint8_t> ref_point_proxy(const kit::Rect& rect, std::uint8_t current) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // The pitch comes from the width alone and serves both axes, so `rect` is taken to be square.
    // With a width of 60 at the origin, point 5 is column 2, row 1, centred at (50, 30).
    const float s = rect.width() / 3;
    const auto centre = [&](int i) {
        return ImVec2(rect.min_x + static_cast<float>(i % 3) * s + s / 2, rect.min_y + static_cast<float>(i / 3) * s + s / 2);
    };
    // The picker paints into a rectangle the caller has already placed, so the cursor is put back
    // at the end and the layout goes on as before.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    std::optional<std::uint8_t> clicked;
    for (int i = 0; i < 9; ++i) {
        const ImVec2 c = centre(i);
        // The clickable area is 9 points wide around a square of 6 or 7, which makes the small
        // targets easier to hit.
        ImGui::SetCursorScreenPos(ImVec2(c.x - 4.5F, c.y - 4.5F));
        ImGui::PushID("refpt");
        ImGui::PushID(i);
        if (ImGui::InvisibleButton("##pt", ImVec2(9, 9))) clicked = static_cast<std::uint8_t>(i);
        ImGui::PopID();
        ImGui::PopID();
        kit::probe::item(kit::probe::indexed("refpt", static_cast<std::size_t>(i)), {}, i == current);
        if (i == current) {
            draw.AddRectFilled(ImVec2(c.x - 3.5F, c.y - 3.5F), ImVec2(c.x + 3.5F, c.y + 3.5F), IM_COL32_WHITE);
        } else {
            const kit::Color32 edge = ImGui::IsItemHovered() ? tokens.text_strong : tokens.icon;
            draw.AddRect(ImVec2(c.x - 3, c.y - 3), ImVec2(c.x + 3, c.y + 3), kit::to_imgui(edge), 0, 0, 1.0F);
        }
    }
    // Lines between neighbouring squares.
    const std::uint32_t line = kit::to_imgui(tokens.icon);
    for (int i = 0; i < 9; ++i) {
        const ImVec2 c = centre(i);
        // Each point draws only to its right and lower neighbour, so no line is drawn twice. Lines
        // run between the squares' edges: with a pitch of 20, from 3 to 17 points past the centre.
        if (i % 3 < 2) draw.AddLine(ImVec2(c.x + 3, c.y), ImVec2(c.x + s - 3, c.y), line, 1.0F);
        if (i / 3 < 2) draw.AddLine(ImVec2(c.x, c.y + 3), ImVec2(c.x, c.y + s - 3), line, 1.0F);
    }
    ImGui::SetCursorScreenPos(after);
    return clicked;
}

}  // namespace velmora_ui::widgets
