/*
 * Edits the document's hyphenation exceptions through session commands, holding no copy of them
 * between frames. Drawing the body handles the word field and its button first and asks the
 * session for the list afterwards, so a word added by the button shows in the same frame. Adding
 * and removing go through the app's `run`, while listing calls the session directly.
 */
#include "ui/dialogs/user_dictionary.hpp"

#include <imgui.h>

#include <cfloat>
#include <utility>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {

using base::json::Object;
using base::json::Value;

void user_dictionary_add(DialogsApp& app, Dialog& dialog) {
    const std::string typed = dialog.s("word");
    const std::string_view word = base::utf8::trim_white_space(typed);
    if (word.empty()) return;
    auto added = app.run("hyphenation.addException", Value(Object{{"word", std::string(word)}}));
    if (added)
        dialog.set_field("word", Value(""));
    else
        app.ui.status = "User Dictionary: " + added.error();
}

std::vector<std::string> user_dictionary_words(DialogsApp& app) {
    std::vector<std::string> words;
    // Straight to the session every frame, so a failure leaves the message line alone.
    auto listed = app.session.execute("hyphenation.list", Value(Object{}));
    if (!listed || !listed->is_array()) return words;
    // An item that is not text still gets a row, as an empty string, so the rows match the
    // session's list one for one.
    for (const Value& item : listed->as_array()) words.push_back(item.is_string() ? item.as_string() : std::string());
    return words;
}

void user_dictionary(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    section_heading(i18n::tr(language, "Hyphenation Exceptions"));
    float size = 10.5F;
    ImFont* note = kit::find_font(ImGui::GetCurrentContext(), kit::FontId{10.5F, kit::Family::proportional()}, &size);
    if (note != nullptr) ImGui::PushFont(note);
    rtl::label(i18n::tr(language,
                        "Type a word with ~ at each allowed break (ex~am~ple); without ~ the word is never hyphenated."),
               rtl::WrapMode::Wrap);
    // Tests the same pointer as the push, so the font stack stays balanced when no font was found.
    if (note != nullptr) ImGui::PopFont();
    text_field(dialog, "word", 200);
    ImGui::SameLine();
    if (button_stop(dialog, "add", std::string(i18n::tr(language, "Add")))) user_dictionary_add(app, dialog);

    const std::vector<std::string> words = user_dictionary_words(app);
    // Applies to the next window begun, so it must stay ahead of BeginChild; it caps the height at
    // 180 and leaves the width free.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 180));
    ImGui::BeginChild("ud_list", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysAutoResize);
    const std::string remove(i18n::tr(language, "Remove"));
    for (std::size_t i = 0; i < words.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        ImGui::AlignTextToFramePadding();
        rtl::label(words[i]);
        ImGui::SameLine();
        // The key holds the word, not the row number, so the focus stays with its word when rows
        // above it go. `words` is a copy, so removing here does not disturb the loop; the row is
        // gone from the next frame's list.
        if (button_stop(dialog, "remove:" + words[i], remove))
            (void)app.run("hyphenation.removeException", Value(Object{{"word", words[i]}}));
        ImGui::PopID();
    }
    ImGui::EndChild();
}

}  // namespace velmora_ui::dialogs
