// How a message names a story or the text around a place in it: by its
// first words, as a person reads them on the page.
#pragma once

#include <string>
#include <string_view>

namespace velmora_doc::text {

// The first words of a text as a person reads them (breaks and marks as spaces), at most 40 characters,
// cut at a space where one is near, with "…" when cut; empty when it holds no words.
[[nodiscard]] std::string first_words(std::string_view text);

// A story as a person knows it, by its first words (first_words): "the story “{words}”", or "a story
// without words" when it holds none.
[[nodiscard]] std::string named_story(std::string_view words);

}  // namespace velmora_doc::text
