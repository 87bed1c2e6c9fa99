// Translation of interface texts. The English text is the key: `tr` looks it
// up in the compiled-in table of the interface language and answers the
// translation, or the key itself. Tables are built on their first lookup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora_ui::i18n {

// The translation of `key` for a language code ("" English, "de", "fr", "es",
// "ja", "zh", "ar", "pt-br", "it", "uk", "ka"), or the key itself. Allocates nothing.
[[nodiscard]] std::string_view tr(std::string_view language, std::string_view key);

// `tr`, except where a word differs by its context ("selection", "table").
[[nodiscard]] std::string_view tr_context(std::string_view language, std::string_view key, std::string_view context);

// A count with its translated noun: "3 objects", or "noun: 3" in Ukrainian and Georgian.
[[nodiscard]] std::string count_label(std::string_view language, std::string_view noun, std::uint64_t count);

// A workspace's shown name: the built-in ones translated, a user's own as it is.
[[nodiscard]] std::string_view workspace_name(std::string_view language, std::string_view name);

// A document name's shown text: the built-in names in brackets ("[Black]", "[None]") translated, any other
// name (a user's own) as it is.
[[nodiscard]] std::string_view builtin_name(std::string_view language, std::string_view name);

// The (key, value) pairs of a gap text: tab-separated lines whose leading field is empty.
[[nodiscard]] std::vector<std::pair<std::string_view, std::string_view>> gap_lines(std::string_view text);

// Every character the language's texts use, ascending.
[[nodiscard]] const std::vector<char32_t>& code_points(std::string_view language);

// The interface languages as (code, the language's own name).
[[nodiscard]] const std::vector<std::pair<std::string_view, std::string_view>>& languages();

}  // namespace velmora_ui::i18n
