// The remembered text search of "find.next": what is searched, the query, and
// where the next search begins. The session holds at most one; it is used
// again only while the document snapshot, its revision and its selection are
// exactly those it last saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json/fwd.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine {
struct DocState;
}

namespace velmora_engine::cmd::find {

// What a text search covers, read from the parameters.
struct Domain {
    enum class Kind : std::uint8_t {
        Document,   // every story of the story map, by ascending id
        Story,      // the story of the text selection
        Selection,  // the selected text
        StoryId,    // the story named by `story`
    };
    Kind kind = Kind::Document;
    StoryId story = 0;  // for Kind::StoryId

    // `story` (a non-negative integer) wins over `scope` ("story",
    // "selection"; anything else is the whole document).
    [[nodiscard]] static Domain from_params(const base::json::Value& params);
    friend bool operator==(const Domain&, const Domain&) = default;
};

// One stretch of a story's text: byte offsets, start ≤ end ≤ the text length.
struct SearchRange {
    StoryId story = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const SearchRange&, const SearchRange&) = default;
};

// Whether a range lies in a story of the document, within its text and on
// character boundaries: "no such story" or "invalid selection bounds or
// UTF-8 boundary" otherwise (errors of the command "find").
[[nodiscard]] std::expected<void, EngineError> check_range(const Document& doc, const SearchRange& range);

struct FindContext {
    Selection selection;
    // The snapshot the context was built on: compared by address only, never dereferenced.
    const Document* document = nullptr;
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    Domain domain;
    std::string find;
    bool grep = false;
    bool case_sensitive = false;
    bool whole_word = false;
    std::vector<SearchRange> ranges;
    // The order in which "find.next" visits `ranges`; `index` is the position
    // in it of the range being searched (its size once exhausted).
    std::vector<std::size_t> order;
    std::size_t index = 0;
    // Where the next search in the current range begins (an offset into the story's text).
    std::uint64_t position = 0;
    // The end of the last match reported in the current range.
    std::optional<std::uint64_t> last_match_end;

    // Same open document, same snapshot, same revision, same selection.
    [[nodiscard]] bool is_current(const DocState& state) const;
    // Back to the start: the visiting order (the text selection's story
    // first in document scope) and the position (the caret, in its story).
    std::expected<void, EngineError> restart(const DocState& state);
    // Takes the selection and revision the search has just set.
    void acknowledge(const DocState& state);
    // The range that `order` names at `index`, or null once exhausted.
    [[nodiscard]] const SearchRange* current() const;
    // On to the next range in `order`, at its start.
    void next_range();
    // Past an empty match at `at`: one character on, or the next range at the range's end.
    void advance_empty(const Document& doc, std::uint64_t at);
};

}  // namespace velmora_engine::cmd::find
