/*
 * Draws the notes list in immediate mode: each frame show asks the session for the notes, draws
 * the draft field with its button, then passes the listed notes one by one to notes_panel_entry.
 * The buttons change the document only through commands given to app.run, so a new or deleted note
 * is reflected when the list is read again in the next frame. The draft text is kept with the
 * ImGui context, because show itself holds nothing between frames.
 */
#include "ui/panels/notes/notes_panel.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <string>

#include "base/utf8.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::notes {
namespace {

using base::json::Object;
using base::json::Value;

constexpr float kNotesGroupMargin = 6;
// The note marker takes three bytes of UTF-8.
constexpr std::uint64_t kNotesMarkerBytes = 3;

// One note of the list: its group frame with the author, the text and the three buttons.
void notes_panel_entry(PanelsApp& app, const Value& entry, std::size_t index) {
    const std::string& language = app.ui.language;
    // A missing story or id becomes a null value, and the buttons below pass it on to their
    // commands as it is.
    const Value story = entry.find("story") != nullptr ? *entry.find("story") : Value();
    const Value id = entry.find("id") != nullptr ? *entry.find("id") : Value();
    const std::uint64_t at = bits::unsigned_of(entry.find("at")).value_or(0);
    const std::string author = bits::string_of(entry.find("author"));
    const std::string text = bits::string_of(entry.find("text"));

    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // The frame's height is known only once the contents are laid out, so the contents go to
    // channel 1 and the frame, added last, to channel 0. Merging then puts the frame beneath the
    // text.
    draw.ChannelsSplit(2);
    draw.ChannelsSetCurrent(1);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::PushID(static_cast<int>(index));
    ImGui::SetCursorScreenPos(ImVec2(top.x + kNotesGroupMargin, top.y + kNotesGroupMargin));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(top.x + width - kNotesGroupMargin);
    if (!author.empty()) bits::label(author, 10.5F, tokens.text_muted, kit::probe::indexed("note_author", index));
    bits::wrapped(text, 0, tokens.text, kit::probe::indexed("note_text", index));
    ImGui::PopTextWrapPos();
    // Selects the marker itself: a note at byte 120 gives anchor 120 and focus 123.
    if (bits::button(kit::probe::indexed("Go To", index), i18n::tr(language, "Go To"), true, true))
        app.run("text.select", Object{{"story", story}, {"anchor", at}, {"focus", at + kNotesMarkerBytes}});
    ImGui::SameLine();
    if (bits::button(kit::probe::indexed("Convert to Text", index), i18n::tr(language, "Convert to Text"), true, true))
        app.run("note.convertToText", Object{{"story", story}, {"id", id}});
    ImGui::SameLine();
    if (bits::button(kit::probe::indexed("Delete", index), i18n::tr(language, "Delete"), true, true))
        app.run("note.delete", Object{{"story", story}, {"id", id}});
    ImGui::EndGroup();
    ImGui::PopID();
    // EndGroup makes the whole group the last item, so this is the lower right corner of all its
    // contents. No other item may be submitted in between.
    const ImVec2 bottom = ImGui::GetItemRectMax();
    draw.ChannelsSetCurrent(0);
    draw.AddRect(top, ImVec2(top.x + width, bottom.y + kNotesGroupMargin), kit::to_imgui(tokens.control_border),
                 static_cast<float>(tokens.radius));
    draw.ChannelsMerge();
    ImGui::SetCursorScreenPos(ImVec2(top.x, bottom.y + kNotesGroupMargin));
    // The empty item makes the window count the height reached by moving the cursor.
    ImGui::Dummy(ImVec2(width, 0));
}

}  // namespace

void show(PanelsApp& app) {
    auto listed = app.session.execute("note.list", Object{});
    // A failed listing leaves the panel blank, the draft field included.
    if (!listed) return;
    static const base::json::Array kNoNotes;
    const base::json::Array& notes = listed->is_array() ? listed->as_array() : kNoNotes;
    const velmora_engine::DocState* state = app.session.active_doc();
    const bool caret = state != nullptr && state->selection.text.has_value();
    const std::string& language = app.ui.language;

    std::string& next = kit::context_value<std::string>(ImGui::GetCurrentContext(), "new_note_text");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float rows = 2 * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
    ImGui::InputTextMultiline("##new_note_text", &next, ImVec2(-1.0F, rows));
    kit::note_text_area();
    kit::probe::item("new_note_text", next);
    widgets::panel_focus::item("new_note_text", true);
    // The hint gives way as soon as the field has focus, even before anything is typed.
    if (next.empty() && !ImGui::IsItemActive()) {
        const kit::GalleyPtr hint = rtl::plain(ImGui::GetCurrentContext(), i18n::tr(language, "Note text"),
                                               theme::text_style(ImGui::GetCurrentContext(), theme::TextStyle::Body),
                                               theme::Tokens::get(ImGui::GetCurrentContext()).text_disabled);
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        if (hint) kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *hint, at.x + padding.x,
                             at.y + padding.y);
    }
    // Only this copy is trimmed: a draft of nothing but spaces keeps the button disabled, while
    // the field still shows what was typed.
    const std::string trimmed(base::utf8::trim_white_space(next));
    if (bits::button("New Note at Cursor", i18n::tr(language, "New Note at Cursor"), caret && !trimmed.empty())) {
        auto made = app.run("note.new", Object{{"text", trimmed}});
        // On failure the draft stays in the field, so it can be sent again.
        if (made)
            next.clear();
        else
            app.ui.status = "Notes: " + made.error();
    }
    ImGui::Separator();
    if (notes.empty()) {
        bits::label(i18n::tr(language, "No notes in this document."), 11, bits::ink(bits::Ink::Muted), "notes_none");
        return;
    }
    // Entries below the visible part of the panel are not drawn: the space
    // they would take (as much as the drawn ones took on average) keeps the
    // scroll range.
    const float visible_bottom = ImGui::GetWindowDrawList()->GetClipRectMax().y;
    const float list_top = ImGui::GetCursorScreenPos().y;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // The first entry is drawn in any case, so the division has i of at least 1. With 40 notes
        // of which the first 5 took 400 points, each counts as 80 and the other 35 become a spacer
        // of 2800.
        if (i > 0 && ImGui::GetCursorScreenPos().y > visible_bottom) {
            const float each = (ImGui::GetCursorScreenPos().y - list_top) / static_cast<float>(i);
            ImGui::Dummy(ImVec2(1, each * static_cast<float>(notes.size() - i)));
            break;
        }
        notes_panel_entry(app, notes[i], i);
    }
}

}  // namespace velmora_ui::panels::notes
