/*
 * Provides the controls the character sections are built from: checkbox, combo, number field and
 * swatch menu. Each one reads its setting from the group, draws it as a keyboard focus stop and
 * stores a new value only after a user action. The rules for what gets stored and which label
 * shows are kept in `char_check_next`, `char_number_stored` and `char_choice_label`, which use no
 * ImGui state and so can be called without a window.
 */
#include "ui/dialogs/style/char_widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/session.hpp"
#include "ui-kit/keys.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Value;

// Builds the focus stop name, which also serves as the salt of number fields. The sections spell
// out the same "c." form for controls they draw themselves.
std::string char_field_key(std::string_view key) { return "c." + std::string(key); }

}  // namespace

Value char_check_next(const Value& shown, bool sparse) {
    if (sparse) {
        // Null is the unset state, and any other value that is not a boolean is treated like it:
        // the next click stores true.
        if (!shown.is_bool()) return Value(true);
        return shown.as_bool() ? Value(false) : Value();
    }
    // Only a stored true counts as on, so a missing value in a dense group becomes true on the
    // first click.
    return Value(!(shown.is_bool() && shown.as_bool()));
}

std::optional<Value> char_number_stored(widgets::NumOutcome outcome, double scale, bool sparse) {
    if (outcome.cleared()) return sparse ? std::optional<Value>(Value()) : std::nullopt;
    if (!outcome.set()) return std::nullopt;
    // Undoes the scaling done for display: 150 at a scale of 100 is stored as 1.5. A result that
    // is not finite is stored as null.
    const double stored = outcome.value / scale;
    return std::isfinite(stored) ? Value(stored) : Value();
}

std::string_view char_choice_label(const Value& shown, std::span<const CharChoice> choices) {
    for (const CharChoice& choice : choices)
        if (choice.value == shown) return choice.label;
    return {};
}

void char_check(Dialog& dialog, const CharFields& group, std::string_view key, std::string_view label) {
    const Value shown = group.get(dialog, key);
    // `Checkbox` flips this copy, but the flipped value is not used. A boolean cannot hold the
    // third state, so the value to store is worked out from `shown`.
    bool ticked = shown.is_bool() && shown.as_bool();
    const bool mixed = group.sparse && shown.is_null();
    // An unset setting is drawn with ImGui's mixed mark, which tells it apart from off. The flag
    // must be popped right after the box or it would spread to later items.
    if (mixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    const std::string caption = std::string(label) + "##cs" + std::string(key);
    const std::string stop = char_field_key(key);
    (void)focus_stop(dialog, stop);
    bool clicked = ImGui::Checkbox(caption.c_str(), &ticked);
    if (mixed) ImGui::PopItemFlag();
    // Space on a focused box goes on to the next state, as a click does.
    if (focus_keys_reach(dialog, stop) && kit::key_pressed(ImGuiKey_Space, false)) clicked = true;
    focus_stop_drawn(dialog, stop, false);
    // A click and the space key end in the same flag, so both in one frame still advance the state
    // by one step.
    if (clicked) CharFields::set(dialog, key, char_check_next(shown, group.sparse));
}

void char_choice(std::string_view language, Dialog& dialog, const CharFields& group, std::string_view key,
                 std::span<const CharChoice> choices) {
    const Value shown = group.get(dialog, key);
    const std::string_view label = char_choice_label(shown, choices);
    // A value that matches no choice shows as a blank; the translation is not asked for an empty
    // label.
    const std::string closed(label.empty() ? std::string_view() : i18n::tr(language, label));
    ImGui::PushID("cs");
    // The combo's own id is the same for all settings, so the key on the id stack is what keeps
    // them apart.
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(200);
    const std::string stop = char_field_key(key);
    (void)focus_stop(dialog, stop);
    const bool open = ImGui::BeginCombo("##choice", closed.c_str());
    const int step = combo_stop_drawn(dialog, stop, open);
    if (!open) {
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i].value == shown) index = i;
        if (const auto next = stepped_choice(index, choices.size(), step))
            CharFields::set(dialog, key, choices[*next].value);
    }
    if (open) {
        if (group.sparse && ImGui::Selectable(" ##unset", shown.is_null())) CharFields::set(dialog, key, Value());
        for (std::size_t i = 0; i < choices.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const std::string caption(i18n::tr(language, choices[i].label));
            if (ImGui::Selectable(caption.c_str(), choices[i].value == shown))
                CharFields::set(dialog, key, choices[i].value);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::PopID();
}

void char_number(Dialog& dialog, const CharFields& group, std::string_view key, std::string_view suffix, double scale,
                 double minimum, double maximum) {
    const Value shown = group.get(dialog, key);
    // Anything that is not a number, null included, gives an empty field. A stored 0.5 at a scale
    // of 100 shows as 50.
    widgets::NumField field{.value = shown.is_number() ? std::optional<double>(shown.as_f64() * scale) : std::nullopt,
                            .salt = char_field_key(key),
                            .kind = widgets::NumKind::plain(std::string(suffix), 2),
                            .min = minimum,
                            .max = maximum,
                            .width = 80};
    if (auto stored = char_number_stored(num_stop(dialog, char_field_key(key), field), scale, group.sparse))
        CharFields::set(dialog, key, std::move(*stored));
}

void char_swatch(std::string_view language, Dialog& dialog, const CharFields& group, std::string_view key,
                 const velmora_engine::Session& session, std::optional<std::string_view> first_label) {
    // The labels are views of the document's swatch names, so this list is good only for the call
    // below and must not be kept.
    std::vector<CharChoice> choices;
    if (first_label) choices.push_back({Value(""), *first_label});
    if (const velmora_engine::DocState* state = session.active_doc())
        for (const auto& swatch : *state->doc->swatches) choices.push_back({Value(swatch.name), swatch.name});
    char_choice(language, dialog, group, key, choices);
}

}  // namespace velmora_ui::dialogs
