// Shared helpers of the writer's tests: judging bytes with qpdf and Poppler.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/tools.hpp"

namespace tovel_pdf_testing {

inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// qpdf's verdict: exit 0 (no error and no warning).
inline bool qpdf_accepts(const std::vector<std::uint8_t>& bytes) {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    return base::testing::run_tool("qpdf --check " + file.quoted()).has_value();
}

// pdfinfo's output, or empty when it fails.
inline std::string pdfinfo(const std::vector<std::uint8_t>& bytes, const std::string& options = "") {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    return base::testing::run_tool("pdfinfo " + options + " " + file.quoted()).value_or("");
}

}  // namespace tovel_pdf_testing
