// Files of kinds the program does not read, told by their bytes: so that a
// placed or opened OpenDocument text, a presentation or a font is named for
// what it is, with what to do, rather than called a damaged image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora_engine::cmd::file {

// What the file is and what to do, when its bytes begin as a kind of file the
// program reads neither as a document, a picture nor as text (an OpenDocument
// file, an EPUB book, a PowerPoint presentation, a legacy Office file, a font,
// a compressed archive), e.g. "OpenDocument text files are not read; save it
// as Word or RTF"; none otherwise (a damaged picture included).
[[nodiscard]] std::optional<std::string> unread_format(std::span<const std::uint8_t> bytes);

}  // namespace velmora_engine::cmd::file
