/*
 * Keeps the place of a text search between calls: a list of ranges, the order to visit them in,
 * and a byte position in the current one. `restart` derives the order and position from the
 * selection, then `next_range` and `advance_empty` move on until `current` gives null.
 * `is_current` tells whether the document and selection still match what was stored, and
 * `acknowledge` accepts their new state.
 */
#include "engine/find_context.hpp"

#include <algorithm>

#include "base/json/value.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::find {

Domain Domain::from_params(const base::json::Value& params) {
    // A story id wins over any `scope`; an absent or unknown scope gives the default domain.
    if (auto story = id_param(params, "story")) return Domain{Kind::StoryId, *story};
    const auto scope = str_param(params, "scope");
    if (scope == "story") return Domain{Kind::Story, 0};
    if (scope == "selection") return Domain{Kind::Selection, 0};
    return Domain{};
}

std::expected<void, EngineError> check_range(const Document& doc, const SearchRange& range) {
    const auto* story = doc.story(range.story);
    if (!story) return std::unexpected(bad("find", "no such story"));
    const auto& text = story->text;
    // The order matters: offsets are known to lie within the text before `is_boundary` sees them.
    // An empty range is accepted.
    if (range.start > range.end || range.end > text.size() || !text.is_boundary(range.start) ||
        !text.is_boundary(range.end)) {
        return std::unexpected(bad("find", "invalid selection bounds or UTF-8 boundary"));
    }
    return {};
}

bool FindContext::is_current(const DocState& state) const {
    return serial == state.serial && document == &*state.doc && revision == state.revision &&
           selection == state.selection;
}

std::expected<void, EngineError> FindContext::restart(const DocState& state) {
    index = 0;
    last_match_end.reset();
    order.resize(ranges.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;

    const Selection& sel = state.selection;
    std::optional<std::pair<StoryId, std::uint64_t>> caret;
    // Only a plain text selection outside table cells gives a caret. The larger of anchor and
    // focus starts the search after the selected text, whichever way it was selected.
    if (sel.text && !sel.text->cell && !sel.cells) {
        caret.emplace(sel.text->story, std::max(sel.text->anchor, sel.text->focus));
    }
    if (domain.kind == Domain::Kind::Document && sel.text) {
        const auto first = std::find_if(ranges.begin(), ranges.end(),
                                        [&](const SearchRange& r) { return r.story == sel.text->story; });
        if (first != ranges.end()) {
            // With ranges for stories 1, 2 and 3 and the selection in 2, the order becomes 1, 2,
            // 0, so the search wraps round to story 1 last.
            std::rotate(order.begin(), order.begin() + (first - ranges.begin()), order.end());
        }
    }
    if (ranges.empty()) {
        position = 0;
        return {};
    }
    const SearchRange& r = ranges[order.front()];
    if (domain.kind == Domain::Kind::Selection || !caret || caret->first != r.story) {
        position = r.start;
    } else {
        position = std::min(r.end, caret->second);
    }
    // Must come before the next test, which uses the story without checking that it exists.
    if (auto fits = check_range(*state.doc, r); !fits) return fits;
    if (position > r.start && (position > r.end || !state.doc->story(r.story)->text.is_boundary(position))) {
        return std::unexpected(bad("find", "invalid UTF-8 search cursor"));
    }
    return {};
}

// Leaves `serial` and `document` alone, so a context for another document stays out of date.
void FindContext::acknowledge(const DocState& state) {
    selection = state.selection;
    revision = state.revision;
}

const SearchRange* FindContext::current() const {
    if (index >= order.size() || order[index] >= ranges.size()) return nullptr;
    return &ranges[order[index]];
}

void FindContext::next_range() {
    if (index < order.size()) ++index;
    last_match_end.reset();
    const SearchRange* next = current();
    position = next ? next->start : 0;
}

// Steps over one whole character after an empty match, which would otherwise be found again at the
// same place. A two-byte character at 5 moves the position to 7; at the range's end the search
// goes to the next range.
void FindContext::advance_empty(const Document& doc, std::uint64_t at) {
    const SearchRange* range = current();
    const auto* story = range ? doc.story(range->story) : nullptr;
    if (!range || !story || at >= range->end) {
        next_range();
        return;
    }
    std::size_t length = 1;
    (void)story->text.char_at(static_cast<std::size_t>(at), &length);
    position = at + std::max<std::size_t>(length, 1);
}

}  // namespace velmora_engine::cmd::find
