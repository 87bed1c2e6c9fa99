// File fingerprints: the length and the modification second of a file, by
// which a linked file is recognised as unchanged without reading it (data-merge
// sources, linked text files).
#pragma once

#include <optional>
#include <string_view>

#include "doc/vars/datamerge.hpp"
#include "engine/io.hpp"

namespace velmora_engine::cmd::datamerge::parse {

using Fingerprint = velmora_doc::datamerge::Fingerprint;

// The fingerprint of metadata already read: the length, and the modification
// time in whole seconds since the epoch (fractions dropped, 0 before the epoch).
[[nodiscard]] Fingerprint fingerprint_from(const io::Metadata& meta);

// The fingerprint of the file at `path` (links followed); none when the
// automation read check refuses the path or its metadata cannot be read.
[[nodiscard]] std::optional<Fingerprint> fingerprint_of(std::string_view path);

}  // namespace velmora_engine::cmd::datamerge::parse
