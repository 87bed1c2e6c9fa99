// Helpers shared by the image decoders' tests: fixtures, ImageMagick's
// reading of the same files, and pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/tools.hpp"
#include "images/images.hpp"

namespace velmora_images::testing {

inline std::string fixture_path(const std::string& name) { return std::string(VELMORA_TEST_DATA) + "/" + name; }

inline std::vector<std::uint8_t> fixture(const std::string& name) {
    std::ifstream in(fixture_path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `convert FILE -depth 8 <format>:-` of a fixture (a frame selector such as
// "[0]" may follow the name); none when ImageMagick is missing or fails.
inline std::optional<std::vector<std::uint8_t>> convert_samples(const std::string& name, const std::string& format,
                                                                const std::string& frame = "") {
    if (!base::testing::have_tool("convert")) return std::nullopt;
    const auto out = base::testing::run_tool("convert '" + fixture_path(name) + frame + "' -depth 8 " + format + ":-");
    if (!out) return std::nullopt;
    return std::vector<std::uint8_t>(out->begin(), out->end());
}

// The first channel index where two RGBA buffers differ by more than
// `tolerance` (pixels transparent in both compare by alpha only); -1 when
// none does and the sizes agree.
inline long first_difference(const std::vector<std::uint8_t>& ours, const std::vector<std::uint8_t>& theirs,
                             int tolerance) {
    if (ours.size() != theirs.size()) return 0;
    for (std::size_t i = 0; i + 3 < ours.size(); i += 4) {
        const bool clear = ours[i + 3] == 0 && theirs[i + 3] == 0;
        for (std::size_t c = clear ? 3 : 0; c < 4; ++c) {
            if (std::abs(int(ours[i + c]) - int(theirs[i + c])) > tolerance) return long(i + c);
        }
    }
    return -1;
}

}  // namespace velmora_images::testing
