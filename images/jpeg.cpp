// JPEG decoding with libjpeg-turbo. Errors leave the library by longjmp to
// the frame that set it up, which holds no objects with destructors.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <new>

#include "images/codecs.hpp"

namespace velmora_images {

namespace {

// Progressive files can make the decoder go over the whole image once per
// scan; no real file has anywhere near this many.
constexpr int kMostJpegScans = 1000;

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

extern "C" void velmora_images_jpeg_error(j_common_ptr cinfo) {
    auto* failure = reinterpret_cast<JpegFailure*>(cinfo->err);
    std::longjmp(failure->jump, 1);
}

// Warnings (level -1: corrupt data, a premature end of the file) are counted,
// as the library's own handler counts them; the rest is decoded as well as it can be.
extern "C" void velmora_images_jpeg_message(j_common_ptr cinfo, int level) {
    if (level < 0) ++cinfo->err->num_warnings;
}
extern "C" void velmora_images_jpeg_output(j_common_ptr) {}

extern "C" void velmora_images_jpeg_progress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMostJpegScans) velmora_images_jpeg_error(cinfo);
    }
}

void set_up_jpeg_errors(JpegFailure& failure) {
    jpeg_std_error(&failure.manager);
    failure.manager.error_exit = velmora_images_jpeg_error;
    failure.manager.emit_message = velmora_images_jpeg_message;
    failure.manager.output_message = velmora_images_jpeg_output;
}

bool read_jpeg_header(Bytes bytes, std::uint32_t& width, std::uint32_t& height) {
    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    set_up_jpeg_errors(failure);
    cinfo.err = &failure.manager;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    width = cinfo.image_width;
    height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

using JpegAllocate = std::uint8_t* (*)(void* context, std::uint32_t width, std::uint32_t height);

// Decodes into 4 bytes a pixel: RGBA for colour and grey files, the four
// stored samples for CMYK ones (`cmyk` set); `whole` tells whether the data
// decoded without a warning (a truncated file decodes, its missing rows grey).
bool read_jpeg_pixels(Bytes bytes, JpegAllocate allocate, void* context, bool& cmyk, bool& whole) {
    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    jpeg_progress_mgr progress;
    set_up_jpeg_errors(failure);
    cinfo.err = &failure.manager;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The decoder's own buffers (whole-image coefficients of progressive
    // files among them) stay within the image budget: libjpeg-turbo has no
    // backing store, so asking for more fails.
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);
    progress.progress_monitor = velmora_images_jpeg_progress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) velmora_images_jpeg_error(reinterpret_cast<j_common_ptr>(&cinfo));
    std::uint8_t* pixels = allocate(context, cinfo.output_width, cinfo.output_height);
    if (pixels == nullptr) velmora_images_jpeg_error(reinterpret_cast<j_common_ptr>(&cinfo));
    const std::size_t stride = std::size_t{cinfo.output_width} * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + std::size_t{cinfo.output_scanline} * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    whole = failure.manager.num_warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The EXIF orientation (1–8) of a JPEG's APP1 segment; 1 when it has none.
int exif_orientation(Bytes bytes) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;  // the image data: no more metadata
        const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size()) break;
        const Bytes segment = bytes.subspan(at + 4, length - 2);
        static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && segment.size() >= 14 && std::equal(kExif, kExif + 6, segment.begin())) {
            const Bytes tiff = segment.subspan(6);
            const bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
            const auto u16 = [&](std::size_t o) -> std::uint32_t {
                return little ? (tiff[o] | tiff[o + 1] << 8) : (tiff[o] << 8 | tiff[o + 1]);
            };
            const auto u32 = [&](std::size_t o) -> std::uint32_t {
                return little ? (u16(o) | u16(o + 2) << 16) : (u16(o) << 16 | u16(o + 2));
            };
            const std::uint32_t ifd = u32(4);
            if (ifd + 2 > tiff.size()) return 1;
            const std::uint32_t entries = u16(ifd);
            for (std::uint32_t i = 0; i < entries; ++i) {
                const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
                if (entry + 12 > tiff.size()) return 1;
                if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
                    const std::uint32_t value = u16(entry + 8);
                    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
                }
            }
            return 1;
        }
        at += 2 + length;
    }
    return 1;
}

// The image turned upright as an EXIF orientation says (2–8: mirrored and
// turned; 5–8 swap width and height).
std::optional<RgbaImage> upright(RgbaImage image, int orientation) {
    if (orientation <= 1 || orientation > 8) return image;
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    const bool swap = orientation >= 5;
    std::optional<RgbaImage> out = blank_image(swap ? h : w, swap ? w : h);
    if (!out) return std::nullopt;
    const std::uint32_t ow = out->width;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t nx = x;
            std::uint32_t ny = y;
            switch (orientation) {
                case 2: nx = w - 1 - x; break;
                case 3: nx = w - 1 - x; ny = h - 1 - y; break;
                case 4: ny = h - 1 - y; break;
                case 5: nx = y; ny = x; break;
                case 6: nx = h - 1 - y; ny = x; break;
                case 7: nx = h - 1 - y; ny = w - 1 - x; break;
                case 8: nx = y; ny = w - 1 - x; break;
                default: break;
            }
            const std::uint8_t* from = image.pixels.data() + (std::size_t{y} * w + x) * 4;
            std::copy_n(from, 4, out->pixels.data() + (std::size_t{ny} * ow + nx) * 4);
        }
    }
    return out;
}

struct JpegTarget {
    std::optional<RgbaImage> image;
};

std::uint8_t* allocate_jpeg_target(void* context, std::uint32_t width, std::uint32_t height) {
    auto* target = static_cast<JpegTarget*>(context);
    if (!codecs::fits(width, height)) return nullptr;
    target->image = blank_image(width, height);
    return target->image ? target->image->pixels.data() : nullptr;
}

}  // namespace

namespace codecs {

std::optional<PixelSize> jpeg_size(Bytes bytes) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!read_jpeg_header(bytes, width, height)) return std::nullopt;
    if (exif_orientation(bytes) >= 5) return PixelSize{height, width};
    return PixelSize{width, height};
}

std::optional<RgbaImage> decode_jpeg(Bytes bytes) {
    bool whole = true;
    return decode_jpeg_checked(bytes, whole);
}

std::optional<RgbaImage> decode_jpeg_checked(Bytes bytes, bool& whole) {
    JpegTarget target;
    bool cmyk = false;
    whole = true;
    if (!read_jpeg_pixels(bytes, allocate_jpeg_target, &target, cmyk, whole) || !target.image) return std::nullopt;
    if (cmyk) {
        // Stored inverted (the Adobe convention: 255 is no ink), so each
        // colour is its sample times the black sample.
        for (std::size_t i = 0; i + 3 < target.image->pixels.size(); i += 4) {
            std::uint8_t* p = target.image->pixels.data() + i;
            const unsigned k = p[3];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * k + 127) / 255);
            p[3] = 255;
        }
    }
    return upright(std::move(*target.image), exif_orientation(bytes));
}

}  // namespace codecs

bool jpeg_damaged(Bytes bytes) {
    if (codecs::guess(bytes) != codecs::Format::Jpeg) return false;
    bool whole = true;
    return codecs::decode_jpeg_checked(bytes, whole).has_value() && !whole;
}

bool jpeg_turned(Bytes bytes) {
    return codecs::guess(bytes) == codecs::Format::Jpeg && exif_orientation(bytes) != 1;
}

}  // namespace velmora_images
