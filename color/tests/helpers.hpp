// Helpers shared by the colour tests: comparisons, and running an independent tool (transicc,
// python3) from a test.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

#include "base/testing/tools.hpp"
#include "color/cms/cms.hpp"

namespace velmora_color::testing {

inline void expect_rgb_near(const cms::Rgb3& got, const cms::Rgb3& want, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

// A proof setup without a simulated profile.
inline cms::ProofSetup proof_setup(cms::ProofTarget target, cms::Intent intent = cms::Intent::RelativeColorimetric,
                                   bool paper = false) {
    return cms::ProofSetup{std::move(target), intent, paper, std::nullopt};
}

using base::testing::have_tool;
using base::testing::run_tool;
// A scratch file that is removed again.
using TempFile = base::testing::ScratchFile;

}  // namespace velmora_color::testing
