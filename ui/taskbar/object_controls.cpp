// The task bar's controls for selected objects: fitting for a graphic
// frame, the fill and stroke chips with their swatch lists, the stroke
// weight, stacking and, for several items, Group.
#include <imgui.h>

#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/fit_choices.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/state.hpp"
#include "ui/taskbar/taskbar.hpp"
#include "ui/taskbar/taskbar_app.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::taskbar {
namespace {

using base::json::Object;
using base::json::Value;

// Serves as both the size of the button and the height given to `centre_next`, so the two agree:
// (36 - 21) / 2 = 7.5, floored to 7 from the top of the bar.
constexpr float kObjectButtonSide = 21.0F;

// A number that is not finite becomes an empty Value, so no NaN or infinity gets into a command's
// parameters.
Value object_number(double v) { return std::isfinite(v) ? Value(v) : Value(); }

// Ends with `SameLine`, so the caller places the next widget straight away. The click is read
// before that.
bool object_icon_button(std::string_view icon, std::string_view tooltip) {
    centre_next(kObjectButtonSide);
    const bool clicked = widgets::icon_toggle_sized(icon, false, tooltip, kObjectButtonSide).clicked;
    ImGui::SameLine();
    return clicked;
}

}  // namespace

// The summary is a copy taken once, so every control of this frame shows the selection as it was
// before any command run below.
void object_controls(TaskbarApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const auto info = app.sel_info();
    if (state == nullptr || !info) return;
    const std::string_view language = app.ui.language;

    if (info->is_graphic) {
        // The task bar leaves out Fit Content to Frame.
        for (const panels::IconChoice& fit : panels::kFitChoices)
            if (fit.mode != "fitContentToFrame" && object_icon_button(fit.icon, i18n::tr(language, fit.tooltip)))
                (void)app.run("object.fit", Value(Object{{"mode", std::string(fit.mode)}}));
        sep();
        ImGui::SameLine();
    }

    // `chip_menu` gives a name only in the frame of the pick, so each pick runs one command. Its
    // label also serves as the ImGui ID, so the fill and stroke labels must differ.
    if (const auto name = chip_menu(app, "Task Bar fill", "Fill", info->fill, false))
        (void)app.run("object.fill", Value(Object{{"swatch", *name}}));
    if (const auto name = chip_menu(app, "Task Bar stroke", "Stroke", info->stroke, true))
        (void)app.run("object.stroke", Value(Object{{"swatch", *name}}));

    // The field is rebuilt each frame from the selection's weight; an edit lasts only through the
    // command it sends.
    widgets::NumField weight;
    weight.value = info->stroke_weight;
    weight.salt = "tb_sw";
    weight.presets = {0.25, 0.5, 1, 2, 3, 4, 6, 8, 10};
    weight.kind = widgets::NumKind::plain(" pt", 3);
    weight.min = 0;
    weight.max = 800;
    weight.width = 64;
    weight.spin = true;
    centre_next(widgets::kNumFieldHeight);
    if (const auto out = weight.show_or_clear(); out.set())
        (void)app.run("object.stroke", Value(Object{{"weight", object_number(out.value)}}));
    ImGui::SameLine();
    sep();
    ImGui::SameLine();

    if (object_icon_button("objalign-top", i18n::tr(language, "Bring to Front")))
        (void)app.run("object.bringToFront", Value(Object{}));
    if (object_icon_button("objalign-bottom", i18n::tr(language, "Send to Back")))
        (void)app.run("object.sendToBack", Value(Object{}));
    // Grouping is offered from two items up. It comes last in the row, so its coming and going
    // moves none of the controls before it.
    if (info->count >= 2) {
        centre_next(20);
        if (widgets::outline_button(i18n::tr(language, "Group"), 52).clicked)
            (void)app.run("object.group", Value(Object{}));
        ImGui::SameLine();
    }
}

}  // namespace velmora_ui::taskbar
