/*
 * Recognises an image format by its leading bytes and passes the data to the reader for that
 * format. Both the size query and the full decode go through the same guess, so they agree on the
 * format, and unrecognised data gives nullopt. File names play no part. A new format needs a
 * signature and a case in both switches.
 */
#include "images/codecs.hpp"

#include <cstring>

namespace velmora_images::codecs {

namespace {

// The length is compared first, so memcmp never reads past short or empty data.
bool codec_signature(Bytes bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::optional<Format> guess(Bytes bytes) {
    using namespace std::string_view_literals;
    if (codec_signature(bytes, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
    if (codec_signature(bytes, "\xff\xd8\xff"sv)) return Format::Jpeg;
    if (codec_signature(bytes, "GIF89a"sv) || codec_signature(bytes, "GIF87a"sv)) return Format::Gif;
    // RIFF also holds other kinds of file, so the type at byte 8 decides.
    if (bytes.size() >= 12 && codec_signature(bytes, "RIFF"sv) && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
        return Format::WebP;
    // The sv suffix keeps the zero bytes inside these signatures; a plain C string would end at
    // them.
    if (codec_signature(bytes, "MM\0*"sv) || codec_signature(bytes, "II*\0"sv) || codec_signature(bytes, "MM\0+"sv) ||
        codec_signature(bytes, "II+\0"sv))
        return Format::Tiff;
    if (codec_signature(bytes, "BM"sv)) return Format::Bmp;
    return std::nullopt;
}

bool fits(std::uint64_t width, std::uint64_t height) {
    // Dividing the limit avoids a product that could overflow. The test for zero width must
    // precede the division.
    return width > 0 && height > 0 && width <= kMaxImageBytes / 4 && height <= kMaxImageBytes / 4 / width;
}

std::optional<PixelSize> size(Bytes bytes) {
    const auto format = guess(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
        case Format::Png: return png_size(bytes);
        case Format::Jpeg: return jpeg_size(bytes);
        case Format::Gif: return gif_size(bytes);
        case Format::WebP: return webp_size(bytes);
        case Format::Tiff: return tiff_size(bytes);
        case Format::Bmp: return bmp_size(bytes);
    }
    return std::nullopt;
}

std::optional<RgbaImage> decode(Bytes bytes) {
    const auto format = guess(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
        case Format::Png: return decode_png(bytes);
        case Format::Jpeg: return decode_jpeg(bytes);
        case Format::Gif: return decode_gif(bytes);
        case Format::WebP: return decode_webp(bytes);
        case Format::Tiff: return decode_tiff(bytes);
        case Format::Bmp: return decode_bmp(bytes);
    }
    return std::nullopt;
}

}  // namespace velmora_images::codecs
