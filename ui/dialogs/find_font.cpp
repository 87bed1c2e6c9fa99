/*
 * Draws the Find/Replace Font body and records the choice made in it, without running the
 * replacement. On the first draw find_font_fill asks the session for the document's fonts and
 * keeps the answer in "_fonts"; each draw then turns that field into rows again through
 * find_font_entries. Picking a row writes "family" and "style", the font to replace, while the two
 * combos below write "toFamily" and "toStyle".
 */
#include "ui/dialogs/find_font.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <optional>
#include <utility>

#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/font_names.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// The colour of a missing font.
constexpr ImU32 kFindFontMissing = IM_COL32(0xE5, 0x4B, 0x4B, 0xFF);

// A member that is absent or not a string reads as empty, so an incomplete entry still makes a
// row.
std::string find_font_text(const Value& entry, std::string_view key) {
    const Value* member = entry.find(key);
    return member != nullptr && member->is_string() ? member->as_string() : std::string();
}

bool find_font_flag(const Value& entry, std::string_view key) {
    const Value* member = entry.find(key);
    return member != nullptr && member->is_bool() && member->as_bool();
}

// Replaces the first occurrence only. A text without the placeholder, such as a translation that
// leaves it out, comes back unchanged.
std::string find_font_replace(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::vector<FontListEntry> find_font_entries(const Dialog& dialog) {
    std::vector<FontListEntry> out;
    const Value* fonts = dialog.fields.find("_fonts");
    if (fonts == nullptr || !fonts->is_array()) return out;
    for (const Value& entry : fonts->as_array()) {
        if (!entry.is_object()) {
            // An entry of another type becomes an empty row instead of being dropped, so row
            // numbers keep matching positions in "_fonts" and the summary counts it too.
            out.push_back({});
            continue;
        }
        // A font is marked missing when either its family or only its style is missing.
        out.push_back({find_font_text(entry, "family"), find_font_text(entry, "style"),
                       find_font_flag(entry, "missing") || find_font_flag(entry, "styleMissing")});
    }
    return out;
}

std::string find_font_summary(std::string_view language, const std::vector<FontListEntry>& entries) {
    std::size_t missing = 0;
    for (const FontListEntry& entry : entries) missing += entry.missing ? 1 : 0;
    // The text is translated with its placeholders still in place, so a translation may put the
    // numbers in any order. Five entries with two missing give "Fonts in Document: 5    Missing:
    // 2".
    std::string text(i18n::tr(language, "Fonts in Document: {count}    Missing: {missing}"));
    text = find_font_replace(std::move(text), "{count}", std::to_string(entries.size()));
    return find_font_replace(std::move(text), "{missing}", std::to_string(missing));
}

std::string find_font_caption(const FontListEntry& entry) {
    std::string caption = entry.family + " " + entry.style;
    // Family "Sans" with style "Bold" gives "Sans Bold", with the sign and a space in front when
    // the font is missing.
    return entry.missing ? "\u26a0 " + caption : caption;
}

void find_font_fill(DialogsApp& app, Dialog& dialog) {
    // Tests that the field is there, not what it holds, so an empty list counts as filled and the
    // command is not run again on every draw.
    if (dialog.fields.find("_fonts") != nullptr) return;
    // Asked of the session directly, once per opening: a failure leaves the list empty.
    auto listed = app.session.execute("font.list", Value(Object{}));
    // The null value written after a failure is not an array, so find_font_entries returns no rows
    // for it.
    dialog.set_field("_fonts", listed ? std::move(*listed) : Value());
}

void find_font(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    find_font_fill(app, dialog);
    const std::vector<FontListEntry> entries = find_font_entries(dialog);
    rtl::label(find_font_summary(language, entries));

    // Both are read before the rows are drawn, so a pick moves the highlight on the next draw and
    // not halfway down the list.
    const std::string family = dialog.s("family");
    const std::string style = dialog.s("style");
    // Applies to the next window, so it has to come directly before the child: the list may grow
    // to a height of 180 and its width has no limit.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 180));
    ImGui::BeginChild("ff_list", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysAutoResize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FontListEntry& entry = entries[i];
        ImGui::PushID(static_cast<int>(i));
        // The colour is pushed and popped under the same condition; the two must stay alike or
        // ImGui's style stack gets out of balance.
        if (entry.missing) ImGui::PushStyleColor(ImGuiCol_Text, kFindFontMissing);
        if (selectable_stop(dialog, "font." + std::to_string(i), find_font_caption(entry),
                            entry.family == family && entry.style == style)) {
            dialog.set_field("family", Value(entry.family));
            dialog.set_field("style", Value(entry.style));
        }
        if (entry.missing) ImGui::PopStyleColor();
        ImGui::PopID();
    }
    // EndChild is called whatever BeginChild returned, unlike EndTable and EndCombo, which are
    // called only after their Begin returned true.
    ImGui::EndChild();

    ImGui::Dummy(ImVec2(1, 8));
    section_heading(i18n::tr(language, "Replace With"));
    const velmora_engine::DocState* state = app.session.active_doc();
    // The styles offered below are looked up in the font scope of the active document; without a
    // document or a scope of its own the number is 0.
    const std::uint32_t scope = state != nullptr && state->font_scope ? state->font_scope->number() : 0;
    const velmora_fonts::fontdb::ScopedFonts fonts = velmora_fonts::fontdb::FontDb::global().scoped(scope);
    // Pushed before BeginTable, which reads the padding, and popped outside the if, so the stack
    // stays balanced when the table is not drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 6));
    if (ImGui::BeginTable("ff_to", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Font Family:"));
        ImGui::TableNextColumn();
        const std::string to_family = dialog.s("toFamily");
        ImGui::SetNextItemWidth(170);
        // This limit is meant for the popup of the combo, which is the next window opened, and
        // caps its height at 440.
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 440));
        (void)focus_stop(dialog, "toFamily");
        const bool open = ImGui::BeginCombo("##toFamily", to_family.c_str());
        if (const int step = combo_stop_drawn(dialog, "toFamily", open); step != 0) {
            // The family list is asked for only when there is a step to apply. model is held in a
            // local because families refers to what it points at.
            const panels::FontMenuModel model = app.font_menu();
            const std::vector<velmora_fonts::group::FamilyInfo>& families = *model;
            const auto at = std::ranges::find_if(families, [&](const auto& f) { return f.family == to_family; });
            // With families A, B and C, a "toFamily" of "B" is position 1. An empty or unknown
            // family has no position.
            const std::optional<std::size_t> current =
                at == families.end() ? std::nullopt : std::optional<std::size_t>(at - families.begin());
            if (const auto next = stepped_choice(current, families.size(), step))
                dialog.set_field("toFamily", Value(families[*next].family));
        }
        if (open) {
            // The font menus' families, kept until the fonts change.
            const panels::FontMenuModel model = app.font_menu();
            const std::vector<velmora_fonts::group::FamilyInfo>& families = *model;
            for (std::size_t i = 0; i < families.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(families[i].family.c_str(), families[i].family == to_family))
                    dialog.set_field("toFamily", Value(families[i].family));
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, "Font Style:"));
        ImGui::TableNextColumn();
        std::vector<Choice> styles;
        // Reads "toFamily" again instead of using to_family, since the combo above may just have
        // changed it; the styles then belong to the new family in the same draw.
        for (const auto& traits : fonts.style_traits(dialog.s("toFamily"))) styles.push_back({traits.name, traits.name});
        combo(dialog, "toStyle", styles);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    float size = 11;
    ImFont* small = kit::find_font(ImGui::GetCurrentContext(), kit::FontId{11, kit::Family::proportional()}, &size);
    // When no small font is found the note is drawn in the current font; the pop below tests the
    // same pointer to stay paired.
    if (small != nullptr) ImGui::PushFont(small);
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(theme::Tokens::get(ImGui::GetCurrentContext()).text_muted));
    rtl::label(i18n::tr(language, "OK changes all: text and paragraph/character styles."));
    ImGui::PopStyleColor();
    if (small != nullptr) ImGui::PopFont();
}

}  // namespace velmora_ui::dialogs
