// Reads arbitrary bytes as a swatch exchange file and writes what it read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "color/ase.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto swatches = velmora_color::ase::read(std::span<const std::uint8_t>(data, size));
    if (swatches) (void)velmora_color::ase::write(*swatches);
    return 0;
}
