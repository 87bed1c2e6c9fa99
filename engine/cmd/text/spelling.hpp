// Spelling: the check of the English text of stories against the built-in
// word list and the document's user dictionary, suggestions, and the
// document's hyphenation exceptions.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/hyphen/dict.hpp"
#include "doc/story/story.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/document.hpp"

namespace velmora_engine::cmd::spelling {

// The misspelt words of one story as byte ranges [start, end), in text order.
// Words starting in text whose language is not English are not checked; the
// document is read for its styles only. The canvas calls this directly.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> misspellings(const Document& doc,
                                                                             const velmora_doc::story::Story& story,
                                                                             std::span<const std::string> user_words);

// Whether a lowercase word counts as correctly spelt: one byte, in the list,
// a user word, or in the list once a possessive or a common suffix is taken off.
[[nodiscard]] bool known(const velmora_compose::hyphen::dict::Dictionary& list, std::span<const std::string> user_words,
                         std::string_view word);

// At most six words of the list one edit away from a lowercase word
// (neighbours swapped, a letter replaced, deleted or inserted), in that order.
[[nodiscard]] std::vector<std::string> suggest(const velmora_compose::hyphen::dict::Dictionary& list,
                                               std::string_view word);

// The handler of "spelling.check".
Result check(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::spelling
