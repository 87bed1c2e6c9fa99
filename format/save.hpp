// Saving's size check: a file the loader would refuse is never written.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "format/limits.hpp"

namespace velmora_format {

// What a save is about to write: the sizes of the entries the loader reads.
struct SaveSizes {
    std::uint64_t meta = 0;
    std::uint64_t document = 0;
    // Entry name and size of each asset entry.
    std::vector<std::pair<std::string, std::uint64_t>> assets;
};

// Refused when the loader would refuse the file: too many entries, an entry
// over its limit, or more bytes in all than one load may read.
std::expected<void, FormatError> check_save_sizes(const SaveSizes& sizes, const Limits& limits = {});

// Refused when stories nest (in notes and table cells) deeper than the reader
// of the document text goes.
std::expected<void, FormatError> check_story_nesting(const velmora_doc::Document& doc);

std::expected<std::vector<std::uint8_t>, FormatError> save_with_limits(const velmora_doc::Document& doc,
                                                                       base::zip::PackedCache* packs,
                                                                       const Limits& limits);

}  // namespace velmora_format
