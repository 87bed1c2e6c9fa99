// TIFF files that get handling of their own: palette (indexed-colour) files,
// whose palette is applied here, and CMYK files, whose ink samples are given
// unconverted for writers that keep CMYK. The file structure, tags, strips
// and decompression are libtiff's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "images/images.hpp"

struct tiff;

namespace velmora_images {

namespace detail {
struct TiffStream;
}

// An open TIFF file at its first image. The bytes must outlive it.
class TiffDecoder {
public:
    TiffDecoder(TiffDecoder&&) noexcept;
    TiffDecoder& operator=(TiffDecoder&&) noexcept;
    ~TiffDecoder();

    [[nodiscard]] tiff* handle() const { return tiff_; }

private:
    friend std::optional<TiffDecoder> tiff_decoder(Bytes bytes);
    TiffDecoder(std::unique_ptr<detail::TiffStream> stream, tiff* handle);
    std::unique_ptr<detail::TiffStream> stream_;
    tiff* tiff_ = nullptr;
};

// None for bytes without a TIFF signature (classic or BigTIFF, either byte
// order) or that libtiff refuses.
[[nodiscard]] std::optional<TiffDecoder> tiff_decoder(Bytes bytes);

struct TiffPalette {
    // 2^bits colours (red, green, blue), the high bytes of the ColorMap.
    std::vector<std::array<std::uint8_t, 3>> colours;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 1, 2, 4 or 8.
    std::uint8_t bits = 0;
};

// Ink samples as the file stores them: 4 bytes a pixel (cyan, magenta,
// yellow, black), rows from the top; `alpha` only when some pixel is less
// than opaque.
struct CmykRaster {
    std::vector<std::uint8_t> cmyk;
    std::optional<std::vector<std::uint8_t>> alpha;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

[[nodiscard]] std::optional<TiffPalette> palette_tiff(Bytes bytes);
[[nodiscard]] std::optional<RgbaImage> decode_palette_tiff(Bytes bytes);
// The first image is CMYK, with or without alpha, at any depth.
[[nodiscard]] bool is_cmyk_tiff(Bytes bytes);
[[nodiscard]] std::optional<CmykRaster> decode_cmyk_tiff(Bytes bytes);

}  // namespace velmora_images
