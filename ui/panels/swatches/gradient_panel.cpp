// The Gradient panel: the type, direction and stops of the first selected
// object's fill or stroke gradient, with a ramp where stops are added, moved,
// removed and selected.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/swatches/draw.hpp"
#include "ui/panels/swatches/swatches.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::swatches {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_color::gradient::GradientStop;

// How near, in points, the pointer must come to a stop's marker to take it.
constexpr float kGradMarkerReach = 7;
constexpr float kGradRampHeight = 34;
// The bar takes the upper 18 of the strip's 34. The markers, from 2 to 15 below it, fill the rest,
// so they belong to the same clickable item.
constexpr float kGradBarHeight = 18;
constexpr float kGradRampMaxWidth = 240;
// Measured from the strip's bottom: the pointer has to be more than 34 + 16 = 50 below its top
// before a dragged stop counts as pulled off.
constexpr float kGradRemoveBelow = 16;
constexpr int kGradSlices = 64;

// The stop being dragged on the ramp.
struct GradDrag {
    // An index into the stops as they were when the drag began; grad_ramp checks it against the
    // current number before sending.
    std::size_t stop = 0;
    float location = 0;
    bool remove = false;
};

// Kept with the ImGui context and not with an object, so the selected index may come from another
// gradient. gradient_panel brings it into range before use.
struct GradMemory {
    std::optional<std::size_t> selected;
    std::optional<GradDrag> drag;
};

// A fraction as the percentage sent: computed at the stops' own width, so
// that 0.2 goes out as 20 rather than 20.000000298.
double grad_percent(float fraction) { return static_cast<double>(fraction * 100.0F); }

GradMemory& grad_memory() { return kit::context_value<GradMemory>(ImGui::GetCurrentContext(), "grad_memory"); }

kit::Color32 grad_display(const velmora_color::Color& colour, float opacity) {
    const auto rgb = colour.to_rgb();
    const float alpha = std::clamp(opacity * 255.0F, 0.0F, 255.0F);
    return {widgets::chip_byte(rgb[0]), widgets::chip_byte(rgb[1]), widgets::chip_byte(rgb[2]),
            static_cast<std::uint8_t>(std::isnan(alpha) ? 0.0F : alpha)};
}

// The stop whose marker lies nearest to x within reach (the earlier one on a tie).
std::optional<std::size_t> grad_stop_near(std::span<const GradientStop> stops, float bar_x, float bar_w, float x) {
    std::optional<std::size_t> found;
    float best = kGradMarkerReach;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const float d = std::abs(bar_x + stops[i].offset * bar_w - x);
        // The comparison is strict, so a marker exactly 7 away isn't taken. With the bar at 10 and
        // 200 wide, a stop at 0.5 stands at 110: a pointer at 115 takes it, one at 117 doesn't.
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

// The stops as sent, with one stop's key replaced.
Value grad_stops_with(std::span<const GradientStop> stops, std::size_t index, std::string_view key, Value value) {
    // The whole list is sent even when one stop changes. An index outside it leaves the list as it
    // was.
    Value all = stops_json(stops);
    if (index < all.as_array().size()) all.as_array()[index].as_object().insert_or_assign(std::string(key), std::move(value));
    return all;
}

// One object.gradient command for the side, carrying a single property such as "stops", "kind",
// "reverse" or "angle".
void grad_send(PanelsApp& app, std::string_view side, std::string_view key, Value value) {
    (void)app.run("object.gradient", Object{{"target", std::string(side)}, {std::string(key), std::move(value)}});
}

// The ramp: the bar, the interaction and the stop markers.
void grad_ramp(PanelsApp& app, std::string_view side, const velmora_color::gradient::Gradient& gradient,
               std::size_t& selected, const theme::Tokens& tokens) {
    // A view into the document snapshot that gradient_panel holds, so it stays valid after a send
    // replaces the document. The markers at the end are still drawn from these earlier stops.
    const std::span<const GradientStop> stops = gradient.stops;
    GradMemory& memory = grad_memory();
    const float w = std::min(ImGui::GetContentRegionAvail().x, kGradRampMaxWidth);
    ImGui::InvisibleButton("##grad_ramp", ImVec2(std::max(w, 1.0F), kGradRampHeight));
    const kit::Response strip = kit::last_item_response(false);
    kit::probe::item("grad_ramp");
    const float x0 = strip.rect.min_x;
    const float y0 = strip.rect.min_y;
    // The bar is inset by half a marker's width at both ends, so markers at 0 and 1 stay inside
    // the strip.
    const float bar_x = x0 + 6;
    const float bw = std::max(w - 12, 1.0F);
    ImDrawList& draw = *ImGui::GetWindowDrawList();

    for (int i = 0; i < kGradSlices; ++i) {
        // Sampled at the slice's middle; below, each slice reaches half a point into the next to
        // hide the seams.
        const float t = (static_cast<float>(i) + 0.5F) / kGradSlices;
        const auto sample = ramp_sample(stops, t);
        const float sx0 = bar_x + static_cast<float>(i) / kGradSlices * bw;
        const float sx1 = bar_x + static_cast<float>(i + 1) / kGradSlices * bw + 0.5F;
        draw.AddRectFilled(ImVec2(sx0, y0), ImVec2(sx1, y0 + kGradBarHeight),
                           kit::to_imgui(grad_display(sample.color, sample.opacity)));
    }
    draw.AddRect(ImVec2(bar_x, y0), ImVec2(bar_x + bw, y0 + kGradBarHeight), kit::to_imgui(tokens.control_border), 0,
                 0, 1.0F);

    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 pointer = io.MousePos;
    const bool pointer_known = ImGui::IsMousePosValid(&pointer);
    // Turns a screen x into a fraction along the bar; beyond the ends it stays at 0 or 1.
    const auto location_at = [&](float x) { return std::clamp((x - bar_x) / bw, 0.0F, 1.0F); };
    // A drag starts once the pointer has passed ImGui's drag threshold. Up to then the press may
    // still turn out to be a click, handled below.
    if (ImGui::IsItemActive() && !memory.drag && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        // The stop is looked up at the place of the press, because by now the pointer may have
        // left the marker it took hold of.
        const ImVec2 from = io.MouseClickedPos[ImGuiMouseButton_Left];
        if (const auto near = grad_stop_near(stops, bar_x, bw, from.x)) {
            memory.drag = GradDrag{*near, stops[*near].offset, false};
            selected = *near;
        }
    }
    if (memory.drag && ImGui::IsItemActive() && pointer_known) {
        // Movement changes the remembered drag alone; the document gets one command, at the
        // release.
        memory.drag->location = location_at(pointer.x);
        // At least two stops must remain, so with two the drag can't remove one, however far down
        // it goes.
        memory.drag->remove = pointer.y > y0 + kGradRampHeight + kGradRemoveBelow && stops.size() > 2;
    }
    if (memory.drag && !ImGui::IsItemActive()) {
        const GradDrag drag = *memory.drag;
        // Cleared before anything is sent, so one release is handled once.
        memory.drag.reset();
        // The gradient may have changed during the drag; an index that no longer exists is dropped
        // without a command.
        if (drag.stop < stops.size()) {
            if (drag.remove) {
                // The snapshot's stops are const, so the removal is made on a copy.
                std::vector<GradientStop> kept(stops.begin(), stops.end());
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(drag.stop));
                grad_send(app, side, "stops", stops_json(kept));
                selected = 0;
            } else {
                grad_send(app, side, "stops",
                          grad_stops_with(stops, drag.stop, "location", grad_percent(drag.location)));
                selected = drag.stop;
            }
        }
    } else if (ImGui::IsItemDeactivated() && ImGui::IsItemHovered() &&
               io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] < io.MouseDragThreshold * io.MouseDragThreshold &&
               pointer_known) {
        // A click.
        if (const auto near = grad_stop_near(stops, bar_x, bw, pointer.x)) {
            // A click near a marker selects that stop and sends nothing.
            selected = *near;
        } else if (pointer.y > y0 + kGradBarHeight) {
            // Adds a stop, but just for a click below the bar and away from the markers; a click
            // on the bar itself changes nothing.
            const float u = location_at(pointer.x);
            // The new stop takes the gradient's own colour and opacity at that place.
            const auto sample = gradient.sample(u);
            Value all = stops_json(stops);
            all.as_array().push_back(Object{{"location", grad_percent(u)},
                                            {"color", sample.color.to_hex()},
                                            {"opacity", grad_percent(sample.opacity)},
                                            {"midpoint", 50.0}});
            grad_send(app, side, "stops", std::move(all));
            // The new stop is appended last, but the index counted here is its place in offset
            // order: with stops at 0, 0.5 and 1, a click at 0.7 gives 2. It can equal the old
            // number of stops, so code that indexes `stops` with it this frame has to check it
            // first.
            selected = static_cast<std::size_t>(std::ranges::count_if(stops, [&](const GradientStop& s) {
                return s.offset <= u;
            }));
        }
    }

    const float b = y0 + kGradBarHeight;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        float offset = stops[i].offset;
        if (memory.drag && memory.drag->stop == i) {
            // The marker vanishes while a release would remove the stop, which shows the user what
            // will happen.
            if (memory.drag->remove) continue;
            offset = memory.drag->location;
        }
        const float x = bar_x + offset * bw;
        // A small house shape with its tip pointing up at the bar, centred on the stop's location.
        const ImVec2 shape[5] = {ImVec2(x, b + 2), ImVec2(x + 6, b + 9), ImVec2(x + 6, b + 15), ImVec2(x - 6, b + 15),
                                 ImVec2(x - 6, b + 9)};
        // Drawn at full opacity so that the colour of a transparent stop can still be seen.
        draw.AddConvexPolyFilled(shape, 5, kit::to_imgui(grad_display(stops[i].color, 1)));
        const bool is_selected = i == selected;
        draw.AddPolyline(shape, 5, kit::to_imgui(is_selected ? tokens.accent : tokens.text_muted), ImDrawFlags_Closed,
                         is_selected ? 2.0F : 1.0F);
        kit::probe::item_rect(kit::probe::indexed("grad_stop", i), {x - 6, b + 2, x + 6, b + 15}, {}, is_selected);
    }
    memory.selected = selected;
}

}  // namespace

// The stops must be in ascending order of offset. Before the first and after the last the colour
// stays flat, and an empty list gives opaque black.
velmora_color::gradient::Sample ramp_sample(std::span<const GradientStop> stops, float t) {
    if (stops.empty()) return {velmora_color::Color::rgb(0, 0, 0), 1};
    if (t <= stops.front().offset) return {stops.front().color, stops.front().opacity};
    if (t > stops.back().offset) return {stops.back().color, stops.back().opacity};
    // Finds the first stop, from the second on, at or after t, so stops[n - 1] and stops[n]
    // enclose it.
    std::size_t n = 1;
    while (n + 1 < stops.size() && stops[n].offset < t) ++n;
    const GradientStop& p = stops[n - 1];
    const GradientStop& next = stops[n];
    // Kept away from 0 and 1 because both m and 1 - m are divisors below.
    const float m = std::clamp(p.midpoint, 0.01F, 0.99F);
    // The floor avoids dividing by zero when two stops share an offset.
    const float u = (t - p.offset) / std::max(next.offset - p.offset, 0.000001F);
    // Bends the blend so that it is half done at the midpoint, with a straight line on either
    // side. With m = 0.25, u = 0.125 gives 0.25, u = 0.25 gives 0.5, and u = 0.625 gives 0.5 +
    // 0.375 * 0.5 / 0.75 = 0.75.
    const float f = u < m ? u * 0.5F / m : 0.5F + (u - m) * 0.5F / (1 - m);
    return {velmora_color::Color::lerp(p.color, next.color, f), p.opacity + f * (next.opacity - p.opacity)};
}

// Fractions become percentages and colours hex text: a stop at 0.25 with opacity 1 and midpoint
// 0.5 is sent with 25, 100 and 50.
Value stops_json(std::span<const GradientStop> stops) {
    Array out;
    for (const GradientStop& stop : stops)
        out.push_back(Object{{"location", grad_percent(stop.offset)},
                             {"color", stop.color.to_hex()},
                             {"opacity", grad_percent(stop.opacity)},
                             {"midpoint", grad_percent(stop.midpoint)}});
    return out;
}

// The vector holds the start x, y and then the end x, y. The y difference is negated because y
// grows downwards, so angles turn counterclockwise on screen: {0, 0, 10, -10} gives 45 degrees.
// Results lie between -180 and 180.
double vector_angle(const std::array<double, 4>& v) {
    return std::atan2(-(v[3] - v[1]), v[2] - v[0]) * 57.29577951308232;
}

void gradient_panel(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // The item, the swatch and the stops below all point into this snapshot. Holding it keeps them
    // valid when one of the controls runs a command that replaces the document.
    const base::Shared<velmora_doc::Document> snapshot = state->doc;
    const velmora_doc::Document& doc = *snapshot;
    const std::string_view language = app.ui.language;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    // The first selected item alone is shown. An empty selection and an id the document doesn't
    // know both end in the message below.
    const velmora_doc::item::Item* item =
        state->selection.items.empty() ? nullptr : doc.item(state->selection.items.front());
    if (item == nullptr) {
        ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
        ImGui::TextWrapped("%s", std::string(i18n::tr(language, "Select an object to give its fill a gradient.")).c_str());
        ImGui::PopStyleColor();
        kit::probe::item("grad_message", i18n::tr(language, "Select an object to give its fill a gradient."));
        return;
    }
    // The same flag the Color panel's chips set, so both panels work on the same side.
    const bool stroke = app.ui.stroke_in_front;
    const std::string_view side = stroke ? "stroke" : "fill";
    const std::string& name = stroke ? item->stroke->swatch : item->fill->swatch;
    const std::optional<double> angle = stroke ? item->stroke->gradient_angle : item->fill->gradient_angle;
    const std::optional<std::array<double, 4>> vector = stroke ? item->stroke->gradient_vector : item->fill->gradient_vector;
    const auto* swatch = doc.swatch(name);
    const auto* held =
        swatch != nullptr ? std::get_if<velmora_color::swatch::SwatchValue::Gradient>(&swatch->value.value) : nullptr;
    // Reached when the name has no swatch as well as when the swatch isn't a gradient. The button
    // then sends the side without any properties.
    if (held == nullptr) {
        const std::string_view message = stroke ? "The stroke isn't a gradient." : "The fill isn't a gradient.";
        ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
        ImGui::TextWrapped("%s", std::string(i18n::tr(language, message)).c_str());
        ImGui::PopStyleColor();
        kit::probe::item("grad_message", i18n::tr(language, message));
        if (widgets::outline_button(i18n::tr(language, "Apply Gradient"), 120).clicked)
            (void)app.run("object.gradient", Object{{"target", std::string(side)}});
        return;
    }
    const velmora_color::gradient::Gradient& gradient = held->gradient;
    const std::span<const GradientStop> stops = gradient.stops;
    GradMemory& memory = grad_memory();
    // A remembered index of 4 becomes 2 in a gradient of three stops. Without stops it is 0, which
    // is still out of range, so the uses below test it against the size.
    std::size_t selected = std::min(memory.selected.value_or(0), stops.empty() ? 0 : stops.size() - 1);

    // Row 1: type and reverse.
    using velmora_color::gradient::GradientKind;
    draw::caption(i18n::tr(language, "Type:"), 11, tokens.text);
    const std::string kinds[] = {std::string(i18n::tr(language, "Linear")), std::string(i18n::tr(language, "Radial"))};
    const std::string_view shown = gradient.kind == GradientKind::Radial   ? kinds[1]
                                   : gradient.kind == GradientKind::Linear ? std::string_view(kinds[0])
                                                                           : i18n::tr(language, "Freeform");
    // Stays empty for a gradient that is neither linear nor radial: the button then shows
    // Freeform, which isn't one of the two choices in the list.
    std::optional<std::size_t> current_kind;
    if (gradient.kind == GradientKind::Linear) current_kind = 0;
    if (gradient.kind == GradientKind::Radial) current_kind = 1;
    ImGui::PushID("grad_type");
    const auto picked_kind = widgets::dropdown_list(shown, kinds, current_kind, 100);
    ImGui::PopID();
    if (picked_kind) grad_send(app, side, "kind", *picked_kind == 0 ? "linear" : "radial");
    ImGui::SameLine();
    const auto reverse = widgets::outline_button(i18n::tr(language, "Reverse"), 70);
    if (reverse.hovered) {
        kit::probe::tooltip(i18n::tr(language, "Reverse the gradient"));
        ImGui::SetTooltip("%s", std::string(i18n::tr(language, "Reverse the gradient")).c_str());
    }
    if (reverse.clicked) grad_send(app, side, "reverse", true);

    // Row 2: location and angle.
    draw::caption(i18n::tr(language, "Location:"), 11, tokens.text);
    widgets::NumField location;
    location.salt = "grad_loc";
    location.kind = widgets::NumKind::plain(" %", 0);
    location.width = 54;
    // Without a selected stop the field keeps its initial value, and whatever is typed is ignored
    // below.
    if (selected < stops.size()) location.value = grad_percent(stops[selected].offset);
    const widgets::NumOutcome moved = location.show_or_clear();
    // A typed 130 is sent as 100, and NaN sends nothing.
    if (moved.set() && selected < stops.size() && !std::isnan(moved.value))
        grad_send(app, side, "stops", grad_stops_with(stops, selected, "location", std::clamp(moved.value, 0.0, 100.0)));
    // A radial gradient gets no angle field.
    if (gradient.kind != GradientKind::Radial) {
        ImGui::SameLine();
        draw::caption(i18n::tr(language, "Angle:"), 11, tokens.text);
        widgets::NumField angle_field;
        angle_field.salt = "grad_angle";
        angle_field.kind = widgets::NumKind::plain("\u00B0", 0);
        angle_field.width = 54;
        // A stored vector takes precedence over the stored angle; with neither, the field shows 0.
        angle_field.value = vector ? vector_angle(*vector) : angle.value_or(0.0);
        const widgets::NumOutcome turned = angle_field.show_or_clear();
        if (turned.set() && std::isfinite(turned.value)) grad_send(app, side, "angle", turned.value);
    }
    ImGui::Dummy(ImVec2(0, 4));

    // May change `selected`, so it runs before the colour row, which follows in the same frame.
    // The location field above catches up in the next one.
    grad_ramp(app, side, gradient, selected, tokens);

    // Row 3: the selected stop's colour.
    if (selected < stops.size()) {
        draw::caption(i18n::tr(language, "Stop Color:"), 11, tokens.text);
        const auto rgb = stops[selected].color.to_rgb();
        float edited[3] = {rgb[0], rgb[1], rgb[2]};
        // Reports a change in the frame it is made, so dragging in the colour popup sends a
        // command per change. Alpha is left out, so the stop's opacity is sent back as it was.
        if (ImGui::ColorEdit3("##grad_stop_color", edited,
                              ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                  ImGuiColorEditFlags_NoAlpha)) {
            grad_send(app, side, "stops",
                      grad_stops_with(stops, selected, "color", hex_of({edited[0], edited[1], edited[2]})));
        }
        kit::probe::item("grad_stop_color");
    }
}

}  // namespace velmora_ui::panels::swatches
