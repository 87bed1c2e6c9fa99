// Small pictures of type for the interface, outside any document: the
// characters of one face in a grid of square cells (the Glyphs panel), and one
// shaped line of text (the previews of the font menus). Both draw the glyph
// outlines of the font database in one solid colour on a transparent
// background with the page renderer's rasteriser.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "render/options.hpp"

namespace velmora_fonts::fontdb {
class ScopedFonts;
}

namespace velmora_render::glyphs {

// Glyph em size in a grid cell, as a share of the cell side.
inline constexpr double kGridEm = 0.62;
// The largest width or height of a grid.
inline constexpr std::uint32_t kMaxGridSide = 65'535;
// Glyph em size of a text line, as a share of its height.
inline constexpr double kLineEm = 0.72;
inline constexpr std::uint32_t kMaxLineWidth = 2'048;
inline constexpr std::uint32_t kMaxLineHeight = 512;

// `color` packs red, green, blue and alpha from the lowest byte up.

// The code points in `columns` columns (0 counts as 1) of square cells of
// `cell` pixels, each glyph centred in its cell; a character the face lacks
// leaves its cell empty.
[[nodiscard]] Rendered glyph_grid(const velmora_fonts::fontdb::ScopedFonts& fonts, std::string_view family,
                                  std::string_view style, std::span<const std::uint32_t> code_points,
                                  std::uint32_t columns, std::uint32_t cell, std::uint32_t color);

// The text shaped in the face, `size` pixels high (1 to 512) and as wide as it
// runs plus two pixels (1 to 2,048; cut on the right).
[[nodiscard]] Rendered text_line(const velmora_fonts::fontdb::ScopedFonts& fonts, std::string_view family,
                                 std::string_view style, std::string_view text, std::uint32_t size,
                                 std::uint32_t color);

}  // namespace velmora_render::glyphs
