/*
 * Loads a file for a command in three steps: the automation read check, a size test on the
 * metadata, then a capped read. Metadata errors other than ENOENT are passed over, leaving the
 * read to decide.
 */
#include "engine/cmd/read_path.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "engine/file_access.hpp"
#include "engine/io.hpp"

namespace velmora_engine::cmd::datamerge {

std::expected<std::vector<std::uint8_t>, std::string> read_path_capped(std::string_view path, std::uint64_t limit) {
    const std::string p(path);
    if (auto allowed = file_access::check_read(p); !allowed) return std::unexpected(allowed.error());
    // A file already known to be too large is refused before anything is read.
    if (auto meta = io::metadata(p)) {
        // Shifting by 20 turns bytes into whole MiB: a limit of 67108864 prints as 64.
        if (meta->size > limit) return std::unexpected(fmt::format("{}: the file is larger than {} MiB", p, limit >> 20));
    } else if (meta.error().code == ENOENT) {
        return std::unexpected(fmt::format("{}: the file is missing", p));
    }
    auto bytes = io::read_capped(p, limit);
    if (!bytes) {
        if (bytes.error().code == ENOENT) return std::unexpected(fmt::format("{}: the file is missing", p));
        return std::unexpected(bytes.error().text_for(p));
    }
    // The file may have grown since the metadata test, or that test may not have run, so the bytes
    // read are measured too.
    if (bytes->size() > limit) return std::unexpected(fmt::format("{}: the file is larger than {} MiB", p, limit >> 20));
    return std::move(*bytes);
}

}  // namespace velmora_engine::cmd::datamerge
