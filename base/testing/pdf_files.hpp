// Small PDF files written by hand for tests: classic cross-reference tables
// over object bodies numbered from 1 (object 1 the catalog).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace base::testing {

// `trailer_extra` goes into the trailer after /Root.
inline std::vector<std::uint8_t> handmade_pdf(const std::vector<std::string>& objects,
                                              const std::string& trailer_extra = "", bool final_newline = true,
                                              const char* version = "1.7") {
    std::string out = fmt::format("%PDF-{}\n", version);
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", objects.size() + 1);
    for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n\r\n", o);
    out += fmt::format("trailer\n<</Size {}/Root 1 0 R{}>>\nstartxref\n{}\n%%EOF", objects.size() + 1, trailer_extra,
                       xref);
    if (final_newline) out += "\n";
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace base::testing
