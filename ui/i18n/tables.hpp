// The compiled-in translation tables.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace velmora_ui::i18n::tables {

// English key, then German, French, Spanish, Japanese and Simplified Chinese.
using FiveRow = std::array<std::string_view, 6>;
using Pair = std::pair<std::string_view, std::string_view>;

[[nodiscard]] std::span<const FiveRow> five_languages();
[[nodiscard]] std::span<const Pair> german();
[[nodiscard]] std::span<const Pair> japanese();
[[nodiscard]] std::span<const Pair> arabic();
// Further Arabic pairs as tab-separated lines; the pairs above win.
[[nodiscard]] std::string_view arabic_gap_text();
[[nodiscard]] std::span<const Pair> brazilian_portuguese();
[[nodiscard]] std::span<const Pair> italian();
[[nodiscard]] std::span<const Pair> ukrainian();
[[nodiscard]] std::span<const Pair> georgian();

// English key, then every other interface language in the order of `languages()`; a language's own entries above win.
using ElevenRow = std::array<std::string_view, 11>;
[[nodiscard]] std::span<const ElevenRow> every_language();

}  // namespace velmora_ui::i18n::tables
