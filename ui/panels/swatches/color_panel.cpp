// The Color panel: the colour of the current target by channels (CMYK, RGB or
// a read-only Lab line), its tint, a spectrum to click and Add to Swatches.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "color/cms/cms.hpp"
#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/draw.hpp"
#include "ui/panels/swatches/swatches.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::swatches {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using kit::Color32;

// The spectrum is drawn as coarse cells, but a click is worked out from the pointer's exact place,
// so it can give colours between the cells' own.
constexpr int kColorSpectrumColumns = 48;
constexpr int kColorSpectrumRows = 8;
constexpr float kColorSpectrumHeight = 36;
constexpr int kColorChannelSegments = 24;

// A component as a byte: × 255, clamped, truncated.
std::uint8_t color_byte_truncated(float component) {
    // std::clamp lets NaN through, and casting NaN to an integer is undefined, so it is turned
    // into 0 first. 0.5 gives 127.5 and so 127.
    const float v = std::clamp(std::isnan(component) ? 0.0F : component * 255.0F, 0.0F, 255.0F);
    return static_cast<std::uint8_t>(v);
}

Color32 color_cell(const std::array<float, 3>& rgb) {
    return {color_byte_truncated(rgb[0]), color_byte_truncated(rgb[1]), color_byte_truncated(rgb[2]), 255};
}

// A component as a whole number of 0 to `scale`, halves away from zero.
std::int64_t color_whole(float component, float scale) {
    // The wide clamp is there to keep the cast defined, and its result also fits the int that
    // channel makes of it. At scale 255, 0.5 gives 127.5 and so 128, one more than
    // color_byte_truncated gives for the same component.
    const double v = std::isnan(component) ? 0.0 : static_cast<double>(component) * scale;
    return static_cast<std::int64_t>(std::round(std::clamp(v, -1e9, 1e9)));
}

// The form in which object.color receives an RGB colour here: three whole numbers, so {1, 0.5, 0}
// is sent as [255, 128, 0].
Value color_rgb_array(const std::array<float, 3>& rgb) {
    return Array{Value(color_whole(rgb[0], 255)), Value(color_whole(rgb[1], 255)), Value(color_whole(rgb[2], 255))};
}

// The chosen mode, kept with the ImGui context between frames. It is empty until color_panel has
// first drawn its header; from then on the stored mode is used and the document's intent no longer
// decides.
std::optional<ColorMode>& color_mode_memory() {
    return kit::context_value<std::optional<ColorMode>>(ImGui::GetCurrentContext(), "color_panel_mode");
}

void color_muted_label(std::string_view text, std::string_view id, const theme::Tokens& tokens) {
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    // The text goes through "%s" so that a percent sign in it isn't read as a format, and through
    // a std::string because a string_view need not end in a null.
    ImGui::TextWrapped("%s", std::string(text).c_str());
    ImGui::PopStyleColor();
    kit::probe::item(id, text);
}

// The display colours' hex of a side's swatch at tint 1 (black when it resolves to nothing).
std::string color_side_hex(const velmora_doc::Document& doc, std::string_view name) {
    // Tint 1 gives the full colour, so the Color Picker starts from the swatch itself and not from
    // its tinted look.
    const auto found = velmora_color::swatch::resolve(*doc.swatches, name, 1.0F);
    return hex_of(found ? found->to_rgb() : std::array<float, 3>{0, 0, 0});
}

// One chip of the header: a click makes its side active, a double click opens the Color Picker.
void color_header_chip(PanelsApp& app, const velmora_doc::Document& doc, bool stroke, const std::string& name,
                       bool active, bool text, bool& stroke_active, const theme::Tokens& tokens) {
    const std::string_view side = stroke ? "Stroke" : "Fill";
    // Both chips use the button label "##chip", so the side's own ID keeps them apart.
    ImGui::PushID(stroke ? "color_stroke_chip" : "color_fill_chip");
    const bool clicked = ImGui::InvisibleButton("##chip", ImVec2(22, 22));
    const kit::Response chip = kit::last_item_response(clicked);
    // Asks about the item submitted last, so it has to come before another item is laid out.
    const bool twice = draw::double_clicked();
    ImGui::PopID();
    kit::probe::item(stroke ? "color_stroke" : "color_fill", name, active);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const kit::Rect& r = chip.rect;
    widgets::paint_chip(draw, {r.min_x + 2, r.min_y + 2, r.max_x - 2, r.max_y - 2}, widgets::swatch_colors(doc, name, 1));
    if (active)
        draw.AddRect(ImVec2(r.min_x + 0.75F, r.min_y + 0.75F), ImVec2(r.max_x - 0.75F, r.max_y - 0.75F),
                     kit::to_imgui(tokens.accent), 2.0F, 0, 1.5F);
    if (chip.hovered) {
        const std::string tip = fmt::format("{}: {} (double-click: Color Picker)", side, name);
        kit::probe::tooltip(tip);
        ImGui::SetTooltip("%s", tip.c_str());
    }
    // Written on a click and otherwise left alone, so the two chips can share one variable.
    // color_panel stores it after both are drawn.
    if (clicked || twice) stroke_active = stroke;
    if (twice) {
        app.dialog = dialogs::Dialog::create("colorPicker", Object{{"target", stroke ? "stroke" : "fill"},
                                                                   {"hex", color_side_hex(doc, name)},
                                                                   {"text", text}});
    }
}

// The tint row: a slider and a field over 0 to 100.
void color_tint_row(PanelsApp& app, bool stroke, const std::string& name, float tint, const theme::Tokens& tokens) {
    draw::caption("T", 11, tokens.text);
    // The slider works in whole percents, so a tint of 0.333 stands at 33. NaN is shown as 0,
    // since lround has no defined result for it.
    int percent = static_cast<int>(std::lround(std::isnan(tint) ? 0.0F : std::clamp(tint, 0.0F, 1.0F) * 100));
    // Leaves 60 for the number field on the same line, but keeps the slider at least 60 wide in a
    // narrow panel.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 60, 60.0F));
    // The empty format hides the slider's own number, which the field beside it shows.
    const bool slid = ImGui::SliderInt("##color_tint_slider", &percent, 0, 100, "");
    kit::probe::item("color_tint_slider");
    widgets::panel_focus::item("color_tint_slider");
    ImGui::SameLine();
    widgets::NumField field;
    field.salt = "color_tint";
    // The field gets the unrounded tint, unlike the slider's whole percent.
    field.value = static_cast<double>(tint) * 100;
    field.kind = widgets::NumKind::plain("%", 0);
    field.min = 0;
    field.max = 100;
    field.width = 44;
    const widgets::NumOutcome typed = field.show_or_clear();
    std::optional<double> chosen;
    if (slid) chosen = percent;
    // Comes after the slider, so a typed value wins if both report in one frame. NaN from the
    // field is dropped and applies nothing.
    if (typed.set() && !std::isnan(typed.value)) chosen = field.clamp(typed.value);
    // Back from percent to a fraction: 45 is applied as 0.45. A slider movement applies in the
    // frame it happens, without waiting for the release.
    if (chosen) (void)apply_swatch(app, stroke, name, static_cast<float>(*chosen / 100));
}

}  // namespace

std::array<float, 3> hsv_to_rgb(float hue, float saturation, float value) {
    const float h6 = 6 * (hue - std::floor(hue));
    const float sector = std::floor(h6);
    const float f = h6 - sector;
    // p is the lowest component, q falls across a sector as f grows, and t rises. Each sector
    // places them so that neighbouring sectors meet at the same colour.
    const float p = value * (1 - saturation);
    const float q = value * (1 - saturation * f);
    const float t = value * (1 - saturation * (1 - f));
    switch (static_cast<int>(sector)) {
        case 0: return {value, t, p};
        case 1: return {q, value, p};
        case 2: return {p, value, t};
        case 3: return {p, q, value};
        case 4: return {t, p, value};
        default: return {value, p, q};
    }
}

// Maps the height u, from 0 to 2, onto two ramps. From 0 to 1 the saturation grows at full value,
// from white to the pure hue; from 1 to 2 the value falls at full saturation, down to black. So u
// = 0.5 is a half-saturated tint and u = 1.5 the hue at half value.
std::array<float, 3> spectrum_rgb(float hue, float u) {
    return hsv_to_rgb(hue, std::min(u, 1.0F), std::min(2 - u, 1.0F));
}

// A CMYK colour gives back its own inks, so they don't drift through a conversion. Others are
// split by taking black as what the brightest component lacks: {0.5, 0.25, 0} gives k = 0.5, then
// c = 0, m = 0.25 / 0.5 = 0.5 and y = 1.
std::array<float, 4> cmyk_values(const velmora_color::Color& colour) {
    if (const auto* cmyk = colour.if_cmyk()) return {cmyk->c, cmyk->m, cmyk->y, cmyk->k};
    const auto rgb = colour.to_rgb();
    float brightest = 0;
    bool any = false;
    for (float component : rgb) {
        // A NaN component takes no part in finding the brightest; if all three are NaN, the result
        // is plain black.
        if (std::isnan(component)) continue;
        brightest = any ? std::max(brightest, component) : component;
        any = true;
    }
    const float k = 1 - brightest;
    // Black is answered here because the division by 1 - k below would be by zero.
    if (k >= 1) return {0, 0, 0, 1};
    return {(1 - rgb[0] - k) / (1 - k), (1 - rgb[1] - k) / (1 - k), (1 - rgb[2] - k) / (1 - k), k};
}

std::string hex_of(const std::array<float, 3>& rgb) { return velmora_color::Color::rgb(rgb[0], rgb[1], rgb[2]).to_hex(); }

Color32 rgb_channel_color(std::size_t index, float position) {
    std::array<float, 3> rgb{0, 0, 0};
    // The other two lights stay at 0, so a bar runs from black to its own pure light and doesn't
    // show the mixed colour. An index past the last channel is taken as the last.
    rgb[std::min<std::size_t>(index, 2)] = position;
    return color_cell(rgb);
}

Color32 cmyk_channel_color(std::size_t index, float position) {
    std::array<float, 4> inks{0, 0, 0, 0};
    // One ink alone, converted to RGB for the screen; the other three stay at 0 whatever the
    // edited colour holds.
    inks[std::min<std::size_t>(index, 3)] = position;
    return color_cell(velmora_color::Color::cmyk(inks[0], inks[1], inks[2], inks[3]).to_rgb());
}

// One channel: a bar painted by `colour`, and a number field. `value` is a fraction from 0 to 1
// and is changed in place; `scale` is what 1 shows as, 100 or 255 here. `commit` is raised and
// never lowered, so the channels of one colour share a single flag, which the caller clears before
// the first.
void channel(std::string_view label, std::size_t index, float& value, bool& commit, float scale,
             std::string_view suffix, ChannelColor colour) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushID(label.data(), label.data() + label.size());
    draw::caption(label, 11, tokens.text);
    const float w = std::max(ImGui::GetContentRegionAvail().x - 60, 60.0F);
    const bool clicked = ImGui::InvisibleButton("##bar", ImVec2(w, 14));
    const kit::Response bar = kit::last_item_response(clicked);
    kit::probe::item(fmt::format("bar:{}", label));
    // Both states are read before the number field is submitted, as they refer to the last item.
    const bool bar_active = ImGui::IsItemActive();
    const bool bar_released = ImGui::IsItemDeactivated();
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const float x0 = bar.rect.min_x;
    const float y0 = bar.rect.min_y;
    const float y1 = bar.rect.max_y;
    for (int i = 0; i < kColorChannelSegments; ++i) {
        const float sx0 = x0 + w * static_cast<float>(i) / kColorChannelSegments;
        // The extra half point overlaps the next segment and hides the seams between them.
        const float sx1 = x0 + w * static_cast<float>(i + 1) / kColorChannelSegments + 0.5F;
        // The colour is taken at the segment's middle, so the first of 24 is painted for about
        // 0.02 and the last for about 0.98.
        const float at = (static_cast<float>(i) + 0.5F) / kColorChannelSegments;
        draw.AddRectFilled(ImVec2(sx0, y0 + 2), ImVec2(sx1, y1 - 2), kit::to_imgui(colour(index, at)));
    }
    // Clamping here affects the marker's place alone; a value outside 0 to 1, or NaN, stays as it
    // is.
    const float mx = x0 + std::clamp(std::isnan(value) ? 0.0F : value, 0.0F, 1.0F) * w;
    draw.AddTriangleFilled(ImVec2(mx, y1 - 3), ImVec2(mx - 4, y1 + 3), ImVec2(mx + 4, y1 + 3),
                           kit::to_imgui(tokens.text));
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    // While the bar is held the value follows the pointer, even past its ends: 50 into a bar 200
    // wide gives 0.25, and beyond the right end gives 1. The check skips the frame when ImGui has
    // no mouse position.
    if (bar_active && ImGui::IsMousePosValid(&pointer)) value = std::clamp((pointer.x - x0) / w, 0.0F, 1.0F);
    if (bar_released) commit = true;

    ImGui::SameLine();
    int number = static_cast<int>(color_whole(value, scale));
    // The text is a printf format, so a percent sign has to be doubled. Another suffix goes in as
    // it stands and must not contain one.
    const std::string format = suffix == "%" ? "%d%%" : fmt::format("%d{}", suffix);
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 30.0F));
    // AlwaysClamp holds typed numbers to the range as well as dragged ones. The value is written
    // back when the number changes and not otherwise, so a channel left alone keeps its fraction
    // instead of being rounded to a whole step.
    if (ImGui::DragInt("##number", &number, 1.0F, 0, static_cast<int>(scale), format.c_str(),
                       ImGuiSliderFlags_AlwaysClamp))
        value = static_cast<float>(number) / scale;
    kit::probe::item(fmt::format("num:{}", label), fmt::format("{}{}", number, suffix));
    widgets::panel_focus::item(fmt::format("num:{}", label));
    if (ImGui::IsItemDeactivated()) commit = true;
    ImGui::PopID();
}

// Draws the ramp and, on a click, runs object.color for the given side, "fill" or "stroke".
void spectrum(PanelsApp& app, std::string_view target) {
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    const float h = kColorSpectrumHeight;
    // One point more than drawn, so that the bottom edge itself (black) answers clicks.
    const bool clicked = ImGui::InvisibleButton("##spectrum", ImVec2(w, h + 1));
    const kit::Response area = kit::last_item_response(clicked);
    kit::probe::item("spectrum");
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const float x0 = area.rect.min_x;
    const float y0 = area.rect.min_y;
    for (int c = 0; c < kColorSpectrumColumns; ++c) {
        const float hue = (static_cast<float>(c) + 0.5F) / kColorSpectrumColumns;
        for (int r = 0; r < kColorSpectrumRows; ++r) {
            // Eight rows span u from 0 to 2, hence the division by 4: the first row's middle is at
            // 0.125 and the last one's at 1.875.
            const float u = (static_cast<float>(r) + 0.5F) / 4;
            draw.AddRectFilled(ImVec2(x0 + w * static_cast<float>(c) / kColorSpectrumColumns,
                                      y0 + h * static_cast<float>(r) / kColorSpectrumRows),
                               ImVec2(x0 + w * static_cast<float>(c + 1) / kColorSpectrumColumns + 0.5F,
                                      y0 + h * static_cast<float>(r + 1) / kColorSpectrumRows + 0.5F),
                               kit::to_imgui(color_cell(spectrum_rgb(hue, u))));
        }
    }
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    if (!clicked || !ImGui::IsMousePosValid(&pointer)) return;
    // The same mapping as the cells, but continuous. Halfway across and 9 down of 36 gives hue 0.5
    // and u = 0.5, so {0.5, 1, 1}, sent as [128, 255, 255].
    const float hue = std::clamp((pointer.x - x0) / w, 0.0F, 1.0F);
    const float u = 2 * std::clamp((pointer.y - y0) / h, 0.0F, 1.0F);
    (void)app.run("object.color", Object{{"color", color_rgb_array(spectrum_rgb(hue, u))},
                                          {"target", std::string(target)},
                                          {"text", colors_affect_text(app)}});
}

void color_panel(PanelsApp& app) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    const std::optional<ColorTarget> target = color_target(app);
    // Without a target there is nothing to apply a colour to, so the spectrum is left out too.
    if (!target) {
        color_muted_label(i18n::tr(language, "Select an object or text to color its fill or stroke."), "color_message",
                          tokens);
        return;
    }
    const bool text = colors_affect_text(app);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // Keeps the document alive to the end of the frame. The tint row or a channel may run a
    // command that replaces the session's document, while `doc` and the swatch pointer taken from
    // it are still read further down.
    const base::Shared<velmora_doc::Document> snapshot = state->doc;
    const velmora_doc::Document& doc = *snapshot;

    std::optional<ColorMode>& stored_mode = color_mode_memory();
    // Until a mode has been stored, a print document starts with inks and others with lights.
    ColorMode mode = stored_mode.value_or(doc.settings->intent == velmora_doc::Intent::Print ? ColorMode::Cmyk
                                                                                                  : ColorMode::Rgb);
    // Read once, before the chips. A click on a chip reaches app.ui below, but the controls of
    // this frame still show and edit the side that was in front when it began.
    const bool stroke = app.ui.stroke_in_front;
    const std::string key = stroke ? "stroke" : "fill";
    const std::string current = stroke ? target->stroke : target->fill;
    const float tint = stroke ? target->stroke_tint : target->fill_tint;

    // The header row.
    bool stroke_active = stroke;
    color_header_chip(app, doc, false, target->fill, !stroke, text, stroke_active, tokens);
    ImGui::SameLine();
    color_header_chip(app, doc, true, target->stroke, stroke, text, stroke_active, tokens);
    ImGui::SameLine();
    draw::caption(i18n::builtin_name(language, current), 11, tokens.text_muted);
    const std::string modes[] = {"Lab", "CMYK", "RGB"};
    // Runs parallel to `modes`: the dropdown returns an index into the labels, which picks the
    // mode here, and `shown` counts in the same order. A change to one needs the same change in
    // the other two.
    constexpr ColorMode kModeOrder[] = {ColorMode::Lab, ColorMode::Cmyk, ColorMode::Rgb};
    const std::size_t shown = mode == ColorMode::Lab ? 0 : mode == ColorMode::Cmyk ? 1 : 2;
    ImGui::PushID("color_mode");
    if (const auto picked = widgets::dropdown_list(modes[shown], modes, shown, 64)) mode = kModeOrder[*picked];
    ImGui::PopID();
    app.ui.stroke_in_front = stroke_active;
    stored_mode = mode;

    const velmora_color::swatch::Swatch* swatch = doc.swatch(current);
    // Resolved at tint 1 so that the channels edit the full colour; the tint has its own row.
    const auto colour = velmora_color::swatch::resolve(*doc.swatches, current, 1.0F);
    // A name that resolves to no colour has no channels to show. The spectrum stays, so a colour
    // can still be given to the side.
    if (!colour) {
        color_muted_label(i18n::tr(language, "[None] \u2014 choose a colour on the ramp."), "color_none", tokens);
        spectrum(app, key);
        return;
    }
    // The tint row is for a swatch that is neither locked nor hidden.
    if (swatch != nullptr && !swatch->locked && !swatch->hidden) color_tint_row(app, stroke, current, tint, tokens);

    switch (mode) {
        case ColorMode::Cmyk: {
            const auto values = cmyk_values(*colour);
            std::array<float, 4> edited = values;
            bool commit = false;
            constexpr std::string_view kInks[] = {"C", "M", "Y", "K"};
            for (std::size_t i = 0; i < 4; ++i) channel(kInks[i], i, edited[i], commit, 100, "%", cmyk_channel_color);
            if (commit) {
                // Inks go out as percentages without rounding, so 0.125 is sent as 12.5, while the
                // RGB case sends whole numbers.
                const auto ink = [&](std::size_t i) { return static_cast<double>(edited[i]) * 100; };
                (void)app.run("object.color",
                              Object{{"color", Object{{"c", ink(0)}, {"m", ink(1)}, {"y", ink(2)}, {"k", ink(3)}}},
                                     {"target", key},
                                     {"text", text}});
            }
            break;
        }
        case ColorMode::Rgb: {
            std::array<float, 3> edited = colour->to_rgb();
            bool commit = false;
            constexpr std::string_view kLights[] = {"R", "G", "B"};
            for (std::size_t i = 0; i < 3; ++i) channel(kLights[i], i, edited[i], commit, 255, "", rgb_channel_color);
            if (commit)
                (void)app.run("object.color", Object{{"color", color_rgb_array(edited)}, {"target", key}, {"text", text}});
            break;
        }
        case ColorMode::Lab: {
            // The active colour management gives the Lab values. This mode has no fields, but the
            // spectrum below still works.
            const auto lab = velmora_color::cms::active()->lab(*colour);
            color_muted_label(fmt::format("L {:.0f}   a {:.0f}   b {:.0f}", lab[0], lab[1], lab[2]), "color_lab", tokens);
            break;
        }
    }
    spectrum(app, key);

    // The button works for a hidden swatch alone; when the current name is found in no swatch, or
    // in a visible one, it is greyed out.
    const bool can_add = swatch != nullptr && swatch->hidden;
    ImGui::BeginDisabled(!can_add);
    const bool add = widgets::outline_button(i18n::tr(language, "Add to Swatches"), 120).clicked;
    ImGui::EndDisabled();
    if (add && can_add) (void)app.run("swatch.addToSwatches", Object{{"swatch", current}, {"target", key}});
}

}  // namespace velmora_ui::panels::swatches
