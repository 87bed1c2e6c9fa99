/*
 * Draws the choice of RGB and CMYK profiles, the rendering intent and black point compensation,
 * and loads further profiles from disk. The choices are kept in the dialog's fields, and the
 * "profiles" field holds the list from which both profile combos take their names. Loading a
 * profile runs a session command at once and then replaces that list, so the combos offer the new
 * entry the next time they are drawn.
 */
#include "ui/dialogs/color_settings.hpp"

#include <imgui.h>

#include <array>
#include <fmt/format.h>

#include "color/cms/cms.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
namespace cms = velmora_color::cms;

// The value is what the "intent" field stores, the label is the text handed to translation, and
// the enum is what a parsed field is matched against.
struct IntentChoice {
    std::string_view value;
    std::string_view label;
    cms::Intent intent;
};

// The order here is the order in the combo box, and the picked index is used directly on this
// array.
constexpr std::array<IntentChoice, 4> kIntentChoices{{
    {"perceptual", "Perceptual", cms::Intent::Perceptual},
    {"relative", "Relative Colorimetric", cms::Intent::RelativeColorimetric},
    {"saturation", "Saturation", cms::Intent::Saturation},
    {"absolute", "Absolute Colorimetric", cms::Intent::AbsoluteColorimetric},
}};

// A combo box of the profiles of one kind, bound to the field of that kind.
void color_profile_combo(Dialog& dialog, std::string_view kind) {
    // The kind serves three purposes: the field to read and write, the filter for the names, and
    // part of the widget id, so "rgb" gives "wsrgb".
    const std::string current = dialog.s(kind);
    const std::vector<std::string> names = color_profile_names(dialog, kind);
    const std::string id = fmt::format("ws{}", kind);
    const auto picked = choice_combo(dialog, id, current, names, [&](std::size_t i) { return names[i] == current; }, 260);
    if (picked) dialog.set_field(kind, Value(names[*picked]));
}

}  // namespace

// Keeps the order of the "profiles" field: with kinds rgb, cmyk, rgb, asking for "rgb" gives the
// first and third names. A missing field or one that is not an array gives no names.
std::vector<std::string> color_profile_names(const Dialog& dialog, std::string_view kind) {
    std::vector<std::string> names;
    const Value* profiles = dialog.fields.find("profiles");
    const Array* items = profiles != nullptr ? profiles->if_array() : nullptr;
    if (items == nullptr) return names;
    for (const Value& profile : *items) {
        const Value* of = profile.find("kind");
        const Value* name = profile.find("name");
        if (of == nullptr || !of->is_string() || of->as_string() != kind) continue;
        // A profile without a readable name still gets an entry, as an empty string, so it is not
        // dropped from the list.
        names.push_back(name != nullptr && name->is_string() ? name->as_string() : std::string());
    }
    return names;
}

// Parses the field before looking up the label, so the match is on the enum and not on the
// spelling. A text that does not parse gives an empty label.
std::string color_intent_label(std::string_view language, const Dialog& dialog) {
    const std::optional<cms::Intent> intent = cms::Intent::parse(dialog.s("intent"));
    if (!intent) return {};
    for (const IntentChoice& choice : kIntentChoices)
        if (choice.intent == *intent) return std::string(i18n::tr(language, choice.label));
    return {};
}

// The callback captures nothing and works on the app and dialog passed to it, so it does not
// depend on references from this call still being valid when a path arrives.
void load_color_profile(DialogsApp& app, Dialog& dialog) {
    app.ask_for_dialog(dialog, PickAsk{false, "icc", {}}, [](DialogsApp& chosen, Dialog& asked,
                                                                       const std::string& path) {
        auto loaded = chosen.session.execute("color.loadProfile", Value(Object{{"path", path}}));
        if (!loaded) {
            // On failure the error goes to the status text and the old list stays in place.
            chosen.ui.status = fmt::format("Color Settings: {}", loaded.error().text());
            return;
        }
        // The list is asked for again after loading instead of being extended here. Only
        // "profiles" is written: the new profile is offered but not selected, and the "rgb" and
        // "cmyk" choices stay as they were.
        auto listed = chosen.session.execute("color.settings", Value(Object{}));
        const Value* profiles = listed ? listed->find("profiles") : nullptr;
        asked.set_field("profiles", profiles != nullptr ? *profiles : Value());
    });
}

void color_settings_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    if (ImGui::BeginTable("color_settings", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "RGB:"));
        ImGui::TableNextColumn();
        color_profile_combo(dialog, "rgb");

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "CMYK:"));
        ImGui::TableNextColumn();
        color_profile_combo(dialog, "cmyk");

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Intent:"));
        ImGui::TableNextColumn();
        const std::string current = dialog.s("intent");
        std::vector<std::string> labels;
        // Built in the order of kIntentChoices, so index i means the same entry in the labels, in
        // the test for the current row and in the pick below.
        for (const IntentChoice& choice : kIntentChoices) labels.emplace_back(i18n::tr(language, choice.label));
        const auto picked = choice_combo(dialog, "ws_intent", color_intent_label(language, dialog), labels,
                                         [&](std::size_t i) { return kIntentChoices[i].value == current; }, 260);
        // Stores the fixed value and not the translated label, so the setting does not depend on
        // the interface language.
        if (picked) dialog.set_field("intent", Value(std::string(kIntentChoices[*picked].value)));
        ImGui::EndTable();
    }
    check(dialog, "bpc", i18n::tr(language, "Use Black Point Compensation"));
    // ImGui shows only the part before "##"; the rest counts towards the button's id.
    const std::string load = std::string(i18n::tr(language, "Load Profile\u2026")) + "##load_profile";
    if (button_stop(dialog, "load_profile", load)) load_color_profile(app, dialog);
}

}  // namespace velmora_ui::dialogs
