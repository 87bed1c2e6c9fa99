// Cross-references that have lost their target: the text anchor they name is
// gone (its paragraph was deleted), so they print "??". Named where the loss
// happens (the reply of the edit that made it), by preflight and among an
// export's warnings, each by its page and the words around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "doc/item/ids.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_compose::cache {
class Cache;
}

namespace velmora_engine {

struct LostCrossRef {
    velmora_doc::ids::StoryId story = 0;
    std::size_t at = 0;                  // the offset of its mark in the story's text
    std::optional<std::uint64_t> page;   // the page it is set on, when it is set on one
    std::string page_name;               // that page's name ("" when none)
    std::string words;                   // the words around it, the reference shown as "??"
    std::string in;                      // what holds it inside the story ("a footnote", "a table cell"), or ""
    std::string story_words;             // set on no page: the first words of the story that holds it
};

// The text anchors of `before` that `after` no longer holds, among the
// stories that differ between the two.
[[nodiscard]] std::set<std::uint64_t> anchors_gone(const velmora_doc::Document& before,
                                                   const velmora_doc::Document& after);

// The cross-references of the document's stories that print "??", in story
// order, with those in the story's footnotes, endnotes and table cells (at any
// depth) after its own; only those naming one of `targets` when it is given.
// The cache places them on their pages (no cache: no page): one in a note or
// a cell on the page of the note's or table's mark, or the cell's own.
[[nodiscard]] std::vector<LostCrossRef> lost_cross_refs(const velmora_doc::Document& doc,
                                                        velmora_compose::cache::Cache* cache,
                                                        const std::set<std::uint64_t>* targets = nullptr);

// "The cross-reference on page 3 (“… see ?? for …”) has lost the paragraph it pointed to and prints “??”";
// "The cross-reference in a table cell on page 3 (…) …" for one inside the story.
[[nodiscard]] std::string lost_cross_ref_text(const LostCrossRef& lost);
// {"story", "page", "words", "message"}.
[[nodiscard]] base::json::Value lost_cross_ref_json(const LostCrossRef& lost);

}  // namespace velmora_engine
