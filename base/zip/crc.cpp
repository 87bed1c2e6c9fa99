#include <libdeflate.h>

#include "base/zip/layout.hpp"

namespace base::zip::layout {

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    // libdeflate folds with carry-less multiplication where the processor has it: several
    // times zlib's rate, and the same sums.
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace base::zip::layout
