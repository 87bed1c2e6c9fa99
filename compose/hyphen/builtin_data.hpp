// The hyphenation data compiled into the program. The build packs it from the
// system's word list and hyphenation patterns (gen/hyphen_data_gen.cpp) into
// a generated source file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora_compose::hyphen::builtin {

// The US English word list: a raw deflate stream of a "VMHYPH1" image.
[[nodiscard]] std::span<const std::uint8_t> en_us_dictionary();

// The same list laid out as a dictionary read from that image holds it in
// memory (dict.hpp): its words without hyphens, their offsets, masks and
// table by hash (word_index.hpp), in the program's read-only data.
struct LaidOutWords {
    std::string_view text;
    std::span<const std::uint32_t> starts;
    std::span<const std::uint64_t> masks;
    std::span<const std::uint32_t> index;
};
[[nodiscard]] LaidOutWords en_us_words();

// The US English Liang patterns in TeX notation (UTF-8).
[[nodiscard]] std::string_view en_us_patterns();

// The pattern files of the pattern hyphenator for Norwegian (Bokmål),
// Portuguese and Spanish, in its own format, re-encoded as UTF-8.
[[nodiscard]] std::string_view norwegian_patterns();
[[nodiscard]] std::string_view portuguese_patterns();
[[nodiscard]] std::string_view spanish_patterns();

}  // namespace velmora_compose::hyphen::builtin
