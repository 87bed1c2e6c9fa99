/*
 * Deletes a swatch, either at once or through a dialog that asks what its uses should take. The
 * asking path first checks whether the document uses the swatch; if so, it opens a dialog whose
 * fields carry the name and an empty replacement. While open, the dialog draws from those fields
 * and writes the choice back to them, and the request builder turns the same fields into the
 * delete command. An empty replacement stands for the unnamed swatch throughout.
 */
#include "ui/dialogs/style/delete_swatch.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>

#include "doc/document/document.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/session.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {

using base::json::Object;
using base::json::Value;

std::vector<std::string> replacement_swatches(const velmora_doc::Document& doc, std::string_view name) {
    std::vector<std::string> names;
    for (const auto& swatch : *doc.swatches)
        if (!swatch.hidden && swatch.name != name) names.push_back(swatch.name);
    return names;
}

StyleRequest delete_swatch_request(const Dialog& dialog) {
    Object params{{"name", Value(dialog.s("name"))}};
    if (const std::string replacement = dialog.s("replaceWith"); !replacement.empty())
        params.insert_or_assign("replaceWith", Value(replacement));
    return {"swatch.delete", Value(std::move(params))};
}

bool delete_swatch_asking(DialogsApp& app, const std::string& name) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return false;
    if (!velmora_engine::cmd::style::swatch_in_use(*state->doc, name))
        return app.run("swatch.delete", Object{{"name", Value(name)}}).has_value();
    // Nothing is deleted yet at this point, so false can mean no document, a failed command or a
    // question still open.
    open(app, Dialog::create("deleteSwatch", Object{{"name", Value(name)}, {"replaceWith", Value("")}}));
    return false;
}

void delete_swatch(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    const std::string name = dialog.s("name");
    ImGui::Dummy(ImVec2(380, 0));
    std::string question(i18n::tr(language, "Delete the swatch \"{name}\"?"));
    // The 6 is the length of "{name}". A translation without the placeholder is shown unchanged.
    if (const std::size_t at = question.find("{name}"); at != std::string::npos) question.replace(at, 6, name);
    rtl::label(question);
    ImGui::Dummy(ImVec2(0, 8));
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    rtl::label(i18n::tr(language, "This swatch is in use. What uses it will take:"));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 4));
    const std::string unnamed(i18n::tr(language, "Unnamed Swatch (the same colour)"));
    const std::string chosen = dialog.s("replaceWith");
    const std::vector<std::string> choices = replacement_swatches(*state->doc, name);
    ImGui::SetNextItemWidth(260);
    (void)focus_stop(dialog, "replaceWith");
    const bool open = ImGui::BeginCombo("##del_swatch_replace", chosen.empty() ? unnamed.c_str() : chosen.c_str());
    const int step = combo_stop_drawn(dialog, "replaceWith", open);
    if (!open) {
        // The unnamed swatch first, then the others.
        const auto at = std::ranges::find(choices, chosen);
        // Row 0 is the unnamed swatch, so named choices sit one higher: with choices A and B, "B"
        // has index 2, and a step to row 1 stores choices[0], which is A. A chosen name that is no
        // longer offered has no index.
        const std::optional<std::size_t> index =
            chosen.empty()          ? std::optional<std::size_t>(0)
            : at == choices.end() ? std::nullopt
                                  : std::optional<std::size_t>(at - choices.begin() + 1);
        if (const auto next = stepped_choice(index, choices.size() + 1, step))
            dialog.set_field("replaceWith", Value(*next == 0 ? std::string() : choices[*next - 1]));
        // Dear ImGui wants EndCombo only after a BeginCombo that returned true, so the closed box
        // leaves here.
        return;
    }
    if (ImGui::Selectable(unnamed.c_str(), chosen.empty())) dialog.set_field("replaceWith", Value(""));
    for (std::size_t i = 0; i < choices.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(choices[i].c_str(), choices[i] == chosen)) dialog.set_field("replaceWith", Value(choices[i]));
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

}  // namespace velmora_ui::dialogs
