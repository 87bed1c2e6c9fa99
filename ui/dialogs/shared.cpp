/*
 * Works on the fields of a Dialog and draws text with ImGui, keeping no state of its own. Margin
 * linking compares the current texts with those stored in the dialog by the previous call, so it
 * has to run again after an edit for the edit to spread. The remaining helpers draw one line of
 * text or collect swatch names.
 */
#include "ui/dialogs/shared.hpp"

#include <imgui.h>

#include <variant>

#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/text.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {

using base::json::Array;
using base::json::Value;

std::vector<std::string> margin_texts(const Dialog& dialog) {
    std::vector<std::string> texts;
    for (const MarginRow& row : kMarginRows) texts.push_back(dialog.s(row.key));
    return texts;
}

void link_margins(Dialog& dialog) {
    std::vector<std::string> now = margin_texts(dialog);
    std::vector<std::string> before;
    const Value* kept = dialog.fields.find("_margins");
    bool readable = kept != nullptr && kept->is_array();
    if (readable) {
        for (const Value& text : kept->as_array()) {
            if (!text.is_string()) {
                readable = false;
                break;
            }
            before.push_back(text.as_string());
        }
    }
    // Without a usable record, as on the first call, the current texts stand in for the old ones,
    // so no margin counts as changed.
    if (!readable) before = now;
    if (dialog.b("link")) {
        const std::size_t common = std::min(now.size(), before.size());
        for (std::size_t i = 0; i < common; ++i) {
            // With old texts 3, 3, 3, 3 and new texts 3, 5, 3, 3, index 1 differs first and all
            // four become 5.
            if (now[i] == before[i]) continue;
            const std::string text = now[i];
            for (const MarginRow& row : kMarginRows) dialog.set_field(row.key, Value(text));
            now.assign(kMarginRows.size(), text);
            break;
        }
    }
    Array texts;
    for (std::string& text : now) texts.emplace_back(std::move(text));
    dialog.set_field("_margins", Value(std::move(texts)));
}

void status_line(const Dialog& dialog) {
    const Value* status = dialog.fields.find("status");
    if (status == nullptr || !status->is_string()) return;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    rtl::label(status->as_string());
    ImGui::PopStyleColor();
}

void section_heading(std::string_view text) {
    float size = 12;
    ImFont* font = kit::find_font(ImGui::GetCurrentContext(), theme::semibold(12), &size);
    // The pop below repeats this test to keep the font stack balanced; without the font, the
    // heading uses the current one.
    if (font != nullptr) ImGui::PushFont(font);
    rtl::label(text);
    if (font != nullptr) ImGui::PopFont();
}

std::vector<std::string> rule_swatch_names(const velmora_engine::Session& session) {
    std::vector<std::string> names;
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return names;
    for (const auto& swatch : *state->doc->swatches)
        if (!std::holds_alternative<velmora_color::swatch::SwatchValue::Gradient>(swatch.value.value))
            names.push_back(swatch.name);
    return names;
}

}  // namespace velmora_ui::dialogs
