// Shared by the package fuzz targets: the input split into XML parts and
// stored in a zip archive, so that the fuzzer works on the XML rather than on
// the archive's checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"

namespace velmora_textimport_fuzz {

// The parts named in `names` take the input's pieces between "\0\0" in order.
inline std::vector<std::uint8_t> package_of(const std::uint8_t* data, std::size_t size,
                                            const std::vector<std::string_view>& names) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        for (std::size_t i = 0; i < names.size() && !rest.empty(); ++i) {
            const std::size_t cut = i + 1 == names.size() ? std::string_view::npos : rest.find(std::string_view("\0\0", 2));
            const std::string_view piece = rest.substr(0, cut);
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
            if (!zip.add(names[i], piece, {.method = base::zip::Method::Stored, .level = 0})) return {};
        }
        if (!zip.finish()) return {};
    }
    return std::move(sink).take();
}

}  // namespace velmora_textimport_fuzz
