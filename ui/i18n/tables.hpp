// The compiled-in translation tables.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace velmora_ui::i18n::tables {

using Pair = std::pair<std::string_view, std::string_view>;

// English key, then every other interface language in the order of `languages()`.
using ElevenRow = std::array<std::string_view, 11>;
[[nodiscard]] std::span<const ElevenRow> every_language();

// The keys some languages write as English does on purpose, each with those languages' codes separated by
// spaces ("*" for all of them).
[[nodiscard]] std::span<const Pair> same_as_english();

// Further Arabic pairs as tab-separated lines; the rows above win.
[[nodiscard]] std::string_view arabic_gap_text();

}  // namespace velmora_ui::i18n::tables
