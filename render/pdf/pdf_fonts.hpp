// The fonts of a placed PDF page that the file names without carrying their
// glyphs: a reader substitutes its own, and the print standards refuse them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/document/records.hpp"

class QPDFObjectHandle;

namespace velmora_render::pdf_fonts {

// The name of a font dictionary (its /BaseFont) when its glyphs are not in
// the file: no font program in its descriptor (a composite font's, in its
// descendant's). None for an embedded font, a Type 3 font (its glyphs are
// drawings of the file) and anything that is no font. May throw qpdf's exceptions.
[[nodiscard]] std::optional<std::string> unembedded_name(QPDFObjectHandle font);

// The names of the fonts page `page` (from 0) holds without their glyphs, in
// its resources and in those of the forms, patterns and soft masks it holds
// (to a depth of 16), each name once in the order found; empty when the file
// can't be read or the page doesn't exist.
[[nodiscard]] std::vector<std::string> pdf_unembedded_fonts(std::span<const std::uint8_t> bytes, std::uint32_t page);
// The same for a shared buffer, kept for the buffer and page so that checks
// run again (preflight after each edit) read each placed file once.
[[nodiscard]] std::vector<std::string> unembedded_fonts(const velmora_doc::Bytes& bytes, std::uint32_t page);

}  // namespace velmora_render::pdf_fonts
