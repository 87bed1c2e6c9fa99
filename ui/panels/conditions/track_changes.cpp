/*
 * Draws the tracked changes of the active document: a switch for tracking, a scrolling list with a
 * row for each change, and two buttons that settle the whole list. The list is asked for anew in
 * each frame and a click answers with a command, so nothing is cached between frames. A row copies
 * the story and the positions out of its JSON entry, and these tell the select, accept and reject
 * commands which change is meant.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "base/utf8.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/conditions/conditions.hpp"
#include "ui/panels/conditions/pieces.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::panels::interactive {
namespace {

using base::json::Object;
using base::json::Value;

constexpr std::size_t kChangeShownChars = 40;
constexpr float kChangeTextSize = 11;
constexpr float kChangeListMaxHeight = 260;

// The change's text as listed: its first characters, line feeds shown as pilcrows.
std::string changes_excerpt(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    // Counts code points, not bytes: decode moves at past a whole sequence, so the cut after 40
    // cannot split one.
    for (std::size_t shown = 0; at < text.size() && shown < kChangeShownChars; ++shown) {
        const char32_t c = base::utf8::decode(text, at);
        base::utf8::append(out, c == U'\n' ? U'\u00B6' : c);
    }
    return out;
}

// A frameless button showing `text` at the list's size, struck through for a deletion.
bool changes_row_button(std::string_view id, const std::string& text, bool struck, const theme::Tokens& tokens) {
    const kit::GalleyPtr laid = rtl::plain(ImGui::GetCurrentContext(), text,
                                           kit::FontId{kChangeTextSize, kit::Family::proportional()}, tokens.text);
    const ImVec2 padding(4, 2);
    // A text 100 wide and 14 high gives a button of 108 by 18; the text starts 4 in and 2 down,
    // and the strike runs at height 9 from 4 to 104. Without a layout, a width of 1 and the line
    // height stand in.
    const float w = (laid ? laid->width() : 1.0F) + 2 * padding.x;
    const float h = (laid ? laid->height() : ImGui::GetTextLineHeight()) + 2 * padding.y;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button comes first because it reserves the space and takes the click. The hover fill,
    // the text and the strike are then drawn over its rectangle in that order, which keeps the
    // fill behind the text. ImGui does not accept a zero size, hence the minimum of 1.
    const bool clicked = ImGui::InvisibleButton(std::string(id).c_str(), ImVec2(std::max(w, 1.0F), std::max(h, 1.0F)));
    kit::probe::item(id, text, struck);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    if (ImGui::IsItemHovered())
        draw.AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kit::to_imgui(tokens.hover), 2);
    if (laid) kit::paint(ImGui::GetCurrentContext(), draw, *laid, at.x + padding.x, at.y + padding.y);
    if (struck) {
        const float mid = at.y + h / 2;
        draw.AddLine(ImVec2(at.x + padding.x, mid), ImVec2(at.x + w - padding.x, mid), kit::to_imgui(tokens.text), 1);
    }
    return clicked;
}

// The width a small button takes for `shown`.
float changes_small_width(std::string_view shown) {
    return ImGui::CalcTextSize(std::string(shown).c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

void changes_entry(PanelsApp& app, const Value& change, std::size_t index, const theme::Tokens& tokens) {
    const std::string& language = app.ui.language;
    // The three positions are handed back to the commands as they came; a missing key becomes
    // null.
    const Value story = change.find("story") != nullptr ? *change.find("story") : Value();
    const Value start = change.find("start") != nullptr ? *change.find("start") : Value();
    const Value end = change.find("end") != nullptr ? *change.find("end") : Value();
    // Any kind other than "inserted" is shown as a deletion.
    const bool inserted = bits::string_of(change.find("kind")) == "inserted";
    const std::string label = std::string(i18n::tr(language, inserted ? "Added" : "Deleted")) + " \u201C" +
                              changes_excerpt(bits::string_of(change.find("text"))) + "\u201D";

    ImGui::PushID(static_cast<int>(index));
    const float right = bits::row_right_edge();
    if (changes_row_button(kit::probe::indexed("change", index), label, !inserted, tokens))
        (void)app.run("text.select", Object{{"story", story}, {"anchor", start}, {"focus", end}});
    // Belongs to the item drawn last, so it has to stay ahead of the Accept button.
    conditions::tip(app, conditions::tips::kChangeRow);

    const std::string_view accept = i18n::tr(language, "Accept");
    const std::string_view reject = i18n::tr(language, "Reject");
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The buttons are placed from the right edge inwards. With the edge at 300, a Reject 50 wide,
    // a spacing of 8 and an Accept 54 wide, Reject starts at 250 and Accept at 188.
    const float reject_x = right - changes_small_width(reject);
    const float accept_x = reject_x - spacing - changes_small_width(accept);
    // SameLine takes an offset from the window's left edge, hence the subtraction. In a very
    // narrow panel the offset is held at 0, which ImGui reads as directly after the previous item.
    ImGui::SameLine(std::max(accept_x - ImGui::GetWindowPos().x, 0.0F));
    const bool accepted = bits::button(kit::probe::indexed("Accept", index), accept, true, true);
    ImGui::SameLine();
    const bool rejected = bits::button(kit::probe::indexed("Reject", index), reject, true, true);
    ImGui::PopID();
    // These two name the change by its story and start alone; the end serves the selection above.
    if (accepted) (void)app.run("changes.accept", Object{{"story", story}, {"start", start}});
    if (rejected) (void)app.run("changes.reject", Object{{"story", story}, {"start", start}});
}

}  // namespace

void track_changes(PanelsApp& app) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const std::string& language = app.ui.language;

    bool on = state->doc->settings->track_changes;
    if (bits::checkbox("Track Changes in All Stories", i18n::tr(language, "Track Changes in All Stories"), on))
        (void)app.run("changes.track", Object{{"on", on}});

    // Asked for after the switch has run its command. The result is held to the end of the panel,
    // so the loop goes on reading the same list even after a row has run a command; the next frame
    // fetches a new one.
    auto listed = app.session.execute("changes.list", Object{});
    ImGui::Separator();
    // A failed listing is treated like an empty one, and the two buttons for the whole list are
    // then left out as well.
    if (!listed || !listed->is_array() || listed->as_array().empty()) {
        bits::label(i18n::tr(language, "No changes."), kChangeTextSize, tokens.text_muted, "changes_none");
        return;
    }
    const base::json::Array& changes = listed->as_array();
    // As tall as the rows, up to the list's height; it scrolls beyond.
    const float row = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
    // With rows of 23 and a padding of 8, 4 changes need 92 + 16 = 108, while 20 would need 476
    // and are held at 260.
    const float height = std::min(kChangeListMaxHeight, row * static_cast<float>(changes.size()) +
                                                            ImGui::GetStyle().WindowPadding.y * 2);
    ImGui::BeginChild("changes_list", ImVec2(0, height));
    // Only the rows in sight are laid out; the clipper keeps the scroll range.
    ImGuiListClipper clipper;
    // No row height is given, so the clipper measures the first row and takes the others to be as
    // tall.
    clipper.Begin(static_cast<int>(changes.size()));
    while (clipper.Step()) {
        for (int row_index = clipper.DisplayStart; row_index < clipper.DisplayEnd; ++row_index) {
            const auto i = static_cast<std::size_t>(row_index);
            // An entry that is no object still takes up a frame-high gap, so the rows after it
            // stay where the clipper expects them.
            if (changes[i].is_object())
                changes_entry(app, changes[i], i, tokens);
            else
                ImGui::Dummy(ImVec2(1, ImGui::GetFrameHeight()));
        }
    }
    ImGui::EndChild();

    ImGui::Separator();
    if (bits::button("Accept All", i18n::tr(language, "Accept All"))) (void)app.run("changes.acceptAll", Object{});
    ImGui::SameLine();
    if (bits::button("Reject All", i18n::tr(language, "Reject All"))) (void)app.run("changes.rejectAll", Object{});
}

}  // namespace velmora_ui::panels::interactive
