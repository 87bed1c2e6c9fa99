/*
 * Draws the transition controls for the spread in view and turns edits into "page.transition"
 * commands. The stored transition is copied into a working TransitionSettings, the widgets edit
 * that copy, and a flag gathered on the way decides whether a command goes out. The document is
 * not written here; the next frame reads it again. One table drives both the entries of the combo
 * box and the label it shows, while the entries' ids use the untranslated names.
 */
#include <imgui.h>

#include <array>
#include <optional>
#include <string>

#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/conditions/conditions.hpp"
#include "ui/panels/conditions/pieces.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::interactive {
namespace {

using velmora_doc::page::TransitionKind;

struct TransitionEntry {
    std::optional<TransitionKind> kind;
    std::string_view label;
};
// The combo box lists the entries in this order. The labels are English texts, translated when
// they are drawn, and the empty kind stands for no transition.
constexpr std::array<TransitionEntry, 13> kTransitionEntries{{{std::nullopt, "None"},
                                                              {TransitionKind::Blinds, "Blinds"},
                                                              {TransitionKind::Box, "Box"},
                                                              {TransitionKind::Comb, "Comb"},
                                                              {TransitionKind::Cover, "Cover"},
                                                              {TransitionKind::Dissolve, "Dissolve"},
                                                              {TransitionKind::Fade, "Fade"},
                                                              {TransitionKind::Push, "Push"},
                                                              {TransitionKind::Split, "Split"},
                                                              {TransitionKind::Uncover, "Uncover"},
                                                              {TransitionKind::Wipe, "Wipe"},
                                                              {TransitionKind::ZoomIn, "Zoom In"},
                                                              {TransitionKind::ZoomOut, "Zoom Out"}}};

// The comparison is between optionals, so an empty kind matches the first entry; a kind that is
// not in the table also reads as "None".
std::string_view transitions_label(std::optional<TransitionKind> kind) {
    for (const TransitionEntry& entry : kTransitionEntries)
        if (entry.kind == kind) return entry.label;
    return "None";
}

// The entry's identity: "transition_kind:" and the kind's name.
std::string transitions_entry_id(std::optional<TransitionKind> kind) {
    return "transition_kind:" + std::string(kind ? conditions::transition_kind_name(*kind) : "none");
}

}  // namespace

void transitions(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const std::optional<std::size_t> in_view = canvas::current_page(app.canvas_app);
    if (state == nullptr || !in_view) return;
    // Held so the snapshot outlives the commands the panel runs.
    const base::Shared<velmora_doc::Document> snapshot = state->doc;
    // Finds the spread that holds the page in view; first is the spread's index, checked here
    // because it is used to index spreads below.
    const auto located = snapshot->locate_page(*in_view);
    if (!located || located->first >= snapshot->spreads.size()) return;
    const std::string& language = app.ui.language;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());

    // A spread's transition is that of its first page.
    const auto& pages = snapshot->spreads[located->first]->pages;
    // A spread without pages counts as having no transition, which also avoids calling front() on
    // an empty list.
    const std::optional<velmora_doc::page::PageTransition> stored =
        pages.empty() ? std::nullopt : pages.front().transition;
    // Without a stored transition the defaults stay, so a newly picked kind starts at 1 second
    // with horizontal off.
    conditions::TransitionSettings working;
    working.spread = located->first;
    if (stored) {
        working.kind = stored->kind;
        working.duration = stored->duration;
        working.horizontal = stored->horizontal;
    }

    bits::label(std::string(i18n::tr(language, "Spread")) + " " + std::to_string(located->first + 1), 0,
                tokens.text_strong, "transition_spread");

    ImGui::PushID("transition_kind");
    // Taken from the stored transition before the list is drawn, so a pick made in this frame is
    // not yet in the closed box.
    const std::string shown(i18n::tr(language, transitions_label(stored ? std::optional(stored->kind) : std::nullopt)));
    // ImGui gives zero and negative widths a special meaning, so the width is kept at 1 or more.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0F));
    const bool open = ImGui::BeginCombo("##kind", shown.c_str());
    kit::probe::item("transition_kind", shown);
    widgets::panel_focus::item("transition_kind");
    if (open) {
        for (const TransitionEntry& entry : kTransitionEntries)
            if (bits::selectable(transitions_entry_id(entry.kind), i18n::tr(language, entry.label),
                                 entry.kind == working.kind))
                working.kind = entry.kind;
        ImGui::EndCombo();
    }
    ImGui::PopID();

    // True when another kind, or None, replaces a stored one, and when a kind is picked where none
    // was stored. Picking the stored kind again leaves it false, so no command is sent.
    bool changed = stored ? (!working.kind || *working.kind != stored->kind) : working.kind.has_value();
    // Tests the working copy, so the speed control appears in the same frame in which a kind is
    // picked and goes when None is.
    if (working.kind) {
        bits::plain(i18n::tr(language, "Speed"));
        ImGui::SameLine();
        ImGui::PushID("transition_speed");
        const double low = 0.1;
        const double high = 10;
        ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, 120.0F));
        // AlwaysClamp holds typed values to 0.1 to 10 as well as dragged ones.
        if (ImGui::DragScalar("##d", ImGuiDataType_Double, &working.duration, 0.1F, &low, &high, "%.1f s",
                              ImGuiSliderFlags_AlwaysClamp))
            changed = true;
        kit::probe::item("transition_speed", std::to_string(working.duration));
        widgets::panel_focus::item("transition_speed");
        ImGui::PopID();
        const TransitionKind kind = *working.kind;
        // These three kinds share the one horizontal flag, which Box shows as "Inward". The other
        // kinds have no checkbox, but the flag they hold is still sent with the command.
        if (kind == TransitionKind::Blinds || kind == TransitionKind::Box || kind == TransitionKind::Split) {
            const std::string_view label = kind == TransitionKind::Box ? "Inward" : "Horizontal";
            if (bits::checkbox("transition_direction", i18n::tr(language, label), working.horizontal)) changed = true;
        }
    }
    // Kind, duration and direction go out together, whichever of them changed. While the speed is
    // dragged, a command runs in each frame in which the value moves.
    if (changed) (void)app.run("page.transition", conditions::transition_params(working, false));

    // Uses the same working copy, so edits of this frame are included. Without a kind it sends
    // "none" for all spreads.
    if (bits::button("Apply to All Spreads", i18n::tr(language, "Apply to All Spreads")))
        (void)app.run("page.transition", conditions::transition_params(working, true));
    bits::wrapped(i18n::tr(language, "Transitions play in interactive PDF (full-screen mode)."), 10.5F,
                  tokens.text_muted, "transition_note");
}

}  // namespace velmora_ui::panels::interactive
