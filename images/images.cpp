/*
 * Answers what a placed file is, how large it is and what its pixels are, going by its bytes
 * alone. mime, pixel_size, natural_size and decode_rgba each pick a reader by signature or by
 * trying it, and hand over to the SVG, EPS, PSD, TIFF and codec modules. zeroed_pixels and
 * blank_image supply cleared buffers to the decoders, while encode_png and argb32_to_rgba turn
 * finished pixels into another form. Failure is an empty optional, an empty vector or false.
 */
#include "images/images.hpp"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <string>

#include "base/utf8.hpp"
#include "images/codecs.hpp"
#include "images/eps.hpp"
#include "images/psd.hpp"
#include "images/svg.hpp"
#include "images/svg_process.hpp"
#include "images/tiff.hpp"

namespace velmora_images {

namespace {

bool starts_with_bytes(Bytes bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Photoshop's header is big-endian, unlike the DOS EPS one. The caller checks that the bytes are
// there.
std::uint32_t psd_header_u32(Bytes bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           std::uint32_t{bytes[at + 3]};
}

}  // namespace

// Compares leading bytes, except for SVG, which has no fixed signature and is recognised by
// is_svg.
std::string_view mime(Bytes bytes) {
    if (starts_with_bytes(bytes, "%PDF")) return "application/pdf";
    if (starts_with_bytes(bytes, "8BPS")) return "image/vnd.adobe.photoshop";
    if (is_svg(bytes)) return "image/svg+xml";
    if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts_with_bytes(bytes, "\xff\xd8\xff")) return "image/jpeg";
    if (starts_with_bytes(bytes, "GIF89a") || starts_with_bytes(bytes, "GIF87a")) return "image/gif";
    // RIFF is a container for other kinds of data too, so the "WEBP" after its 4-byte length has
    // to match as well.
    if (bytes.size() >= 12 && starts_with_bytes(bytes, "RIFF") && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
        return "image/webp";
    // The lengths are given because these signatures contain a zero byte, where a plain literal
    // would be cut short.
    if (starts_with_bytes(bytes, std::string_view("MM\0*", 4)) || starts_with_bytes(bytes, std::string_view("II*\0", 4)))
        return "image/tiff";
    if (starts_with_bytes(bytes, "BM")) return "image/bmp";
    return "application/octet-stream";
}

// The first character after the marks and spaces must be '<', and "<svg" must follow within the
// first 4096 bytes. An XML declaration or a comment may therefore stand before it, if it is short
// enough.
bool is_svg(Bytes bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 4096));
    std::size_t at = 0;
    // Byte order marks first, then white space.
    while (at < text.size()) {
        std::size_t next = at;
        if (base::utf8::decode(text, next) != 0xFEFF) break;
        at = next;
    }
    while (at < text.size()) {
        std::size_t next = at;
        if (!base::utf8::is_white_space(base::utf8::decode(text, next))) break;
        at = next;
    }
    return at < text.size() && text[at] == '<' && text.substr(at).find("<svg") != std::string_view::npos;
}

std::optional<PixelSize> pixel_size(Bytes bytes) {
    if (const auto palette = palette_tiff(bytes)) return PixelSize{palette->width, palette->height};
    if (bytes.size() >= 26 && starts_with_bytes(bytes, "8BPS")) {
        // The header stores the height at byte 14, before the width at 18.
        return PixelSize{psd_header_u32(bytes, 18), psd_header_u32(bytes, 14)};
    }
    return codecs::size(bytes);
}

// The size in points. SVG is converted from CSS pixels, so 96 become 72; EPS has its box in points
// already; in other formats one pixel counts as one point.
std::optional<NaturalSize> natural_size(Bytes bytes) {
    if (is_svg(bytes)) {
        // CSS pixels at 96 a inch against 72 points.
        const auto size = svg_size(bytes);
        if (!size) return std::nullopt;
        return NaturalSize{double(size->width * 0.75f), double(size->height * 0.75f)};
    }
    if (eps::is_eps(bytes)) {
        const auto box = eps::bounding_box(bytes);
        if (!box) return std::nullopt;
        const double width = box->urx - box->llx;
        const double height = box->ury - box->lly;
        if (!(std::isfinite(width) && std::isfinite(height) && width > 0.0 && height > 0.0)) return std::nullopt;
        return NaturalSize{width, height};
    }
    const auto size = pixel_size(bytes);
    if (!size) return std::nullopt;
    return NaturalSize{double(size->width), double(size->height)};
}

namespace {

// A CMYK TIFF through its ink samples, each pixel turned to RGB as the codecs
// turn 8-bit CMYK: every channel its ink's complement times black's.
std::optional<RgbaImage> cmyk_tiff_rgba(Bytes bytes) {
    auto raster = decode_cmyk_tiff(bytes);
    if (!raster) return std::nullopt;
    const std::size_t pixels = std::size_t{raster->width} * raster->height;
    if (std::uint64_t{pixels} * 4 > kMaxImageBytes) return std::nullopt;
    // The loop below indexes both buffers by pixel number, so their sizes must match the stated
    // width and height first.
    if (raster->cmyk.size() != pixels * 4 || (raster->alpha && raster->alpha->size() != pixels)) return std::nullopt;
    RgbaImage image{raster->width, raster->height, {}};
    if (!zeroed_pixels(image.pixels, pixels * 4)) return std::nullopt;
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* ink = raster->cmyk.data() + p * 4;
        const unsigned white = 255u - ink[3];
        // Adding 127 makes the division round to the nearest: with ink 51 and black 51 the product
        // is 204 × 204 = 41616, which gives 163.
        for (int c = 0; c < 3; ++c) image.pixels[p * 4 + c] = static_cast<std::uint8_t>(((255u - ink[c]) * white + 127) / 255);
        image.pixels[p * 4 + 3] = raster->alpha ? (*raster->alpha)[p] : 255;
    }
    return image;
}

}  // namespace

// A PSD goes to its own reader with no second try. Otherwise the palette reader comes first, as in
// pixel_size, and the CMYK reader runs only after the codecs have given up.
std::optional<RgbaImage> decode_rgba(Bytes bytes) {
    if (starts_with_bytes(bytes, "8BPS")) return psd::decode(bytes);
    if (auto palette = decode_palette_tiff(bytes)) return palette;
    if (eps::is_eps(bytes)) {
        const auto proxy = eps::eps_proxy(bytes);
        if (!proxy) return std::nullopt;
        // The proxy's bytes have a pixel size, so they are never EPS again:
        // this goes one level deep.
        return decode_rgba(proxy->bytes);
    }
    if (auto decoded = codecs::decode(bytes)) return decoded;
    // The codecs take CMYK only at 8 bits; prepress software writes 16 as well.
    if (is_cmyk_tiff(bytes)) return cmyk_tiff_rgba(bytes);
    return std::nullopt;
}

// Fills a new vector and moves it in at the end, so `pixels` is unchanged when memory runs out.
// For large buffers it asks the kernel for huge pages, which means fewer page faults while the
// memory is first written.
bool zeroed_pixels(std::vector<std::uint8_t>& pixels, std::size_t size) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    try {
        std::vector<std::uint8_t> fresh;
        if (size >= 2 * kHugePage) {
            // Reserving maps the memory without touching it; the advice must
            // come before the first touch.
            fresh.reserve(size);
            const auto at = reinterpret_cast<std::uintptr_t>(fresh.data());
            // The advice covers only whole 2 MiB pages inside the buffer. With 4 MiB starting at 1
            // MiB, the start rounds up to 2 and the end, 5, down to 4, leaving one page. Its
            // result is ignored, as it is only a hint.
            const std::uintptr_t first = (at + kHugePage - 1) & ~(kHugePage - 1);
            const std::uintptr_t last = (at + size) & ~(kHugePage - 1);
            if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
        // The size fits the reserved capacity, so this does not move the buffer away from the
        // advised memory.
        fresh.assign(size, 0);
        pixels = std::move(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Zero bytes make the picture fully transparent, and decode_gif relies on this for the pixels it
// skips. A side of 0 gives a picture without pixels, not an empty optional.
std::optional<RgbaImage> blank_image(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    if (bytes > kMaxImageBytes) return std::nullopt;
    RgbaImage image;
    image.width = width;
    image.height = height;
    if (!zeroed_pixels(image.pixels, static_cast<std::size_t>(bytes))) return std::nullopt;
    return image;
}

std::vector<std::uint8_t> encode_png(const RgbaImage& image) {
    // The row callback copies by width and height alone, so a shorter buffer would be read past
    // its end. An empty vector tells the caller that encoding failed.
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4) return {};
    return encode_png(image.width, image.height, [&image](std::uint32_t y, std::uint8_t* row) {
        const std::size_t stride = std::size_t{image.width} * 4;
        std::memcpy(row, image.pixels.data() + y * stride, stride);
    });
}

// Takes each pixel as a 32-bit word with alpha in the top byte: 0x80FF4020 becomes FF 40 20 80.
// Input rows are `stride` bytes apart and may have padding; output rows are packed. Colour values
// are copied as they stand, with no adjustment for alpha.
void argb32_to_rgba(const std::uint8_t* argb, std::size_t stride, std::uint32_t width, std::uint32_t height,
                    std::uint8_t* rgba) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = argb + std::size_t{y} * stride;
        std::uint8_t* out = rgba + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t word;
            // memcpy reads the word in the machine's byte order and does not need the input to be
            // aligned.
            std::memcpy(&word, in + 4 * std::size_t{x}, 4);
            out[4 * x] = static_cast<std::uint8_t>(word >> 16);
            out[4 * x + 1] = static_cast<std::uint8_t>(word >> 8);
            out[4 * x + 2] = static_cast<std::uint8_t>(word);
            out[4 * x + 3] = static_cast<std::uint8_t>(word >> 24);
        }
    }
}

}  // namespace velmora_images
