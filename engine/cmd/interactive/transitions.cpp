// Page transitions: what a PDF viewer shows in full-screen mode when it turns
// to a spread. Kept on the first page of the spread.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.hpp"
#include "doc/document/page.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/cmd/modules.hpp"

namespace velmora_engine::cmd::transitions {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::page::PageTransition;
using velmora_doc::page::TransitionKind;

// One row ties the name used in parameters and answers to its enum value. Both commands search the
// same table, page_transition by name and page_transitions by kind.
struct TransitionName {
    std::string_view name;
    TransitionKind kind;
};
// "none" has no row because it stands for the absence of a transition and is handled before the
// lookup. page_transitions uses its search result directly, so a kind that a page can hold needs a
// row here; the array size and the names in the command's parameter text go with it.
constexpr std::array<TransitionName, 12> kTransitionNames{{
    {"blinds", TransitionKind::Blinds},
    {"box", TransitionKind::Box},
    {"comb", TransitionKind::Comb},
    {"cover", TransitionKind::Cover},
    {"dissolve", TransitionKind::Dissolve},
    {"fade", TransitionKind::Fade},
    {"push", TransitionKind::Push},
    {"split", TransitionKind::Split},
    {"uncover", TransitionKind::Uncover},
    {"wipe", TransitionKind::Wipe},
    {"zoomIn", TransitionKind::ZoomIn},
    {"zoomOut", TransitionKind::ZoomOut},
}};
// In seconds. Durations are clamped to 0 through this value, so 90 becomes 60 and -2 becomes 0.
constexpr double kLongestTransition = 60.0;

// Works in two stages: the parameters are first resolved to a list of 0-based spread indexes by
// reading the document, then one edit writes the transition to the first page of each. `all` wins
// over `spread`, and `spread` over `pages`.
Result page_transition(Session& session, const Value& params) {
    constexpr std::string_view kName = "page.transition";
    // A missing kind counts as "none", so a call without it clears transitions.
    const std::string kind_name(str_param(params, "kind").value_or("none"));
    // Stays empty for "none"; storing the empty optional on a page is what removes its transition.
    std::optional<PageTransition> next;
    if (kind_name != "none") {
        const auto at = std::ranges::find(kTransitionNames, std::string_view(kind_name), &TransitionName::name);
        if (at == kTransitionNames.end()) {
            return std::unexpected(bad(kName, fmt::format("unknown kind `{}`", kind_name)));
        }
        next = PageTransition{.kind = at->kind,
                              .duration = std::clamp(f64_or(params, "duration", 1.0), 0.0, kLongestTransition),
                              .horizontal = bool_param(params, "horizontal").value_or(false)};
    }
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& now = *state->doc;
    std::vector<std::uint64_t> spreads;
    if (true_param(params, "all")) {
        for (std::uint64_t i = 0; i < now.spreads.size(); ++i) spreads.push_back(i);
    } else if (auto spread = id_param(params, "spread")) {
        // Taken as given, 0-based; its range is checked inside the edit.
        spreads.push_back(*spread);
    } else if (const Value* pages = params.find("pages"); pages && pages->is_array() &&
                                                          !collect_ids(pages->as_array()).empty()) {
        for (const std::uint64_t number : collect_ids(pages->as_array())) {
            // Page numbers count from 1 while locate_page is given a 0-based one; for 0 the
            // unsigned subtraction would wrap to a huge number.
            if (number == 0) continue;
            const auto where = now.locate_page(number - 1);
            // Pages that can't be located are passed over. If that leaves no spread, the edit
            // changes nothing and the answer counts 0.
            if (!where) continue;
            // Merges neighbours only: pages 2 and 3 on spread 1 add it once, but with a page of
            // spread 2 between them the list reads 1, 2, 1. The edit then passes over the repeat,
            // as the transition is already equal.
            if (spreads.empty() || spreads.back() != where->first) spreads.push_back(where->first);
        }
    } else {
        return std::unexpected(bad(kName, "give `pages` (1-based), `spread` or `all`"));
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (const std::uint64_t index : spreads) {
            if (index >= doc.spreads.size()) return std::unexpected(bad(kName, fmt::format("no spread {}", index)));
            const auto* spread = doc.spread(velmora_doc::edit::SpreadRef::doc(index));
            // The comparison goes through the read-only accessor, so a mutable spread is asked for
            // only where the transition really changes.
            if (spread == nullptr || spread->pages.empty() || spread->pages.front().transition == next) continue;
            doc.spread_mut(velmora_doc::edit::SpreadRef::doc(index))->pages.front().transition = next;
        }
        // Counts the resolved list, including spreads that were passed over because they had no
        // pages or already had this transition.
        return Value(Object{{"spreads", Value(std::uint64_t{spreads.size()})}});
    });
}

// Lists only spreads whose first page carries a transition. The index is 0-based, so it can be
// given back to "page.transition" as `spread`.
Result page_transitions(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    Array out;
    for (std::uint64_t index = 0; index < doc.spreads.size(); ++index) {
        const auto* spread = doc.spread(velmora_doc::edit::SpreadRef::doc(index));
        if (spread == nullptr || spread->pages.empty() || !spread->pages.front().transition) continue;
        const PageTransition& t = *spread->pages.front().transition;
        const auto name = std::ranges::find(kTransitionNames, t.kind, &TransitionName::kind)->name;
        out.emplace_back(Object{{"spread", Value(index)},
                                {"kind", Value(std::string(name))},
                                {"duration", Value(t.duration)},
                                {"horizontal", Value(t.horizontal)}});
    }
    return Value(std::move(out));
}

// The listing command only reads, so it sets neither `record` nor `undo`.
constexpr CommandSpec kTransitionsSpecs[] = {
    {.name = "page.transition",
     .label = "Page Transition",
     .params = "{pages?: [1-based] | spread? | all?: bool, kind: blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|zoomIn|zoomOut|none, duration?: seconds (1), horizontal?: bool} — for interactive PDF",
     .enabled = &cmd::has_doc,
     .run = &page_transition,
     .record = true,
     .undo = true},
    {.name = "page.transitions",
     .label = "Page Transitions",
     .params = "{} → [{spread, kind, duration, horizontal}]",
     .enabled = &cmd::has_doc,
     .run = &page_transitions},
};

}  // namespace

std::span<const CommandSpec> specs() { return kTransitionsSpecs; }

}  // namespace velmora_engine::cmd::transitions
