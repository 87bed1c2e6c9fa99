// Text variables at a page, and the document-wide index of running headers:
// for each (style, character flag) of the document's running-header
// variables, the first and last matching paragraph or character run set on
// each page. Also where a byte offset of a composed story stands on its page,
// which the cross-reference index uses too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "doc/item/ids.hpp"
#include "doc/vars/vars.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_doc::story {
struct Story;
}

namespace velmora_compose {

// A story's composed result, from the composition cache.
using StorySource = std::function<SharedComposed(velmora_doc::ids::StoryId)>;

}  // namespace velmora_compose

namespace velmora_compose::vars {

// Where an offset is set: its page, and its position on the spread in tenths
// of a point (truncated towards zero, saturating, 0 for NaN).
struct Place {
    std::uint64_t page = 0;
    std::int64_t vertical = 0;
    std::int64_t horizontal = 0;

    friend auto operator<=>(const Place&, const Place&) = default;
};

// None when the offset has no caret or its frame is not on a document spread.
[[nodiscard]] std::optional<Place> place(const velmora_doc::Document& doc, const ComposedStory& story,
                                         std::size_t offset);

// The page of the story's composed frame `frame`; none when the frame is not
// on a document spread. `place` finds the frame of an offset and asks this.
[[nodiscard]] std::optional<std::uint64_t> frame_page(const velmora_doc::Document& doc, const ComposedStory& story,
                                                      std::size_t frame);

// Whether a story's text holds the marker of a running-header variable.
[[nodiscard]] bool uses_running_header(const velmora_doc::Document& doc, const velmora_doc::story::Story& story);

struct RunningIndex {
    using Key = std::pair<std::string, bool>;  // style name, character flag
    // Per key: page → (first text, last text).
    std::map<Key, std::map<std::uint64_t, std::pair<std::string, std::string>>> pages;

    [[nodiscard]] static RunningIndex build(const velmora_doc::Document& doc, const StorySource& source);
    // The header text on a page; an earlier page's last text carries over.
    [[nodiscard]] std::string value(const std::string& style, bool character, velmora_doc::vars::Use use,
                                    std::uint64_t page) const;

    friend bool operator==(const RunningIndex&, const RunningIndex&) = default;
};

// The texts of all the document's variables on a page, in the variables' order.
[[nodiscard]] std::vector<std::string> values(const velmora_doc::Document& doc, std::optional<std::uint64_t> page,
                                              const RunningIndex* running);

}  // namespace velmora_compose::vars
