/*
 * Turns panel values into command parameters and display text, keeping no state of its own. The
 * transition helpers give a kind its written name and build the JSON parameters around it. The
 * menu and tooltip helpers draw through ImGui, so they depend on the popup or item that the caller
 * has just drawn. The last two turn a validation result and a comma list into strings.
 */
#include "ui/panels/conditions/pieces.hpp"

#include <imgui.h>

#include <array>
#include <cmath>

#include "base/utf8.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/table/panel_bits.hpp"

namespace velmora_ui::panels::conditions {

using base::json::Object;
using base::json::Value;
using velmora_doc::page::TransitionKind;

std::string_view transition_kind_name(TransitionKind kind) {
    // Indexed by the enumerator's value, so the names must stay in the order of TransitionKind; a
    // value past the end reads as "none".
    static constexpr std::array<std::string_view, 12> kNames{"blinds", "box",   "comb",    "cover", "dissolve", "fade",
                                                             "push",   "split", "uncover", "wipe",  "zoomIn",   "zoomOut"};
    const auto at = static_cast<std::size_t>(kind);
    return at < kNames.size() ? kNames[at] : std::string_view("none");
}

Value transition_params(const TransitionSettings& settings, bool all_spreads) {
    Object params;
    if (all_spreads)
        params.insert_or_assign("all", true);
    else
        params.insert_or_assign("spread", static_cast<std::uint64_t>(settings.spread));
    params.insert_or_assign("kind", std::string(settings.kind ? transition_kind_name(*settings.kind) : "none"));
    // JSON has no NaN or infinity, so such a duration is sent as null.
    params.insert_or_assign("duration", std::isfinite(settings.duration) ? Value(settings.duration) : Value());
    params.insert_or_assign("horizontal", settings.horizontal);
    return params;
}

void condition_menu(PanelsApp& app, std::string_view name) {
    if (bits::selectable("Delete Condition", i18n::tr(app.ui.language, "Delete Condition"), false)) {
        (void)app.run("condition.delete", Object{{"name", std::string(name)}});
        ImGui::CloseCurrentPopup();
    }
}

void tip(const PanelsApp& app, std::string_view english) { bits::tooltip(i18n::tr(app.ui.language, english)); }

}  // namespace velmora_ui::panels::conditions

namespace velmora_ui::panels::interactive {

std::vector<std::string> problem_lines(const base::json::Value* problems) {
    std::vector<std::string> lines;
    if (problems == nullptr || !problems->is_array()) return lines;
    for (const base::json::Value& problem : problems->as_array()) {
        const auto part = [&](std::string_view key) {
            return problem.is_object() ? panels::bits::string_of(problem.find(key)) : std::string();
        };
        // An element that is no object still gives the line ": ", so lines and elements match one
        // to one.
        lines.push_back(part("path") + ": " + part("message"));
    }
    return lines;
}

std::vector<std::string> split_choices(std::string_view text) {
    std::vector<std::string> choices;
    std::size_t from = 0;
    // For "a, b" the first comma is at 1; the next search finds none and is cut to the size, 4, so
    // from becomes 5 and the loop ends. The <= lets an empty text pass once, giving no choice.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view piece = base::utf8::trim_white_space(text.substr(from, comma - from));
        if (!piece.empty()) choices.emplace_back(piece);
        from = comma + 1;
    }
    return choices;
}

}  // namespace velmora_ui::panels::interactive
