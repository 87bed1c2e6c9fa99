// Names and media types of the files an EPUB or HTML export packages: class
// and file slugs, image and media paths, extensions, cleaned media types and
// embedded font files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document/records.hpp"

namespace velmora_epub {

// One font file to package: the family as the paragraph styles name it, the
// found face's style name and the whole file.
struct EmbeddedFont {
    std::string family;
    std::string style;
    std::vector<std::uint8_t> data;
};

// A lower-case ASCII name: letters and digits kept, everything else "-",
// trimmed of "-"; "basic" when empty, "s-" in front of a leading digit.
[[nodiscard]] std::string slug(std::string_view text);
// "{folder}/{stem}-{id}.{ext}" or "{folder}/{id}.{ext}" without a stem.
[[nodiscard]] std::string asset_path(std::string_view folder, const velmora_doc::Asset& asset,
                                     std::string_view mime);
// The file extension of a media type (exact match), "png" when unknown.
[[nodiscard]] std::string_view ext(std::string_view mime);
// The media type before its parameters when well formed, else "image/png".
[[nodiscard]] std::string safe_mime(std::string_view mime);
// The font's path beside the package document and its media type.
[[nodiscard]] std::pair<std::string, std::string> font_file(std::size_t index, const EmbeddedFont& font);

}  // namespace velmora_epub
