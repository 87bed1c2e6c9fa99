// The Effects panel: blend mode, opacity, the drop shadow and the
// transparency-group options of the first selected item, each edit sent at
// once for the whole selection.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "color/blend.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/i18n/i18n.hpp"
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
using i18n::tr;
using velmora_color::blend::BlendMode;

// The dropdown's order, which regroups the modes.
constexpr std::array<BlendMode::Value, 16> kEffectsBlendOrder{
    BlendMode::Normal,     BlendMode::Multiply,  BlendMode::Screen,     BlendMode::Overlay,
    BlendMode::SoftLight,  BlendMode::HardLight, BlendMode::ColorDodge, BlendMode::ColorBurn,
    BlendMode::Darken,     BlendMode::Lighten,   BlendMode::Difference, BlendMode::Exclusion,
    BlendMode::Hue,        BlendMode::Saturation, BlendMode::Color,     BlendMode::Luminosity,
};

// Builds a plain number field with a unit suffix. No minimum or maximum is set here, so a caller
// that needs a range must limit the outcome itself, as both opacity fields do. The salt differs
// for every field of the panel.
widgets::NumField effects_field(std::string_view id, double value, std::string_view suffix, int decimals,
                                float width) {
    widgets::NumField field;
    field.value = value;
    field.salt = std::string(id);
    field.kind = widgets::NumKind::plain(std::string(suffix), decimals);
    field.width = width;
    return field;
}

// Passes both ends of the text to ImGui, so the view needs no terminating zero and a percent sign
// in a translation is not read as a format. The colour is popped at once and does not leak into
// the next widget.
void effects_caption(std::string_view text, const theme::Tokens& tokens) {
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// The drop-shadow settings: distance and angle, the global-light switch,
// opacity and size.
void drop_shadow_grid(PanelsApp& app, const velmora_doc::item::DropShadow& shadow) {
    const std::string_view lang = detail::language(app);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const velmora_engine::DocState* state = app.session.active_doc();
    // The angle shared through the document's settings; 120 stands in only when there is no active
    // document.
    const double global = state != nullptr ? state->doc->settings->global_light : 120.0;
    // Sends one changed key per edit and leaves the other shadow settings out of the command. "on"
    // goes along each time, so an edit made here also states that the shadow is switched on.
    const auto send = [&](std::string_view key, double value) {
        (void)app.run("object.dropShadow", Object{{"on", true}, {std::string(key), detail::number(value)}});
    };
    // Pushed before the table begins, so both ways out of this function have to pop it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    // ImGui allows EndTable only after BeginTable returned true, hence the early return that pops
    // the style and skips the rest.
    if (!ImGui::BeginTable("dsg", 4)) {
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    effects_caption(tr(lang, "Distance"), tokens);
    ImGui::TableNextColumn();
    if (const auto outcome = effects_field("dsd", shadow.distance, " pt", 1, 56).show_or_clear(); outcome.set())
        send("distance", outcome.value);
    ImGui::TableNextColumn();
    effects_caption(tr(lang, "Angle"), tokens);
    ImGui::TableNextColumn();
    if (const auto outcome =
            effects_field("dsa", shadow.global_light ? global : shadow.angle, "°", 0, 50).show_or_clear();
        outcome.set()) {
        // The angle field shows the document's angle while the shadow follows the global light, so
        // an edit must go to the same place. Sending it as the shadow's own angle would leave the
        // shown number unchanged.
        if (shadow.global_light) {
            (void)app.run("object.globalLight", Object{{"angle", detail::number(outcome.value)}});
        } else {
            send("angle", outcome.value);
        }
    }
    ImGui::TableNextRow();
    // Four steps from the start of the row end in the fourth column, which puts the checkbox under
    // the angle field and leaves the first three cells empty.
    for (int i = 0; i < 4; ++i) ImGui::TableNextColumn();
    bool global_light = shadow.global_light;
    if (widgets::checkbox(global_light, tr(lang, "Use Global Light")).changed)
        (void)app.run("object.dropShadow", Object{{"on", true}, {"globalLight", global_light}});
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    effects_caption(tr(lang, "Opacity"), tokens);
    ImGui::TableNextColumn();
    // A shadow is at most fully opaque: the percentage is limited to 0–100
    // before it is sent, as the item's own opacity field does.
    if (const auto outcome =
            effects_field("dso", static_cast<double>(shadow.opacity) * 100, "%", 0, 56).show_or_clear();
        outcome.set())
        send("opacity", std::isnan(outcome.value) ? outcome.value : std::clamp(outcome.value / 100, 0.0, 1.0));
    ImGui::TableNextColumn();
    effects_caption(tr(lang, "Size"), tokens);
    ImGui::TableNextColumn();
    if (const auto outcome = effects_field("dss", shadow.size, " pt", 1, 50).show_or_clear(); outcome.set())
        send("size", outcome.value);
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

}  // namespace

// The blend argument is the untranslated label, because it is looked up here; a caller must not
// translate it first. Opacity is a fraction rounded to a whole percentage: 0.256 becomes 25.6 and
// then 26, giving "Object: Normal 26%" in English.
std::string effects_summary(std::string_view language, bool group, std::string_view blend, double opacity) {
    return fmt::format("{} {} {}%", tr(language, group ? "Group:" : "Object:"), tr(language, blend),
                       static_cast<long long>(std::round(opacity * 100)));
}

void effects_panel(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const std::string_view lang = detail::language(app);
    // The front of the selection supplies the shown values. An empty selection and an id the
    // document does not resolve both end as null and get the same hint.
    const velmora_doc::item::Item* found =
        state->selection.items.empty() ? nullptr : state->doc->item(state->selection.items.front());
    if (found == nullptr) {
        rtl::label(tr(lang, "Select an object."));
        kit::probe::item("Select an object.");
        return;
    }
    // The rows below read this copy, so none of them goes back through the pointer into the
    // document after an earlier row has run a command in the same frame.
    const velmora_doc::item::Item item = *found;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const bool group = item.is_group();
    const std::string blend_label(tr(lang, item.blend.label()));

    ImGui::SetNextItemWidth(130);
    // The result is kept instead of tested at once, so that the two calls below register the
    // closed combo box itself before any entry of its list becomes ImGui's last item.
    const bool open = ImGui::BeginCombo("##blend", blend_label.c_str());
    kit::probe::item("blend", blend_label);
    widgets::panel_focus::item("blend");
    if (open) {
        for (const BlendMode::Value mode : kEffectsBlendOrder) {
            const BlendMode blend(mode);
            const bool selected = blend == item.blend;
            // The command carries the item's present opacity next to the new mode, so picking a
            // mode repeats the first item's opacity for the selection. A click on the mode already
            // in use sends the command as well.
            if (ImGui::Selectable(std::string(tr(lang, blend.label())).c_str(), selected))
                (void)app.run("object.opacity",
                              Object{{"opacity", detail::number(static_cast<double>(item.opacity))},
                                     {"blend", std::string(blend.json_name())}});
            kit::probe::item(blend.label(), {}, selected);
        }
        // Belongs inside the branch: ImGui expects EndCombo only when BeginCombo returned true.
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    effects_caption(tr(lang, "Opacity"), tokens);
    ImGui::SameLine();
    if (const auto outcome =
            effects_field("eop", static_cast<double>(item.opacity) * 100, "%", 0, 46).show_or_clear();
        outcome.set()) {
        // The field works in percent and the command in fractions: 45 is sent as 0.45, 150 is
        // clamped to 1 and -5 to 0. A NaN is passed on as it is instead of being forced into the
        // range.
        const double v = outcome.value / 100;
        (void)app.run("object.opacity", Object{{"opacity", detail::number(std::isnan(v) ? v : std::clamp(v, 0.0, 1.0))}});
    }

    // Takes the raw label and not blend_label, which is already translated.
    const std::string summary = effects_summary(lang, group, item.blend.label(), item.opacity);
    ImGui::TextUnformatted(summary.c_str());
    kit::probe::item("effects_summary", summary);
    detail::separator();

    bool shadow = item.effects->drop_shadow.on;
    if (widgets::checkbox(shadow, tr(lang, "Drop Shadow")).changed)
        (void)app.run("object.dropShadow", Object{{"on", shadow}});
    // Tests the copied item and not the checkbox's local value, so the settings appear or vanish
    // in a later frame, once the document itself has changed.
    if (item.effects->drop_shadow.on) drop_shadow_grid(app, item.effects->drop_shadow);
    detail::separator();

    // Both options apply to groups only. They are greyed out for other items, and the handlers
    // test for a group again before sending. Each sends just its own key, so changing one does not
    // restate the other.
    ImGui::BeginDisabled(!group);
    bool isolate = item.isolate;
    if (widgets::checkbox(isolate, tr(lang, "Isolate Blending")).changed && group)
        (void)app.run("object.transparencyGroup", Object{{"isolate", isolate}});
    ImGui::SameLine();
    bool knockout = item.knockout;
    if (widgets::checkbox(knockout, tr(lang, "Knockout Group")).changed && group)
        (void)app.run("object.transparencyGroup", Object{{"knockout", knockout}});
    ImGui::EndDisabled();
}

}  // namespace velmora_ui::panels::properties
