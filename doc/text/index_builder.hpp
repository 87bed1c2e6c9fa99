// The generated index: resolved index marks turned into the paragraphs of an
// index — a topic tree of up to four levels sorted by normalised sort keys,
// merged page lists, "See " and "See also " cross-references, letter section
// heads, nested or run-in layout. Pure computations on their inputs; any
// thread may build an index from a document snapshot.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/story/index.hpp"

namespace velmora_doc::index {

// A mark as the index commands hand it over: its own fields and the span of
// absolute page indices found for it (none when it has no page).
struct Resolved {
    std::optional<std::pair<std::size_t, std::size_t>> pages;
    std::vector<std::string> topics;
    std::vector<std::string> sort;
    IndexRange range;
    friend bool operator==(const Resolved&, const Resolved&) = default;
};

// A topic of the tree, alive only while an index is built.
struct Node {
    std::string text;                                      // as shown (trimmed)
    std::vector<std::pair<std::size_t, std::size_t>> pages;  // every span added, in arrival order
    std::vector<std::string> see;
    std::vector<std::string> see_also;
    // Sub-topics by key (sort key, U+0000, text; with a language, the sort
    // key's collation key and U+0000 before them), in byte order.
    std::map<std::string, Node> children;
};

using NodeMap = std::map<std::string, Node>;
// The displayed name of an absolute page index.
using PageName = std::function<std::string(std::size_t)>;
// One paragraph of the index: its paragraph style and its text.
using IndexParagraph = std::pair<std::string, std::string>;

// The normalised sort key of a topic or an explicit sort text: trimmed,
// leading characters that are neither alphabetic nor numeric removed, lower
// case; the lower case of the text itself when nothing is left.
[[nodiscard]] std::string sort_key(std::string_view s);

// The node at the end of a non-empty path of (key, text) pairs, made on the
// way where missing (a new node takes its level's text).
Node& descend(NodeMap& map, std::span<const std::pair<std::string, std::string>> path);

// The text of one entry without its sub-entries: topic, page list,
// "See " and "See also " targets.
[[nodiscard]] std::string entry_text(const IndexSpec& spec, const Node& node, const PageName& page_name);

// The entry texts of all descendants, depth first, each before its own
// sub-topics (run-in layout).
[[nodiscard]] std::vector<std::string> run_in_subtopics(const IndexSpec& spec, const Node& node,
                                                        const PageName& page_name);

// Appends the paragraphs of one entry at `level` and, in nested layout, of its sub-entries.
void emit(const IndexSpec& spec, const Node& node, std::size_t level, const PageName& page_name,
          std::vector<IndexParagraph>& out);

// The paragraphs of the index: title, section heads, entries. With a language
// (a BCP 47 tag such as "en-US" or "sv"), topics file in that language's
// collation order and under its index letters (É with E, Å with A in English,
// after Z in Swedish); without one, in byte order of their sort keys.
[[nodiscard]] std::vector<IndexParagraph> build(const IndexSpec& spec, std::span<const Resolved> marks,
                                                const PageName& page_name, std::string_view language = {});

}  // namespace velmora_doc::index
