// The two branches of loading and their parts: an input that begins with "PK"
// is a zip archive and is never tried as JSON; everything else, the empty
// input included, is the older single JSON text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/zip/reader.hpp"
#include "format/format.hpp"
#include "format/limits.hpp"

namespace velmora_format {

std::expected<Loaded, FormatError> load_with_limits(std::span<const std::uint8_t> bytes, const Limits& limits);
std::expected<Loaded, FormatError> load_zip(std::span<const std::uint8_t> bytes, const Limits& limits = {});
std::expected<Loaded, FormatError> load_legacy(std::span<const std::uint8_t> bytes);

// One entry read under its own limit and the load's shared budget (spent by
// what is read). Nothing when the entry counts as absent: there is no such
// entry, or it cannot be opened or read (an unknown method, encryption, a
// damaged header or deflate stream, a CRC-32 mismatch); an entry over its
// limit is an error. `damage` receives why an entry that is there could not
// be read.
std::expected<std::optional<std::vector<std::uint8_t>>, FormatError> read_entry(
    const base::zip::Archive& archive, std::string_view name, std::uint64_t limit, base::zip::Budget& budget,
    std::string* damage = nullptr);
std::expected<std::optional<std::vector<std::uint8_t>>, FormatError> read_entry(
    const base::zip::Archive& archive, const base::zip::Entry& entry, std::uint64_t limit, base::zip::Budget& budget,
    std::string* damage = nullptr);

// The format version "meta.json" gives: its "version" when that is a number
// of plain digits that fits in 64 bits (clamped to 32 bits), else 1.
[[nodiscard]] std::uint32_t meta_version(std::string_view meta_json);

// An asset id written as an optional "+" and decimal digits, within 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_asset_id(std::string_view text);

}  // namespace velmora_format
