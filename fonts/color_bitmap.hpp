// Colour bitmap glyphs (CBDT/CBLC and sbix faces such as Noto Color Emoji):
// the picture a face stores for a glyph that has no outline, read at the
// face's largest strike and placed in font units, so it scales to any text
// size as the outlines do.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora_fonts::fontdb {

class FontFace;

struct ColorBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Premultiplied RGBA, 4 × width × height bytes, top row first.
    std::vector<std::uint8_t> pixels;
    // Where the picture lies in font units, y downwards from the baseline
    // (as the glyph outlines are given): its left, top, right and bottom.
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
};
using ColorBitmapPtr = std::shared_ptr<const ColorBitmap>;

// Whether the face stores colour bitmaps at all (a quick table check).
[[nodiscard]] bool has_color_bitmaps(const FontFace& face);

// The glyph's colour bitmap; none when the face stores none for it or it
// cannot be read. Answers are kept, and any thread may ask.
[[nodiscard]] ColorBitmapPtr color_bitmap(const FontFace& face, std::uint32_t glyph);

}  // namespace velmora_fonts::fontdb
