// The front door of the text importer: which reader understands a file, by
// its name's ending and its first bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "textimport/src/imported.hpp"

namespace velmora_textimport {

inline constexpr std::string_view kLegacyWordRefusal = "legacy Word .doc (save it as .docx)";

// Reads a file of any supported kind: Excel and Word by name, any ZIP as
// Word, RTF by name or by "{\rtf" at the first byte, tagged text by its
// header; a ".doc" that is neither is refused; everything else is plain
// UTF-8 text (malformed sequences become U+FFFD). The name's ending is
// compared without regard to ASCII case.
[[nodiscard]] std::expected<Imported, ImportError> import(std::string_view name, std::span<const std::uint8_t> bytes);

// Whether the name ends in ".txt", ".text", ".md", ".rtf", ".docx", ".xlsx" or ".doc" (any case).
[[nodiscard]] bool is_text_file(std::string_view name);

}  // namespace velmora_textimport
