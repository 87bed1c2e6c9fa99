// The raster codecs behind decode_rgba and pixel_size: PNG (libpng), JPEG
// (libjpeg-turbo), GIF (giflib), WebP (libwebp), TIFF (libtiff) and our own
// BMP reader. Each checks the header's size against kMaxImageBytes before it
// allocates, and keeps its library's errors (longjmp, callbacks) inside.
#pragma once

#include <optional>

#include "images/images.hpp"

namespace velmora_images::codecs {

enum class Format : std::uint8_t { Png, Jpeg, Gif, WebP, Tiff, Bmp };

// The format the signature names; none for one the codecs do not decode.
[[nodiscard]] std::optional<Format> guess(Bytes bytes);

// Whether width × height pixels of 4 bytes stay within kMaxImageBytes (and
// neither side is 0).
[[nodiscard]] bool fits(std::uint64_t width, std::uint64_t height);

[[nodiscard]] std::optional<PixelSize> png_size(Bytes bytes);
[[nodiscard]] std::optional<RgbaImage> decode_png(Bytes bytes);
[[nodiscard]] std::optional<PixelSize> jpeg_size(Bytes bytes);
// Turned upright by the file's EXIF orientation (the size too).
[[nodiscard]] std::optional<RgbaImage> decode_jpeg(Bytes bytes);
// The same, `whole` cleared when the data did not decode whole (a truncated
// or corrupt file: what decoded, the rest grey).
[[nodiscard]] std::optional<RgbaImage> decode_jpeg_checked(Bytes bytes, bool& whole);
[[nodiscard]] std::optional<PixelSize> gif_size(Bytes bytes);
[[nodiscard]] std::optional<RgbaImage> decode_gif(Bytes bytes);
[[nodiscard]] std::optional<PixelSize> webp_size(Bytes bytes);
[[nodiscard]] std::optional<RgbaImage> decode_webp(Bytes bytes);
[[nodiscard]] std::optional<PixelSize> tiff_size(Bytes bytes);
[[nodiscard]] std::optional<RgbaImage> decode_tiff(Bytes bytes);
[[nodiscard]] std::optional<PixelSize> bmp_size(Bytes bytes);
[[nodiscard]] std::optional<RgbaImage> decode_bmp(Bytes bytes);

// Through the codec of the guessed format.
[[nodiscard]] std::optional<PixelSize> size(Bytes bytes);
[[nodiscard]] std::optional<RgbaImage> decode(Bytes bytes);

}  // namespace velmora_images::codecs
