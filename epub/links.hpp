// Where the document's hyperlinks and cross-references go in a reflowable
// book: the href of each link whose source the book writes, and a warning
// for each one it can't write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "doc/item/ids.hpp"
#include "doc/text/xref_values.hpp"
#include "epub/body.hpp"

namespace velmora_doc {
struct Document;
namespace story {
struct Story;
}
}  // namespace velmora_doc

namespace velmora_epub {

// A linked byte range of one story's text.
struct TextLink {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string href;
};

struct BookLinks {
    // By story (a note's or a cell's too), in text order, without overlaps.
    std::map<const velmora_doc::story::Story*, std::vector<TextLink>> text;
    // Linked graphic frames.
    std::map<velmora_doc::ids::ItemId, std::string> items;
    // The stories the book writes: cross-references into the others show as text.
    std::set<velmora_doc::ids::StoryId> stories;
    // One line for each link or cross-reference left out, naming it.
    std::vector<std::string> left_out;
    // The document's text anchors, for the cross-references' targets.
    velmora_doc::xref::AnchorIndex anchors;

    // The fragment href of a text anchor the book writes, none for one it doesn't.
    [[nodiscard]] std::optional<std::string> anchor_href(const velmora_doc::Document& doc,
                                                         std::uint64_t anchor) const;
};

// The id a text anchor's mark takes in the markup.
[[nodiscard]] std::string anchor_id(std::uint64_t anchor);
// The links of the stories and graphics of `order` (block n written as the section "s{n}", `pages[n]` the
// page it starts on).
[[nodiscard]] BookLinks book_links(const velmora_doc::Document& doc, std::span<const Block> order,
                                   std::span<const std::uint64_t> pages);

}  // namespace velmora_epub
