// What a placed file is, how large it is and what its pixels are, from its
// bytes alone (no name or extension is needed).
//
// `mime` and `is_svg` recognise the file; `pixel_size` and `natural_size`
// measure it; `decode_rgba` gives its pixels as straight 8-bit RGBA. PSD files
// go to the PSD reader (psd.hpp), palette TIFF files to the TIFF reader
// (tiff.hpp), EPS files through their proxy (eps.hpp), everything else to the
// raster codecs (PNG, JPEG, GIF, WebP, TIFF and BMP). Every answer is a pure
// function of the bytes; undecodable bytes give none, never an error.
//
// All of this runs in the program's own process. libpng, libjpeg-turbo,
// giflib, libwebp and libtiff are decoders with long fuzzing records whose
// failures come back to us as values (the PNG and JPEG error handlers jump
// back to the caller); every size is checked against kMaxImageBytes from the
// header before anything is allocated; our own readers (BMP, PSD, palette
// TIFF, EPS) have fuzz targets in images/fuzz. SVG, whose library is where a
// hostile file aborts or runs for minutes, is read in the helper process
// (svg_process.hpp), as are placed PDF pages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmora_images {

// The most bytes one decode may allocate for an image: width × height × 4 and
// each codec's own buffers are held to it, checked from the header before
// anything is allocated.
inline constexpr std::uint64_t kMaxImageBytes = 536'870'912;

// Width × height pixels of straight (not premultiplied) 8-bit red, green,
// blue and alpha, row by row from the top.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// In points.
struct NaturalSize {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const NaturalSize&, const NaturalSize&) = default;
};

using Bytes = std::span<const std::uint8_t>;

// The media type of the bytes: "application/pdf", "image/vnd.adobe.photoshop",
// "image/svg+xml", "image/png", "image/jpeg", "image/gif", "image/webp",
// "image/tiff", "image/bmp", else "application/octet-stream" (EPS included).
[[nodiscard]] std::string_view mime(Bytes bytes);
// Within the first 4096 bytes, after byte order marks and white space, the
// text begins with "<" and holds "<svg".
[[nodiscard]] bool is_svg(Bytes bytes);
// The pixel size from the file's header; none when it cannot be read.
[[nodiscard]] std::optional<PixelSize> pixel_size(Bytes bytes);
// The size in points: an SVG's document size (CSS pixels × 0.75), an EPS
// file's bounding box, a raster's pixel size (one pixel a point).
[[nodiscard]] std::optional<NaturalSize> natural_size(Bytes bytes);
// The pixels; none for bytes that do not decode.
[[nodiscard]] std::optional<RgbaImage> decode_rgba(Bytes bytes);
// Whether a JPEG file's data is damaged (truncated or corrupt: only part of it
// decodes), or it asks to be turned (an EXIF orientation other than upright):
// either way its bytes can't be passed on as they stand. False for other files.
[[nodiscard]] bool jpeg_damaged(Bytes bytes);
[[nodiscard]] bool jpeg_turned(Bytes bytes);

// Sets `pixels` to `size` zero bytes; false when they cannot be allocated.
// Large buffers are asked for in huge pages, which the system faults in and
// zeroes many times faster than ordinary ones.
[[nodiscard]] bool zeroed_pixels(std::vector<std::uint8_t>& pixels, std::size_t size);

// A width × height RGBA image of zero bytes, or none past kMaxImageBytes or
// when it cannot be allocated.
[[nodiscard]] std::optional<RgbaImage> blank_image(std::uint32_t width, std::uint32_t height);

// An 8-bit RGBA PNG file of the rows that `row` writes (row y into 4 × width
// bytes); empty when it cannot be encoded.
template <class RowWriter>
[[nodiscard]] std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, RowWriter row);

namespace detail {
using RowFn = void (*)(void* context, std::uint32_t y, std::uint8_t* row);
[[nodiscard]] std::vector<std::uint8_t> encode_png_rows(std::uint32_t width, std::uint32_t height, RowFn row,
                                                        void* context);
}  // namespace detail

template <class RowWriter>
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, RowWriter row) {
    return detail::encode_png_rows(
        width, height, [](void* context, std::uint32_t y, std::uint8_t* out) { (*static_cast<RowWriter*>(context))(y, out); },
        &row);
}

// Copies cairo's ARGB32 rows (premultiplied, native-endian 32-bit words,
// `stride` bytes apart) into premultiplied RGBA bytes, 4 × width a row.
void argb32_to_rgba(const std::uint8_t* argb, std::size_t stride, std::uint32_t width, std::uint32_t height,
                    std::uint8_t* rgba);

// The PNG file of an RGBA image; empty when it cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> encode_png(const RgbaImage& image);

// The PNG file of an RGBA image (straight alpha) in the smallest of three
// lossless forms: 8-bit grey when every pixel is an opaque grey, a palette of
// at most 256 colours (with their alphas) when there are no more, else RGBA.
// Decoded, every form gives the very same pixels. Empty when it cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> encode_png_lossless_small(const RgbaImage& image);

}  // namespace velmora_images
