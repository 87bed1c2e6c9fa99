/*
 * Builds fingerprints either from metadata already at hand or from a path, both through the same
 * rounding so that the results compare alike; a path must pass the read check before its metadata
 * is requested.
 */
#include "engine/cmd/datamerge/fingerprint.hpp"

#include <string>

#include "engine/file_access.hpp"

namespace velmora_engine::cmd::datamerge::parse {

Fingerprint fingerprint_from(const io::Metadata& meta) {
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    return Fingerprint{meta.size, meta.modified_ns < 0 ? 0 : meta.modified_ns / kNsPerSecond};
}

std::optional<Fingerprint> fingerprint_of(std::string_view path) {
    const std::string text(path);
    if (!file_access::check_read(text)) return std::nullopt;
    auto meta = io::metadata(text);
    if (!meta) return std::nullopt;
    return fingerprint_from(*meta);
}

}  // namespace velmora_engine::cmd::datamerge::parse
