// The Appearance section of an object selection: fill, stroke, corners,
// opacity and the drop-shadow toggle of the first selected item.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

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

using base::json::Array;
using base::json::Object;
using base::json::Value;
using i18n::tr;
using velmora_geom::corners::CornerShape;

// Ties the translated menu text of a stroke type to its kind string. The kind is compared with
// info.stroke_type, sent in object.stroke and matched again in stroke_type_preview, so a renamed
// kind has to change in those places together.
struct StrokeTypeEntry {
    std::string_view label;
    std::string_view kind;
};
constexpr std::array<StrokeTypeEntry, 7> kStrokeTypeEntries{{
    {"Solid", "solid"},
    {"Dashed", "dashed"},
    {"Dotted", "dotted"},
    {"Thick - Thin", "thickThin"},
    {"Thin - Thick", "thinThick"},
    {"Thin - Thin", "thinThin"},
    {"Thick - Thick", "thickThick"},
}};

struct CornerEntry {
    std::string_view label;
    CornerShape shape;
    std::string_view name;
};
// Serves both the corner menu and corner_name, so a new shape needs a row here to be pickable and
// to be sent under its own name. Row order is menu order.
constexpr std::array<CornerEntry, 6> kCornerEntries{{
    {"None", CornerShape::none, "none"},
    {"Fancy", CornerShape::fancy, "fancy"},
    {"Bevel", CornerShape::bevel, "bevel"},
    {"Inset", CornerShape::inset, "inset"},
    {"Inverse Rounded", CornerShape::inverseRounded, "inverseRounded"},
    {"Rounded", CornerShape::rounded, "rounded"},
}};

// Searches the table for the name that object.cornerOptions takes. A shape without a row comes
// back as "none".
std::string_view corner_name(CornerShape shape) {
    for (const CornerEntry& entry : kCornerEntries)
        if (entry.shape == shape) return entry.name;
    return "none";
}

// Does not follow the theme, because preview_button paints the area behind it in a fixed light
// grey.
constexpr kit::Color32 kPreviewBlack = kit::Color32::rgb(0x000000);

// A chip of the fill or the stroke; its popup lists the document's swatches.
void appearance_chip(PanelsApp& app, float x, float y, bool stroke, std::string_view name) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    // The document is dereferenced without a test, so a caller must make sure one is active.
    // appearance_section does so by returning early.
    const velmora_engine::DocState* state = app.session.active_doc();
    const widgets::ChipColors colours = widgets::swatch_colors(*state->doc, name, 1.0F);
    const std::string_view id = stroke ? "strokechip" : "fillchip";
    ImGui::SetCursorScreenPos(ImVec2(x + 4, y + 2));
    const bool clicked = ImGui::InvisibleButton(std::string(id).c_str(), ImVec2(17, 17));
    kit::probe::item(id, name);
    widgets::panel_focus::item(id);
    const bool hovered = ImGui::IsItemHovered();
    // Repeats the rectangle of the invisible button, 17 wide from x + 4 to x + 21, so the painted
    // chip and the clickable area coincide. Move both together.
    const kit::Rect chip{x + 4, y + 2, x + 21, y + 19};
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    if (stroke) {
        widgets::paint_stroke_chip(draw, chip, colours.solid, kit::Color32::rgb(0x141414));
    } else {
        widgets::paint_chip(draw, chip, colours);
    }
    draw.AddRect(ImVec2(chip.min_x, chip.min_y), ImVec2(chip.max_x, chip.max_y), kit::to_imgui(tokens.control_border));
    if (hovered) {
        const std::string hover = std::string(tr(app.ui.language, stroke ? "Stroke:" : "Fill:")) + " " + std::string(i18n::builtin_name(app.ui.language, name));
        kit::probe::tooltip(hover);
        // The text is passed as an argument to "%s", since a percent sign in a swatch name would
        // otherwise be read as a format.
        ImGui::SetTooltip("%s", hover.c_str());
    }
    // Both chips name their popup swatch_menu, so the chip's own id is pushed to keep them apart.
    // The pop stands outside the popup branch because the push happens even when the popup is
    // closed.
    ImGui::PushID(id.data(), id.data() + id.size());
    if (detail::toggled_popup("swatch_menu", clicked, 140)) {
        if (const auto picked = swatch_menu(app, name)) {
            (void)app.run(stroke ? "object.stroke" : "object.fill", Object{{"swatch", *picked}});
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

// The 54 × 21 button with a light preview area and an arrow zone; true when clicked.
bool preview_button(std::string_view id, float x, float y, kit::Rect& preview) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    const bool clicked = ImGui::InvisibleButton(std::string(id).c_str(), ImVec2(54, 21));
    kit::probe::item(id);
    widgets::panel_focus::item(id);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // Set whether or not the button was clicked, so the caller can draw its figure right after the
    // call, on top of the backgrounds painted below. It covers the left 36 of the 54 pixels; the
    // arrow has the other 18.
    preview = {x, y, x + 36, y + 21};
    draw.AddRectFilled(ImVec2(x, y), ImVec2(x + 36, y + 21), IM_COL32(0xdf, 0xdf, 0xdf, 255));
    draw.AddRectFilled(ImVec2(x + 36, y), ImVec2(x + 54, y + 21), kit::to_imgui(hovered ? tokens.hover : tokens.field));
    const ImVec2 c(x + 45, y + 10.5F);
    const ImVec2 chevron[3] = {ImVec2(c.x - 4, c.y - 2), ImVec2(c.x, c.y + 2), ImVec2(c.x + 4, c.y - 2)};
    draw.AddPolyline(chevron, 3, kit::to_imgui(tokens.icon), ImDrawFlags_None, 1.0F);
    draw.AddRect(ImVec2(x, y), ImVec2(x + 54, y + 21), kit::to_imgui(tokens.control_border));
    return clicked;
}

// Draws a sample with fixed sizes that ignore the real stroke weight. A kind that no branch names,
// "solid" among them, gets a single bar 5 pixels thick.
void stroke_type_preview(const kit::Rect& area, std::string_view kind) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const std::uint32_t black = kit::to_imgui(kPreviewBlack);
    const float l = area.min_x + 5;
    const float r = area.max_x - 5;
    const float y = (area.min_y + area.max_y) / 2;
    const auto two_lines = [&](float upper, float lower) {
        draw.AddRectFilled(ImVec2(l, y - 3 - upper / 2), ImVec2(r, y - 3 + upper / 2), black);
        draw.AddRectFilled(ImVec2(l, y + 3 - lower / 2), ImVec2(r, y + 3 + lower / 2), black);
    };
    if (kind == "dashed") {
        // Dashes of 6 with gaps of 3. In a 36-pixel area the line is 26 long, so dashes start at
        // 0, 9 and 18. At other widths std::min cuts a dash that would pass the right end.
        for (float x = l; x < r; x += 9) draw.AddRectFilled(ImVec2(x, y - 2), ImVec2(std::min(x + 6, r), y + 2), black);
    } else if (kind == "dotted") {
        for (float x = l + 2; x < r; x += 6) draw.AddCircleFilled(ImVec2(x, y), 2, black);
    } else if (kind == "thinThin") {
        two_lines(1, 1);
    } else if (kind == "thickThick") {
        two_lines(2.5F, 2.5F);
    } else if (kind == "thinThick") {
        two_lines(1, 3);
    } else if (kind == "thickThin") {
        two_lines(3, 1);
    } else {
        draw.AddRectFilled(ImVec2(l, y - 2.5F), ImVec2(r, y + 2.5F), black);
    }
}

// Builds one open polyline: along the top edge, through the corner, then down the right edge.
// Apart from none, each shape leaves the top at x - 8 and meets the right edge at t + 8, so the
// cases differ just in the path between those two points.
void corner_preview(const kit::Rect& area, CornerShape shape) {
    const float a = area.min_x + 4;
    const float t = area.min_y + 4;
    const float x = area.max_x - 9;
    const float b = area.max_y - 3;
    std::vector<ImVec2> points{ImVec2(a, t)};
    switch (shape) {
        case CornerShape::none: points.emplace_back(x, t); break;
        case CornerShape::inset:
            points.insert(points.end(), {ImVec2(x - 8, t), ImVec2(x - 8, t + 8), ImVec2(x, t + 8)});
            break;
        case CornerShape::bevel: points.insert(points.end(), {ImVec2(x - 8, t), ImVec2(x, t + 8)}); break;
        case CornerShape::rounded:
        case CornerShape::fancy:
            // A convex quarter circle centred inside the corner.
            for (int i = 0; i <= 8; ++i) {
                // Nine points, 11.25 degrees apart, from 90 down to 0: i = 0 gives (x - 8, t) and
                // i = 8 gives (x, t + 8). The sine is subtracted because screen y grows downwards.
                const double angle = std::numbers::pi / 2 - std::numbers::pi / 16 * i;
                points.emplace_back(x - 8 + 8 * static_cast<float>(std::cos(angle)),
                                    t + 8 - 8 * static_cast<float>(std::sin(angle)));
            }
            break;
        case CornerShape::inverseRounded:
            // A concave quarter circle centred on the corner point.
            for (int i = 0; i <= 8; ++i) {
                // Goes from 180 down to 90 degrees with the same two end points as the rounded
                // case. Adding the sine bends the curve inwards: i = 4 lies about 5.7 pixels left
                // of the corner and as far below it.
                const double angle = std::numbers::pi - std::numbers::pi / 16 * i;
                points.emplace_back(x + 8 * static_cast<float>(std::cos(angle)),
                                    t + 8 * static_cast<float>(std::sin(angle)));
            }
            break;
    }
    points.emplace_back(x, b);
    ImGui::GetWindowDrawList()->AddPolyline(points.data(), static_cast<int>(points.size()), kit::to_imgui(kPreviewBlack),
                                            ImDrawFlags_None, 1.5F);
}

// The action runs before this returns, so callers can pass lambdas that capture their locals by
// reference.
void link_at(float x, float y, std::string_view text, const std::function<void()>& action) {
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    if (widgets::link_label(text, 56).clicked) action();
}

// Sets what the weight, corner size and opacity fields have in common, including the lower limit
// of 0. The id becomes the salt; presets are left to the caller, as the weight field shows.
widgets::NumField appearance_field(std::string_view id, double value, widgets::NumKind kind, double most,
                                   float width, bool spin) {
    widgets::NumField field;
    field.value = value;
    field.salt = std::string(id);
    field.kind = std::move(kind);
    field.min = 0;
    field.max = most;
    field.width = width;
    field.spin = spin;
    return field;
}

}  // namespace

// Places its rows at absolute positions: they are 21 high and start 25 apart, with labels at x +
// 34, fields at x + 96 and preview buttons at x + 171. Values come from info and edits leave as
// object commands through app.run, so this function keeps no state of its own between frames.
// Without an active document nothing is drawn.
void appearance_section(PanelsApp& app, const SelInfo& info) {
    if (app.session.active_doc() == nullptr) return;
    const std::string_view lang = detail::language(app);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const float row_width = detail::available();
    const auto row_label = [&](float x, float y, std::string_view text) {
        const kit::GalleyPtr laid =
            rtl::plain(ImGui::GetCurrentContext(), text, {11.5F, kit::Family::proportional()}, tokens.text);
        // Centres the text in the 21-pixel row by its measured height: a layout 14 high starts at
        // y + 3.5.
        if (laid) kit::paint(ImGui::GetCurrentContext(), draw, *laid, x, y + 10.5F - laid->height() / 2);
    };

    // Fill.
    ImVec2 at = ImGui::GetCursorScreenPos();
    appearance_chip(app, at.x, at.y, false, info.fill);
    row_label(at.x + 34, at.y, tr(lang, "Fill"));
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 25));

    // Stroke.
    at = ImGui::GetCursorScreenPos();
    appearance_chip(app, at.x, at.y, true, info.stroke);
    link_at(at.x + 34, at.y, tr(lang, "Stroke"), [&] { show_panel(app, "stroke"); });
    ImGui::SetCursorScreenPos(ImVec2(at.x + 96, at.y));
    auto weight = appearance_field("sw", info.stroke_weight, widgets::NumKind::plain(" pt", 3), 800, 69, true);
    weight.presets = {0, 0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 100};
    // The command runs just in frames where the field reports a set value, so showing the weight
    // does not write it back.
    if (const auto outcome = weight.show_or_clear(); outcome.set())
        (void)app.run("object.stroke", Object{{"weight", detail::number(outcome.value)}});
    // Shared by the stroke type and corner rows. preview_button fills it, so each figure is drawn
    // after its own button and before the other one overwrites the rectangle.
    kit::Rect preview;
    const bool type_clicked = preview_button("stroke_type", at.x + 171, at.y, preview);
    stroke_type_preview(preview, info.stroke_type);
    if (detail::toggled_popup("stroke_type_menu", type_clicked, 140)) {
        for (const StrokeTypeEntry& entry : kStrokeTypeEntries) {
            const bool selected = entry.kind == info.stroke_type;
            if (ImGui::Selectable(std::string(tr(lang, entry.label)).c_str(), selected)) {
                Object type{{"kind", std::string(entry.kind)}};
                // A dashed type carries its pattern, 12 then 4, in the same command; the other
                // kinds are sent alone.
                if (entry.kind == "dashed") type.insert_or_assign("pattern", Array{Value(12), Value(4)});
                (void)app.run("object.stroke", Object{{"type", std::move(type)}});
                ImGui::CloseCurrentPopup();
            }
            kit::probe::item(entry.label, {}, selected);
        }
        ImGui::EndPopup();
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 25));

    // Corner.
    at = ImGui::GetCursorScreenPos();
    icons::paint(draw, {at.x + 3, at.y + 1, at.x + 22, at.y + 20}, "corner", tokens.accent);
    link_at(at.x + 34, at.y, tr(lang, "Corner"), [&] {
        // The open dialog gives way as on Cancel, its live preview undone.
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("frameSize", Object{}));
    });
    ImGui::SetCursorScreenPos(ImVec2(at.x + 96, at.y));
    if (const auto outcome =
            appearance_field("corner", info.corner_size, widgets::NumKind::measure(velmora_geom::units::Unit::points),
                             1000, 69, true)
                .show_or_clear();
        outcome.set()) {
        // A size typed while the shape is none switches to rounded, since the command would
        // otherwise send the new size with no corner shape to apply it to. Typing 5 sends rounded
        // and 5; on a bevel corner it sends bevel and 5.
        const CornerShape shape = info.corner_shape == CornerShape::none ? CornerShape::rounded : info.corner_shape;
        (void)app.run("object.cornerOptions",
                      Object{{"shape", std::string(corner_name(shape))}, {"size", detail::number(outcome.value)}});
    }
    const bool corner_clicked = preview_button("corner_shape", at.x + 171, at.y, preview);
    corner_preview(preview, info.corner_shape);
    if (detail::toggled_popup("corner_menu", corner_clicked, 140)) {
        for (const CornerEntry& entry : kCornerEntries) {
            const bool selected = entry.shape == info.corner_shape;
            // The pick keeps the present size, or sends 12 when that is 0, so a shape chosen on
            // square corners has a size to show. With size 5, picking Inset sends inset and 5.
            if (ImGui::Selectable(std::string(tr(lang, entry.label)).c_str(), selected)) {
                (void)app.run("object.cornerOptions",
                              Object{{"shape", std::string(entry.name)},
                                     {"size", detail::number(info.corner_size > 0 ? info.corner_size : 12.0)}});
                ImGui::CloseCurrentPopup();
            }
            kit::probe::item(entry.label, {}, selected);
        }
        ImGui::EndPopup();
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 25));

    // Opacity.
    at = ImGui::GetCursorScreenPos();
    icons::paint(draw, {at.x + 3, at.y + 1, at.x + 22, at.y + 20}, "opacity", tokens.icon);
    link_at(at.x + 34, at.y, tr(lang, "Opacity"), [&] { show_panel(app, "effects"); });
    ImGui::SetCursorScreenPos(ImVec2(at.x + 96, at.y));
    // The selection holds opacity as a fraction while the field works in whole percent: 0.456 is
    // shown as 46, and entering 50 sends 0.5.
    if (const auto outcome = appearance_field("opacity", std::round(info.opacity * 100),
                                              widgets::NumKind::plain("%", 0), 100, 51, false)
                                 .show_or_clear();
        outcome.set())
        (void)app.run("object.opacity", Object{{"opacity", detail::number(outcome.value / 100)}});
    ImGui::SetCursorScreenPos(ImVec2(at.x + 147, at.y));
    // Starts where the shorter field ends, 96 + 51 = 147, and closes at 165, the same right edge
    // as the 69-wide fields above.
    const bool more = ImGui::InvisibleButton("opmore", ImVec2(18, 21));
    kit::probe::item("opmore");
    widgets::panel_focus::item("opmore");
    {
        const float x = at.x + 147;
        draw.AddRectFilled(ImVec2(x, at.y), ImVec2(x + 18, at.y + 21),
                           kit::to_imgui(ImGui::IsItemHovered() ? tokens.hover : tokens.field));
        draw.AddRect(ImVec2(x, at.y), ImVec2(x + 18, at.y + 21), kit::to_imgui(tokens.control_border));
        icons::paint(draw, {x + 4, at.y + 4, x + 14, at.y + 17}, "chevron-right", tokens.icon);
    }
    if (more) show_panel(app, "effects");
    ImGui::SetCursorScreenPos(at);
    // The cells above were placed by absolute position, so the cursor returns to the row's start
    // and one full-width item claims the row. Layout then continues below it, wherever the last
    // cell was.
    ImGui::Dummy(ImVec2(row_width, 21));
    detail::advance(6);

    // The toggle row.
    if (widgets::icon_toggle_sized("frame-dashed", false, tr(lang, "Frame Fitting"), 21).clicked)
        show_panel(app, "textWrap");
    ImGui::SameLine(0, 10);
    // The button shows info.shadow and sends its opposite, so a click on an item that has a shadow
    // sends on = false.
    if (widgets::icon_toggle_sized("fx", info.shadow, tr(lang, "Effects: Drop Shadow"), 21).clicked)
        (void)app.run("object.dropShadow", Object{{"on", !info.shadow}});
}

}  // namespace velmora_ui::panels::properties
