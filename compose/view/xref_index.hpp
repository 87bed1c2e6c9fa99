// Cross-reference texts: the display text of a cross-reference marker
// (U+E00C), its target's values poured into its format, and the
// document-wide index of the pages text anchors are set on, which only
// composition can tell.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "compose/view/running.hpp"

namespace velmora_doc::xref {
struct CrossRef;
struct AnchorIndex;
}

namespace velmora_compose::xref {

struct XrefIndex;

// Composes a story afresh, without the cache, its cross-references showing
// the pages of `index` (none: no texts).
using FreshCompose = std::function<SharedComposed(velmora_doc::ids::StoryId, const XrefIndex* index)>;

struct XrefIndex {
    // Anchor id → (page index, page name).
    std::map<std::uint64_t, std::pair<std::uint64_t, std::string>> anchors;
    // Whether composing with this index sets every anchor on the page it
    // names (see `settle`).
    bool settled = true;

    // Stories with cross-references or running-header variables are composed
    // with `fresh` (showing the pages of `with`); the others come from `source`.
    [[nodiscard]] static XrefIndex build(const velmora_doc::Document& doc, const StorySource& source,
                                         const FreshCompose& fresh, const XrefIndex* with = nullptr);

    // The index that holds in the compositions made with it: the texts of
    // cross-references take room, so the stories holding them are composed
    // with the last index until no anchor moves, at most `kMostRounds` times;
    // else the last index, marked unsettled. The first round composes them
    // without texts, or, given `start` (the pages an earlier composition of
    // the same document settled on), with its pages: when they hold, that one
    // round settles the index.
    static constexpr int kMostRounds = 6;
    [[nodiscard]] static XrefIndex settle(const velmora_doc::Document& doc, const StorySource& source,
                                          const FreshCompose& fresh, const XrefIndex* start = nullptr);

    friend bool operator==(const XrefIndex&, const XrefIndex&) = default;
};

// The display text of one cross-reference: "??" for a missing target, "?" as
// the page when the index has none. `anchors`, when given, indexes the
// document's anchors.
[[nodiscard]] std::string xref_text(const velmora_doc::Document& doc, const velmora_doc::xref::CrossRef& record,
                                    const XrefIndex* index, const velmora_doc::xref::AnchorIndex* anchors = nullptr);

// The texts of the markers in [start, end) of a story (one paragraph), by offset.
[[nodiscard]] std::map<std::size_t, std::string> texts_in(const velmora_doc::Document& doc,
                                                          const velmora_doc::story::Story& story, std::size_t start,
                                                          std::size_t end, const XrefIndex* index);

}  // namespace velmora_compose::xref
