/*
 * Draws the body of the dialogs that confirm deleting a paragraph or character style, and works
 * out which styles can take its place. One shared body serves both kinds, told apart by
 * `paragraph`. It only records the choice in the dialog field "replaceWith"; no style is deleted
 * and no text reassigned here. `style_in_use` picks the wording above the menu and
 * `replacement_styles` supplies its rows.
 */
#include "ui/dialogs/style/delete_style.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>

#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Value;

bool is_reserved_style_name(std::string_view name) {
    return name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]";
}

// Only the reserved names are translated for display. A name the user gave is shown untouched,
// even if the translations happen to have an entry for it.
std::string reserved_caption(std::string_view language, std::string_view name) {
    return std::string(is_reserved_style_name(name) ? i18n::tr(language, name) : name);
}

void delete_label(std::string_view text, float size, bool muted) {
    float got = size;
    // When no font is found the text is drawn in the current one. The pops below repeat the
    // conditions of the pushes, which keeps ImGui's stacks balanced.
    ImFont* font = kit::find_font(ImGui::GetCurrentContext(), kit::FontId{size, kit::Family::proportional()}, &got);
    if (font != nullptr) ImGui::PushFont(font);
    if (muted) {
        const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
        ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    }
    rtl::label(text);
    if (muted) ImGui::PopStyleColor();
    if (font != nullptr) ImGui::PopFont();
}

void delete_style_body(DialogsApp& app, Dialog& dialog, bool paragraph) {
    const std::string_view language = app.ui.language;
    const std::string name = dialog.s("name");
    // An invisible item that makes the body at least 380 wide, however short the question is.
    ImGui::Dummy(ImVec2(380, 0));
    std::string question(i18n::tr(language, paragraph ? "Delete the paragraph style \"{name}\"?"
                                                      : "Delete the character style \"{name}\"?"));
    // The name goes in after translation, so each language can put it where its grammar needs it.
    // The 6 is the length of "{name}"; a translation without the marker is shown as it is.
    if (const std::size_t at = question.find("{name}"); at != std::string::npos)
        question.replace(at, 6, reserved_caption(language, name));
    delete_label(question, 12.5F, false);
    ImGui::Dummy(ImVec2(0, 8));
    const velmora_engine::DocState* state = app.session.active_doc();
    // With no active document there are no styles to offer, so only the question is drawn.
    if (state == nullptr) return;
    const velmora_engine::Document& doc = *state->doc;
    const std::vector<std::string> choices = replacement_styles(doc, name, paragraph);
    delete_label(i18n::tr(language, style_in_use(doc, name, paragraph)
                                        ? "This style is in use. Text using it will be reassigned to:"
                                        : "Replace with:"),
                 11, true);
    ImGui::Dummy(ImVec2(0, 4));
    // The default is written to the field on the first draw, so "replaceWith" has a value even if
    // the user never touches the menu. Later draws find the field and keep the user's choice.
    if (dialog.fields.find("replaceWith") == nullptr)
        dialog.set_field("replaceWith", Value(paragraph ? "[Basic Paragraph]" : "[None]"));
    const std::string chosen = dialog.s("replaceWith");
    ImGui::SetNextItemWidth(260);
    (void)focus_stop(dialog, "replaceWith");
    const bool open =
        ImGui::BeginCombo(paragraph ? "##del_para_replace" : "##del_char_replace", reserved_caption(language, chosen).c_str());
    const int step = combo_stop_drawn(dialog, "replaceWith", open);
    if (!open) {
        const auto at = std::ranges::find(choices, chosen);
        // A choice that is not in the list gives no index rather than the end position, which
        // would lie past the last row.
        const std::optional<std::size_t> index =
            at == choices.end() ? std::nullopt : std::optional<std::size_t>(at - choices.begin());
        if (const auto next = stepped_choice(index, choices.size(), step)) dialog.set_field("replaceWith", Value(choices[*next]));
        return;
    }
    for (std::size_t i = 0; i < choices.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // Captions may be translated, but the comparison and the stored value use the real style
        // name.
        if (ImGui::Selectable(reserved_caption(language, choices[i]).c_str(), choices[i] == chosen))
            dialog.set_field("replaceWith", Value(choices[i]));
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

}  // namespace

// Paragraph styles are looked for on paragraphs and character styles on the runs of each story, by
// name. The search ends at the first use found.
bool style_in_use(const velmora_doc::Document& doc, std::string_view name, bool paragraph) {
    for (const auto& entry : doc.stories) {
        const auto& story = *entry.value;
        if (paragraph) {
            for (const auto& para : story.paras)
                if (para->style == name) return true;
        } else {
            for (const auto& span : story.runs())
                if (span.run->format().style == name) return true;
        }
    }
    return false;
}

// The style being deleted is left out, so it cannot replace itself. With character styles "Bold"
// and "Code", deleting "Bold" offers "[None]" and "Code".
std::vector<std::string> replacement_styles(const velmora_doc::Document& doc, std::string_view name,
                                            bool paragraph) {
    std::vector<std::string> names;
    if (paragraph) {
        for (const auto& style : doc.styles->paragraph)
            if (style.name != name) names.push_back(style.name);
    } else {
        // "[None]" is added by hand so that a character style can be replaced by no style at all;
        // the paragraph list has no such entry.
        names.emplace_back("[None]");
        for (const auto& style : doc.styles->character)
            if (style.name != name) names.push_back(style.name);
    }
    return names;
}

void delete_paragraph_style(DialogsApp& app, Dialog& dialog) { delete_style_body(app, dialog, true); }
void delete_character_style(DialogsApp& app, Dialog& dialog) { delete_style_body(app, dialog, false); }

}  // namespace velmora_ui::dialogs
