// The journal of a story's text edits: which bytes each edit removed and how
// many it put in their place. Records that point into a story's text from
// outside it (hyperlink sources) are carried through these edits to where
// their words went.
//
// The journal is a chain of immutable entries shared between the snapshots of
// a story, so noting an edit costs one small allocation whatever the story's
// length. It is neither written to files nor compared: two stories with the
// same content are equal whatever edits made them. The chain is cut back to
// its newest few hundred entries once it holds a thousand; the entries kept
// keep their serial numbers, so a snapshot among them is still found, while
// one older than all of them no longer leads here (its ranges then stay).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace velmora_doc::story {

// `removed` bytes from `at` gave way to `inserted` new ones, in the offsets of
// the text as it was just before this edit.
struct TextEdit {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

class TextJournal {
public:
    // Notes edits applied one after another to a text of `size_before` bytes
    // at revision `rev_before`.
    void note(std::uint64_t rev_before, std::size_t size_before, std::span<const TextEdit> edits);
    void note(std::uint64_t rev_before, std::size_t size_before, TextEdit edit) {
        note(rev_before, size_before, std::span<const TextEdit>(&edit, 1));
    }

    // The edits, oldest first, that lead from `older` (the journal of this
    // story's text when it was `older_size` bytes long at revision `older_rev`)
    // to this journal's text of `size` bytes; nothing when this journal does not
    // come from that one, or when its edits do not account for the text's size
    // (the text was changed around the journal).
    [[nodiscard]] std::optional<std::vector<TextEdit>> since(const TextJournal& older, std::uint64_t older_rev,
                                                             std::size_t older_size, std::size_t size) const;

private:
    struct Entry;
    std::shared_ptr<const Entry> head_;
};

// Where the text [start, end) lies after the edits, or nothing when all of it
// was removed. Text put in strictly inside the range widens it; text put in at
// its start or its end stays outside it, except where it replaces the whole
// range exactly (a find and change of its words), which keeps the new words
// covered.
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> follow_range(std::size_t start, std::size_t end,
                                                                               std::span<const TextEdit> edits);

// `follow_range` for many ranges through the same edits, in the ranges'
// order. Edits that each lie wholly before the one noted before them (a
// change-all, applied from the last match to the first) cost each range only
// the edits it meets: the ones after it leave it, the ones before it shift it.
[[nodiscard]] std::vector<std::optional<std::pair<std::size_t, std::size_t>>> follow_ranges(
    std::span<const std::pair<std::size_t, std::size_t>> ranges, std::span<const TextEdit> edits);

}  // namespace velmora_doc::story
