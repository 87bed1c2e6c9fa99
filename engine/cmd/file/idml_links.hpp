// Opening IDML packages from disk or from bytes: where the files that a
// package links instead of embedding are looked for, and which of them may be
// read. A linked file is read only from inside the package's own folder
// (links resolved first), only when it is a regular file no larger than one
// asset may be, and only when the automation read check allows it; a package
// given as bytes has no folder, and none of its links is read. A link that is
// not read keeps its text and has no bytes, like a file that cannot be found.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.hpp"

namespace velmora_fonts::fontdb {
class ScopedFonts;
}

namespace velmora_engine::cmd::idml_links {

// Links longer than this are never looked up.
inline constexpr std::size_t kMaxLinkBytes = 131072;

// The paths that may hold a linked file, in the order tried: the link text
// itself, then (with a package folder) the link relative to the folder, the
// part after its last "Links" folder inside the folder's Links/, and its file
// name beside the package and in Links/. Empty for an over-long link.
[[nodiscard]] std::vector<std::filesystem::path> packaged_link_candidates(
    std::string_view link, const std::optional<std::filesystem::path>& folder);

// The bytes of `candidate` when it lies inside `folder` once links are
// resolved, is a regular file of at most one asset's size and passes the
// automation read check; none otherwise.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_inside(const std::filesystem::path& candidate,
                                                                   const std::filesystem::path& folder);

struct ImportReport {
    Document document;
    std::vector<std::string> warnings;
};

// The package imported with its linked files looked for around `folder`;
// the links of the files read name where they were found, and the other
// links are pointed at the files found by `resolve_packaged_links`.
[[nodiscard]] std::expected<ImportReport, EngineError> import_report(std::span<const std::uint8_t> bytes,
                                                                     const std::optional<std::filesystem::path>& folder);

// InDesign sets a frame's first baseline under "AscentOffset" (our "ascent",
// and the default) at the height of the letter "d" of the first line's
// font, lower than a face's typographic ascender. A horizontal story's first
// frame under "ascent" whose first line InDesign fits but ours would not
// (a headline in a frame cut to it) gets a fixed first baseline of that
// height (measured with `fonts`, never less than its minimum); every other
// frame keeps its rule, so our own exported documents reopen unchanged.
void indesign_ascent_offsets(Document& doc, const velmora_fonts::fontdb::ScopedFonts& fonts);

// The package imported reading each linked file at exactly its stored path,
// and only inside `folder`; warnings are dropped.
[[nodiscard]] std::expected<Document, EngineError> import_confined(std::span<const std::uint8_t> bytes,
                                                                   const std::optional<std::filesystem::path>& folder);

// Points each asset whose link cannot be read at the first candidate that
// can, made absolute. Reads no file; does nothing without a folder.
void resolve_packaged_links(Document& doc, const std::optional<std::filesystem::path>& folder);

// The folder of a package read from `path`: its parent ("" for a bare file
// name), none for a path without a parent such as "/".
[[nodiscard]] std::optional<std::filesystem::path> package_folder(const std::filesystem::path& path);

}  // namespace velmora_engine::cmd::idml_links
