// Swatch exchange files (".ase"): reading a file's colour entries into swatches
// and writing swatches as colour entries. Whole byte buffers, big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "color/swatch.hpp"

namespace velmora_color::ase {

// At most this many colour entries are read from one file.
inline constexpr std::size_t kMaxColors = 100'000;
// The longest name a 16-bit length field holds, in UTF-16 code units, without
// its terminating 0 unit.
inline constexpr std::size_t kMaxNameUnits = 65'534;

struct AseError {
    enum class Kind : std::uint8_t { NotAse, Truncated, TooManyColors };
    Kind kind;

    // "not a swatch exchange file", "the file ends early",
    // "the file holds more than 100000 colors".
    [[nodiscard]] std::string text() const;
    friend bool operator==(const AseError&, const AseError&) = default;
};
static_assert(base::DisplayError<AseError>);

// The swatches of the file's colour entries, in file order.
std::expected<std::vector<swatch::Swatch>, AseError> read(std::span<const std::uint8_t> bytes);

// Colour swatches that are neither locked nor hidden, as colour entries. A name
// longer than the length field holds is cut at kMaxNameUnits code units, never
// inside a surrogate pair.
std::vector<std::uint8_t> write(const std::vector<swatch::Swatch>& swatches);

}  // namespace velmora_color::ase
